/*
 * Follows a locale from load() to the texts a screen reads. Loading registers the message table
 * that matches the locale, makes a new S current and returns it, and the getters of S then answer
 * from the loaded language or, failing that, with their English defaults. Texts with placeholders
 * come back unfilled, and formatMessage puts the values in afterwards. Nearly all tests build
 * their own Localizations, so registrations do not leak between them; the process-wide instance is
 * used where the static S::load and S::current are checked.
 */
#include "app/generated/l10n.h"
#include "app/generated/message_format.h"
#include "common/errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using namespace app;

namespace {

Locale language(const std::string& code)
{
    return Locale{code, std::nullopt, std::nullopt};
}

// The country is passed on as given, so an empty string stays a present but empty code, which is
// not the same input as std::nullopt.
Locale withCountry(const std::string& code, const std::string& country)
{
    return Locale{code, std::nullopt, country};
}

using Names = std::vector<std::string>;

} // namespace

TEST(STest, GermanAnswersGermanAndTheEnglishTextsItHolds)
{
    Localizations l10n;
    const S& s = l10n.load(language("de"));

    EXPECT_EQ(s.loginScreen_labelLogin(), "Anmelden");
    // The German table itself holds this English text, so the answer comes from the loaded table
    // and not from a default.
    EXPECT_EQ(s.transaction_screen_jov_accept(), "Accept");
    EXPECT_EQ(s.menu_button_logout(), "Abmelden");
    // Compared with the English table instead of a literal, so the name can change in the
    // catalogue without an edit here, as long as both languages change together.
    EXPECT_EQ(s.titlebar_displayName(), std::string(*messagesEn().text(MessageKey::titlebar_displayName)));
}

TEST(STest, EnglishAnswersEnglishTexts)
{
    Localizations l10n;
    const S& s = l10n.load(language("en"));

    EXPECT_EQ(s.loginScreen_labelLogin(), "Log in");
    EXPECT_EQ(s.menu_button_logout(), "Logout");
    EXPECT_EQ(s.dashboardScreen_pasteBtn(), "Insert");
    EXPECT_EQ(s.deleteUser_labelRemove(), "Delete");
}

TEST(STest, FrenchAnswersFrenchErrorsAndQuestions)
{
    Localizations l10n;
    const S& s = l10n.load(language("fr"));

    EXPECT_EQ(s.loginError_errorUserLocked(), "L'utilisateur est bloqué. Veuillez contacter le support.");
    EXPECT_EQ(s.loginError_errorTitleLoginFailed(), "Échec de la connexion");
    EXPECT_EQ(s.loginScreen_yesLabel(), "Oui");
}

TEST(STest, ItalianKeepsEnglishTransactionTexts)
{
    Localizations l10n;
    const S& s = l10n.load(language("it"));

    EXPECT_EQ(s.transaction_screen_jov_accept(), "Accept");
    EXPECT_EQ(s.loginScreen_enterYourPin(), "Inserisca la sua password");
    EXPECT_EQ(s.loginError_errorTitleLoginFailed(), "Login fallito");
}

TEST(STest, AKeyTheTableLacksAnswersTheGettersDefaultNotAnotherLanguage)
{
    // The catalogue's tables, with a French one that lacks one key.
    std::array<std::optional<std::string_view>, kMessageKeyCount> frenchTexts{};
    std::copy(messagesFr().texts.begin(), messagesFr().texts.end(), frenchTexts.begin());
    // Only this key is emptied. The other French texts stay, which lets the last expectation show
    // that the table is still in use.
    frenchTexts[index(MessageKey::loginError_errorUserLocked)].reset();
    // The name must be "fr", because the load below finds a table by its locale name.
    const MessageTable french{"fr", frenchTexts};
    const std::array<const MessageTable*, 4> tables{&messagesDe(), &messagesEn(), &french, &messagesIt()};

    Localizations l10n(tables);
    // German is loaded first so that its table is already registered. A fallback to another
    // registered language would then show up as a German text below.
    l10n.load(language("de"));
    const S& s = l10n.load(language("fr"));

    EXPECT_EQ(s.loginError_errorUserLocked(), "User is locked. Please contact support."); // English, not German
    EXPECT_EQ(s.loginError_errorTitleLoginFailed(), "Échec de la connexion");
}

TEST(STest, FrenchAndItalianLockAndVersionTextsAreFilledInOrder)
{
    // One row per language: the code to load and the four texts expected once the values are
    // filled in.
    struct Case {
        const char* code;
        std::string lockedMinsSec;
        std::string lockedSec;
        std::string useridAttemptsLeft;
        std::string versionNotApproved;
    };
    const std::vector<Case> cases = {
        {"fr", "Tentatives de connexion: 3. Connexion bloquée pendant 4 minute(s) et 5 seconde(s).",
         "Tentatives de connexion: 3. Connexion bloquée pendant 5 seconde(s).",
         "Identifiant utilisateur incorrect. Vous avez encore 2 tentative(s).",
         "La version 1.2.3 de l’application Tarsel n’est pas autorisée."},
        {"it", "Tentativi di accesso: 3. Login bloccato per 4 minuto/i e 5 secondo/i.",
         "Tentativi di accesso: 3. Login bloccato per 5 secondo/i.", "ID utente errato. Ha ancora 2 tentativo/i.",
         "La versione 1.2.3 dell’app Tarsel non è autorizzata."},
    };
    for (const Case& c : cases) {
        // A fresh instance per row, so the second language is not loaded on top of the first.
        Localizations l10n;
        const S& s = l10n.load(language(c.code));

        // The values are attempts, minutes and seconds. They all differ, so a text that used them
        // in another order would read wrong.
        EXPECT_EQ(formatMessage(s.loginError_errorLoginLockedMinsSec(), 3, 4, 5), c.lockedMinsSec) << c.code;
        EXPECT_EQ(formatMessage(s.loginError_errorLoginLockedSec(), 3, 5), c.lockedSec) << c.code;
        EXPECT_EQ(formatMessage(s.loginError_errorInvalidUseridAttemptsLeft(), 2), c.useridAttemptsLeft) << c.code;
        // Both placeholders are strings, so swapping version and app name would break no type;
        // only the compared text reveals it.
        EXPECT_EQ(formatMessage(s.activationMessages_errorVersionNotApproved(), std::string("1.2.3"),
                                std::string("Tarsel")),
                  c.versionNotApproved)
            << c.code;
    }
}

TEST(STest, GermanLockTextIsFilledInOrder)
{
    Localizations l10n;
    const S& s = l10n.load(language("de"));

    EXPECT_EQ(formatMessage(s.loginError_errorLoginLockedMinsSec(), 3, 4, 5),
              "Anmeldeversuche: 3. Login für 4 Minute(n) und 5 Sekunde(n) gesperrt.");
    EXPECT_EQ(formatMessage(s.activationMessages_errorVersionNotApproved(), std::string("1.0.42"), std::string("Tarsel")),
              "Version 1.0.42 dieser App Tarsel ist nicht genehmigt.");
}

// No table is named "de_CH", so the German one is registered under "de", while defaultLocale()
// keeps the full name that was asked for. Code that compares the two names must expect them to
// differ.
TEST(STest, SwissGermanRegistersTheGermanTableUnderItsLanguage)
{
    Localizations l10n;
    const S& s = l10n.load(withCountry("de", "CH"));

    EXPECT_EQ(l10n.registeredLocaleNames(), Names{"de"});
    EXPECT_EQ(l10n.defaultLocale(), "de_CH");
    EXPECT_EQ(s.loginScreen_labelLogin(), "Anmelden");
}

// An empty country adds no separator: the name is "fr", not "fr_".
TEST(STest, AnEmptyCountryLoadsUnderTheLanguageAlone)
{
    Localizations l10n;
    const S& s = l10n.load(withCountry("fr", ""));

    EXPECT_EQ(l10n.defaultLocale(), "fr");
    EXPECT_EQ(s.loginError_errorTitleLoginFailed(), "Échec de la connexion");
}

TEST(STest, LoadingTwiceRegistersNothingNewButReplacesTheCurrentInstance)
{
    Localizations l10n;
    const S& first = l10n.load(language("de"));
    const Names registered = l10n.registeredLocaleNames();

    const S& second = l10n.load(language("de"));

    EXPECT_EQ(l10n.registeredLocaleNames(), registered);
    // Different addresses prove two instances only while the first is still alive, so this relies
    // on load() keeping earlier instances; a freed one could have its address reused.
    EXPECT_NE(&first, &second);
    EXPECT_EQ(&l10n.current(), &second);
}

TEST(STest, ALaterLoadSwitchesEveryLaterReadButNotKeptTexts)
{
    Localizations l10n;
    const S& german = l10n.load(language("de"));
    // Copied into a string before the next load, which is why it still reads German afterwards.
    const std::string kept = german.loginError_errorTitleLoginFailed();

    // An S is not tied to the language it was loaded with. The getters look the text up when
    // called, so the older reference answers in Italian from here on and has to remain valid.
    const S& italian = l10n.load(language("it"));

    EXPECT_EQ(kept, "Login fehlgeschlagen");
    EXPECT_EQ(italian.loginError_errorTitleLoginFailed(), "Login fallito");
    EXPECT_EQ(german.loginError_errorTitleLoginFailed(), "Login fallito"); // texts follow the loaded language
    EXPECT_EQ(italian.loginError_errorUserLocked(), "L'utente è bloccato. Contattare l'assistenza.");
    EXPECT_EQ(l10n.registeredLocaleNames(), (Names{"de", "it"}));
}

TEST(STest, ALanguageWithoutTableAnswersEveryDefault)
{
    Localizations l10n;
    l10n.load(language("de"));
    // The name becomes "es_ES" although no table matches, and the getters give their English
    // defaults instead of staying with the German loaded before.
    const S& s = l10n.load(withCountry("es", "ES"));

    EXPECT_EQ(l10n.defaultLocale(), "es_ES");
    EXPECT_EQ(s.loginScreen_labelLogin(), "Log in");
    EXPECT_EQ(s.menu_button_logout(), "Logout");
}

TEST(STest, NothingRegisteredAnswersDefaults)
{
    Localizations l10n;
    const S& s = l10n.load(language("es"));

    EXPECT_TRUE(l10n.registeredLocaleNames().empty());
    EXPECT_EQ(s.loginScreen_labelLogin(), "Log in");
    EXPECT_EQ(s.welcome_screen_title(), "Welcome!");
}

// There is no instance until load() has run, so callers ask hasCurrent() first or handle the
// exception. The default locale already has a value by then.
TEST(STest, CurrentBeforeTheFirstLoadIsAnError)
{
    Localizations l10n;
    EXPECT_FALSE(l10n.hasCurrent());
    EXPECT_THROW(l10n.current(), common::StateError);
    EXPECT_EQ(l10n.defaultLocale(), "en_US");
}

TEST(STest, TheProcessWideAccessorFollowsTheLastLoad)
{
    // This changes state shared by the whole process, which outlives the test, so each check below
    // follows a load of its own.
    S::load(language("de"));
    EXPECT_EQ(S::current().loginScreen_labelLogin(), "Anmelden");
    EXPECT_EQ(&S::current(), &Localizations::global().current());

    S::load(language("en"));
    EXPECT_EQ(S::current().loginScreen_labelLogin(), "Log in");
}

// The return value tells whether a table was found, and the registered name is that of the table,
// not the one passed in: "fr-ch" registers "fr". A name without a table registers nothing.
TEST(LocalizationsTest, InitializeMessagesMatchesNamesToTables)
{
    struct Case
    {
        const char* localeName;
        bool found;
        Names registered;
    };
    const std::vector<Case> cases = {
        {"de", true, {"de"}},
        {"de_CH", true, {"de"}},  // by its short form
        {"fr-ch", true, {"fr"}},  // by its short form
        {"EN", true, {"en"}},     // the short form is lower case
        {"it_IT", true, {"it"}},
        {"es", false, {}},
        {"C", false, {}},         // canonically "en_ISO", short form "C"
        {"", false, {}},
    };
    for (const Case& c : cases) {
        // Registrations add up within one instance, so each row needs a new one for its list to
        // hold just its own result.
        Localizations l10n;
        EXPECT_EQ(l10n.initializeMessages(c.localeName), c.found) << c.localeName;
        EXPECT_EQ(l10n.registeredLocaleNames(), c.registered) << c.localeName;
    }
}

TEST(AppLocalizationDelegateTest, SupportsTheFourLanguagesWhateverTheCountry)
{
    // Copied into vectors to compare content and order. This order starts with English and differs
    // from the lookup order of the message tables.
    EXPECT_EQ(std::vector<std::string_view>(AppLocalizationDelegate::kSupportedLanguages.begin(),
                                            AppLocalizationDelegate::kSupportedLanguages.end()),
              (std::vector<std::string_view>{"en", "de", "fr", "it"}));
    EXPECT_TRUE(AppLocalizationDelegate::isSupported(withCountry("de", "AT")));
    EXPECT_TRUE(AppLocalizationDelegate::isSupported(language("it")));
    EXPECT_FALSE(AppLocalizationDelegate::isSupported(language("es")));
    EXPECT_FALSE(AppLocalizationDelegate::isSupported(language("DE"))); // language codes are lower case
    EXPECT_FALSE(AppLocalizationDelegate::shouldReload(AppLocalizationDelegate{}));
}
