/*
 * Exercises small application helpers one by one, from PIN rules and link opening to date texts
 * and the update warning. What would tie a result to the machine is passed in: the device name,
 * the random number and the current time as arguments, and the browser as a fake opener. Tests
 * that compare translated texts call loadTexts first, because the texts are shared state and not a
 * parameter of the helpers. Only the widget test needs an application object, which it creates
 * itself.
 */
#include "app/generated/qt/qs.h"
#include "app/generated/qt/qt_locale.h"
#include "app/utils/app_links_services.h"
#include "app/utils/app_version.h"
#include "app/utils/color_extension.h"
#include "app/utils/date_time_formater_util.h"
#include "app/utils/device_info_services.h"
#include "app/utils/error_message_provider.h"
#include "app/utils/update_necessary_warning_widget.h"
#include "app/utils/upper_case_text_formatter.h"
#include "app/utils/validation_service.h"
#include "common/errors.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

#include <vector>

using namespace app;

namespace {

Locale language(const std::string& code, std::optional<std::string> country = std::nullopt)
{
    return Locale{code, std::nullopt, std::move(country)};
}

// Splits by QChar, that is by UTF-16 unit, into the list form the PIN functions take: "Ab1"
// becomes {"A", "b", "1"}. A character outside the basic plane would become two elements.
QStringList chars(const QString& text)
{
    QStringList list;
    for (const QChar c : text)
        list << QString(c);
    return list;
}

TEST(ValidationServiceTest, PinRuleNeedsLengthAllowedCharactersAndThreeKinds)
{
    struct Case
    {
        QString pin;
        bool valid;
    };
    // Together the rows set the rule: 8 to 32 characters, with at least three of the four kinds
    // upper case, lower case, digit and other. "Ab1!" plus 28 times x is 4 + 28 = 32 characters,
    // the longest accepted PIN, and one more x is refused.
    const std::vector<Case> cases = {
        {"Abcdefg1", true},                          // upper, lower, digit
        {"abcdefg1", false},                         // two kinds
        {"abcdef1!", true},                          // lower, digit, other
        {"abcdef1<", false},                         // "<" is refused
        {"abcdef1>", false},                         // so is ">"
        {"abcdef1\\", false},                        // and the backslash
        {QString::fromUtf8("Abcdéfg1"), false},      // an accented letter
        {"Ab1!xyz", false},                          // 7 characters of four kinds
        {"Ab1!" + QString(28, 'x'), true},           // 32 characters
        {"Ab1!" + QString(29, 'x'), false},          // 33 characters
        {"Abc defg1", false},                        // a blank
        {"ABCDEFG1!", true},                         // upper, digit, other
        {"~`|{}[]^Aa", true},                        // other characters count as one kind
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ValidationService::isValidPin(chars(c.pin)), c.valid) << c.pin.toStdString();
    // the list is joined, so multi-character elements count by character
    EXPECT_TRUE(ValidationService::isValidPin({"Abcd", "efg1"}));
}

TEST(ValidationServiceTest, PinsAreEqualOnlyElementByElement)
{
    EXPECT_TRUE(ValidationService::isPinEqual(chars("Abcdefg1"), chars("Abcdefg1")));
    EXPECT_FALSE(ValidationService::isPinEqual(chars("Abcdefg1"), chars("Abcdefg2")));
    // A PIN that is only a prefix of the other is not equal, so the lengths must agree too.
    EXPECT_FALSE(ValidationService::isPinEqual(chars("Abcdefg1"), chars("Abcdefg")));
    EXPECT_FALSE(ValidationService::isPinEqual({"ab", "c"}, {"a", "bc"})); // same joined text, other elements
}

TEST(ErrorMessageProviderTest, RuntimeErrorCodesHaveTheirTexts)
{
    // German has to be loaded before any lookup, since two of the expected texts below are German
    // literals.
    loadTexts(language("de"));
    const QString connection = QS::current().loginError_errorConnectionNotEstablished();
    // Looping over the provider's own list means that a code added there is checked without a
    // change here.
    for (const auto code : ErrorMessageProvider::connectionErrorCode)
        EXPECT_EQ(ErrorMessageProvider::getErrorMessageByErrorCode(code), connection) << code;
    EXPECT_EQ(ErrorMessageProvider::getErrorMessageByErrorCode(500000029),
              QS::current().errorRuntimeEventMessages_errorRuntimeCertificateLocked());
    EXPECT_EQ(ErrorMessageProvider::getErrorMessageByErrorCode(500000030),
              QString::fromUtf8("Das Gerät ist gesperrt. Bitte wenden Sie sich an den Support."));
    EXPECT_EQ(ErrorMessageProvider::getErrorMessageByErrorCode(500000031), QStringLiteral("Benutzer ist gesperrt"));
    // The direct neighbours of the mapped codes, 500000028 and 500000032, must give no text at
    // all, which is nullopt and not an empty string.
    for (const std::int64_t other : {0LL, 500000028LL, 500000032LL, 201000253LL, -1LL})
        EXPECT_EQ(ErrorMessageProvider::getErrorMessageByErrorCode(other), std::nullopt) << other;
}

// Records addresses instead of starting a browser. open() returns true in both modes; with
// browserStarts off it keeps the notOpened callback, so that the test can run it later, as a
// desktop would that reports only after the call has returned.
class FakeOpener : public UrlOpener
{
public:
    // "not an address" has no scheme and is turned down here, while clearing allow refuses even
    // well-formed addresses.
    bool canOpen(const QUrl& url) const override { return url.isValid() && !url.scheme().isEmpty() && allow; }
    bool open(const QUrl& url, std::function<void()> notOpened) override
    {
        opened.push_back(url.toString());
        if (!browserStarts)
            reportLater = std::move(notOpened); // the desktop answers after the call
        return true;
    }
    bool allow = true;
    bool browserStarts = true;
    std::vector<QString> opened;
    std::function<void()> reportLater;
};

TEST(AppLinksServicesTest, ConfiguredLinksFollowTheInterfaceLanguageWithoutFallback)
{
    FeatureConfig features;
    // Only German and English entries are set for privacy and none for support, so the calls below
    // can show that a missing entry opens nothing.
    features.privacyUrl.emplace();
    features.privacyUrl->de = "https://bank.example/datenschutz";
    features.privacyUrl->en = "https://bank.example/privacy";
    features.transactionUrl = "https://bank.example/tx";
    QString languageCode = "de";
    FakeOpener opener;
    // The language is read through the callable, so assigning languageCode takes effect at the
    // next handleLinks call.
    AppLinksServices links(features, [&] { return languageCode; }, opener);

    links.handleLinks(std::nullopt, AppLinkType::privacy);
    languageCode = "fr"; // no French entry: nothing opens
    links.handleLinks(std::nullopt, AppLinkType::privacy);
    // Once a link type is given, the configuration decides; the address passed along with it does
    // not replace the missing entry.
    links.handleLinks(QStringLiteral("https://given.example"), AppLinkType::support); // no support link configured
    links.handleLinks(std::nullopt, AppLinkType::sendTransaction); // one text for every language
    links.handleLinks(QStringLiteral("https://given.example/page"));
    links.handleLinks(QStringLiteral("not an address"));
    opener.allow = false;
    links.handleLinks(QStringLiteral("https://given.example/refused"));

    // Three of the seven calls reach the opener. Comparing the whole list fixes their order as
    // well and shows that no other address got through.
    EXPECT_EQ(opener.opened, (std::vector<QString>{"https://bank.example/datenschutz", "https://bank.example/tx",
                                                    "https://given.example/page"}));
}

TEST(AppLinksServicesTest, AnAddressNoBrowserCouldBeStartedForIsHandedOnToBeShown)
{
    FeatureConfig features;
    features.transactionUrl = "https://bank.example/tx";
    FakeOpener opener;
    AppLinksServices links(features, [] { return QStringLiteral("en"); }, opener);
    std::vector<QString> notOpened;
    links.setNotOpenedHandler([&](const QUrl& url) { notOpened.push_back(url.toString()); });

    links.handleLinks(std::nullopt, AppLinkType::sendTransaction); // a browser starts
    EXPECT_FALSE(opener.reportLater);
    opener.browserStarts = false;
    links.handleLinks(std::nullopt, AppLinkType::sendTransaction);
    // The handler must stay silent until the desktop answers, although open() has already
    // returned.
    EXPECT_TRUE(notOpened.empty());
    ASSERT_TRUE(opener.reportLater);
    opener.reportLater(); // the desktop found no browser
    // Cleared so that the last check on reportLater sees only what the refused address causes, not
    // the callback left from the call before.
    opener.reportLater = nullptr;
    opener.allow = false; // refused addresses are not offered
    links.handleLinks(QStringLiteral("https://given.example/refused"));
    EXPECT_FALSE(opener.reportLater);

    EXPECT_EQ(notOpened, (std::vector<QString>{"https://bank.example/tx"}));
}

TEST(DeviceInfoServicesTest, SuffixIsADecimalNumberBelow9999WithoutSeparator)
{
    // 0 and 9998 are the ends of the range, as the bound 9999 is itself excluded. The number is
    // not padded: 0 gives "office-pc0".
    for (const int random : {0, 407, 9998}) {
        DeviceInfoServices info([] { return QStringLiteral("office-pc"); }, [&](int bound) {
            EXPECT_EQ(bound, 9999);
            return random;
        });
        EXPECT_EQ(info.getDeviceInfo(), "office-pc");
        EXPECT_EQ(info.getDeviceInfoWithRandomNumbers(), "office-pc" + QString::number(random));
    }
    // Without a second argument the service draws its own numbers, so only the range can be
    // checked.
    DeviceInfoServices real([] { return QStringLiteral("pc"); });
    for (int i = 0; i < 50; ++i) {
        // mid(2) drops the two letters of "pc" and leaves the digits.
        const int suffix = real.getDeviceInfoWithRandomNumbers().mid(2).toInt();
        EXPECT_GE(suffix, 0);
        EXPECT_LE(suffix, 9998);
    }
}

TEST(DateTimeFormaterUtilTest, ExpirationIsTheContentAndTheDateInTheLocalesOrder)
{
    // A fixed time on the last day of the year: 86400 seconds later it is 1 January 2027, so day,
    // month and year all roll over.
    const QDateTime now(QDate(2026, 12, 31), QTime(12, 0)); // local time
    struct Case
    {
        QLocale locale;
        QString date;
    };
    const std::vector<Case> cases = {
        {QLocale(QLocale::English, QLocale::UnitedStates), "1/1/2027"},
        {QLocale(QLocale::German, QLocale::Switzerland), "1.1.2027"},
        {QLocale(QLocale::French, QLocale::France), "01/01/2027"},
        {QLocale(QLocale::Italian, QLocale::Italy), "1/1/2027"},
    };
    loadTexts(language("en", "US"));
    // The sentence stays English for each row because the loaded texts do not change; only the
    // date follows the locale argument.
    for (const auto& c : cases)
        EXPECT_EQ(DateTimeFormaterUtil::getExpiration(86400, now, c.locale), "You can use the app until " + c.date)
            << c.locale.name().toStdString();

    loadTexts(language("de"));
    // Zero seconds left gives the date of now itself, 31.12.2026.
    EXPECT_EQ(DateTimeFormaterUtil::getExpiration(0, now, QLocale(QLocale::German)),
              QStringLiteral("Sie können die App verwenden bis. 31.12.2026"));
    // other locales keep their own order, with a four-digit year and no comma
    const QString british = DateTimeFormaterUtil::numericDate(QDate(2027, 3, 4), QLocale(QLocale::English, QLocale::UnitedKingdom));
    EXPECT_TRUE(british.contains("2027")) << british.toStdString();
    EXPECT_FALSE(british.contains(',')) << british.toStdString();
}

TEST(UpperCaseTextFormatterTest, UpperCasesEveryEditAndKeepsTheCursor)
{
    UpperCaseTextFormatter formatter;
    struct Case
    {
        QString input;
        int position;
        QString expected;
        int expectedPosition;
    };
    // Upper-casing can lengthen the text, since the sharp s becomes SS. The cursor has to move by
    // what was added before it: position 6 in "straße" becomes 7, and position 1 in "ßa" becomes
    // 2.
    const std::vector<Case> cases = {
        {"ab12cd", 3, "AB12CD", 3},
        {"", 0, "", 0},
        {QString::fromUtf8("straße"), 6, "STRASSE", 7},
        {QString::fromUtf8("ßa"), 1, "SSA", 2},
    };
    // Each row is copied because validate changes both the text and the position in place.
    for (auto c : cases) {
        EXPECT_EQ(formatter.validate(c.input, c.position), QValidator::Acceptable);
        EXPECT_EQ(c.input, c.expected);
        EXPECT_EQ(c.position, c.expectedPosition) << c.expected.toStdString();
    }
}

TEST(ColorExtensionTest, ConfigurationTextsAreArgbIntegers)
{
    EXPECT_EQ(colorFromText("0xFF144B3C"), QColor::fromRgba(0xFF144B3Cu));
    // The first pair of digits is the alpha value, so 0x80FFFFFF is a half-transparent white. The
    // 0x prefix is required: the "#" form below throws.
    EXPECT_EQ(colorFromText("0x80FFFFFF").alpha(), 0x80);
    EXPECT_THROW((void)colorFromText("#FF144B3C"), common::FormatException);
    EXPECT_THROW((void)colorFromText(""), common::FormatException);
}

TEST(AppVersionTest, BuildNumberIsShownUnlessItIsZero)
{
    EXPECT_EQ(AppVersion::versionLine("1.4.2", 0), "1.4.2");
    EXPECT_EQ(AppVersion::versionLine("1.4.2", 57), "1.4.2 (57)");
}

TEST(UpdateNecessaryWarningWidgetTest, ShowsTheWarningAsPlainText)
{
    int argc = 1;
    char name[] = "utils_test";
    char* argv[] = {name, nullptr};
    // Must exist before the first widget is made. It keeps references to argc and argv, so both
    // are declared ahead of it and outlive it.
    QApplication application(argc, argv);
    loadTexts(language("de"));
    ColorConfig colors;
    // Sets each colour through the member pointers in the key table, so the widget finds a value
    // whichever key it reads.
    for (const auto& key : ColorConfig::kKeys)
        colors.*key.field = "0xFF102030";

    UpdateNecessaryWarningWidget warning(colors);
    // The label is found by its object name, so renaming it in the widget breaks this lookup; the
    // assertion below then stops the test before the null pointer is used.
    const auto* text = warning.findChild<QLabel*>("updateNecessaryWarningText");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), QS::current().update_necessary_warning());
    // As plain text, any markup characters in a translation are shown as they are and not
    // interpreted.
    EXPECT_EQ(text->textFormat(), Qt::PlainText);
    EXPECT_TRUE(text->wordWrap());
    AppVersion version("2.0.0", 12);
    EXPECT_EQ(version.text(), "2.0.0 (12)");
}

} // namespace
