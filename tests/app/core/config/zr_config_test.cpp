/*
 * Checks the record that holds the mode flags and the name of the back end. Reading looks at
 * presence and type, so an unknown name is accepted there and backend() gives an empty result for
 * it. The tests lay single values over one valid object and compare the error text, the chosen
 * enum value or the text form.
 */
#include "app/core/config/zr_config.h"

#include <gtest/gtest.h>

using common::ConfigException;
using app::ServerBackend;
using app::ZrConfig;
using common::config_json::Json;

namespace {

// The overrides are a JSON object whose top-level keys replace or extend the base; "{}" changes
// nothing. The additional sdkOnlyKey must be ignored by the reading, and it does not appear in the
// text form.
Json file(const char* overrides)
{
    Json object = Json::parse(R"({"useRux": false, "useTokenBasedLogin": false, "useVistral": true,
                                  "ovtServerBackend": "zelmor", "sdkOnlyKey": {"x": 1}})");
    object.update(Json::parse(overrides));
    return object;
}

std::string readOutcome(const Json& object)
{
    try {
        (void)ZrConfig::fromJson(object);
        return "ok";
    } catch (const ConfigException& error) {
        return error.key() + ": " + error.reason();
    }
}

} // namespace

TEST(ZrConfigTest, FlagsAndBackEndAreRequired)
{
    struct Case
    {
        Json object;
        const char* outcome;
    };
    // Overrides can add or replace a key but not remove one, so the missing flag needs an erase.
    Json withoutRux = file("{}");
    withoutRux.erase("useRux");
    // A flag must be a JSON boolean: 1 and "yes" are not converted. The iam object may be left
    // out, but once given it must list its certificates.
    const std::vector<Case> cases{
        {file("{}"), "ok"},
        {withoutRux, "useRux: required key is missing (expected a boolean)"},
        {file(R"({"useRux": "yes"})"), "useRux: expected a boolean, got a string"},
        {file(R"({"useRux": 1})"), "useRux: expected a boolean, got an integer"},
        {file(R"({"useTokenBasedLogin": null})"), "useTokenBasedLogin: required key is null (expected a boolean)"},
        {file(R"({"ovtServerBackend": 2})"), "ovtServerBackend: expected a string, got an integer"},
        {file(R"({"iam": {"clientId": "c", "serverUrl": "s", "redirectUri": "r"}})"),
         "iam.trustedSslServerCerts: required key is missing (expected an array of strings)"},
        {file(R"({"iam": {"clientId": "c", "serverUrl": "s", "redirectUri": "r", "trustedSslServerCerts": ["p"]}})"),
         "ok"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readOutcome(c.object), c.outcome) << c.object.dump();
}

TEST(ZrConfigTest, BackEndIsComparedExactly)
{
    struct Case
    {
        const char* value;
        std::optional<ServerBackend> backend;
    };
    // Case and spaces count, so " zelmor" matches nothing. The result is then empty, not an
    // exception; ConfigsService::load is what turns an unknown name into an error.
    for (const Case& c : std::vector<Case>{{"zelmor", ServerBackend::zelmor},
                                           {"quorrin", ServerBackend::quorrin},
                                           {"Zelmor", std::nullopt},
                                           {" zelmor", std::nullopt},
                                           {"", std::nullopt}}) {
        Json object = file("{}");
        object["ovtServerBackend"] = c.value;
        EXPECT_EQ(ZrConfig::fromJson(object).backend(), c.backend) << c.value;
    }
}

TEST(ZrConfigTest, RoundTripAndTextForm)
{
    const ZrConfig config = ZrConfig::fromJson(file("{}"));
    EXPECT_EQ(ZrConfig::fromJson(Json(config.toJson())), config);
    EXPECT_EQ(config.toString(),
              "ZrConfig(useRux: false, useTokenBasedLogin: false, useVistral: true, ovtServerBackend: zelmor, iam: null)");
}
