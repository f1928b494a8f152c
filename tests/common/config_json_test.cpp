#include "common/config_json.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using common::ConfigException;
using common::config_json::Json;
using common::config_json::ObjectReader;
using common::config_json::parseObject;
using testing::HasSubstr;

namespace {

// What reading one key of `text` gives: the value's text, or the error's key and reason.
template <typename Read>
std::string outcome(const char* text, Read read)
{
    try {
        const Json object = Json::parse(text);
        return "ok " + read(ObjectReader(object, "parent"));
    } catch (const ConfigException& error) {
        return error.key() + ": " + error.reason();
    }
}

std::string text(const std::optional<std::string>& value)
{
    return value ? *value : "none";
}

} // namespace

TEST(ConfigJsonTest, RequiredAndOptionalKeysFollowTheKeyRules)
{
    struct Case
    {
        const char* json;
        std::string (*read)(const ObjectReader&);
        const char* expected;
    };
    const auto str = [](const ObjectReader& r) { return r.string("k"); };
    const auto optStr = [](const ObjectReader& r) { return text(r.optionalString("k")); };
    const auto boolean = [](const ObjectReader& r) { return std::string(r.boolean("k") ? "true" : "false"); };
    const auto optBool = [](const ObjectReader& r) {
        const auto v = r.optionalBoolean("k");
        return std::string(v ? (*v ? "true" : "false") : "none");
    };
    const auto integer = [](const ObjectReader& r) { return std::to_string(r.integer("k")); };
    const auto list = [](const ObjectReader& r) { return std::to_string(r.stringList("k").size()); };
    const auto map = [](const ObjectReader& r) { return std::to_string(r.stringMap("k").size()); };

    const std::vector<Case> cases{
        {R"({"k": "v"})", str, "ok v"},
        {R"({})", str, "parent.k: required key is missing (expected a string)"},
        {R"({"k": null})", str, "parent.k: required key is null (expected a string)"},
        {R"({"k": 1})", str, "parent.k: expected a string, got an integer"},
        {R"({"K": "v"})", str, "parent.k: required key is missing (expected a string)"}, // case-sensitive
        {R"({})", optStr, "ok none"},
        {R"({"k": null})", optStr, "ok none"},
        {R"({"k": ""})", optStr, "ok "},
        {R"({"k": true})", optStr, "parent.k: expected a string, got a boolean"},
        {R"({"k": false})", boolean, "ok false"},
        {R"({"k": "true"})", boolean, "parent.k: expected a boolean, got a string"},
        {R"({"k": 1})", boolean, "parent.k: expected a boolean, got an integer"},
        {R"({})", optBool, "ok none"},
        {R"({"k": "yes"})", optBool, "parent.k: expected a boolean, got a string"},
        {R"({"k": -7})", integer, "ok -7"},
        {R"({"k": 3.0})", integer, "parent.k: expected an integer, got a number with a fraction or an exponent"},
        {R"({"k": 3e2})", integer, "parent.k: expected an integer, got a number with a fraction or an exponent"},
        {R"({"k": 9223372036854775807})", integer, "ok 9223372036854775807"},
        {R"({"k": 9223372036854775808})", integer, "parent.k: the integer 9223372036854775808 is out of range"},
        {R"({"k": []})", list, "ok 0"},
        {R"({"k": ["a", 2]})", list, "parent.k[1]: expected a string, got an integer"},
        {R"({"k": "a"})", list, "parent.k: expected an array of strings, got a string"},
        {R"({"k": {"t": "u"}})", map, "ok 1"},
        {R"({"k": {"t": 1}})", map, "parent.k.t: expected a string, got an integer"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(outcome(c.json, c.read), c.expected) << c.json;
}

TEST(ConfigJsonTest, MalformedTextFailsWithItsPosition)
{
    struct Case
    {
        std::string text;
        const char* reason;
    };
    const std::vector<Case> cases{
        {"", "malformed JSON"},
        {"{\"a\": 1,}", "malformed JSON: parse error at line 1, column 9"},
        {"{\"a\": \"\xFC\"}", "malformed JSON"}, // a Latin-1 byte is not UTF-8
        {"[1, 2]", "expected a JSON object at the top level, got an array"},
        {"\"text\"", "expected a JSON object at the top level, got a string"},
        {"null", "expected a JSON object at the top level, got null"},
    };
    for (const Case& c : cases) {
        try {
            (void)parseObject(c.text);
            ADD_FAILURE() << c.text << " was read";
        } catch (const ConfigException& error) {
            EXPECT_EQ(error.key(), "") << c.text;
            EXPECT_THAT(error.reason(), HasSubstr(c.reason)) << c.text;
        }
    }
}

TEST(ConfigJsonTest, ANumberBeyondWhatADoubleHoldsIsAConfigurationErrorNamingItsKey)
{
    struct Case
    {
        std::string text;
        std::string key;
    };
    const std::vector<Case> cases{
        {R"({"timeout": 1.5e331})", "timeout"},
        {R"({"a": 1, "servers": [{"name": "x"}, {"name": "y", "port": -1.5e331}]})", "servers[1].port"},
        {R"({"limits": [1, 2, 1e400]})", "limits[2]"},
        {R"({"grid": [[1], [2, 3e999]]})", "grid[1][1]"},
    };
    for (const Case& c : cases) {
        try {
            (void)parseObject(c.text);
            ADD_FAILURE() << c.text << " was read";
        } catch (const ConfigException& error) {
            EXPECT_EQ(error.key(), c.key) << c.text;
            EXPECT_THAT(error.reason(), HasSubstr("number out of range")) << c.text;
            EXPECT_THAT(error.inFile("feature_config.json").toString(),
                        HasSubstr("Configuration file \"feature_config.json\", key \"" + c.key + "\""));
        }
    }
}

TEST(ConfigJsonTest, Utf8TextsAreDecoded)
{
    const Json object = parseObject("{\"name\": \"Z\xC3\xBCrich\"}");
    EXPECT_EQ(ObjectReader(object, "").string("name"), "Z\xC3\xBCrich");
}

TEST(ConfigJsonTest, ErrorsNameTheFileOnceKnown)
{
    const ConfigException error("servers[0].name", "expected a string, got an integer");
    EXPECT_EQ(error.toString(), "FormatException: Key \"servers[0].name\": expected a string, got an integer");
    EXPECT_EQ(error.inFile("assets/wum_sdk_config/feature_config.json").toString(),
              "FormatException: Configuration file \"assets/wum_sdk_config/feature_config.json\", key "
              "\"servers[0].name\": expected a string, got an integer");
}
