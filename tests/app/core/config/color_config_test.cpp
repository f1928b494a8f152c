/*
 * Checks colours in two stages: reading demands a text under each key of the key table, and
 * argbFromText turns such a text into a 32-bit number later. A badly spelled colour therefore does
 * not stop the reading. The table drives both the sample object and the missing-key test, so a key
 * added to it is covered by both.
 */
#include "app/core/config/color_config.h"

#include <gtest/gtest.h>

using app::ColorConfig;
using common::ConfigException;
using common::config_json::Json;

namespace {

Json file()
{
    Json object = Json::object();
    for (const auto& key : ColorConfig::kKeys)
        object[key.name] = "0xFF000000";
    return object;
}

} // namespace

TEST(ColorConfigTest, AllTwentyFiveKeysAreRequiredTexts)
{
    for (const auto& key : ColorConfig::kKeys) {
        Json missing = file();
        missing.erase(key.name);
        try {
            (void)ColorConfig::fromJson(missing);
            // Reached when the reading accepted the incomplete object; without it the test would
            // pass if nothing were thrown.
            ADD_FAILURE() << key.name << " was not required";
        } catch (const ConfigException& error) {
            EXPECT_EQ(error.key(), key.name);
        }
    }
    Json number = file();
    // 4294901760 is 0xFFFF0000 and would fit into 32 bits, but a number is refused where a text is
    // required.
    number["grey40"] = 4294901760;
    EXPECT_THROW((void)ColorConfig::fromJson(number), ConfigException);
}

TEST(ColorConfigTest, ColourTextsAreKeptAsTextsWhenRead)
{
    Json object = file();
    object["primaryColor"] = "#FF144B3C"; // not a colour, but only a screen that uses it fails
    const ColorConfig config = ColorConfig::fromJson(object);
    EXPECT_EQ(config.primaryColor, "#FF144B3C");
    EXPECT_EQ(config.updateNecessaryText, "0xFF000000");
    EXPECT_THROW((void)ColorConfig::argbFromText(config.primaryColor), common::FormatException);
}

TEST(ColorConfigTest, ColourTextsAreIntegersCutTo32Bits)
{
    struct Case
    {
        const char* text;
        std::uint32_t argb;
    };
    // 0x1FF144B3C needs 33 bits; dropping the top one leaves 0xFF144B3C. By the same cut -1
    // becomes 32 set bits.
    for (const Case& c : std::vector<Case>{{"0xFF144B3C", 0xFF144B3Cu},
                                           {"0xff144b3c", 0xFF144B3Cu},
                                           {"4279520060", 0xFF144B3Cu}, // the same number in decimal
                                           {"0x0", 0u},
                                           {"255", 0x000000FFu},
                                           {"-1", 0xFFFFFFFFu},
                                           {"+16", 16u},
                                           {"0x1FF144B3C", 0xFF144B3Cu}}) // the low 32 bits
        EXPECT_EQ(ColorConfig::argbFromText(c.text), c.argb) << c.text;

    // The whole text must be a number: spaces, a lone prefix and hex digits without 0x are
    // refused. The last two are too large to be read at all, so they fail instead of being cut.
    for (const char* text : {"#FF144B3C", "", "0x", "FF144B3C", " 0xFF144B3C", "0xFF144B3C ", "0xFFG", "1.5",
                             "0x1FFFFFFFFFFFFFFFF", "99999999999999999999"})
        EXPECT_THROW((void)ColorConfig::argbFromText(text), common::FormatException) << text;
}

TEST(ColorConfigTest, RoundTripAndTextForm)
{
    const ColorConfig config = ColorConfig::fromJson(file());
    EXPECT_EQ(ColorConfig::fromJson(Json(config.toJson())), config);
    // Written keys keep the record's order; sorted by name, grey40 would come before primaryColor.
    EXPECT_EQ(config.toJson().begin().key(), "primaryColor");
    // Searching backwards from position 0 can match only at the start, so this compares a prefix.
    EXPECT_EQ(config.toString().rfind("ColorConfig(primaryColor: 0xFF000000, primaryLight: 0xFF000000, ", 0), 0u);
}
