/*
 * Checks the records read from the bank's JSON: parsing, writing back, text form, equality and
 * hash, and the choice of a text by language. Each record is built with fromJson or directly and
 * then followed through these operations. The language depends on two process-wide settings, the
 * platform locale name and the flow locale name, and the flow's name wins while it is set. Tests
 * that change them must therefore put them back.
 */
#include "tarsel_data/page_config_model.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace tarsel_data {
namespace {

class PageConfigModelTest : public ::testing::Test
{
protected:
    // The override would otherwise reach the next test. The flow locale name is not reset here, so
    // a test that sets it clears it itself.
    void TearDown() override { setPlatformLocaleNameForTesting(std::nullopt); }
};

// The card's placeholder is a plain string per platform, while the user name's is a record of
// languages. The empty list under nonce and the false under letter are values and must not read as
// absent.
const char* const kFullConfig = R"({
  "font": "Inter",
  "pages": {
    "username": {
      "pageBgClr": "#FFFFFF",
      "formDisplayTitle": {"desktop": {"en": "Log in", "de": "Anmelden", "fr": "Connexion", "it": "Accesso"},
                           "mobile": {"en": "m"}},
      "formInputs": [{"inputId": "username", "placeholderTxt": {"desktop": {"en": "User name"}}}],
      "formDisplayButtons": [{"btnId": "next", "btnText": {"desktop": {"en": "Next"}}, "btnEnabledBgClr": "#144B3C"}],
      "includeFooter": true,
      "footerLink": {"desktop": {"en": "https://bank.example/help"}}
    },
    "pin": {"formDisplayTitleClr": "#333", "formDisplayTitleAlign": "center"},
    "device": {"formDescriptionAlign": "left", "formDisplayTitleAlign": "center"},
    "verify_waiting": {"btnTextClr": "#000000"},
    "cancelTransactionLoader": {"formDisplayTitle": {"desktop": {"en": "Cancelling"}}},
    "card": {"formInputs": [{"inputId": "card", "placeholderTxt": {"desktop": "1234 5678", "mobile": "x"}}]},
    "letter": {"includeFooter": false},
    "activation_success": {"pageBgClr": "#000"},
    "nonce": {"formInputs": []}
  }
})";

TEST_F(PageConfigModelTest, FullDocumentReadsWritesBackAndReadsEqual)
{
    const PageConfigModel config = PageConfigModel::fromJson(Json::parse(kFullConfig));
    ASSERT_TRUE(config.pages);
    const PagesModel& pages = *config.pages;
    EXPECT_EQ(config.font, "Inter");
    EXPECT_EQ(pages.username->formInputs->at(0).placeholderTxt->desktop->en, "User name");
    EXPECT_EQ(pages.verifyWaiting->btnTextClr, "#000000");
    EXPECT_EQ(desktopText(pages.cancelTransactionLoader->loaderTitle), "Cancelling"); // no German: the English
    EXPECT_EQ(pages.card->formInputs->at(0).placeholderTxt->desktop, "1234 5678");
    EXPECT_TRUE(pages.activationSuccess);
    EXPECT_TRUE(pages.nonce->formInputs && pages.nonce->formInputs->empty());

    // The way back goes through the dumped text, so the key names and nulls that toJson writes
    // must be readable by fromJson again.
    const OrderedJson written = config.toJson();
    const PageConfigModel again = PageConfigModel::fromJson(Json::parse(written.dump()));
    EXPECT_EQ(again, config);
    EXPECT_EQ(again.hash(), config.hash());
    // Every key is written, absent ones as null, under the JSON key names.
    EXPECT_TRUE(written["pages"].contains("verify_waiting"));
    EXPECT_TRUE(written["pages"]["letter"]["formDisplayTitle"].is_null());
    EXPECT_TRUE(written["pages"]["cancelTransactionLoader"].contains("formDisplayTitle"));
}

TEST_F(PageConfigModelTest, EmptyDocumentHasNeitherFontNorPages)
{
    const PageConfigModel config = PageConfigModel::fromJson(Json::parse("{}"));
    EXPECT_FALSE(config.font);
    EXPECT_FALSE(config.pages);
    // Absent fields are written as null instead of being left out, and the text form prints them
    // the same way.
    EXPECT_EQ(config.toJson().dump(), R"({"font":null,"pages":null})");
    EXPECT_EQ(config.toString(), "PageConfigModel(font: null, pages: null)");
}

TEST_F(PageConfigModelTest, ValuesOfTheWrongKindRaiseATypeError)
{
    // The last two rows show that the placeholder shapes cannot be swapped: a card takes a string
    // per platform, a nonce page a record of languages. A null inside a list is refused as well,
    // although null for a whole field counts as absent.
    const char* const wrong[] = {
        R"({"pages": []})",
        R"({"pages": {"pin": "x"}})",
        R"({"font": 3})",
        R"({"pages": {"username": {"formDisplayButtons": [null]}}})",
        R"({"pages": {"username": {"formInputs": {}}}})",
        R"({"pages": {"letter": {"includeFooter": "true"}}})",
        R"({"pages": {"card": {"formInputs": [{"placeholderTxt": {"desktop": {"en": "x"}}}]}}})",
        R"({"pages": {"nonce": {"formInputs": [{"placeholderTxt": {"desktop": "x"}}]}}})",
    };
    for (const char* document : wrong)
        EXPECT_THROW((void)PageConfigModel::fromJson(Json::parse(document)), JsonTypeError) << document;
}

TEST_F(PageConfigModelTest, OnlyTheSpelledKeysAreRead)
{
    // Keys in camel case are ignored without an error, since the JSON spells these two
    // verify_waiting and activation_success. A null page reads as an absent one.
    const PagesModel pages = PagesModel::fromJson(Json::parse(
        R"({"verifyWaiting": {}, "activationSuccess": {}, "username": null})"));
    EXPECT_FALSE(pages.verifyWaiting);
    EXPECT_FALSE(pages.activationSuccess);
    EXPECT_FALSE(pages.username);
    const LetterModel letter = LetterModel::fromJson(Json::parse(R"({"includeFooter": null})"));
    EXPECT_FALSE(letter.includeFooter);
}

TEST_F(PageConfigModelTest, AnEmptyListIsNotAnAbsentOne)
{
    const auto empty = UsernameModel::fromJson(Json::parse(R"({"formInputs": []})"));
    const auto absent = UsernameModel::fromJson(Json::parse(R"({})"));
    // An empty list and an absent one must stay apart in comparison as well as in the text form,
    // where the absent one prints as null.
    EXPECT_NE(empty, absent);
    EXPECT_EQ(empty.toString().find("formInputs: []") != std::string::npos, true);
}

TEST_F(PageConfigModelTest, TextFormFollowsEachModelsFieldOrder)
{
    // The two inputs hold the same keys in the same order, yet the two models print them in
    // opposite order: the field order belongs to the model, not to the document.
    const auto pin = PinModel::fromJson(Json::parse(R"({"formDisplayTitleClr": "c", "formDisplayTitleAlign": "a"})"));
    EXPECT_NE(pin.toString().find("formDisplayTitleClr: c, formDisplayTitleAlign: a"), std::string::npos);
    const auto user = UsernameModel::fromJson(Json::parse(R"({"formDisplayTitleClr": "c", "formDisplayTitleAlign": "a"})"));
    EXPECT_NE(user.toString().find("formDisplayTitleAlign: a, formDisplayTitleClr: c"), std::string::npos);
    EXPECT_EQ(DeviceModel().toString(),
              "DeviceModel(pageBgClr: null, formDisplayTitle: null, formDisplayTitleClr: null, "
              "formDescriptionAlign: null, formDescription: null, formDescriptionClr: null, "
              "formDisplayTitleAlign: null, formDisplayButtons: null, includeFooter: null)");
    const auto loader = CancelTransactionLoaderModel::fromJson(Json::parse(R"({"formDisplayTitle": {"desktop": {"de": "x"}}})"));
    EXPECT_EQ(loader.toString(), "CancelTransactionLoaderModel(loaderTitle: PlatformTextModel(desktop: "
                                 "LocalizedTextModel(en: null, de: x, fr: null, it: null), mobile: null))");
    const TarselDeviceModel device{"12", TarselDeviceType::letter, "T", "D", "i.svg"};
    EXPECT_EQ(device.toString(),
              "TarselDeviceModel(id: 12, type: TarselDeviceType.letter, title: T, description: D, imageUrl: i.svg)");
}

TEST_F(PageConfigModelTest, EqualRecordsHashEqualAndDifferingOnesUsuallyNot)
{
    const auto a = JsonErrorModel::fromJson(Json::parse(R"({"errId": "E1", "errorMsg": {"desktop": {"en": "m"}}})"));
    const auto b = JsonErrorModel::fromJson(Json::parse(R"({"errorMsg": {"desktop": {"en": "m"}}, "errId": "E1"})"));
    const auto c = JsonErrorModel::fromJson(Json::parse(R"({"errId": "E2"})"));
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_NE(a, c);
    std::unordered_set<std::size_t> hashes{LetterModel().hash(), ActivationSuccessModel().hash(), DeviceModel().hash()};
    EXPECT_EQ(hashes.size(), 3u); // the type takes part in the hash
}

TEST_F(PageConfigModelTest, LanguageIsThePartBeforeTheUnderscoreOrGerman)
{
    // The text is parsed once and then asked under each locale, so the language is chosen when
    // getLocal is called and not while reading.
    const auto text = LocalizedTextModel::fromJson(Json::parse(R"({"en": null, "de": "D", "fr": "F", "it": "I"})"));
    // The name is cut at the underscore and compared with case: it_IT.UTF-8 gives it, whereas
    // FR_fr gives FR and fr-CH stays whole. Neither of those is a known language, so German
    // applies. en_US does find its language, but that text is null.
    const struct {
        const char* locale;
        std::optional<std::string> expected;
    } cases[] = {
        {"en_US", "D"}, // no English text: the first other one it has
        {"fr_CH", "F"},         {"it_IT.UTF-8", "I"}, {"de_AT", "D"}, {"fr", "F"},
        {"FR_fr", "D"},         {"fr-CH", "D"},       {"es_ES", "D"}, {"C", "D"},
    };
    for (const auto& c : cases) {
        setPlatformLocaleNameForTesting(c.locale);
        EXPECT_EQ(text.getLocal(), c.expected) << c.locale;
    }
}

// The bank's texts often come in fewer languages than the interface has (an error in English and
// German only): where the chosen language has no text, or an empty one, the English text is
// shown, else the first other it has, never an empty message. Only a text with none is absent.
TEST_F(PageConfigModelTest, ALanguageWithoutATextFallsBackToEnglishThenToAnyOther)
{
    // The rows walk through the order of choice. For Italian with an empty English text and a
    // German one, the Italian is missing, the English is unusable, and so the German is returned.
    // An empty string is treated like a missing text at each stage, and when nothing is left the
    // result is absent rather than empty.
    const struct {
        const char* name;
        const char* json;
        const char* locale;
        std::optional<std::string> expected;
    } cases[] = {
        {"Italian, English and German only", R"({"en": "Wrong PIN", "de": "Falsche PIN"})", "it", "Wrong PIN"},
        {"French, English and German only", R"({"en": "Wrong PIN", "de": "Falsche PIN"})", "fr_CH", "Wrong PIN"},
        {"German, English and German only", R"({"en": "Wrong PIN", "de": "Falsche PIN"})", "de", "Falsche PIN"},
        {"Italian, German only", R"({"de": "Falsche PIN"})", "it", "Falsche PIN"},
        {"English, Italian only", R"({"it": "PIN errato"})", "en_GB", "PIN errato"},
        {"German by the rule, French only", R"({"fr": "NIP erroné"})", "C", "NIP erroné"},
        {"Italian, its text empty", R"({"en": "Wrong PIN", "it": ""})", "it", "Wrong PIN"},
        {"Italian, English empty", R"({"en": "", "de": "Falsche PIN"})", "it", "Falsche PIN"},
        {"Italian, its own text", R"({"en": "Wrong PIN", "it": "PIN errato"})", "it", "PIN errato"},
        {"no text at all", R"({"en": null})", "it", std::nullopt},
        {"only empty texts", R"({"en": "", "de": ""})", "fr", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setPlatformLocaleNameForTesting(c.locale);
        EXPECT_EQ(LocalizedTextModel::fromJson(Json::parse(c.json)).getLocal(), c.expected);
    }
    // the bank's error record as the popup reads it
    setFlowLocaleName("it");
    // Neither text has an Italian version, the flow language set above, so both come out in
    // English although German is there too.
    const auto error = JsonErrorModel::fromJson(Json::parse(
        R"({"errId": "E1", "errorTitle": {"desktop": {"en": "Login failed", "de": "Anmeldung fehlgeschlagen"}},
            "errorMsg": {"desktop": {"en": "Wrong PIN", "de": "Falsche PIN"}}})"));
    EXPECT_EQ(desktopText(error.errorTitle), "Login failed");
    EXPECT_EQ(desktopText(error.errorMsg), "Wrong PIN");
    setFlowLocaleName(std::nullopt);
}

TEST_F(PageConfigModelTest, TheInterfaceLanguageHandedInChoosesTheTexts)
{
    const auto text = LocalizedTextModel::fromJson(Json::parse(R"({"en": "E", "de": "D", "fr": "F", "it": "I"})"));
    setPlatformLocaleNameForTesting("C"); // a machine without a locale: German by the rule
    EXPECT_EQ(text.getLocal(), "D");
    // The flow language outranks the platform name: C alone leads to German, and with en set the
    // same record gives its English text.
    setFlowLocaleName("en");
    EXPECT_EQ(platformLocaleName(), "en");
    EXPECT_EQ(text.getLocal(), "E");
    // Without this the next test would inherit English, as TearDown leaves the flow language
    // alone.
    setFlowLocaleName(std::nullopt);
}

} // namespace
} // namespace tarsel_data
