/*
 * Checks how loosely written JSON-like texts become typed fields. formatRawText puts quotes round
 * bare keys, parseFormattedContent gives an empty result for text that holds no object, and
 * DisplayMessageFields::read hands out the members as optionals. Unusable text must leave those
 * absent instead of failing.
 */
#include "jov/utils/display_message_text.h"

#include <gtest/gtest.h>

namespace {

using jov::DisplayMessageFields;

TEST(DisplayMessageTextTest, KeysWithOrWithoutQuotesGiveTheSameFields)
{
    for (const char* text : {R"({title: "Sign in", nonce: "AB12", instruction: "Scan it", timeout: 60})",
                             R"({"title": "Sign in", "nonce": "AB12", "instruction": "Scan it", "timeout": 60})",
                             "{\n  title:\"Sign in\",nonce:\"AB12\",\n\"instruction\":\"Scan it\",timeout:60}"}) {
        const auto fields = DisplayMessageFields::read(text);
        EXPECT_EQ(fields.title, "Sign in") << text;
        EXPECT_EQ(fields.nonce, "AB12");
        EXPECT_EQ(fields.instruction, "Scan it");
        EXPECT_EQ(fields.timeout, 60);
    }
}

TEST(DisplayMessageTextTest, ColonsInsideQuotedValuesAreNotKeys)
{
    // The bare keys a and b_2 gain quotes, while 10:30 and y: stay as they are. The escaped quote
    // before y: must not count as the end of the value.
    EXPECT_EQ(jov::formatRawText(R"({a: "at 10:30", b_2: "x\"y: z"})"), R"({"a": "at 10:30", "b_2": "x\"y: z"})");
    const auto fields = DisplayMessageFields::read(R"({title: "Valid until 10:30", timeout: 5})");
    EXPECT_EQ(fields.title, "Valid until 10:30");
    EXPECT_EQ(fields.timeout, 5);
}

TEST(DisplayMessageTextTest, WrongTypesAndBrokenTextsGiveAbsentMembers)
{
    // No value is converted to fit: a number is no title, and 1.5 is no whole timeout.
    const auto typed = DisplayMessageFields::read(R"({title: 5, nonce: ["x"], instruction: null, timeout: 1.5})");
    EXPECT_FALSE(typed.title || typed.nonce || typed.instruction || typed.timeout);

    for (const char* text : {"", "not json", "[1, 2]", "{title: 'single quotes'}", "{title: \"open",
                             "\"just a text\""}) {
        EXPECT_TRUE(jov::parseFormattedContent(text).empty()) << text;
        const auto fields = DisplayMessageFields::read(text);
        EXPECT_FALSE(fields.title || fields.nonce || fields.instruction || fields.timeout) << text;
    }
    // Five thousand unclosed brackets must also end in an empty result, however deep the nesting.
    EXPECT_TRUE(jov::parseFormattedContent(std::string(5000, '[')).empty());
}

} // namespace
