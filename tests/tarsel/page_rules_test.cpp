/*
 * Checks the page rules that need no widget: card masking and checking, device icons, popup and
 * spinner texts, and which footer links may open. The mask shapes what is shown while typing; the
 * check then judges a field's text and yields either an error or the number to post. The tables
 * print the input of a failing case.
 */
#include "tarsel/page_rules.h"

#include <gtest/gtest.h>

namespace tarsel {
namespace {

TEST(PageRulesTest, CardMaskInsertsSeparatorsAndDropsTheRest)
{
    // Characters other than digits go before the mask is laid on: "12a34-56 78x9" becomes
    // 123456789 and then "12345678-9". The master mask has room for nine digits, so a tenth is
    // dropped; visa digits are shown in groups of four.
    const struct {
        CreditCardType type;
        const char* typed;
        const char* shown;
    } cases[] = {
        {CreditCardType::master, "123456789", "12345678-9"},
        {CreditCardType::master, "12345678", "12345678"}, // the "-" comes with the ninth digit
        {CreditCardType::master, "1234567890123", "12345678-9"},
        {CreditCardType::master, "12a34-56 78x9", "12345678-9"},
        {CreditCardType::visa, "4111111111111111", "4111 1111 1111 1111"},
        {CreditCardType::visa, "41111", "4111 1"},
        {CreditCardType::visa, "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(applyCardMask(cardMask(c.type), c.typed), c.shown) << c.typed;
}

TEST(PageRulesTest, CardNumberCheck)
{
    // The field is trimmed first, and blank text gives the "empty" error. The separator's place
    // counts as well as the length: "123456789-" has ten characters like "12345678-9" but is
    // refused. A good master number keeps its dash, while a visa number loses its spaces.
    const struct {
        CreditCardType type;
        const char* field;
        std::optional<std::string> error;
        const char* number;
    } cases[] = {
        {CreditCardType::master, "  ", "empty", ""},
        {CreditCardType::master, "12345678", "invalid", ""},
        {CreditCardType::master, "123456789-", "invalid", ""},
        {CreditCardType::master, " 12345678-9 ", std::nullopt, "12345678-9"},
        {CreditCardType::visa, "4111 1111 1111 1111", std::nullopt, "4111111111111111"},
        {CreditCardType::visa, "4111 1111 1111 111", "invalid", ""},
    };
    for (const auto& c : cases) {
        const CardCheck check = checkCardNumber(c.field, c.type, "empty", "invalid");
        EXPECT_EQ(check.error, c.error) << c.field;
        EXPECT_EQ(check.number, c.number) << c.field;
    }
}

TEST(PageRulesTest, IconsPopupsSpinnerAndLinks)
{
    EXPECT_EQ(deviceIcon("debitCard"), DeviceIcon::card);
    EXPECT_EQ(deviceIcon("letter"), DeviceIcon::letter);
    EXPECT_EQ(deviceIcon("1234"), DeviceIcon::device);

    PageError custom;
    custom.customError = CustomError{"T", "M"};
    EXPECT_EQ(popupTexts(custom).title, "T");
    PageError server;
    server.error = tarsel_data::JsonErrorModel::fromJson(
        tarsel_data::Json::parse(R"({"errorTitle": {"desktop": {"de": "Fehler"}}})"));
    tarsel_data::setPlatformLocaleNameForTesting("de_CH");
    EXPECT_EQ(popupTexts(server).title, "Fehler");
    EXPECT_EQ(popupTexts(server).message, "");
    tarsel_data::setPlatformLocaleNameForTesting(std::nullopt);

    // A custom loading text replaces the general title, and the second line stays empty until
    // showSecondaryText is set.
    LoadingFields loading;
    loading.isLoading = true;
    EXPECT_EQ(spinnerTexts(loading, "Activating", "In progress").title, "Activating");
    EXPECT_EQ(spinnerTexts(loading, "Activating", "In progress").message, "");
    loading.customLoadingText = "Cancelling";
    loading.showSecondaryText = true;
    EXPECT_EQ(spinnerTexts(loading, "Activating", "In progress").title, "Cancelling");
    EXPECT_EQ(spinnerTexts(loading, "Activating", "In progress").message, "In progress");

    for (const char* link : {"https://bank.example/help", "HTTPS://bank.example"})
        EXPECT_TRUE(mayOpenFooterLink(link)) << link;
    for (const char* link : {"http://bank.example/help", "javascript:alert(1)", "file:///etc/passwd", "/help",
                             "https://", "bank.example", ""})
        EXPECT_FALSE(mayOpenFooterLink(link)) << link;
}

} // namespace
} // namespace tarsel
