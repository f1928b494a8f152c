/*
 * Compares the percent, component and form encoders on one input, the decoders on intact and
 * broken escapes, and then the lookup of a query value and the Base64 reader. The calls share no
 * state; each test feeds text in and compares what comes out.
 */
#include "web_address/encoding.h"

#include "common/errors.h"

#include <gtest/gtest.h>

namespace web_address {
namespace {

// The peers disagree on which marks stay and on the blank; one input shows each rule apart.
TEST(Encoding, EachEncoderKeepsItsOwnCharacters)
{
    // The last two bytes are one UTF-8 letter; each byte is escaped by itself, giving %C3%A4.
    const std::string value = "a Z9-._~!*'()+&=/%\xC3\xA4";
    EXPECT_EQ(percentEncode(value), "a%20Z9-._~%21%2A%27%28%29%2B%26%3D%2F%25%C3%A4");
    EXPECT_EQ(encodeUriComponent(value), "a%20Z9-._~!*'()%2B%26%3D%2F%25%C3%A4");
    EXPECT_EQ(formEncode(value), "a+Z9-._%7E%21*%27%28%29%2B%26%3D%2F%25%C3%A4");
}

TEST(Encoding, DecodersDifferOnlyInWhatABrokenEscapeDoes)
{
    EXPECT_EQ(percentDecode("a+b%41%c3%A4", true), "a bA\xC3\xA4");
    EXPECT_EQ(percentDecode("a+b", false), "a+b");
    EXPECT_EQ(percentDecodeLenient("a+b%41", true), "a bA");
    EXPECT_EQ(percentDecodeLenient("a+b", false), "a+b");
    EXPECT_EQ(queryDecode("a+b%41"), "a bA");
    for (const char* broken : {"%", "%4", "x%zz", "100%"}) {
        SCOPED_TRACE(broken);
        // The same broken text gives no value, comes back unchanged, or throws, depending on the
        // decoder.
        EXPECT_FALSE(percentDecode(broken, true));
        EXPECT_EQ(percentDecodeLenient(broken, true), broken);
        EXPECT_THROW((void)queryDecode(broken), common::FormatException);
    }
}

TEST(Encoding, QueryValueIsTheFirstOneDecodedLeniently)
{
    // A "+" in the query is a blank while %2B stays a real plus, so "a%2Bb+c" reads "a+b c". A
    // name without "=" has an empty value, which differs from a missing name.
    const std::string query = "access_token=a%2Bb+c&code&x=%zz&access_token=second&&na%6De=v";
    EXPECT_EQ(queryValue(query, "access_token"), "a+b c");
    EXPECT_EQ(queryValue(query, "code"), "");
    EXPECT_EQ(queryValue(query, "x"), "%zz");
    EXPECT_EQ(queryValue(query, "name"), "v");
    EXPECT_EQ(queryValue(query, "missing"), std::nullopt);
    EXPECT_EQ(queryValue("", ""), std::nullopt);
}

TEST(Encoding, Base64UrlReadsBothAlphabetsUpToThePadding)
{
    const struct
    {
        const char* text;
        // None means refused. For "-_-_" the digits 62, 63, 62, 63 join to the 24 bits of FB FF
        // BF.
        std::optional<std::string> bytes;
    } cases[] = {
        {"", ""},
        {"eyJhIjoxfQ", R"({"a":1})"},
        {"eyJhIjoxfQ==", R"({"a":1})"},
        {"-_-_", "\xFB\xFF\xBF"},       // the URL alphabet
        {"+/+/", "\xFB\xFF\xBF"},       // the standard one
        {"QUJD=garbage", "ABC"},         // reading ends at the first "="
        {"QUJDR", "ABC"},                // a lone last character holds no byte
        {"QU.D", std::nullopt},          // neither alphabet
        {"QU D", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(decodeBase64Url(c.text), c.bytes);
    }
}

} // namespace
} // namespace web_address
