/*
 * Checks how page states get their colours and texts, and what a loading copy keeps or changes.
 * Page models are parsed from small JSON texts under a forced platform locale, turned into states
 * by fromModel, and compared field by field. The locale override is shared by the whole process,
 * so the test that sets it also removes it at its end.
 */
#include "tarsel/flow_states.h"

#include <gtest/gtest.h>

namespace tarsel {
namespace {

using tarsel_data::Json;

TEST(FlowStatesTest, ColourRule)
{
    // Eight digits carry their own alpha first, while six or three get FF. Absent text is
    // transparent, and text that cannot be read becomes opaque black, though a lone "#" gives
    // 0x000000FF. Without "#" the text is a number: 4278190080 is 0xFF000000, and -1 wraps to
    // 0xFFFFFFFF.
    const struct {
        std::optional<std::string> text;
        Argb expected;
    } cases[] = {
        {"#333", 0xFF333333},       {"#FF0000", 0xFFFF0000},  {"#80ff0000", 0x80FF0000},
        {"#fff", 0xFFFFFFFF},       {std::nullopt, 0x00000000}, {"red", 0xFF000000},
        // every three-digit colour is expanded, as "#333" always was
        {"#abc", 0xFFAABBCC},       {"#F0A", 0xFFFF00AA},       {" #fff ", 0xFFFFFFFF},
        {"#ffg", 0xFF000000},
        {"4278190080", 0xFF000000}, {"0x12345678", 0x12345678}, {" #00FF00 ", 0xFF00FF00},
        {"#", 0x000000FF},          {"##", 0xFF000000},        {"#1234567890abcdef", 0xFF000000},
        {"-1", 0xFFFFFFFF},         {"99999999999999999999", 0xFF000000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(getColor(c.text), c.expected) << c.text.value_or("absent");
}

TEST(FlowStatesTest, TextsOfThePlatformLanguageElseTheDesktopsEnglishAndTheFirstButton)
{
    tarsel_data::setPlatformLocaleNameForTesting("fr_CH");
    // The description has French only under "mobile", so a lookup that put the language before the
    // desktop branch would return "mobile". The second button must leave no trace in the state.
    const auto model = tarsel_data::UsernameModel::fromJson(Json::parse(R"({
        "formDisplayTitle": {"desktop": {"en": "Title", "fr": "Titre"}},
        "formDescription": {"desktop": {"en": "only English"}, "mobile": {"fr": "mobile"}},
        "formDisplayButtons": [{"btnText": {"desktop": {"fr": "Suivant"}}, "btnTextClr": "#FFFFFF", "btnEnabledBgClr": "#144B3C"},
                               {"btnText": {"desktop": {"fr": "Autre"}}, "btnEnabledBgClr": "#000000"}],
        "footerLink": {"desktop": {"fr": "https://bank.example/fr"}}
    })"));
    const GetUsername state = GetUsername::fromModel(model, true);
    EXPECT_EQ(state.title, "Titre");
    EXPECT_EQ(state.description, "only English"); // the desktop text, in the language it has
    EXPECT_EQ(state.buttonText, "Suivant");
    EXPECT_EQ(state.buttonColor, 0xFF144B3Cu);
    EXPECT_EQ(state.buttonTextColor, 0xFFFFFFFFu);
    EXPECT_EQ(state.footerLink, "https://bank.example/fr");
    EXPECT_EQ(state.pageBackgroundColor, 0u);
    EXPECT_FALSE(state.isLoading);

    // An empty button list must give an empty text and colour 0, not a failure on reading the
    // first button.
    const auto noButtons = tarsel_data::PinModel::fromJson(Json::parse(R"({"formDisplayButtons": []})"));
    const GetPin pin = GetPin::fromModel(noButtons, true);
    EXPECT_EQ(pin.buttonText, "");
    EXPECT_EQ(pin.buttonColor, 0u);
    tarsel_data::setPlatformLocaleNameForTesting(std::nullopt);
}

// copyWith differs by state: the PIN page gains the secondary text and loses autofocus, the nonce
// page keeps both as they were, and the waiting page replaces its loading text only when one is
// passed.
TEST(FlowStatesTest, LoadingCopies)
{
    GetPin pin;
    pin.autofocus = true;
    pin.title = "t";
    const GetPin loadingPin = pin.copyWith();
    EXPECT_TRUE(loadingPin.isLoading);
    EXPECT_TRUE(loadingPin.showSecondaryText);
    EXPECT_FALSE(loadingPin.autofocus);
    EXPECT_EQ(loadingPin.title, "t");

    ActivateWithNoncePageState nonce;
    nonce.autofocus = true;
    const auto loadingNonce = nonce.copyWith();
    EXPECT_TRUE(loadingNonce.isLoading);
    EXPECT_FALSE(loadingNonce.showSecondaryText); // kept as it was
    EXPECT_TRUE(loadingNonce.autofocus);

    VerifyWaitingState waiting;
    waiting.customLoadingText = "before";
    EXPECT_EQ(waiting.copyWith().customLoadingText, "before");
    EXPECT_EQ(waiting.copyWith("Cancelling").customLoadingText, "Cancelling");
    EXPECT_TRUE(waiting.copyWith().isLoading);
    EXPECT_EQ(toString(CreditCardType::visa), "CreditCardType.visa");
}

} // namespace
} // namespace tarsel
