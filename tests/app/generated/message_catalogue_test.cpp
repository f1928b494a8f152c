/*
 * Holds the message catalogue to its rules by walking every key through every language table. The
 * helpers turn the key enumeration into a list, read a text by its key name and extract
 * placeholders; the tests use them to check completeness, visible wording, placeholders and
 * typography. Other tests pin texts that screens join from several pieces, where a lost blank or
 * line break would spoil the result. Most loops use non-fatal expectations labelled with language
 * and key, so one run reports all offending texts.
 */
#include "app/generated/message_catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace app;

namespace {

// Written out separately from kMessageKeyCount, so adding or removing a key fails a test until
// this number is changed on purpose.
constexpr std::size_t kReadKeys = 255;

// The texts that callers fill, with their placeholders in order.
const std::map<std::string, std::vector<std::string>> kPlaceholderKeys = {
    {"activationMessages_errorVersionNotApproved", {"%s", "%s"}},
    {"loginError_errorInvalidPinLeftAttempts", {"%d"}},
    {"loginError_errorInvalidUseridAttemptsLeft", {"%d"}},
    {"loginError_errorWrongCredentialsAttempsLeft", {"%d"}},
    {"loginError_errorLoginLockedMinsSec", {"%d", "%d", "%d"}},
    {"loginError_errorLoginLockedSec", {"%d", "%d"}},
    {"webPageNotLoaded_httpError", {"%d"}},
    {"webPageNotLoaded_badAddress", {"%d"}},
    {"editUsers_removeNamed", {"%s"}},
    {"webPageDialog_alertTitle", {"%s"}},
    {"webPageDialog_confirmTitle", {"%s"}},
    {"webPageDialog_promptTitle", {"%s"}},
    {"webPageDialog_siteSays", {"%s"}},
};

// Takes two bytes in UTF-8, so it has to be searched for as a string and not as a single
// character.
const std::string kNoBreakSpace = "\u00a0";

// Builds the keys from their numbers, which requires the enumerators to run from 0 to
// kMessageKeyCount - 1 without gaps.
std::vector<MessageKey> allKeys()
{
    std::vector<MessageKey> keys;
    for (std::size_t i = 0; i < kMessageKeyCount; ++i)
        keys.push_back(static_cast<MessageKey>(i));
    return keys;
}

std::string name(MessageKey key)
{
    return std::string(messageKeyName(key));
}

// The printf-style conversions of a text, in order; "%%" is a literal percent sign. Anything else
// after a "%" is returned as it stands, so that the caller sees it.
std::vector<std::string> placeholdersOf(std::string_view text)
{
    // For "%d of 5%%" the result is just "%d": the doubled sign at the end is skipped as a pair.
    std::vector<std::string> found;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%')
            continue;
        if (i + 1 < text.size() && text[i + 1] == '%') {
            // Steps over the second sign as well. Otherwise the last two characters of "%%d" would
            // be taken for a "%d".
            ++i;
            continue;
        }
        // A "%" at the very end gives a one-character entry, since substr stops at the end of the
        // text. A form such as "%5d" gives "%5". Neither equals a declared placeholder, so the
        // comparison fails.
        found.emplace_back(text.substr(i, 2));
        ++i;
    }
    return found;
}

// Copies the declared placeholders into strings, so they compare directly with the expected lists.
std::vector<std::string> declared(MessageKey key)
{
    const auto span = declaredPlaceholders(key);
    return {span.begin(), span.end()};
}

std::string text(const MessageTable& table, const std::string& key)
{
    const auto found = messageKeyFromName(key);
    EXPECT_TRUE(found.has_value()) << key;
    // A key without a text reads as "<absent>", so a comparison fails with a message that says
    // why.
    return std::string(table.text(*found).value_or("<absent>"));
}

} // namespace

TEST(MessageCatalogueTest, TheTablesAreGermanEnglishFrenchAndItalianInLookupOrder)
{
    std::vector<std::string_view> names;
    for (const MessageTable* table : messageTables())
        names.push_back(table->localeName);
    EXPECT_EQ(names, (std::vector<std::string_view>{"de", "en", "fr", "it"}));
    // Compares addresses: the default table has to be the English table itself, not an equal copy.
    EXPECT_EQ(&defaultMessages(), &messagesEn());
}

TEST(MessageCatalogueTest, EveryKeyHasAGetterNameThatLeadsBackToIt)
{
    // Stops the test on a mismatch, because the count of distinct names at the end is measured
    // against the same number.
    ASSERT_EQ(kMessageKeyCount, kReadKeys);
    std::set<std::string> names;
    for (MessageKey key : allKeys()) {
        names.insert(name(key));
        EXPECT_EQ(messageKeyFromName(messageKeyName(key)), key) << name(key);
    }
    // The set drops duplicates, so reaching the full count proves that no two keys share a name.
    EXPECT_EQ(names.size(), kReadKeys);
    EXPECT_EQ(messageKeyFromName("tarselScreen_IncorrectUsernamePassword"), std::nullopt); // read by nothing
    EXPECT_EQ(messageKeyFromName("loginscreen_labellogin"), std::nullopt); // keys compare case included
}

TEST(MessageCatalogueTest, EveryLanguageHoldsEveryKey)
{
    for (const MessageTable* table : messageTables()) {
        for (MessageKey key : allKeys())
            EXPECT_TRUE(table->text(key).has_value()) << table->localeName << ": " << name(key);
    }
}

TEST(MessageCatalogueTest, OnlyEnglishShowsKeyNames)
{
    // Covers the three translated tables; the English one is held to the same rule in
    // NoLanguageShowsAKeyOrABlankText.
    for (const MessageTable* table : {&messagesDe(), &messagesFr(), &messagesIt()}) {
        for (MessageKey key : allKeys()) {
            const auto text = table->text(key);
            // Must be fatal, as the next line dereferences the text.
            ASSERT_TRUE(text.has_value()) << table->localeName << ": " << name(key);
            EXPECT_NE(*text, name(key)) << table->localeName << ": " << name(key);
        }
        // This spelling lacks an "i" and so differs from the key's real name. The comparison with
        // name(key) above would let it pass.
        EXPECT_NE(table->text(MessageKey::transactionScreen_secondsRemainingLabel),
                  "transactonScreen_secondsRemainingLabel")
            << table->localeName;
    }
}

// Every key is read by a screen, so in no language may it show an identifier, or a blank
// that makes a label or a button invisible.
TEST(MessageCatalogueTest, NoLanguageShowsAKeyOrABlankText)
{
    for (const MessageTable* table : messageTables()) {
        for (MessageKey key : allKeys()) {
            const auto text = table->text(key);
            const std::string where = std::string(table->localeName) + ": " + name(key);
            ASSERT_TRUE(text.has_value()) << where;
            EXPECT_NE(*text, name(key)) << where;
            // npos means that the text consists of blanks and line breaks alone, or is empty. A
            // no-break space does not count as blank here.
            EXPECT_NE(text->find_first_not_of(" \n"), std::string_view::npos) << where;
            // nor a key-like identifier such as a misspelt key
            const bool identifier = text->find_first_of(" .") == std::string_view::npos
                                    && text->find('_') != std::string_view::npos;
            // An underscore with neither a space nor a full stop marks an identifier:
            // "transactonScreen_secondsRemainingLabel" is caught, while "OK" passes for want of an
            // underscore.
            EXPECT_FALSE(identifier) << where << " reads " << *text;
        }
    }
    EXPECT_EQ(text(messagesEn(), "transactionScreen_secondsRemainingLabel"), "seconds remaining");
    EXPECT_EQ(text(messagesEn(), "dashboardScreen_pasteBtn"), "Insert");
    EXPECT_EQ(text(messagesEn(), "cancel"), "Cancel");
    EXPECT_EQ(text(messagesDe(), "update_popup_button_ok"), "OK");
}

// The default text of every getter is the English one.
TEST(MessageCatalogueTest, TheDefaultTableIsTheEnglishOne)
{
    // Compares the optional values, so a key absent from both tables would count as equal;
    // completeness is checked in EveryLanguageHoldsEveryKey.
    for (MessageKey key : allKeys())
        EXPECT_EQ(defaultMessages().text(key), messagesEn().text(key)) << name(key);
}

TEST(MessageCatalogueTest, NoTextIsEmptyOrHoldsAQuoteABackslashOrAnUnfilledName)
{
    for (const MessageTable* table : messageTables()) {
        for (MessageKey key : allKeys()) {
            const auto text = table->text(key);
            if (!text)
                continue;
            const std::string where = std::string(table->localeName) + ": " + name(key);
            EXPECT_FALSE(text->empty()) << where;
            // Braces would be a name left unfilled, and a backslash or quote a leftover of
            // escaping. The line feed is not in the set, because several texts need their line
            // breaks.
            EXPECT_EQ(text->find_first_of("\"\\{}\r\t"), std::string_view::npos) << where;
        }
    }
}

TEST(MessageCatalogueTest, PlaceholdersAreTheDeclaredOnesInEveryLanguage)
{
    for (MessageKey key : allKeys()) {
        // A key outside the list is expected to have no placeholders at all, so a stray "%" in any
        // other text fails too.
        const auto expected = kPlaceholderKeys.contains(name(key)) ? kPlaceholderKeys.at(name(key))
                                                                    : std::vector<std::string>{};
        // Both the declaration and the texts are measured against the list in this test, so an
        // error made in both places at once still shows. Order counts, since values are filled in
        // by position.
        EXPECT_EQ(declared(key), expected) << name(key);
        for (const MessageTable* table : messageTables()) {
            const auto text = table->text(key);
            if (!text)
                continue;
            const std::string where = std::string(table->localeName) + ": " + name(key);
            EXPECT_EQ(placeholdersOf(*text), expected) << where;
        }
    }
}

TEST(MessageCatalogueTest, FrenchAndItalianRepeatTheEnglishTransactionTexts)
{
    for (MessageKey key : allKeys()) {
        // The prefix is matched exactly: keys that begin with "transactionScreen_" are different
        // ones and do have translations.
        if (!name(key).starts_with("transaction_screen_") && name(key) != "welcome_screen_title")
            continue;
        // German is included as well: all three tables must carry the English wording for these
        // keys.
        for (const MessageTable* table : {&messagesDe(), &messagesFr(), &messagesIt()})
            EXPECT_EQ(table->text(key), messagesEn().text(key)) << table->localeName << ": " << name(key);
    }
}

// The PIN hint is one rich text of four parts, the second and fourth in bold: joined, each
// language reads as one note.
TEST(MessageCatalogueTest, ThePinHintPartsJoinIntoOneNote)
{
    // No separator is added, because the parts bring their own. The German third part starts with
    // a line break and ends with a blank after "Mindestens", ready for the fourth.
    const auto joined = [](const MessageTable& table) {
        return text(table, "createNewPinScreen_yourPinMustBeAtLeast") + text(table, "createNewPinScreen_eightDigits")
               + text(table, "createNewPinScreen_withMinimumOf")
               + text(table, "createNewPinScreen_threeDifferentDigits");
    };
    EXPECT_EQ(joined(messagesDe()), "Hinweis:\n\n• Mindestens 8 Zeichen\n• Gross- und Kleinbuchstaben\n• Mindestens "
                                    "eine Ziffer oder ein Sonderzeichen");
    EXPECT_EQ(joined(messagesEn()), "Note:\n\n• At least 8 characters\n• Upper-case and lower-case letters\n• At least "
                                    "one digit or special character");
    EXPECT_EQ(joined(messagesFr()), "Remarque:\n\n- Au moins 8 caractères\n- Majuscules et minuscules\n- Au moins un "
                                    "chiffre ou un caractère spécial");
    EXPECT_EQ(joined(messagesIt()), "Avvertenza:\n\n- Minimo 8 caratteri\n- Lettere maiuscole e minuscole\n- Almeno "
                                    "un numero o carattere speciale");
}

// The welcome page joins the five pieces and ends them with ".".
TEST(MessageCatalogueTest, TheTermsPiecesMakeOneSentence)
{
    const auto sentence = [](const MessageTable& table) {
        std::string joined;
        // The keys are numbered from 1 to 5, and the number gives the order in the sentence.
        // Blanks between the pieces belong to the texts, as in " en vigueur".
        for (int i = 1; i <= 5; ++i)
            joined += text(table, "splashScreen_terms" + std::to_string(i));
        return joined + ".";
    };
    EXPECT_EQ(sentence(messagesEn()),
              "By clicking «Accept» you confirm that you have read the privacy policy and accept the terms of use in force.");
    EXPECT_EQ(sentence(messagesFr()), "En cliquant sur le bouton «Accepter», vous confirmez avoir lu les dispositions "
                                      "relatives à la protection des données et accepter les conditions d’utilisation en vigueur.");
    EXPECT_EQ(sentence(messagesIt()), "Con il pulsante «Accetta» conferma di aver letto le disposizioni sulla protezione "
                                      "dei dati e di accettare le condizioni di utilizzo vigenti.");
}

TEST(MessageCatalogueTest, OnlyTwoTextsEndWithANoBreakSpace)
{
    // Collects "language:key" entries, so the final comparison catches an unexpected no-break
    // space as well as one that has been lost.
    std::set<std::string> withNoBreakSpace;
    for (const MessageTable* table : messageTables()) {
        for (MessageKey key : allKeys()) {
            const auto text = table->text(key);
            // The narrow no-break space used in French has a different encoding and is not found
            // by this search.
            if (text && text->find(kNoBreakSpace) != std::string_view::npos) {
                EXPECT_TRUE(text->ends_with(kNoBreakSpace));
                withNoBreakSpace.insert(std::string(table->localeName) + ":" + name(key));
            }
        }
    }
    EXPECT_EQ(withNoBreakSpace, (std::set<std::string>{"de:settingsScreen_allAccountsWillDeleted",
                                                      "fr:loginError_errorWrongCredentialsAttempsLeft"}));
}

// French sets "!", "?", ";" and ":" apart from the word before with a narrow no-break space,
// which keeps the sign on the word's line. The texts the catalogue was given keep their own
// spelling as they stand (and the transaction texts are English there); every other French
// text, ours, follows the rule.
TEST(MessageCatalogueTest, OurFrenchTextsSetTheirExclamationQuestionMarksAndColonsApart)
{
    // The comparison at the end is exact in both directions: a new text without the space fails,
    // and so does a key listed here whose text has since been given one.
    const std::set<std::string> givenAsTheyStand = {
        "activationMessages_msgAppRegistrationSuccess",
        "activationScreen_contactSupport",
        "createNewPinScreen_biometricLabel",
        "createNewPinScreen_yourPinMustBeAtLeast",
        "loginError_errorLoginLockedMinsSec",
        "loginError_errorLoginLockedSec",
        "loginScreen_forgotPin",
        "deleteUser_msgConfirmationResetToDefaultSettings",
        "deleteUser_titleRemoveAccount",
        "deleteUser_userDeletionConformationMsg",
        "settingsScreen_msgConfirmationProceedToReset",
        "transaction_screen_jov_declined_content",
        "transaction_screen_jov_timeout_content",
        "welcome_screen_title",
    };
    const std::string narrow = "\u202f";
    std::set<std::string> unspaced;
    for (MessageKey key : allKeys()) {
        const std::string french(messagesFr().text(key).value_or(""));
        // Walks over bytes, not characters. That works because the four signs are ASCII, and no
        // byte of a longer UTF-8 character can equal them.
        for (std::size_t i = 0; i < french.size(); ++i) {
            if (std::string_view("!?;:").find(french[i]) == std::string_view::npos)
                continue;
            // The narrow space takes three bytes, so a sign at i needs it at i - 3 and one more
            // byte before it. In "a", narrow space, "?" the sign is at 4, the space starts at 1
            // and "a" at 0 is not a blank, so it passes. Requiring i > 3 keeps the last index from
            // going below zero.
            const bool apart = i > narrow.size() && french.compare(i - narrow.size(), narrow.size(), narrow) == 0
                               && french[i - narrow.size() - 1] != ' ';
            // One sign set without the space is enough to list the key, and further ones in the
            // same text add nothing to the set.
            if (!apart)
                unspaced.insert(name(key));
        }
    }
    EXPECT_EQ(unspaced, givenAsTheyStand);
}

TEST(MessageCatalogueTest, TheAppNameIsTheSameInGermanAndEnglishAndNamedInTheWelcome)
{
    // Read from the table instead of being spelled out, so the checks compare the texts with each
    // other and survive a change of name.
    const std::string german = text(messagesDe(), "titlebar_displayName");
    EXPECT_EQ(text(messagesEn(), "titlebar_displayName"), german);
    EXPECT_EQ(text(messagesDe(), "welcomeScreen_welcome"), german + " App");
    // French and Italian may use an app name of their own, so each welcome text is compared with
    // the name from its own table.
    for (const MessageTable* table : {&messagesFr(), &messagesIt()}) {
        const std::string appName = text(*table, "titlebar_displayName");
        EXPECT_FALSE(appName.find_first_not_of(' ') == std::string::npos) << table->localeName;
        EXPECT_EQ(text(*table, "welcomeScreen_welcome"), "App «" + appName + "»");
    }
}

TEST(MessageCatalogueTest, TheRightsLineEndsWithTheSameCompanyInEveryLanguage)
{
    const std::string german = text(messagesDe(), "splashScreen_allRightsReservedToVorlex");
    const std::string prefix = "Alle Rechte vorbehalten ";
    // Has to be fatal: the company is whatever follows the prefix, and cutting at that length
    // means nothing if the text starts differently.
    ASSERT_TRUE(german.starts_with(prefix));
    const std::string company = german.substr(prefix.size());
    // An empty or blank remainder would let the comparisons below pass with no company named.
    EXPECT_FALSE(company.find_first_not_of(' ') == std::string::npos);
    EXPECT_EQ(text(messagesFr(), "splashScreen_allRightsReservedToVorlex"), "Tous droits réservés " + company);
    EXPECT_EQ(text(messagesIt(), "splashScreen_allRightsReservedToVorlex"), "Tutti i diritti riservati " + company);
}

// These blanks and breaks look like slips but are part of the texts. Some pieces are joined
// without a separator, so trimming " Nutzungsbedingungen" would run it into the word before.
TEST(MessageCatalogueTest, TextsKeepTheirLineBreaksAndOuterBlanks)
{
    EXPECT_EQ(text(messagesDe(), "loginError_errorInvalidPinLeftAttempts"),
              "Login fehlgeschlagen\nSie haben noch %d Versuch(e).");
    EXPECT_EQ(text(messagesDe(), "tokenLoginError_tokenLoginErrorDataEmpty"), "Bitte eingeben ");
    EXPECT_EQ(text(messagesIt(), "tokenLoginError_UsernameEmpty"), " Inserisca il numero del suo contratto e-banking");
    EXPECT_EQ(text(messagesDe(), "splashScreen_terms4"), " Nutzungsbedingungen");
    EXPECT_EQ(text(messagesFr(), "splashScreen_terms5"), " en vigueur");
    // The trailing no-break space is appended by name, since it could not be told from an ordinary
    // blank inside the literal.
    EXPECT_EQ(text(messagesFr(), "loginError_errorWrongCredentialsAttempsLeft"),
              "Vous avez encore %d tentative(s)." + kNoBreakSpace);
    EXPECT_EQ(text(messagesDe(), "createNewPinScreen_withMinimumOf"), "\n• Gross- und Kleinbuchstaben\n• Mindestens ");
}
