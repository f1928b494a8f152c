// The transaction sheets and dialogs as the shell opens them on the route stack, over a
// signed-in page: the button the user answers with takes the keyboard when the sheet
// opens, shows that it has it, Tab goes to no stop that shows nothing, and Enter presses
// the button; a received transaction's sheet opens with the keyboard on its details, which
// show it, ignore Enter and scroll by keys (offscreen).

#include "app/main/app_shell.h"
#include "app/route/navigator.h"
#include "bloc/manual_clock.h"
#include "jov/listener_fixture.h"
#include "jov/utils/transaction_json_parser.h"
#include "support/keyboard_walk.h"
#include "support/widget_test.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <functional>

namespace app {
namespace {

using namespace std::chrono_literals;

const QString kSignedIn = QStringLiteral("Dashboard");

class TransactionKeyboardTest : public ::testing::Test
{
protected:
    void open(const QString& jovType)
    {
        m_stack = std::make_unique<Navigator>();
        Navigator& navigator = *m_stack;
        navigator.setAnimationsEnabled(false);
        navigator.resize(432, 750);
        test_support::showActive(navigator);
        Route page;
        page.name = kSignedIn;
        page.build = [] {
            // a signed-in page with a field that has the keyboard, as the PIN dashboard has
            auto* widget = new QWidget;
            auto* field = new QLineEdit(widget);
            (new QVBoxLayout(widget))->addWidget(field);
            field->setFocus();
            return widget;
        };
        navigator.push(page);
        QApplication::processEvents();

        jov::TransactionListener::Shell shell;
        shell.navigateToDashboard = [&navigator] { navigator.popUntilNamed({kSignedIn}); };
        shell.showPanel = [&navigator, jovType](QWidget* panel) {
            Route route = AppShell::transactionPanelRoute(jovType);
            QPointer<QWidget> widget(panel);
            route.build = [widget]() -> QWidget* { return widget.data(); };
            navigator.push(std::move(route));
        };
        shell.popTop = [&navigator] { (void)navigator.pop(); };
        // a result's button leads back to the signed-in page, as the shell's does
        m_listener = std::make_unique<jov::TransactionListener>(m_sdk, m_parser, m_clock, jovType,
                                                                jov_test::sampleContents(shell.navigateToDashboard),
                                                                shell);
        m_listener->holder().add(jov::SetOpenForTransactionEvent{true});
    }

    void displayMessage()
    {
        emit m_sdk.streams->displayMessageArrived({R"({"title": "Sign in", "nonce": "AB-12", "timeout": 30})"});
        QApplication::processEvents();
    }
    void approvedTransaction()
    {
        emit m_sdk.streams->transactionRequested({"pay 10", 30});
        QApplication::processEvents();
        m_sdk.answers.clear();
        emit m_sdk.streams->transactionEnded(jov::TransactionResult::success);
        m_clock.advance(500ms);
        QApplication::processEvents();
    }

    void receivedTransaction(const std::string& text)
    {
        emit m_sdk.streams->transactionRequested({text, 30});
        QApplication::processEvents();
    }

    bloc::ManualClock m_clock;
    std::unique_ptr<Navigator> m_stack;
    jov_test::FakeJovSdk m_sdk;
    jov::TransactionJsonParser m_parser{[] { return std::string("en_US"); }};
    std::unique_ptr<jov::TransactionListener> m_listener;
};

TEST_F(TransactionKeyboardTest, TheAnswerButtonOfASheetTakesTheKeyboardShowsItAndEnterPressesIt)
{
    struct Case
    {
        const char* jovType;
        const char* what;
        bool message; // a display message, else an approved transaction's result
        const char* button;
    };
    const Case cases[] = {
        {"bottomsheet", "display message", true, "Close"},
        {"token", "display message", true, "Close"},
        {"bottomsheet", "result", false, "OK"},
        {"token", "result", false, "Ok"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.jovType) + ", " + c.what);
        open(QString::fromLatin1(c.jovType));
        if (c.message)
            displayMessage();
        else
            approvedTransaction();
        Navigator& navigator = *m_stack;
        ASSERT_EQ(navigator.routeNames().size(), 2) << navigator.routeNames().join(',').toStdString();
        const QString opened = navigator.currentRouteName();
        auto* button = test_support::findNamed<QAbstractButton>(navigator, QString::fromLatin1(c.button));
        ASSERT_TRUE(button);
        EXPECT_EQ(QApplication::focusWidget(), button) << "the sheet's button has the keyboard";
        EXPECT_TRUE(test_support::showsKitRing(navigator, *button, Qt::OtherFocusReason)) << "its ring";

        // Tab stays on controls that show the keyboard: none of the sheet's stops is blank
        button->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(button, Qt::Key_Tab);
        QWidget* next = QApplication::focusWidget();
        ASSERT_TRUE(next && navigator.currentPage() != next);
        if (next != button)
            EXPECT_EQ(test_support::tabStopFault(navigator, *next).toStdString(), "");

        button->setFocus(Qt::OtherFocusReason); // as it was when the sheet opened
        QTest::keyClick(button, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_EQ(navigator.routeNames().join(',').toStdString(), kSignedIn.toStdString())
            << "Enter closed the " << opened.toStdString();
        m_listener.reset();
        m_stack.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A payment to approve in the new format, with rows that the details scroll themselves.
constexpr const char* kNewFormatPayment = R"({"data": {
  "metadata": {"version": 2, "supportedLanguages": ["en"], "defaultLanguage": "en"},
  "functionality": {"expandableCount": 1, "pageHeader": {"value": {"en": "Confirm payment"}}},
  "data": [
    {"type": "amount", "title": {"en": "Amount"}, "value": {"en": "1,234.50"}, "prefix": {"en": "EUR"}},
    {"type": "text", "title": {"en": "To"}, "value": {"en": "ACME"}}
  ]
}})";

TEST_F(TransactionKeyboardTest, AReceivedTransactionOpensOnItsDetailsAndEveryTabStopShowsTheKeyboard)
{
    struct Case
    {
        const char* jovType;
        const char* what;
        const char* text;
    };
    std::string longText;
    for (int line = 0; line < 40; ++line)
        longText += "pay 10 EUR to ACME for invoice " + std::to_string(line) + ". ";
    const Case cases[] = {
        {"bottomsheet", "new format", kNewFormatPayment},
        {"bottomsheet", "plain text", "pay 10"},
        {"bottomsheet", "long plain text", longText.c_str()},
        {"token", "new format", kNewFormatPayment},
        {"token", "plain text", "pay 10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.jovType) + ", " + c.what);
        open(QString::fromLatin1(c.jovType));
        receivedTransaction(c.text);
        Navigator& navigator = *m_stack;
        ASSERT_EQ(navigator.routeNames().size(), 2) << navigator.routeNames().join(',').toStdString();
        QWidget* sheet = navigator.topWidget();
        ASSERT_TRUE(sheet);

        // the keyboard starts on the details, never on an answer, and shows there
        QWidget* start = QApplication::focusWidget();
        ASSERT_TRUE(start && sheet->isAncestorOf(start)) << "the sheet has the keyboard";
        EXPECT_FALSE(qobject_cast<QAbstractButton*>(start)) << "a stray Enter would answer";
        EXPECT_TRUE(test_support::showsFocus(navigator, *start, Qt::OtherFocusReason))
            << "nothing shows the keyboard when the sheet opens: " << start->metaObject()->className();

        // Enter on the details answers nothing and leaves the sheet open
        start->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(start, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_TRUE(m_sdk.answers.empty()) << "Enter on the details answered the payment";
        EXPECT_EQ(navigator.routeNames().size(), 2) << navigator.routeNames().join(',').toStdString();

        // a text longer than the details scrolls by keys
        if (auto* details = qobject_cast<QAbstractScrollArea*>(start);
            details && details->verticalScrollBar()->maximum() > 0) {
            QTest::keyClick(start, Qt::Key_PageDown);
            EXPECT_GT(details->verticalScrollBar()->value(), 0) << "Page Down scrolled nothing";
        } else {
            EXPECT_NE(std::string(c.what), "long plain text") << "the long text fits: it shows nothing here";
        }

        // every stop of Tab shows that it has the keyboard
        const QList<QWidget*> stops = test_support::tabWalk(navigator, start);
        EXPECT_GE(stops.size(), 3) << "the details, Decline and Confirm";
        for (QWidget* stop : stops) {
            EXPECT_TRUE(sheet->isAncestorOf(stop));
            EXPECT_EQ(test_support::tabStopFault(navigator, *stop).toStdString(), "");
        }

        m_listener.reset();
        m_stack.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
} // namespace app
