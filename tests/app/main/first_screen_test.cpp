/*
 * Checks how the state of the SDK's start is turned into a first page, a failure popup and a retry
 * event. One test runs a table of states and mode flags through chooseFirstScreen. Another builds
 * the popup in four languages while a message handler captures the log, so that screen text and
 * logged detail can be compared. The last looks at which event retryOf gives for a failed start
 * and for a failed restart.
 */
#include "app/main/first_screen.h"

#include "app/generated/l10n.h"
#include "app/generated/qt/qs.h"

#include <gtest/gtest.h>

#include <QtGlobal>

using namespace app;

TEST(FirstScreenTest, EachStartStateLeadsToItsPage)
{
    const auto user = std::make_shared<const UserDetails>(UserDetails{"u1", "demobank", ""});
    struct Case
    {
        const char* name;
        AppInitState state;
        bool serverDriven;
        // Separates the two outcomes of ActivationRequired outside the server-driven mode: false
        // gives welcome, true gives activation. With serverDriven set, the last row expects home
        // although this is true.
        bool loginUnderWay;
        FirstScreen expected;
    };
    const Case cases[] = {
        {"still starting", AppSdkInitializing{}, false, false, FirstScreen::unchanged},
        {"never started", AppSdkNotInitialized{}, false, false, FirstScreen::unchanged},
        {"signed in: the home page follows it itself", LoggedIn{}, true, false, FirstScreen::unchanged},
        {"a start that could not be tried", AppSdkInitFailed{"no archive"}, false, false, FirstScreen::startFailed},
        {"a restart without result, signed in", AppSdkInitFailed{"no result", true}, true, false,
         FirstScreen::startFailed},
        {"PIN mode, users", LoginRequired{{user}, user}, false, false, FirstScreen::login},
        {"fresh start", ActivationRequired{}, false, false, FirstScreen::welcome},
        {"the last user went while the login page was shown", ActivationRequired{}, false, true,
         FirstScreen::activation},
        {"server-driven, users", LoginRequired{{user}, user}, true, false, FirstScreen::home},
        {"server-driven, no user", ActivationRequired{}, true, true, FirstScreen::home},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chooseFirstScreen(c.state, c.serverDriven, c.loginUnderWay), c.expected) << c.name;
}

namespace {

QString g_logged; // what the last message handler saw

void keepMessage(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    // The category goes first so that a test can check it with startsWith; a null category becomes
    // an empty string.
    g_logged += QString::fromUtf8(context.category ? context.category : "") + QLatin1Char(' ') + message + '\n';
}

} // namespace

// The start-failure popup speaks the interface language; the error's text goes to the log.
TEST(FirstScreenTest, StartFailurePopupSaysWhatToDoAndLogsTheDetail)
{
    const std::string detail = R"(Bad state: "windowsAppName" is missing from zelmor_config.json)";
    for (const char* language : {"en", "de", "fr", "it"}) {
        S::load(Locale{language, std::nullopt, std::nullopt});
        // Messages are appended, so without this the prefix check would read the previous
        // language's log.
        g_logged.clear();
        // The handler is in place only while the popup is built, so the detail must be logged
        // during that call, not when the action runs.
        qInstallMessageHandler(keepMessage);
        int retries = 0;
        const ShowSingleButtonPopupEvent popup = startFailedPopup(AppSdkInitFailed{detail}, [&] { ++retries; });
        qInstallMessageHandler(nullptr);
        EXPECT_EQ(popup.title, QS::current().activationMessages_labelError()) << language;
        EXPECT_EQ(popup.description, QS::current().loginError_errorAppUninitialized()) << language;
        EXPECT_FALSE(popup.description.contains(QStringLiteral("windowsAppName"))) << language;
        EXPECT_TRUE(g_logged.contains(QString::fromStdString(detail))) << g_logged.toStdString();
        EXPECT_TRUE(g_logged.startsWith(QStringLiteral("corvane.app."))) << g_logged.toStdString();
        // Exactly one retry is expected: building the popup must not run the callback, and the
        // action must run it once.
        popup.action();
        EXPECT_EQ(retries, 1);
    }
}

// The failed start's way back asks for what failed: a start that never succeeded is started
// again, a restart (a sign-out, a logout, a removal) is restarted.
TEST(FirstScreenTest, TheWayBackAsksForTheStartThatFailed)
{
    EXPECT_TRUE(std::holds_alternative<InitAppSdk>(retryOf(AppSdkInitFailed{"The SDK start gave no result", false})));
    EXPECT_TRUE(std::holds_alternative<RestartAppSdk>(retryOf(AppSdkInitFailed{"The SDK restart gave no result", true})));
}
