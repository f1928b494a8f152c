/*
 * Checks the feature record: which keys are required, the exact error for a wrong value, and the
 * defaults and lookups offered after reading. The tests replace or erase one key of a minimal
 * valid object and pass it to FeatureConfig::fromJson, which gives a record or throws a
 * ConfigException. Some gaps pass the reading and show up on use: an empty server list, a server
 * without tenants, and token address values that are not texts. Later tests cover writing back,
 * equality, hashing and the text form.
 */
#include "app/core/config/feature_config.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using common::ConfigException;
using app::FeatureConfig;
using common::config_json::Json;

namespace {

// The smallest file that loads: only the required keys.
Json minimalFile()
{
    // Two servers with different names and tenants let a test tell the first from the second, and
    // the first of two tenants from the other.
    return Json::parse(R"({
        "appDisplayName": "Corvane",
        "jovType": "bottomsheet",
        "localization": {"defaultLanguage": "en", "supportedLanguages": ["en", "de"]},
        "servers": [{"name": "a", "tenants": ["t1", "t2"]}, {"name": "b", "tenants": ["t3"]}]
    })");
}

// "ok", or the key and reason of the error of reading `file`.
std::string readOutcome(const Json& file)
{
    try {
        (void)FeatureConfig::fromJson(file);
        return "ok";
    } catch (const ConfigException& error) {
        return error.key() + ": " + error.reason();
    }
}

// The value is JSON text, so a string needs quotes of its own inside the literal. A key that is
// already in the minimal file is replaced as a whole, with no merging of nested objects.
Json withKey(const char* key, const char* valueJson)
{
    Json file = minimalFile();
    file[key] = Json::parse(valueJson);
    return file;
}

// Erasing a key is not the same as setting it to null: for a required key the two give different
// reasons.
Json withoutKey(const char* key)
{
    Json file = minimalFile();
    file.erase(key);
    return file;
}

} // namespace

TEST(FeatureConfigTest, RequiredKeysOnlyLoadAndOptionalsAreNotGiven)
{
    const FeatureConfig config = FeatureConfig::fromJson(minimalFile());
    EXPECT_EQ(config.appDisplayName, "Corvane");
    EXPECT_THAT(config.localization.supportedLanguages, testing::ElementsAre("en", "de"));
    // Optional entries stay empty after reading instead of being filled with default objects, so
    // callers must test them before use.
    EXPECT_FALSE(config.localStorageDir);
    EXPECT_FALSE(config.tokenLoginConfig);
    EXPECT_FALSE(config.sentryConfig);
    EXPECT_FALSE(config.handleTimeout);
    // The default is supplied by the accessor, not stored: the text form of the same minimal file
    // still shows updateArchiveMarker as null.
    EXPECT_EQ(config.archiveMarker(), "archive") << "the update archive marker's default";
    EXPECT_EQ(FeatureConfig::fromJson(withKey("updateArchiveMarker", R"("bundle")")).archiveMarker(), "bundle");
    EXPECT_EQ(config.requestBytes(), (std::vector<std::uint8_t>{'Q', 'm', 'R', 't', 'K', 'w', 'P', 'n'}))
        << "the request value's default, shared by the branded flow and the server-driven mode";
    // The text becomes one byte per character, in order, so the eight letters give eight bytes.
    EXPECT_EQ(FeatureConfig::fromJson(withKey("sdkRequestValue", R"("ABCDEFGH")")).requestBytes(),
              (std::vector<std::uint8_t>{'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'}));
}

TEST(FeatureConfigTest, EachRequiredKeyIsRequired)
{
    for (const char* key : {"appDisplayName", "jovType", "localization", "servers"}) {
        // Comparing just the start leaves out the expected type at the end of the reason, which is
        // not the same for these keys.
        EXPECT_THAT(readOutcome(withoutKey(key)), testing::StartsWith(std::string(key) + ": required key is missing"));
        EXPECT_THAT(readOutcome(withKey(key, "null")), testing::StartsWith(std::string(key) + ": required key is null"));
    }
}

TEST(FeatureConfigTest, KeysAreCheckedWhereTheyStand)
{
    // One row puts the JSON text of value under key in the minimal file. The outcome is compared
    // in full, so rewording a reason in the reading code breaks rows here.
    struct Case
    {
        const char* key;
        const char* value;
        const char* outcome;
    };
    // Error keys are paths: dots join object keys and an array index stands in brackets, as in
    // servers[0].tenants. An optional object may be absent, but once sentryConfig or webviewConfig
    // is given, its own required keys count. In the second webviewConfig row idpTokenUrl is an
    // empty object, which is enough, so the error moves on to the number in mainUrl. The values of
    // mainUrl are checked while reading, those of tokenLoginUrl are not. Unknown keys are ignored.
    const std::vector<Case> cases{
        {"setDeviceName", R"("true")", "setDeviceName: expected a boolean, got a string"},
        {"setDeviceName", "null", "ok"},
        {"sentryConfig", "{}", "sentryConfig.enableSentry: required key is missing (expected a boolean)"},
        {"sentryConfig", R"({"enableSentry": true})", "sentryConfig.sentryDnsUrl: required key is missing (expected a string)"},
        {"webviewConfig",
         R"({"enableWebview": true, "logoutUrl": "l", "settingsUrl": "s", "transactionVerificationUrl": "t",
             "changePinUrl": "c", "changePinSuccessUrl": "d", "mainUrl": {"t1": "m"}})",
         "webviewConfig.idpTokenUrl: required key is missing (expected an object of strings)"},
        {"webviewConfig",
         R"({"enableWebview": true, "logoutUrl": "l", "settingsUrl": "s", "transactionVerificationUrl": "t",
             "changePinUrl": "c", "changePinSuccessUrl": "d", "idpTokenUrl": {}, "mainUrl": {"t1": 5}})",
         "webviewConfig.mainUrl.t1: expected a string, got an integer"},
        {"servers", "[]", "ok"}, // refused only by the loading, which needs a first server
        {"servers", R"([{"name": "a", "tenants": []}])", "ok"},
        {"servers", R"([{"name": "a"}])", "servers[0].tenants: required key is missing (expected an array of strings)"},
        {"servers", R"(["a"])", "servers[0]: expected an object, got a string"},
        {"localization", R"({"defaultLanguage": "en", "supportedLanguages": "en"})",
         "localization.supportedLanguages: expected an array of strings, got a string"},
        {"pinBasedActivationConfig", R"({"usernameValidation": {"convertUserIdUpperCase": "yes"}})",
         "pinBasedActivationConfig.usernameValidation.convertUserIdUpperCase: expected a boolean, got a string"},
        {"supportUrl", R"({"en": 1})", "supportUrl.en: expected a string, got an integer"},
        {"tokenLoginConfig", R"({"changePinUrl": "https://x"})", "tokenLoginConfig.changePinUrl: expected an object, got a string"},
        {"tokenLoginConfig", R"({"tokenLoginUrl": {"t1": 5}})", "ok"}, // table values are checked on use
        {"tarselConfig", R"({"tarsHelpUrls": {"de": true}})", "tarselConfig.tarsHelpUrls.de: expected a string, got a boolean"},
        {"someUnknownKey", R"({"anything": [1]})", "ok"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readOutcome(withKey(c.key, c.value)), c.outcome) << c.key << " = " << c.value;
}

TEST(FeatureConfigTest, AbsentOrFalseFlagsCountAsFalse)
{
    struct Case
    {
        const char* key;
        const char* value; // nullptr: absent
        bool setsDeviceName;
        bool sentry;
    };
    // Both flags are checked in each row, so a setDeviceName row also shows that Sentry stays off,
    // and a sentryConfig row that the device name flag stays false. An address alone does not
    // enable Sentry: enableSentry must be true.
    const std::vector<Case> cases{
        {"setDeviceName", nullptr, false, false},
        {"setDeviceName", "false", false, false},
        {"setDeviceName", "true", true, false},
        {"sentryConfig", nullptr, false, false},
        {"sentryConfig", R"({"enableSentry": false, "sentryDnsUrl": "https://x"})", false, false},
        {"sentryConfig", R"({"enableSentry": true, "sentryDnsUrl": "https://x"})", false, true},
    };
    for (const Case& c : cases) {
        // A null pointer selects the untouched minimal file, because withKey would try to parse
        // it.
        const FeatureConfig config = FeatureConfig::fromJson(c.value ? withKey(c.key, c.value) : minimalFile());
        EXPECT_EQ(config.setsDeviceName(), c.setsDeviceName) << c.key << " = " << (c.value ? c.value : "absent");
        EXPECT_EQ(config.isSentryEnabled(), c.sentry) << c.key << " = " << (c.value ? c.value : "absent");
    }

    EXPECT_FALSE(FeatureConfig::fromJson(minimalFile()).tokenLoginConfig);
    // A given object, even an empty one, sets the optional, so it may be dereferenced here. Inside
    // it a missing, a false and a null flag count the same.
    for (const char* tokenLogin : {"{}", R"({"enableTokenLogin": false})", R"({"enableTokenLogin": null})"})
        EXPECT_FALSE(FeatureConfig::fromJson(withKey("tokenLoginConfig", tokenLogin)).tokenLoginConfig->isTokenLoginEnabled());
    EXPECT_TRUE(FeatureConfig::fromJson(withKey("tokenLoginConfig", R"({"enableTokenLogin": true})"))
                    .tokenLoginConfig->isTokenLoginEnabled());
}

TEST(FeatureConfigTest, OnlyTheFirstServerAndItsFirstTenantCount)
{
    const FeatureConfig config = FeatureConfig::fromJson(minimalFile());
    EXPECT_EQ(config.firstServer().name, "a");
    EXPECT_EQ(config.firstTenant(), "t1");
    EXPECT_EQ(config.servers.size(), 2u); // kept, never used

    // The server is found without looking at its tenants, so firstServer() works and just
    // firstTenant() throws.
    const FeatureConfig noTenant = FeatureConfig::fromJson(withKey("servers", R"([{"name": "a", "tenants": []}])"));
    EXPECT_EQ(noTenant.firstServer().name, "a");
    EXPECT_THROW((void)noTenant.firstTenant(), common::StateError);

    // Reading accepts the empty list; the StateError comes when the first server is asked for.
    const FeatureConfig noServer = FeatureConfig::fromJson(withKey("servers", "[]"));
    EXPECT_THROW((void)noServer.firstServer(), common::StateError);
}

TEST(FeatureConfigTest, PerLanguageLinksHaveNoFallback)
{
    // Covers a given link, a null one ("de") and an absent one ("it"). The last two give the same
    // empty result, and the English link does not stand in for them.
    const FeatureConfig config = FeatureConfig::fromJson(withKey("supportUrl", R"({"en": "https://e", "de": null})"));
    EXPECT_EQ(config.supportUrl->forLanguage("en"), "https://e");
    EXPECT_EQ(config.supportUrl->forLanguage("it"), std::nullopt);
    EXPECT_EQ(config.supportUrl->forLanguage("de"), std::nullopt);
    // Language codes are compared with their case, so "EN" does not find the entry for "en".
    EXPECT_EQ(config.supportUrl->forLanguage("EN"), std::nullopt);
    EXPECT_FALSE(config.privacyUrl); // not given: no link in any language
}

TEST(FeatureConfigTest, TokenAddressTablesAreKeyedByTenant)
{
    // The number under t2 passes the reading, since address values are checked on lookup.
    // tokenLoginUrl is given but empty, and tokenActivationUrl is absent.
    const FeatureConfig config = FeatureConfig::fromJson(withKey(
        "tokenLoginConfig", R"({"changePinUrl": {"t1": "https://pin/{userId}", "t2": 7}, "tokenLoginUrl": {}})"));
    const auto& token = *config.tokenLoginConfig;
    using app::TokenLoginConfig;
    // The name passed last is needed for the error key: the failing lookup of t2 below reports
    // tokenLoginConfig.changePinUrl.t2. The {userId} placeholder comes back unfilled, so replacing
    // it is left to the caller.
    EXPECT_EQ(TokenLoginConfig::addressFor(token.changePinUrl, "t1", "changePinUrl"), "https://pin/{userId}");
    EXPECT_EQ(TokenLoginConfig::addressFor(token.changePinUrl, "t9", "changePinUrl"), std::nullopt);
    // An absent table gives the same empty result as a table without the tenant, so callers cannot
    // tell the two apart.
    EXPECT_EQ(TokenLoginConfig::addressFor(token.tokenActivationUrl, "t1", "tokenActivationUrl"), std::nullopt);
    try {
        (void)TokenLoginConfig::addressFor(token.changePinUrl, "t2", "changePinUrl");
        ADD_FAILURE() << "a number was taken as an address";
    } catch (const ConfigException& error) {
        EXPECT_EQ(error.key(), "tokenLoginConfig.changePinUrl.t2");
    }
}

TEST(FeatureConfigTest, WritesBackWhatItReadComparesAndHashesByValue)
{
    Json file = minimalFile();
    // The French link is set so that it can be removed further down, when two copies must become
    // unequal.
    file["supportUrl"] = {{"en", "https://e"}, {"fr", "https://f"}};
    file["tokenLoginConfig"] = {{"enableTokenLogin", true}, {"tokenLoginUrl", {{"t1", "https://l"}}}};
    file["webviewConfig"] = Json::parse(R"({"enableWebview": true, "logoutUrl": "l", "settingsUrl": "s",
        "transactionVerificationUrl": "t", "changePinUrl": "c", "changePinSuccessUrl": "d",
        "idpTokenUrl": {"t1": "i"}, "mainUrl": {"t1": "m"}})");
    file["splashScreenConfig"] = {{"showLoader", true}};
    const FeatureConfig config = FeatureConfig::fromJson(file);

    const auto written = config.toJson();
    EXPECT_EQ(written.begin().key(), "appDisplayName"); // record order; absent optionals are left out
    const FeatureConfig again = FeatureConfig::fromJson(Json(written));
    EXPECT_EQ(again, config);
    // Equal records must hash alike, or a hash container would fail to find a record that is in
    // it.
    EXPECT_EQ(again.hash(), config.hash());

    FeatureConfig other = config;
    // Removes a single member of a nested object in the copy. The comparison has to go down to
    // that level to see the difference.
    other.supportUrl->fr.reset();
    // The hashes are not compared here, because unequal records are allowed to share one.
    EXPECT_NE(other, config);
}

TEST(FeatureConfigTest, EqualAddressTablesHashAlikeHoweverTheirNumbersAreSpelled)
{
    // The tables' values are kept unchecked; JSON compares their numbers by value.
    const FeatureConfig integer = FeatureConfig::fromJson(withKey("tokenLoginConfig", R"({"tokenUrl": {"t1": 1, "t2": 0}})"));
    // 1.0 equals 1 and -0.0 equals 0 when JSON numbers are compared, so both records are equal
    // although their texts differ. A hash over the spelling or over the raw bits would give two
    // values for equal records.
    const FeatureConfig fraction =
        FeatureConfig::fromJson(withKey("tokenLoginConfig", R"({"tokenUrl": {"t1": 1.0, "t2": -0.0}})"));
    // Stops the test if the records differ, since the hash comparison below means something only
    // for equal ones.
    ASSERT_EQ(integer, fraction);
    EXPECT_EQ(integer.hash(), fraction.hash());

    // A different number in the table must still separate two records; without this check, an
    // equality that ignored the tables would pass.
    const FeatureConfig other = FeatureConfig::fromJson(withKey("tokenLoginConfig", R"({"tokenUrl": {"t1": 2, "t2": 0}})"));
    EXPECT_NE(other, integer);
}

TEST(FeatureConfigTest, TextFormNamesEveryFieldInOrder)
{
    const FeatureConfig config = FeatureConfig::fromJson(minimalFile());
    // Compares the start and, below, the end of the text; the fields in between are not checked
    // here. Lists print in brackets without quotes around their texts.
    EXPECT_THAT(config.toString(),
                testing::StartsWith("FeatureConfig(localStorageDir: null, logsStorageDir: null, appDisplayName: "
                                    "Corvane, jovType: bottomsheet, localization: Localization(defaultLanguage: en, "
                                    "supportedLanguages: [en, de]), servers: [Server(name: a, tenants: [t1, t2]), "
                                    "Server(name: b, tenants: [t3])], pinBasedActivationConfig: null, "));
    EXPECT_THAT(config.toString(), testing::EndsWith("splashScreenConfig: null, sentryConfig: null, updateArchiveMarker: null, "
                                                     "sdkRequestValue: null)"));
    // Table values of other types than text are printed as JSON, as in [1, null], while a text
    // appears without quotes. Tables missing from the object print as null.
    const auto token = app::TokenLoginConfig::fromJson(
        Json::parse(R"({"enableTokenLogin": true, "tokenLoginUrl": {"t1": "https://l/{userId}", "t2": [1, null]}})"));
    EXPECT_EQ(token.toString(), "TokenLoginConfig(enableTokenLogin: true, tokenLoginUrl: {t1: https://l/{userId}, "
                                "t2: [1, null]}, tokenActivationUrl: null, transactionVerificationUrl: null, "
                                "changePinUrl: null, tokenUrl: null)");
    const auto links = app::SupportUrl::fromJson(Json::parse(R"({"de": "https://d"})"));
    EXPECT_EQ(links.toString(), "SupportUrl(en: null, de: https://d, fr: null, it: null)");
}
