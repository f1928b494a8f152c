/*
 * Pins the exact results that the jov formatters give for amounts, transaction dates, colours and
 * raw messages. The amount, date and colour tests walk tables of input and expected result, and
 * print the input with a failure so that the row can be found. Refused input shows differently in
 * each: a fixed phrase after the currency for an amount, an empty optional for a date, and 0 for a
 * colour. Raw messages are compared as whole lists of segments, so a surplus empty run would fail
 * as well.
 */
#include "jov/utils/raw_message_format.h"
#include "jov/utils/transaction_value_format.h"

#include <gtest/gtest.h>

namespace {

using jov::RawSegment;

TEST(TransactionValueFormatTest, AmountsPlaceTheDecimalPointOnTheDigits)
{
    struct Case
    {
        const char* currency;
        // Text rather than a number, since some rows have more digits than a 64-bit integer can
        // hold.
        const char* value;
        int64_t precision;
        const char* expected;
    };
    // Zeros are filled in or dropped as the point needs: "5" with precision 2 gives 0.05, and
    // "00120" with precision 1 gives 12.0. Minus zero loses its sign. Precision 20 is still
    // accepted, while 21 and -1 get the same phrase as text that is not a plain whole number.
    const Case cases[] = {
        {"EUR", "12345", 2, "€ 123.45"},
        {"EUR", "12345", 0, "€ 12345"},
        {"USD", "5", 2, "$ 0.05"},
        {"GBP", "-5", 3, "£ -0.005"},
        {"CHF", "00120", 1, "CHF 12.0"},
        {"EUR", "-0", 2, "€ 0.00"},
        // a double would lose the last digits of both of these
        {"EUR", "12345678901234567891", 19, "€ 1.2345678901234567891"},
        {"EUR", "123456789012345678901234567890", 2, "€ 1234567890123456789012345678.90"},
        {"EUR", "1", 20, "€ 0.00000000000000000001"},
        {"XYZ", "100", 1, "XYZ 10.0"},
        {"", "100", 1, " 10.0"},
        {"EUR", "1", 21, "€ Number too large"},
        {"EUR", "1", -1, "€ Number too large"},
        {"EUR", "", 2, "€ Number too large"},
        {"EUR", "-", 2, "€ Number too large"},
        {"EUR", "12.5", 2, "€ Number too large"},
        {"EUR", "1e5", 0, "€ Number too large"},
        {"EUR", " 12", 0, "€ Number too large"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(jov::formatAmountText(c.currency, c.value, c.precision), c.expected)
            << c.value << " / " << c.precision;
}

// A time with a zone is written in GMT, converted from its offset; a time without one
// is written as it stands, with no zone claimed for it.
TEST(TransactionValueFormatTest, DatesReadLenientlyAndWriteInEnglish)
{
    // The offset is subtracted to reach GMT: 10:20:30 at +02:00 is 08:20:30, and at -05:30 it is
    // 15:50:30. Its minutes may be left out or follow without a colon.
    const std::pair<const char*, const char*> cases[] = {
        {"2023-05-01T10:20:30.000Z", "Mon, 1 May 2023 10:20:30 GMT"},
        {"2023-05-01T10:20:30.000+02:00", "Mon, 1 May 2023 08:20:30 GMT"},
        {"2023-05-01T10:20:30.5-05:30", "Mon, 1 May 2023 15:50:30 GMT"},
        {"2023-05-01T01:20:30.000+0200", "Sun, 30 Apr 2023 23:20:30 GMT"}, // the day before in GMT
        {"2023-12-31T23:00:00.000-01", "Mon, 1 Jan 2024 00:00:00 GMT"},
        {"2023-05-01T10:20:30.000z", "Mon, 1 May 2023 10:20:30 GMT"},
        {"2023-05-01T10:20:30.", "Mon, 1 May 2023 10:20:30"},
        {"2023-05-01T10:20:30.000", "Mon, 1 May 2023 10:20:30"},
        {"2024-2-29T1:2:3.xyz", "Thu, 29 Feb 2024 01:02:03"},
        {"2023-05-01T10:20:30.000+2:00", "Mon, 1 May 2023 10:20:30"}, // not an offset: no zone claimed
        {"2023-05-01T10:20:30.000+25:00", "Mon, 1 May 2023 10:20:30"},
        {"2023-13-01T00:00:00.000Z", "Mon, 1 Jan 2024 00:00:00 GMT"}, // a 13th month carries into the year
        {"2023-12-31T24:00:00.000Z", "Mon, 1 Jan 2024 00:00:00 GMT"},
        {"1970-01-01T00:00:00.0Z", "Thu, 1 Jan 1970 00:00:00 GMT"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(jov::formatTransactionDate(text), std::optional<std::string>(expected)) << text;

    // The dot after the seconds is required even if no digits follow it, so the first text fails
    // where "10:20:30." above is read. The last one would fall before the year 0000 once its hour
    // is subtracted.
    for (const char* text : {"2023-05-01T10:20:30", "2023-05-01 10:20:30.000", "2023/05/01T10:20:30.000", "",
                             "-2023-05-01T10:20:30.000", "2023-05-01T10:20.000", "1234567890-01-01T00:00:00.0",
                             "0000-01-01T00:00:00.000+01:00"})
        EXPECT_FALSE(jov::formatTransactionDate(text).has_value()) << text;
}

TEST(TransactionValueFormatTest, ColoursReadSixOrEightHexadecimalDigits)
{
    // Six digits get the alpha FF; with eight, the first two are the alpha. A "#" is skipped even
    // in the middle, and "12 456" shows that six characters are not enough if one is no digit.
    const std::pair<const char*, uint32_t> cases[] = {
        {"#12AB9f", 0xFF12AB9F}, {"80112233", 0x80112233}, {"#80#112233", 0x80112233}, {"#abc", 0},
        {"", 0},                 {"#12345", 0},            {"#GG0000", 0},             {"12 456", 0},
        {"#1234567890", 0},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(jov::colorFromString(text), expected) << text;
}

TEST(RawMessageFormatTest, MarkersBecomeBoldRunsAndLineBreaks)
{
    using Segments = std::vector<RawSegment>;
    // Each marker switches bold on or off and leaves no trace in the text.
    EXPECT_EQ(jov::formatRawMessage(R"(Pay \bACME\b now)"),
              (Segments{{"Pay ", false}, {"ACME", true}, {" now", false}}));
    // a third marker opens bold to the end
    EXPECT_EQ(jov::formatRawMessage(R"(\ba\b b \bc)"), (Segments{{"a", true}, {" b ", false}, {"c", true}}));
    // the two characters backslash-n and a real line break are both line breaks
    EXPECT_EQ(jov::formatRawMessage("one\\ntwo\nthree"), (Segments{{"one\ntwo\nthree", false}}));
}

TEST(RawMessageFormatTest, KeepsEveryOtherCharacterAsText)
{
    // An unknown escape and a lone backslash at the end stay as typed, and markup is not
    // interpreted, so the text comes back as one plain segment.
    const std::string text = R"(<a href="x">link</a> & 'it's'; <img src=x> \x \)";
    EXPECT_EQ(jov::formatRawMessage(text), (std::vector<RawSegment>{{text, false}}));
}

} // namespace
