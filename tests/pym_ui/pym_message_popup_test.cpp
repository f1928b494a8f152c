#include "pym_ui/press_guard.h"
#include "pym_ui/pym_message_popup.h"
#include "support/widget_test.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTest>

#include <functional>
#include <memory>

using namespace std::chrono_literals;

namespace {

// The page a message opens over: it takes the keyboard and counts every key and button
// press and release that reaches it.
class Page final : public QWidget
{
public:
    Page() { setFocusPolicy(Qt::StrongFocus); }
    int presses = 0;

protected:
    bool event(QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            ++presses;
            return true;
        default:
            return QWidget::event(event);
        }
    }
};

// A message over a page in a window of its own, with the application's press guard in force.
// Time is the test's: it moves when told. Keys and clicks go as the window system delivers
// them: to the page's window (a popup takes them from there), or to the message's own window
// for a click on it.
class PymMessagePopupTest : public ::testing::Test
{
public: // the tables' ways of pressing use the fixture
    void SetUp() override
    {
        m_guard = std::make_unique<pym_ui::PressGuard>([this] { return m_now; });
        m_page.resize(432, 750);
        m_page.show();
        QApplication::setActiveWindow(&m_page);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_page));
        m_page.setFocus();
        settle();
    }

    // Opens the message; `settled`: the user has seen it before pressing anything.
    void open(bool settled = true)
    {
        m_message = new pym_ui::PymMessagePopup(QStringLiteral("Login Failed!"), m_page);
        QObject::connect(m_message, &QDialog::finished, [this] { ++m_finished; });
        m_message->showCentred();
        ASSERT_TRUE(m_message->isVisible());
        if (settled)
            settle();
    }

    // The message is gone and was closed `finished` times.
    [[nodiscard]] bool closed() const
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !m_message || !m_message->isVisible();
    }

    void settle() { m_now += std::chrono::milliseconds(QApplication::doubleClickInterval()) + 1ms; }

    QWindow* window() { return m_page.windowHandle(); }

    void repeat(Qt::Key key)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(window(), &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(window(), &release);
    }

    // A click at `at` in the page's coordinates: the message, where it lies there, takes it.
    void click(QPoint at, bool second = false)
    {
        if (second)
            QTest::lastMouseTimestamp -= QTest::mouseDoubleClickInterval - 100;
        QTest::mousePress(window(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(window(), Qt::LeftButton, {}, at);
    }
    QPoint onIt() const { return m_page.mapFromGlobal(m_message->geometry().center()); }
    QPoint besideIt() const { return QPoint(10, 10); }

    std::chrono::milliseconds m_now{1000};
    std::unique_ptr<pym_ui::PressGuard> m_guard;
    Page m_page;
    QPointer<pym_ui::PymMessagePopup> m_message;
    int m_finished = 0;
};

// Every way a user closes a message closes it once, and no part of the press that closed it
// reaches the page below: a held key's repeats, a key's release, a click's release, a press
// beside it.
TEST_F(PymMessagePopupTest, EveryWayClosesItOnceAndThePressGoesNoFurther)
{
    const struct
    {
        const char* what;
        std::function<void(PymMessagePopupTest&)> close;
    } ways[] = {
        {"Escape", [](PymMessagePopupTest& t) { QTest::keyClick(t.window(), Qt::Key_Escape); }},
        {"Return", [](PymMessagePopupTest& t) { QTest::keyClick(t.window(), Qt::Key_Return); }},
        {"the keypad's Enter",
         [](PymMessagePopupTest& t) { QTest::keyClick(t.window(), Qt::Key_Enter, Qt::KeypadModifier); }},
        {"Return held down",
         [](PymMessagePopupTest& t) {
             QTest::keyPress(t.window(), Qt::Key_Return);
             t.m_now += 500ms; // the keyboard's repeat delay
             t.repeat(Qt::Key_Return);
             t.repeat(Qt::Key_Return);
             EXPECT_FALSE(t.closed()) << "closed before the key was released";
             QTest::keyRelease(t.window(), Qt::Key_Return);
         }},
        {"Escape held down",
         [](PymMessagePopupTest& t) {
             QTest::keyPress(t.window(), Qt::Key_Escape);
             t.m_now += 500ms;
             t.repeat(Qt::Key_Escape);
             QTest::keyRelease(t.window(), Qt::Key_Escape);
         }},
        {"a click on it", [](PymMessagePopupTest& t) { t.click(t.onIt()); }},
        {"a click beside it", [](PymMessagePopupTest& t) { t.click(t.besideIt()); }},
        {"a double click on it",
         [](PymMessagePopupTest& t) {
             const QPoint at = t.onIt();
             t.click(at);
             t.click(at, true);
         }},
        {"Return twice", [](PymMessagePopupTest& t) {
             QTest::keyClick(t.window(), Qt::Key_Return);
             t.m_now += 100ms;
             QTest::keyClick(t.window(), Qt::Key_Return);
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        m_finished = 0;
        m_page.presses = 0;
        open();
        way.close(*this);
        EXPECT_TRUE(closed()) << "the message stays";
        EXPECT_EQ(m_finished, 1);
        EXPECT_EQ(m_page.presses, 0) << "the press went on to the page below";
        settle();
    }
}

// A press that began before the message came (the key or the button that asked for what the
// message tells, held through its opening) closes nothing, its repeats and release included;
// nor does a press taken off the message before its release, nor one in the moment the
// message appears (the rest of a double press meant for the page). A press of the user's
// own once the message has settled closes it.
TEST_F(PymMessagePopupTest, OnlyAPressOfItsOwnClosesIt)
{
    const struct
    {
        const char* what;
        bool settled; // the message had settled when the press came
        std::function<void(PymMessagePopupTest&)> before; // with the page alone on screen
        std::function<void(PymMessagePopupTest&)> press;
    } presses[] = {
        {"Return held through its opening", true,
         [](PymMessagePopupTest& t) { QTest::keyPress(t.window(), Qt::Key_Return); },
         [](PymMessagePopupTest& t) {
             t.repeat(Qt::Key_Return);
             QTest::keyRelease(t.window(), Qt::Key_Return);
         }},
        {"Escape held through its opening", true,
         [](PymMessagePopupTest& t) { QTest::keyPress(t.window(), Qt::Key_Escape); },
         [](PymMessagePopupTest& t) { QTest::keyRelease(t.window(), Qt::Key_Escape); }},
        {"a button held through its opening", true,
         [](PymMessagePopupTest& t) { QTest::mousePress(t.window(), Qt::LeftButton, {}, QPoint(216, 375)); },
         [](PymMessagePopupTest& t) { QTest::mouseRelease(t.window(), Qt::LeftButton, {}, t.onIt()); }},
        {"a press taken off it", true, {},
         [](PymMessagePopupTest& t) {
             QTest::mousePress(t.window(), Qt::LeftButton, {}, t.onIt());
             QTest::mouseRelease(t.window(), Qt::LeftButton, {}, t.besideIt());
         }},
        {"Return as it appears", false, {}, [](PymMessagePopupTest& t) { QTest::keyClick(t.window(), Qt::Key_Return); }},
        {"a click as it appears", false, {}, [](PymMessagePopupTest& t) { t.click(t.onIt()); }},
    };
    for (const auto& press : presses) {
        SCOPED_TRACE(press.what);
        m_finished = 0;
        if (press.before)
            press.before(*this);
        open(press.settled);
        press.press(*this);
        EXPECT_FALSE(closed()) << "closed by a press that was not its own";
        EXPECT_EQ(m_finished, 0);
        settle();
        QTest::keyClick(window(), Qt::Key_Return);
        EXPECT_TRUE(closed()) << "the user's own press did not close it";
        EXPECT_EQ(m_finished, 1);
        settle();
    }
}

} // namespace
