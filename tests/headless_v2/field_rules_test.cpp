#include "headless_v2/src/domain/field_rules.h"
#include "headless_v2/src/domain/server_regex.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace headless_v2::field_rules {
namespace {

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
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0:00"}, {45, "0:45"}, {90, "1:30"}, {300, "5:00"}, {3600, "1:0:00"},
        {3661, "1:1:01"}, {86400, "1:0:0:00"}, {90061, "1:1:1:01"}, {-5, "0:00"}};
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(toHHMMSS(seconds), text) << seconds;
}

TEST(FieldRulesTest, MasksInsertAndDropAndUnmaskTakesOutWhatWasInserted)
{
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
    EXPECT_TRUE(validateText(field(R"({"minLength":4,"optional":true})"), ""));
    EXPECT_TRUE(validateText(min4, trim("  abcd  ")));
    EXPECT_EQ(trim("  abcd \t"), "abcd");
    EXPECT_TRUE(validateText(field(R"({"minLength":4,"editable":false})"), "a"));
    EXPECT_TRUE(validateText(field(R"({"regex":"[0-9]"})"), "ab1cd")); // searched, not matched whole
    EXPECT_FALSE(validateText(field(R"({"regex":"[0-9]"})"), "abcd"));
    EXPECT_FALSE(validateText(field(R"({"regex":"(unclosed"})"), "abcd"));
    EXPECT_TRUE(validateText(field(R"({"minLength":2})"), "äö")); // characters, not bytes
    EXPECT_FALSE(validatePassword(field(R"({"minLength":4})"), "abc"));
    EXPECT_TRUE(validatePassword(field(R"({"minLength":4,"editable":false,"regex":"^ "})"), " abc"));
}

TEST(FieldRulesTest, AServerPatternThatBacktracksForEverFailsInsteadOfHanging)
{
    const std::string text = std::string(40, 'a') + "!";
    EXPECT_FALSE(searchServerRegex("^(a+)+$", text).has_value());
    EXPECT_FALSE(validateText(field(R"({"regex":"^(a+)+$"})"), text));
    EXPECT_EQ(searchServerRegex("é", "café"), true);
    EXPECT_EQ(searchServerRegex("a", "\xff"), false);
}

TEST(FieldRulesTest, DateRuleAcceptsTodayAndTomorrowAndRefusesLaterDates)
{
    setenv("TZ", "Europe/Zurich", 1);
    tzset();
    std::tm noon{};
    noon.tm_year = 2026 - 1900;
    noon.tm_mon = 11;
    noon.tm_mday = 14;
    noon.tm_hour = 12;
    noon.tm_isdst = -1;
    const std::time_t now = std::mktime(&noon);
    const auto date = field(R"({"regex":"[0-9]{2}\\.[0-9]{2}\\.[0-9]{4}","mask":"##.##.####","minLength":10})");
    const std::pair<const char*, bool> cases[] = {
        {"31.12.2999", false}, {"01.01.2000", true}, {"14.12.2026", true}, {"15.12.2026", true},
        {"16.12.2026", false}, {"32.11.2026", true}, // rolls over into 2 December
        {"46.11.2026", false}, {"15.00.2027", true},  // 16 December; 15 December 2026
    };
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(validateDate(date, text, now), valid) << text;
    EXPECT_TRUE(validateDate(date, "abcdefghij", now)); // no match: passes, as the rule says
    EXPECT_FALSE(validateDate(date, "abc", now));        // too short and not empty
    const auto slashes = field(R"({"regex":"[0-9]{2}/[0-9]{2}/[0-9]{4}","mask":"##/##/####"})");
    EXPECT_FALSE(validateDate(slashes, "01/01/2999", now));
    EXPECT_TRUE(validateDate(slashes, "01/01/1999", now));
    EXPECT_FALSE(validateDate(field(R"({"regex":"[0-9]"})"), "1.2", now)); // not three pieces
}

TEST(FieldRulesTest, CodeRuleAndTheNextRulesFilledMark)
{
    EXPECT_TRUE(validateOtp(field(R"({"maxLength":4})"), "1234"));
    EXPECT_FALSE(validateOtp(field(R"({"maxLength":4})"), "123"));
    EXPECT_FALSE(validateOtp(field("{}"), "1234"));
    EXPECT_TRUE(validateOtp(field("{}"), "123456"));
    EXPECT_TRUE(validateOtp(field(R"({"optional":true})"), ""));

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
    zero.start();
    EXPECT_EQ(ended, 2);
    EXPECT_FALSE(zero.running());
}

} // namespace
} // namespace headless_v2::field_rules
