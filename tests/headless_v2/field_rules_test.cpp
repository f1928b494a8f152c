/*
 * Pins the form-entry rules by feeding them attribute JSON and typed text and comparing the
 * verdict or the formatted result. The rule tests get their fields from one helper, so attributes
 * pass through the same JSON parsing before a rule reads them. Tables of cases print the failing
 * input or its name. The date rule receives today as an argument and the countdown moves only by
 * explicit ticks, so expectations don't depend on the clock.
 */
#include "headless_v2/src/domain/field_rules.h"
#include "headless_v2/src/domain/server_regex.h"

#include <gtest/gtest.h>

#include <chrono>

namespace headless_v2::field_rules {
namespace {

// The key must be set: entryFilled gives no verdict for a field without one. The value is what an
// entry is later compared with to see whether it changed.
FormFieldModel field(const std::string& attributesJson, std::optional<std::string> value = std::nullopt)
{
    FormFieldModel f;
    f.key = "k";
    f.value = std::move(value);
    f.attributes = Attributes::fromJson(OrderedJson::parse(attributesJson));
    return f;
}

TEST(FieldRulesTest, ToHHMMSS)
{
    // Only the seconds are padded to two digits, and the minutes stay even when zero. 90061 is
    // 86400 + 3600 + 60 + 1, hence 1:1:1:01. Negative input counts as zero.
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0:00"}, {45, "0:45"}, {90, "1:30"}, {300, "5:00"}, {3600, "1:0:00"},
        {3661, "1:1:01"}, {86400, "1:0:0:00"}, {90061, "1:1:1:01"}, {-5, "0:00"}};
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(toHHMMSS(seconds), text) << seconds;
}

TEST(FieldRulesTest, MasksInsertAndDropAndUnmaskTakesOutWhatWasInserted)
{
    // A mask literal appears only once a further character needs it, so "31.12" gets no trailing
    // dot. Characters that don't fit are dropped, as is input beyond the last slot: nine digits in
    // ###-### leave six.
    const struct
    {
        const char* typed;
        const char* mask;
        const char* shown;
        const char* unmasked;
    } cases[] = {
        {"31122999", "##.##.####", "31.12.2999", "31122999"},
        {"31.12", "##.##.####", "31.12", "3112"},
        {"3a1", "##.##", "31", "31"},
        {"123456789", "###-###", "123-456", "123456"},
        {"AB12", "AA-##", "AB-12", "AB12"},
        {"5", "+41 ##", "+41 5", "5"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(applyMask(c.typed, std::string(c.mask)), c.shown) << c.typed << " " << c.mask;
        // Unmasking starts from the shown text, so dropped characters don't come back. Digits
        // belonging to the mask go too: "+41 5" yields just "5".
        EXPECT_EQ(unmask(c.shown, std::string(c.mask)), c.unmasked) << c.shown;
    }
    EXPECT_EQ(applyMask("x", std::nullopt), "x");
    EXPECT_EQ(filterAllowed("a1b2ä", std::string("[0-9]")), "12");
    EXPECT_EQ(filterAllowed("abc", std::string("[")), ""); // a broken expression lets nothing in
}

TEST(FieldRulesTest, TextAndPasswordRules)
{
    const auto min4 = field(R"({"minLength":4})");
    EXPECT_FALSE(validateText(min4, "abc"));
    EXPECT_FALSE(validateText(min4, ""));
    // Optional excuses the empty entry from the minimum length.
    EXPECT_TRUE(validateText(field(R"({"minLength":4,"optional":true})"), ""));
    EXPECT_TRUE(validateText(min4, trim("  abcd  ")));
    EXPECT_EQ(trim("  abcd \t"), "abcd");
    // A field that can't be edited passes despite being too short, since the user couldn't correct
    // it.
    EXPECT_TRUE(validateText(field(R"({"minLength":4,"editable":false})"), "a"));
    EXPECT_TRUE(validateText(field(R"({"regex":"[0-9]"})"), "ab1cd")); // searched, not matched whole
    EXPECT_FALSE(validateText(field(R"({"regex":"[0-9]"})"), "abcd"));
    EXPECT_FALSE(validateText(field(R"({"regex":"(unclosed"})"), "abcd"));
    EXPECT_TRUE(validateText(field(R"({"minLength":2})"), "äö")); // characters, not bytes
    EXPECT_FALSE(validatePassword(field(R"({"minLength":4})"), "abc"));
    // " abc" reaches four characters only with its leading blank, which the pattern also asks for;
    // a trimmed copy would meet neither condition.
    EXPECT_TRUE(validatePassword(field(R"({"minLength":4,"editable":false,"regex":"^ "})"), " abc"));
}

TEST(FieldRulesTest, AServerPatternThatBacktracksForEverFailsInsteadOfHanging)
{
    // The nested quantifiers can split 40 letters in 2^39 ways, and the final "!" makes every one
    // fail.
    const std::string text = std::string(40, 'a') + "!";
    // An empty optional means the search gave no answer, unlike false, which means no match.
    // validateText turns it into a refusal.
    EXPECT_FALSE(searchServerRegex("^(a+)+$", text).has_value());
    EXPECT_FALSE(validateText(field(R"({"regex":"^(a+)+$"})"), text));
    EXPECT_EQ(searchServerRegex("é", "café"), true);
    // A lone 0xff byte is not valid UTF-8, yet the result is a plain false.
    EXPECT_EQ(searchServerRegex("a", "\xff"), false);
}

// A field with a "regex" asks for a past date: the entry must match, read as a real
// day in the field's format and not lie after today. Today is 15 June 2025.
TEST(FieldRulesTest, DateRuleWantsADateInTheFieldsFormatThatIsNotAfterToday)
{
    using namespace std::chrono;
    const year_month_day today{year(2025), month(6), day(15)};
    // The raw string keeps both backslashes and JSON parsing reduces them to one, so the
    // expression sees an escaped dot.
    const auto dotted = field(R"({"regex":"[0-9]{2}\\.[0-9]{2}\\.[0-9]{4}","mask":"##.##.####"})");
    const auto slashes = field(R"({"regex":"[0-9]{2}/[0-9]{2}/[0-9]{4}","mask":"##/##/####"})");
    const auto optional = field(R"({"regex":"[0-9]{2}\\.[0-9]{2}\\.[0-9]{4}","mask":"##.##.####","optional":true})");
    // "1.1.2000" contains a digit and so matches, but its eight characters fall short of ten.
    const auto minimum = field(R"({"regex":"[0-9]","minLength":10})");
    const auto noPattern = field(R"({"mask":"##.##.####"})");
    // Several rows match the pattern and still fail: 31.02.2020 is no real day, and "01.01.2000.5"
    // contains a match but has a fourth piece. Year 0 needs its own refusal, because
    // year_month_day::ok() accepts it.
    const struct
    {
        const char* name;
        // A reference, so the fields above must outlive the table.
        const FormFieldModel& field;
        const char* text;
        bool valid;
    } cases[] = {
        {"today", dotted, "15.06.2025", true},
        {"yesterday", dotted, "14.06.2025", true},
        {"birth date", dotted, "01.01.1970", true},
        {"tomorrow", dotted, "16.06.2025", false},
        {"next year", dotted, "15.06.2026", false},
        {"far ahead", dotted, "31.12.2999", false},
        {"letters", dotted, "abc", false},
        {"letters of the length", dotted, "abcdefghij", false},
        {"empty", dotted, "", false},
        {"empty, optional", optional, "", true},
        {"letters, optional", optional, "abc", false},
        {"no such day", dotted, "31.02.2020", false},
        {"day 32", dotted, "32.05.2025", false},
        {"month 13", dotted, "01.13.2020", false},
        {"month 0", dotted, "15.00.2025", false},
        {"year 0", dotted, "01.01.0000", false},
        {"29 February", dotted, "29.02.2024", true},
        {"four pieces", dotted, "01.01.2000.5", false},
        {"other separator", slashes, "01/01/1999", true},
        {"other separator, ahead", slashes, "01/01/2999", false},
        {"wrong separator", slashes, "01.01.1999", false},
        {"too short", minimum, "1.1.2000", false},
        {"no pattern: free", noPattern, "whatever", true},
        {"no pattern, empty", noPattern, "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(validateDate(c.field, c.text, today), c.valid) << c.name << ": " << c.text;
    // the end of a month and of a year
    EXPECT_TRUE(validateDate(dotted, "31.12.2025", year_month_day{year(2025), month(12), day(31)}));
    // Day and month are both smaller than today's, so only a comparison led by the year refuses
    // this.
    EXPECT_FALSE(validateDate(dotted, "01.01.2026", year_month_day{year(2025), month(12), day(31)}));
}

TEST(FieldRulesTest, ResendCountdownTextHasOneBlankBeforeTheTime)
{
    // Zero, one or two trailing blanks all end up as one, and an empty text adds none before the
    // time.
    const struct
    {
        const char* text;
        std::int64_t seconds;
        const char* line;
    } cases[] = {
        {"Retry in", 30, "Retry in 0:30"},
        {"Resend code in ", 90, "Resend code in 1:30"},
        {"Erneut senden in  ", 5, "Erneut senden in 0:05"},
        {"", 61, "1:01"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resendCountdownText(c.text, c.seconds), c.line) << c.text;
}

TEST(FieldRulesTest, CodeRuleAndTheNextRulesFilledMark)
{
    EXPECT_TRUE(validateOtp(field(R"({"maxLength":4})"), "1234"));
    EXPECT_FALSE(validateOtp(field(R"({"maxLength":4})"), "123"));
    // Without maxLength four digits are too few and six pass.
    EXPECT_FALSE(validateOtp(field("{}"), "1234"));
    EXPECT_TRUE(validateOtp(field("{}"), "123456"));
    EXPECT_TRUE(validateOtp(field(R"({"optional":true})"), ""));

    // With the flag true, an entry equal to the stored value after trimming doesn't count as
    // filled; with false, any of these non-empty entries does. An empty optional entry or a
    // missing key gives no verdict.
    const auto change = field("{}", std::string("old"));
    EXPECT_EQ(entryFilled(change, "old", true), false);
    EXPECT_EQ(entryFilled(change, "olx", true), true);
    EXPECT_EQ(entryFilled(change, " old ", true), false);
    EXPECT_EQ(entryFilled(change, "old", false), true);
    EXPECT_EQ(entryFilled(change, "", false), false);
    EXPECT_EQ(entryFilled(field(R"({"optional":true})"), "", false), std::nullopt);
    FormFieldModel noKey;
    EXPECT_EQ(entryFilled(noKey, "x", false), std::nullopt);
}

TEST(FieldRulesTest, CountdownEndsOneTickAfterShowingZero)
{
    int ended = 0;
    // The callback captures the counter by reference, so a second call would show up in it. Ticks
    // take 2 to 1 to 0 and return true; the third ends the countdown, and later ones do nothing.
    Countdown countdown(2, [&] { ++ended; });
    countdown.start();
    EXPECT_EQ(countdown.remaining(), 2);
    EXPECT_TRUE(countdown.tick());
    EXPECT_TRUE(countdown.tick());
    EXPECT_EQ(countdown.remaining(), 0);
    EXPECT_EQ(ended, 0);
    EXPECT_FALSE(countdown.tick());
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(countdown.tick());
    EXPECT_EQ(ended, 1);

    Countdown zero(0, [&] { ++ended; });
    // Starting at zero ends within start() itself, without a tick, raising the shared counter from
    // 1 to 2.
    zero.start();
    EXPECT_EQ(ended, 2);
    EXPECT_FALSE(zero.running());
}

} // namespace
} // namespace headless_v2::field_rules
