/*
 * Feeds transaction texts to the parser and checks which of three states it settles on: old
 * format, new format or plain text. The tests build a parser through parserFor with a fixed locale
 * name, call fetchAndParseJson and read the result back through getters, which rows and expectRows
 * gather into comparable lists. Some tests give one parser several texts in turn, because it keeps
 * state between calls: the latest text sets the format, while a model from an earlier text can
 * stay until resetData.
 */
#include "jov/utils/transaction_json_parser.h"

#include <gtest/gtest.h>

namespace {

using jov::Status;
using jov::TransactionJsonParser;

// An old-format text: two authorisation rows (a text and a date) and two summary rows.
constexpr const char* kOldFormat = R"({
  "transactionid": "T-1",
  "introduction1_en": "Please confirm",
  "authorizationHeader_en": "Payment",
  "authorizationData_en": [
    {"key": "Recipient", "valueText": "ACME Ltd"},
    {"key": "Executed", "valueText": "", "valueDate": {"yetAnotherDate": "2023-05-01T10:20:30.000Z"}}
  ],
  "dataSummary_en": [
    {"key": "Amount", "valueAmount": {"value": "12345", "precision": 2, "currency": "EUR"}, "valueText": "x"},
    {"key": "amount", "valueAmount": {"value": "1", "precision": 0, "currency": "EUR"}, "valueText": "lower"}
  ]
})";

// A new-format text in its envelope: an amount row, a text row and a row of type "Amount".
constexpr const char* kNewFormat = R"({"data": {
  "metadata": {"version": 2, "supportedLanguages": ["en", "de"], "defaultLanguage": "en"},
  "functionality": {"expandableCount": 1,
                    "pageHeader": {"value": {"en": "Confirm payment", "de": "Zahlung bestätigen"}}},
  "data": [
    {"type": "amount", "title": {"en": "Amount", "de": "Betrag"},
     "value": {"en": "1,234.50", "de": "1.234,50", "fontSize": 18, "fontColor": "#FF0000"},
     "prefix": {"en": "EUR", "de": "Euro"}},
    {"type": "text", "title": {"en": "To", "de": "An"},
     "value": {"en": "ACME", "de": "ACME GmbH", "fontSize": 12.5, "fontColor": "80112233"}},
    {"type": "Amount", "title": {"en": "Fee"}, "value": {"en": "1.00", "de": "1,00", "fontColor": "#abc"}}
  ]
}})";

struct Row
{
    std::string key;
    std::string value;
    // Alpha sits in the top byte: "#FF0000" comes out as 0xFFFF0000, fully opaque, while the
    // eight-digit "80112233" brings its own alpha of 0x80. The three-digit "#abc" is expected as
    // 0.
    uint32_t colour;
    double fontSize;
};

std::vector<Row> rows(const TransactionJsonParser& parser)
{
    std::vector<Row> result;
    for (int i = 0; i < parser.rowCount(); ++i)
        result.push_back({parser.getKeyTextFromFinalArray(i), parser.getValueTextFromFinalArray(i),
                          parser.getFontColour(i), parser.getFontSize(i)});
    return result;
}

void expectRows(const TransactionJsonParser& parser, const std::vector<Row>& expected)
{
    const auto actual = rows(parser);
    // The sizes are compared first because the loop indexes expected by the size of actual. A
    // failed ASSERT leaves just this helper; the calling test goes on.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(actual[i].key, expected[i].key) << "row " << i;
        EXPECT_EQ(actual[i].value, expected[i].value) << "row " << i;
        EXPECT_EQ(actual[i].colour, expected[i].colour) << "row " << i;
        EXPECT_EQ(actual[i].fontSize, expected[i].fontSize) << "row " << i;
    }
}

TransactionJsonParser parserFor(const char* locale)
{
    // The lambda copies the pointer, not the characters, so the locale name has to outlive the
    // parser; the callers pass string literals.
    return TransactionJsonParser([locale] { return std::string(locale); });
}

TEST(TransactionJsonParserTest, OldFormatRowsWithDatesAndAmounts)
{
    auto parser = parserFor("en_US");
    ASSERT_TRUE(parser.fetchAndParseJson(kOldFormat));
    EXPECT_EQ(parser.format(), Status::oldFormat);
    EXPECT_EQ(parser.getHeaderString(), "Payment");
    EXPECT_EQ(parser.getSubTitleString(), "Please confirm");
    // Authorisation rows come before summary rows. The key "Amount", in exactly this spelling,
    // makes the row show valueAmount: "12345" with precision 2 puts the point two digits from the
    // right, giving 123.45 after the sign for EUR. The key "amount" shows its valueText instead.
    // The date row has an empty valueText and shows its date in GMT, the day without a leading
    // zero.
    expectRows(parser, {{"Recipient", "ACME Ltd", 0xFF394253, 0.0},
                        {"Executed", "Mon, 1 May 2023 10:20:30 GMT", 0xFF394253, 0.0},
                        {"Amount", "€ 123.45", 0xFF394253, 0.0},
                        {"amount", "lower", 0xFF394253, 0.0}});

    // the same object wrapped in an envelope, and without authorisation rows
    ASSERT_TRUE(parser.fetchAndParseJson(R"({"data": {"dataSummary_en": [{"key": "Amount"}]}})"));
    expectRows(parser, {{"Amount", " Number too large", 0xFF394253, 0.0}});
}

// The whole locale name decides, not its language part: "de_AT" reads the same as "en_GB".
TEST(TransactionJsonParserTest, NewFormatChoosesGermanOnlyForDeDe)
{
    struct Case
    {
        const char* locale;
        std::string header;
        std::vector<Row> rows;
    };
    // In the German case the amount row takes its title and value in German, but the currency
    // still comes from the English prefix, "EUR" and not "Euro", and stands behind the value. The
    // text row keeps the English "ACME". The third row's type "Amount" is not the lower-case
    // "amount", so it shows the English value, and its missing German title gives an empty key.
    const Case cases[] = {
        {"de_DE",
         "Zahlung bestätigen",
         {{"Betrag", "1.234,50 EUR", 0xFFFF0000, 18.0}, {"An", "ACME", 0x80112233, 12.5}, {"", "1.00", 0, 0.0}}},
        {"de_AT",
         "Confirm payment",
         {{"Amount", "1,234.50 EUR", 0xFFFF0000, 18.0}, {"To", "ACME", 0x80112233, 12.5}, {"Fee", "1.00", 0, 0.0}}},
        {"en_GB",
         "Confirm payment",
         {{"Amount", "1,234.50 EUR", 0xFFFF0000, 18.0}, {"To", "ACME", 0x80112233, 12.5}, {"Fee", "1.00", 0, 0.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        auto parser = parserFor(c.locale);
        ASSERT_TRUE(parser.fetchAndParseJson(kNewFormat));
        EXPECT_EQ(parser.format(), Status::newFormat);
        EXPECT_EQ(parser.localeName(), c.locale);
        EXPECT_EQ(parser.getHeaderString(), c.header);
        EXPECT_EQ(parser.getSubTitleString(), c.header);
        expectRows(parser, c.rows);
    }
}

TEST(TransactionJsonParserTest, TextsThatFitNoFormatArePlainText)
{
    // Where a case does parse as JSON, one wrong type or one missing part is enough to reject the
    // whole text; the parts that do fit are not shown.
    const char* cases[] = {
        "Pay \\b100 EUR\\b to ACME",
        "",
        "[1, 2]",
        "\"a text\"",
        "{\"authorizationHeader_en\": \"no summary\"}",                         // required list missing
        R"({"metadata": {}, "data": [{"type": "text"}]})",                      // bare new format
        R"({"data": [1]})",                                                     // envelope not an object
        R"({"dataSummary_en": [], "transactionid": 5})",                        // number for a text
        R"({"dataSummary_en": [{"valueAmount": {"precision": 2.5}}]})",         // fraction for an integer
        R"({"dataSummary_en": [{"valueAmount": {"precision": 9223372036854775808}}]})", // beyond 64 bits
        R"({"dataSummary_en": ["row"]})",                                       // element not an object
        R"({"dataSummary_en": {}})",                                            // object for a list
        R"({"dataSummary_en": [], "authorizationData_en": [{"valueDate": "x"}]})",
        R"({"dataSummary_en": [], "metadata": {}})", // the key makes it the new format, which lacks data
        R"({"data": {"metadata": {"supportedLanguages": ["en", 1]}, "data": []}})",
        R"({"data": {"data": [{"value": {"fontSize": "12"}}], "metadata": {}}})",
    };
    for (const char* text : cases) {
        auto parser = parserFor("en_US");
        EXPECT_FALSE(parser.fetchAndParseJson(text)) << text;
        EXPECT_EQ(parser.format(), Status::plainText) << text;
        EXPECT_EQ(parser.rowCount(), 0);
        EXPECT_EQ(parser.getHeaderString(), "");
        EXPECT_EQ(parser.getKeyTextFromFinalArray(0), "");
    }
    auto parser = parserFor("en_US");
    // A hundred thousand open brackets would nest deep enough to threaten the call stack of a
    // parser that recurses once per level; the expected answer is an ordinary false.
    EXPECT_FALSE(parser.fetchAndParseJson(std::string(100000, '[')));
}

// Only a key names the format: the word in a text of the transaction (a note, a
// recipient's name) changes nothing.
TEST(TransactionJsonParserTest, TheFormatFollowsTheKeysNotTheTexts)
{
    // In the first three cases "metadata" stands inside a value, which leaves the old format. In
    // the last one the key is present with null as its value: that still selects the new format,
    // although a null field is read as an absent one.
    const std::pair<const char*, Status> cases[] = {
        {R"({"authorizationHeader_en":"Payment","dataSummary_en":[{"key":"Note","valueText":"no metadata stored"}]})",
         Status::oldFormat},
        {R"({"dataSummary_en": [], "note": "metadata"})", Status::oldFormat},
        {R"({"data": {"dataSummary_en": [{"key": "metadata", "valueText": "metadata"}]}})", Status::oldFormat},
        {kNewFormat, Status::newFormat},
        {R"({"data": {"functionality": {"pageHeader": {"value": {"en": "metadata"}}}, "data": [], "metadata": null}})",
         Status::newFormat},
    };
    for (const auto& [text, format] : cases) {
        auto parser = parserFor("en_US");
        EXPECT_TRUE(parser.fetchAndParseJson(text)) << text;
        EXPECT_EQ(parser.format(), format) << text;
    }
    auto parser = parserFor("en_US");
    ASSERT_TRUE(parser.fetchAndParseJson(std::get<0>(cases[0])));
    EXPECT_EQ(parser.getHeaderString(), "Payment");
    expectRows(parser, {{"Note", "no metadata stored", 0xFF394253, 0.0}});
}

TEST(TransactionJsonParserTest, NullsCountAsAbsentAndDataNullMeansNoEnvelope)
{
    auto parser = parserFor("en_US");
    ASSERT_TRUE(parser.fetchAndParseJson(
        R"({"data": null, "transactionid": null, "authorizationData_en": null,
            "dataSummary_en": [{"key": "Amount", "valueAmount": null, "valueText": null}]})"));
    // With "data" null the outer object itself is read, so its dataSummary_en supplies the row.
    // The null valueAmount leads to the same message as the missing one in the old-format test.
    expectRows(parser, {{"Amount", " Number too large", 0xFF394253, 0.0}});
}

TEST(TransactionJsonParserTest, UnreadableDatesShowTheirTextAndRowsOutOfRangeAreEmpty)
{
    auto parser = parserFor("en_US");
    ASSERT_TRUE(parser.fetchAndParseJson(R"({"dataSummary_en": [], "authorizationData_en": [
        {"key": "a", "valueDate": {"yetAnotherDate": "2023-05-01T10:20:30"}}, {"key": "b"}]})"));
    // This date lacks the fraction and the "Z" of the readable one in kOldFormat, so the row falls
    // back to the raw text.
    EXPECT_EQ(parser.getValueTextFromFinalArray(0), "2023-05-01T10:20:30");
    EXPECT_EQ(parser.getValueTextFromFinalArray(1), "");
    EXPECT_EQ(parser.getKeyTextFromFinalArray(2), "");
    EXPECT_EQ(parser.getValueTextFromFinalArray(-1), "");
}

TEST(TransactionJsonParserTest, AParseReplacesOnlyTheModelOfItsFormatUntilReset)
{
    auto parser = parserFor("en_US");
    ASSERT_TRUE(parser.fetchAndParseJson(kOldFormat));
    ASSERT_TRUE(parser.fetchAndParseJson(kNewFormat));
    // The parser holds a separate model per format, so the new text leaves the old model in place.
    EXPECT_TRUE(parser.tokenConfirmationTransaction().has_value());
    EXPECT_TRUE(parser.newFormatModel().has_value());
    // the current format decides what the getters answer, not a model left from earlier
    EXPECT_EQ(parser.getKeyTextFromFinalArray(0), "Amount");
    EXPECT_EQ(parser.getValueTextFromFinalArray(0), "1,234.50 EUR");

    EXPECT_FALSE(parser.fetchAndParseJson("plain"));
    EXPECT_EQ(parser.rowCount(), 0);

    parser.resetData();
    EXPECT_FALSE(parser.tokenConfirmationTransaction() || parser.newFormatModel() || parser.jsonMap());
    EXPECT_EQ(parser.format(), Status::plainText);
    EXPECT_EQ(jov::toString(parser.format()), "Status.plainText");
}

TEST(TransactionJsonParserTest, ModelsWriteBackTheKeysInTheirOrder)
{
    auto parser = parserFor("en_US");
    ASSERT_TRUE(parser.fetchAndParseJson(kOldFormat));
    // This refers to the model inside the parser, so it has to be used before resetData or another
    // old-format text replaces it.
    const auto& old = *parser.tokenConfirmationTransaction();
    const std::string written = old.toJson().dump();
    // The first 61 characters end just inside the third key, after its opening quote and "a",
    // which pins the order of the first two. An nlohmann::json object sorts its keys by default
    // and would put the authorization keys first, so toJson has to keep the order itself.
    EXPECT_EQ(written.substr(0, 61), R"({"transactionid":"T-1","introduction1_en":"Please confirm","a)");
    EXPECT_NE(written.find(R"({"value":"12345","precision":2,"currency":"EUR"})"), std::string::npos);
    // Parsing with the sorting type shows that fromJson does not depend on the order of the keys.
    EXPECT_EQ(jov::TokenConfirmationTransaction::fromJson(nlohmann::json::parse(written)), old);

    ASSERT_TRUE(parser.fetchAndParseJson(kNewFormat));
    const auto& model = *parser.newFormatModel();
    EXPECT_EQ(jov::TransactionNewFormatJsonModel::fromJson(nlohmann::json::parse(model.toJson().dump())), model);
    EXPECT_EQ(model.toJson().begin().key(), "metadata");
}

} // namespace
