#include "pym_ui/focus_ring.h"
#include "pym_ui/press_guard.h"
#include "support/widget_test.h"

#include <QApplication>
#include <QDialog>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace std::chrono_literals;

namespace {

constexpr QPoint kButtonAt(100, 300);

// A window whose first page's "Next" (or Enter in its field) turns to a second page, which has
// a button of its own where "Next" was and gives the keyboard to its field, the way the
// application's flows turn their pages in place. Time is the test's: it moves when told.
class PressGuardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_guard = std::make_unique<pym_ui::PressGuard>([this] { return m_now; });
        m_window.resize(432, 750);
        m_pages = new QStackedWidget(&m_window);
        m_pages->setGeometry(m_window.rect());
        auto* first = new QWidget;
        auto* next = new QPushButton(QStringLiteral("Next"), first);
        next->setGeometry(QRect(kButtonAt - QPoint(60, 20), QSize(120, 40)));
        m_firstField = new QLineEdit(first);
        m_firstField->setGeometry(20, 20, 300, 30);
        QObject::connect(next, &QPushButton::clicked, &m_window, [this] { turn(); });
        QObject::connect(m_firstField, &QLineEdit::returnPressed, &m_window, [this] { turn(); });
        m_pages->addWidget(first);
        m_window.show();
        QApplication::setActiveWindow(&m_window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));
        m_firstField->setFocus();
        settle();
    }

    void turn()
    {
        ++m_turns;
        auto* second = new QWidget;
        m_beneath = new QPushButton(QStringLiteral("Beneath"), second);
        m_beneath->setGeometry(QRect(kButtonAt - QPoint(80, 30), QSize(160, 60)));
        QObject::connect(m_beneath, &QPushButton::clicked, [this] { ++m_beneathPressed; });
        m_secondField = new QLineEdit(second);
        m_secondField->setGeometry(20, 20, 300, 30);
        QObject::connect(m_secondField, &QLineEdit::returnPressed, [this] { ++m_secondSent; });
        m_pages->addWidget(second);
        m_pages->setCurrentWidget(second);
        m_secondField->setFocus();
    }

    // The page has settled: a press now is the user's answer to it.
    void settle() { m_now += std::chrono::milliseconds(QApplication::doubleClickInterval()) + 1ms; }

    QWindow* window() { return m_window.windowHandle(); }

    // A click as the window system delivers it; `second` makes it finish a double click.
    void click(QPoint at, bool second = false, Qt::MouseButton button = Qt::LeftButton)
    {
        if (second)
            QTest::lastMouseTimestamp -= QTest::mouseDoubleClickInterval - 100;
        QTest::mousePress(window(), button, {}, at);
        QTest::mouseRelease(window(), button, {}, at);
    }

    std::chrono::milliseconds m_now{1000};
    std::unique_ptr<pym_ui::PressGuard> m_guard;
    QWidget m_window;
    QStackedWidget* m_pages = nullptr;
    QLineEdit* m_firstField = nullptr;
    QPointer<QPushButton> m_beneath;
    QPointer<QLineEdit> m_secondField;
    int m_turns = 0;
    int m_beneathPressed = 0;
    int m_secondSent = 0;
};

// The rest of a double click whose first click turned the page goes nowhere, wherever the
// window system still counts it a double click (Qt measures the distance on each axis), and
// so does a second press a moment later; the keyboard stays where the new page put it. Once
// the page has settled, a press works as always.
TEST_F(PressGuardTest, APressOnAControlThatHasJustAppearedGoesNowhere)
{
    struct Case
    {
        const char* name;
        QPoint offset;
        std::chrono::milliseconds later;
    };
    for (const Case& c : {Case{"at the same spot", {0, 0}, 0ms}, Case{"3 px right and 3 px down", {3, 3}, 0ms},
                          Case{"4 px left", {-4, 0}, 0ms}, Case{"a second press 300 ms later", {10, 10}, 300ms}}) {
        SCOPED_TRACE(c.name);
        settle();
        click(kButtonAt);
        ASSERT_EQ(m_turns, 1);
        m_now += c.later;
        click(kButtonAt + c.offset, true);
        EXPECT_EQ(m_beneathPressed, 0) << "the new page's control was pressed";
        EXPECT_EQ(QApplication::focusWidget(), m_secondField.data()) << "the keyboard left the new page's field";
        settle();
        click(kButtonAt);
        EXPECT_EQ(m_beneathPressed, 1) << "a press once the page had settled did nothing";
        m_pages->removeWidget(m_pages->widget(1));
        m_pages->setCurrentIndex(0);
        m_turns = 0;
        m_beneathPressed = 0;
    }
}

// Enter twice in a field whose Enter turns the page sends the new page's field nothing, nor
// does Space press its button; typing reaches the new field as before, and Enter once the page
// has settled sends it.
TEST_F(PressGuardTest, EnterOrSpaceJustAfterThePageTurnedPressesNothingAndTypingGoesOn)
{
    QTest::keyClick(window(), Qt::Key_Return);
    ASSERT_EQ(m_turns, 1);
    QTest::keyClick(window(), Qt::Key_Return);
    QTest::keyClick(window(), Qt::Key_Enter);
    EXPECT_EQ(m_secondSent, 0) << "the second Enter sent the new page's field";
    for (const char typed : {'1', '2', ' ', '3'}) // Qt 6.4 types a text into a widget only
        QTest::keyClick(window(), typed);
    EXPECT_EQ(m_secondField->text(), QStringLiteral("12 3")) << "typing was lost";
    m_beneath->setFocus();
    QTest::keyClick(window(), Qt::Key_Space);
    EXPECT_EQ(m_beneathPressed, 0) << "Space pressed the new page's button";
    settle();
    QTest::keyClick(window(), Qt::Key_Space);
    EXPECT_EQ(m_beneathPressed, 1);
    m_secondField->setFocus();
    QTest::keyClick(window(), Qt::Key_Return);
    EXPECT_EQ(m_secondSent, 1);
}

// A held Enter is one press: its repeats do not reach the new page once the first was swallowed.
TEST_F(PressGuardTest, TheRepeatsOfASwallowedEnterGoNowhere)
{
    QTest::keyClick(window(), Qt::Key_Return);
    ASSERT_EQ(m_turns, 1);
    QTest::keyPress(window(), Qt::Key_Return);
    settle();
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), true);
    QApplication::sendEvent(window(), &repeat);
    EXPECT_EQ(m_secondSent, 0);
    QTest::keyRelease(window(), Qt::Key_Return);
    QTest::keyClick(window(), Qt::Key_Return);
    EXPECT_EQ(m_secondSent, 1) << "a fresh press after the release";
}

// A key held down through the turn it made does not go on pressing the new page when its
// repeats begin, which comes later than the double-click interval (the keyboard's repeat
// delay); a fresh press after the release works as always. A held key on a page that stays
// repeats as before.
TEST_F(PressGuardTest, AHeldEnterThatTurnedThePageDoesNotRepeatIntoTheNewOne)
{
    const auto repeat = [this] {
        QKeyEvent event(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), true);
        QApplication::sendEvent(window(), &event);
    };
    QTest::keyPress(window(), Qt::Key_Return);
    ASSERT_EQ(m_turns, 1);
    m_now += 500ms; // the repeat delay
    repeat();
    repeat();
    EXPECT_EQ(m_secondSent, 0) << "the repeats of Enter sent the new page's field";
    QTest::keyRelease(window(), Qt::Key_Return);
    QTest::keyClick(window(), Qt::Key_Return);
    EXPECT_EQ(m_secondSent, 1) << "a fresh press after the release";
    QTest::keyPress(window(), Qt::Key_Return);
    repeat();
    repeat();
    QTest::keyRelease(window(), Qt::Key_Return);
    EXPECT_EQ(m_secondSent, 4) << "a held Enter on a page that stays";
}

// A held Enter whose repeats come as a release and a press at the same moment of the window
// system's clock (how the X server repeats a key; Qt reads the pair as a repeat only where the
// press is queued behind the release already, which on a busy machine it may not be) is still
// one key held down through the turn its press made: none of its halves presses the new page.
// A press of the user's own, a moment after a release, works as always.
TEST_F(PressGuardTest, RepeatsReadAsAReleaseAndAPressAtOneMomentStayOneHeldKey)
{
    const auto send = [this](QEvent::Type type, ulong at) {
        // as the window system tells it: its moment and the key's scan code
        QKeyEvent event(type, Qt::Key_Return, Qt::NoModifier, 36, 0xff0d, 0, QStringLiteral("\r"), false);
        event.setTimestamp(at);
        QApplication::sendEvent(window(), &event);
    };
    QTest::keyPress(window(), Qt::Key_Return);
    ASSERT_EQ(m_turns, 1);
    m_now += 500ms; // the repeat delay
    for (ulong at : {5000UL, 5040UL, 5080UL}) {
        send(QEvent::KeyRelease, at);
        send(QEvent::KeyPress, at);
    }
    EXPECT_EQ(m_secondSent, 0) << "a repeat read as a new press sent the new page's field";
    send(QEvent::KeyRelease, 5300);
    settle();
    send(QEvent::KeyPress, 5600);
    send(QEvent::KeyRelease, 5650);
    EXPECT_EQ(m_secondSent, 1) << "a fresh press after the release";
}

// After a held Enter that was swallowed is up, every press that is not that key repeated at the
// very moment of its release is the user's: another key at that moment, the same key a moment
// later, or the same key of another scan code (another keyboard) at that moment.
TEST_F(PressGuardTest, OnlyTheSameKeyAtTheMomentOfItsReleaseIsTakenForItsRepeat)
{
    const struct
    {
        const char* name;
        Qt::Key key;
        quint32 scanCode;
        ulong at;
    } cases[] = {{"the keypad's Enter at that moment", Qt::Key_Enter, 104, 5300},
                 {"Enter 2 ms later", Qt::Key_Return, 36, 5302},
                 {"Enter a while later", Qt::Key_Return, 36, 5600},
                 {"Enter of another scan code at that moment", Qt::Key_Return, 37, 5300}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settle();
        m_firstField->setFocus();
        const auto send = [this](QEvent::Type type, Qt::Key key, quint32 scanCode, ulong at) {
            QKeyEvent event(type, key, Qt::NoModifier, scanCode, 0xff0d, 0, QStringLiteral("\r"), false);
            event.setTimestamp(at);
            QApplication::sendEvent(window(), &event);
        };
        QTest::keyPress(window(), Qt::Key_Return);
        ASSERT_EQ(m_turns, 1);
        m_now += 500ms;
        send(QEvent::KeyRelease, Qt::Key_Return, 36, 5000);
        send(QEvent::KeyPress, Qt::Key_Return, 36, 5000);
        send(QEvent::KeyRelease, Qt::Key_Return, 36, 5300); // the key is up
        ASSERT_EQ(m_secondSent, 0);
        settle();
        send(QEvent::KeyPress, c.key, c.scanCode, c.at);
        send(QEvent::KeyRelease, c.key, c.scanCode, c.at + 50);
        EXPECT_EQ(m_secondSent, 1) << "a press of the user's was swallowed";
        m_pages->removeWidget(m_pages->widget(1));
        m_pages->setCurrentIndex(0);
        m_turns = 0;
        m_secondSent = 0;
    }
}

// A swallowed Enter whose release never reaches the application (the keyboard went to another
// application's window while the key was down) is over when the key is pressed anew: that press,
// once the page has settled, is the user's, and sends as it always did.
TEST_F(PressGuardTest, AFreshPressAfterASwallowedKeyWhoseReleaseWentElsewhereWorks)
{
    QTest::keyClick(window(), Qt::Key_Return);
    ASSERT_EQ(m_turns, 1);
    QTest::keyPress(window(), Qt::Key_Return); // swallowed; its release goes to another application
    settle();
    QTest::keyClick(window(), Qt::Key_Return);
    EXPECT_EQ(m_secondSent, 1) << "a deliberate Enter on the settled page did nothing";
}

// A swallowed press whose release never comes (the window it went to closed under it) leaves
// the pointer free: the moves that follow with no button held reach the page as before.
TEST_F(PressGuardTest, APointerMovedAfterASwallowedPressWhoseReleaseNeverCameReachesThePage)
{
    click(kButtonAt);
    ASSERT_EQ(m_turns, 1);
    QTest::mousePress(window(), Qt::LeftButton, {}, kButtonAt); // swallowed; no release follows
    settle();
    int moves = 0;
    m_beneath->setMouseTracking(true);
    struct CountMoves : QObject
    {
        int& moves;
        explicit CountMoves(int& counter) : moves(counter) {}
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::MouseMove)
                ++moves;
            return false;
        }
    } counter(moves);
    m_beneath->installEventFilter(&counter);
    for (const QPoint step : {QPoint(1, 0), QPoint(2, 0)}) {
        QMouseEvent move(QEvent::MouseMove, kButtonAt + step, m_window.mapToGlobal(kButtonAt + step), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(window(), &move);
    }
    EXPECT_EQ(moves, 2) << "the pointer's moves with no button held were swallowed";
    m_beneath->removeEventFilter(&counter);
    QTest::mouseRelease(window(), Qt::LeftButton, {}, kButtonAt); // QTest's own button state
}

// A button that presses on the release of Space (a plain push button) held down while
// something appears elsewhere (a note, a message over another part of the window): the repeats
// of the held key go nowhere, but its release is the end of a press that was let through, and
// the button acts once, as before, and is not left held down.
TEST_F(PressGuardTest, SpaceHeldOnAButtonWhileSomethingAppearsElsewherePressesItOnceOnRelease)
{
    auto* page = m_pages->currentWidget();
    auto* stays = new QPushButton(QStringLiteral("Stays"), page);
    stays->setGeometry(20, 500, 200, 40);
    auto* note = new QLabel(QStringLiteral("Saved"), page);
    note->setGeometry(20, 600, 200, 40);
    note->hide();
    int pressed = 0;
    QObject::connect(stays, &QPushButton::clicked, [&] { ++pressed; });
    stays->show();
    stays->setFocus();
    settle();
    QTest::keyPress(window(), Qt::Key_Space);
    note->show();
    m_now += 500ms; // the repeat delay
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
    QApplication::sendEvent(window(), &repeat);
    QTest::keyRelease(window(), Qt::Key_Space);
    EXPECT_EQ(pressed, 1) << "the held Space's release was swallowed";
    EXPECT_FALSE(stays->isDown()) << "the button was left held down";
}

// A page that answers Enter with a shortcut of its own is guarded the same way.
TEST_F(PressGuardTest, AShortcutOfEnterOnANewPageTakesNoPressMeantForThePageBefore)
{
    int shortcutRan = 0;
    QTest::keyClick(window(), Qt::Key_Return);
    ASSERT_EQ(m_turns, 1);
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_Return), m_pages->currentWidget());
    QObject::connect(shortcut, &QShortcut::activated, [&] { ++shortcutRan; });
    m_beneath->setFocus();
    QTest::keyClick(window(), Qt::Key_Return);
    EXPECT_EQ(shortcutRan, 0);
    settle();
    QTest::keyClick(window(), Qt::Key_Return);
    EXPECT_EQ(shortcutRan, 1);
}

// Controls that stay where they are take every press, a double click included: only what has
// just appeared is guarded, not the page around it.
TEST_F(PressGuardTest, ControlsThatStayTakeEveryPress)
{
    auto* page = m_pages->currentWidget();
    auto* stays = new QPushButton(QStringLiteral("Stays"), page);
    stays->setGeometry(20, 500, 200, 40);
    auto* note = new QLabel(QStringLiteral("Copied"), page);
    note->setGeometry(20, 600, 200, 40);
    note->hide();
    int pressed = 0;
    QObject::connect(stays, &QPushButton::clicked, [&] {
        ++pressed;
        note->show(); // something appears elsewhere on the page
    });
    stays->show();
    settle();
    const QPoint at = stays->mapTo(&m_window, stays->rect().center());
    click(at);
    click(at, true);
    EXPECT_EQ(pressed, 2);
    EXPECT_TRUE(note->isVisible());
}

// What a popup window lay over, and what an overlay of the page uncovers as it goes, are as new
// to the user as a new page: the rest of the click that closed them goes nowhere.
TEST_F(PressGuardTest, WhatAClosingPopupOrOverlayUncoversTakesNoPressAtOnce)
{
    for (const bool window : {true, false}) {
        SCOPED_TRACE(window ? "a popup window" : "an overlay of the page");
        settle();
        click(kButtonAt);
        settle();
        QWidget* cover = nullptr;
        if (window) {
            auto* dialog = new QDialog(&m_window, Qt::Dialog | Qt::FramelessWindowHint);
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            dialog->resize(200, 100);
            dialog->show();
            cover = dialog;
        } else {
            cover = new QWidget(m_pages->currentWidget());
            cover->setGeometry(m_window.rect());
            cover->setAutoFillBackground(true);
            cover->show();
            cover->raise();
        }
        settle();
        cover->hide(); // as its own OK does, on the first click
        click(kButtonAt, true);
        EXPECT_EQ(m_beneathPressed, 0) << "what the cover lay over was pressed";
        settle();
        click(kButtonAt);
        EXPECT_EQ(m_beneathPressed, 1);
        if (window)
            cover->close();
        else
            delete cover;
        m_pages->removeWidget(m_pages->widget(1));
        m_pages->setCurrentIndex(0);
        m_turns = 0;
        m_beneathPressed = 0;
    }
}

// An overlay that a layout placed over the page's controls (sharing their grid cell, or the
// cell of the stack that holds their page, or in a stack that shows all its layers) uncovers
// them as it hides, as one of its own placing does: the rest of a double click on its Stop,
// which hid it, does not press the button that filled its place below, nor one it half
// covered; a control beside it, which it never reached, takes a press at once.
TEST_F(PressGuardTest, WhatAnOverlayPlacedByALayoutUncoversTakesNoPressAtOnce)
{
    enum class Placing { sharedGridCell, stackShowingAll, overAStackedPage, halfOverAPanel };
    const std::pair<const char*, Placing> placings[] = {
        {"in the grid cell of the page below", Placing::sharedGridCell},
        {"in a stack that shows all its layers", Placing::stackShowingAll},
        {"over the page of a stack that holds the button", Placing::overAStackedPage},
        {"half over a panel of controls", Placing::halfOverAPanel},
    };
    for (const auto& [name, placing] : placings) {
        SCOPED_TRACE(name);
        auto* area = new QWidget(m_pages->currentWidget());
        area->setGeometry(m_window.rect());
        auto* below = new QPushButton(QStringLiteral("Below"));
        int belowPressed = 0;
        QObject::connect(below, &QPushButton::clicked, [&] { ++belowPressed; });
        auto* cover = new QWidget;
        cover->setAutoFillBackground(true);
        auto* stop = new QPushButton(QStringLiteral("Stop"), cover);
        stop->setGeometry(QRect(kButtonAt - QPoint(60, 20), QSize(120, 40)));
        QObject::connect(stop, &QPushButton::clicked, cover, &QWidget::hide);
        below->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding); // a button that fills its place
        QPushButton* beside = nullptr;
        switch (placing) {
        case Placing::sharedGridCell: {
            auto* grid = new QGridLayout(area);
            grid->addWidget(below, 0, 0);
            grid->addWidget(cover, 0, 0);
            break;
        }
        case Placing::stackShowingAll: {
            auto* stack = new QStackedLayout(area);
            stack->setStackingMode(QStackedLayout::StackAll);
            stack->addWidget(below);
            stack->addWidget(cover);
            stack->setCurrentWidget(cover);
            break;
        }
        case Placing::overAStackedPage: {
            // as a web view's own widget lies in the view, in a stack of the page's contents
            auto* grid = new QGridLayout(area);
            auto* content = new QStackedWidget;
            auto* page = new QWidget;
            (new QVBoxLayout(page))->addWidget(below);
            content->addWidget(page);
            grid->addWidget(content, 0, 0);
            grid->addWidget(cover, 0, 0);
            break;
        }
        case Placing::halfOverAPanel: {
            // the cover over the panel's lower half, where its button is; the panel's own
            // surface and its upper control lie out of the cover's reach
            auto* grid = new QGridLayout(area);
            grid->setContentsMargins(0, 0, 0, 0);
            grid->setSpacing(0);
            auto* panel = new QWidget;
            auto* column = new QVBoxLayout(panel);
            column->setContentsMargins(0, 0, 0, 0);
            beside = new QPushButton(QStringLiteral("Above"));
            column->addWidget(beside);
            column->addWidget(below);
            grid->addWidget(panel, 0, 0, 2, 1);
            grid->addWidget(cover, 1, 0);
            grid->setRowStretch(0, 1);
            grid->setRowStretch(1, 1);
            break;
        }
        }
        area->show();
        area->raise();
        settle();
        ASSERT_TRUE(cover->isVisible());
        const QPoint at = stop->mapTo(&m_window, stop->rect().center());
        ASSERT_EQ(m_window.childAt(at), stop);
        click(at);
        ASSERT_FALSE(cover->isVisible()) << "Stop did not take its press";
        ASSERT_EQ(m_window.childAt(at), below);
        click(at, true);
        EXPECT_EQ(belowPressed, 0) << "the button the cover lay over was pressed";
        if (beside) {
            int besidePressed = 0;
            QObject::connect(beside, &QPushButton::clicked, [&] { ++besidePressed; });
            click(beside->mapTo(&m_window, beside->rect().center()));
            EXPECT_EQ(besidePressed, 1) << "a control the cover had not reached took no press";
        }
        settle();
        click(at);
        EXPECT_EQ(belowPressed, 1) << "a press once the page had settled did nothing";
        delete area;
    }
}

// What hides without having lain over anything the pointer reaches uncovers nothing, and the
// controls beside it or below it take a press at once: a note in a column beside a button, an
// overlay the mouse goes through (a ring drawn over a field while it has the keyboard), and a
// panel with a cover of its own over its controls, which all go with it.
TEST_F(PressGuardTest, WhatHidesOverNothingThePointerReachesUncoversNothing)
{
    enum class Hiding { noteBeside, seeThroughOverlay, panelWithItsCover };
    const std::pair<const char*, Hiding> cases[] = {
        {"a note in the column beside the button", Hiding::noteBeside},
        {"an overlay the mouse goes through", Hiding::seeThroughOverlay},
        {"a panel with a cover of its own", Hiding::panelWithItsCover},
    };
    for (const auto& [name, hiding] : cases) {
        SCOPED_TRACE(name);
        auto* area = new QWidget(m_pages->currentWidget());
        area->setGeometry(m_window.rect());
        // first among the area's children: below whatever else it holds
        auto* button = new QPushButton(QStringLiteral("Stays"), area);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        int pressed = 0;
        QObject::connect(button, &QPushButton::clicked, [&] { ++pressed; });
        auto* column = new QVBoxLayout(area);
        column->setSpacing(0);
        QWidget* goes = nullptr;
        switch (hiding) {
        case Hiding::noteBeside:
            goes = new QLabel(QStringLiteral("Copied"));
            column->addWidget(goes);
            column->addWidget(button);
            break;
        case Hiding::seeThroughOverlay:
            column->addWidget(button);
            goes = new QWidget(area);
            goes->setAttribute(Qt::WA_TransparentForMouseEvents);
            goes->setGeometry(m_window.rect());
            break;
        case Hiding::panelWithItsCover: {
            auto* panel = new QWidget;
            auto* layers = new QGridLayout(panel);
            layers->addWidget(new QPushButton(QStringLiteral("Under the cover")), 0, 0);
            auto* cover = new QWidget;
            cover->setAutoFillBackground(true);
            layers->addWidget(cover, 0, 0);
            column->addWidget(panel);
            column->addWidget(button);
            goes = panel;
            break;
        }
        }
        area->show();
        area->raise();
        goes->show();
        goes->raise();
        settle();
        goes->hide();
        const QPoint at = button->mapTo(&m_window, button->rect().center());
        ASSERT_EQ(m_window.childAt(at), button);
        click(at);
        EXPECT_EQ(pressed, 1) << "a control that nothing had covered took no press";
        delete area;
    }
}

// A page whose content changes in place, with no widget of its own shown (a web page loaded
// in its view), says so; the same rule then holds for it.
TEST_F(PressGuardTest, APageThatSaysItTurnedIsGuardedLikeAnyOther)
{
    click(kButtonAt);
    settle();
    pym_ui::PressGuard::noteTurned(*m_pages->currentWidget());
    click(kButtonAt);
    EXPECT_EQ(m_beneathPressed, 0);
    settle();
    click(kButtonAt, false, Qt::RightButton);
    click(kButtonAt);
    EXPECT_EQ(m_beneathPressed, 1);
}

// A press the guard does not see itself (a shortcut, Escape through the route stack) is the rest
// of a double press when it comes to the same control within the double-click interval of the
// previous one; a press of another control, or one once the interval has passed, is a press of
// its own.
TEST_F(PressGuardTest, APressItIsToldOfRepeatsOnlyOnTheSameControlWithinTheInterval)
{
    QObject back;
    QObject other;
    const std::chrono::milliseconds interval(QApplication::doubleClickInterval());
    EXPECT_FALSE(pym_ui::PressGuard::isRepeatedPress(back));
    EXPECT_TRUE(pym_ui::PressGuard::isRepeatedPress(back));
    m_now += interval - std::chrono::milliseconds(1);
    EXPECT_TRUE(pym_ui::PressGuard::isRepeatedPress(back)) << "within the interval of the previous press";
    m_now += interval;
    EXPECT_FALSE(pym_ui::PressGuard::isRepeatedPress(back)) << "once the interval has passed";
    EXPECT_FALSE(pym_ui::PressGuard::isRepeatedPress(other));
    EXPECT_TRUE(pym_ui::PressGuard::isRepeatedPress(back)) << "each control apart";
    m_guard.reset();
    EXPECT_FALSE(pym_ui::PressGuard::isRepeatedPress(back)) << "without a guard every press is one of its own";
}

// A held Escape acts once: its first press closes the question over a sheet, and its repeats,
// which begin after the keyboard's repeat delay (longer than the double-click interval), reach
// the sheet that now has the keyboard and go nowhere, nor does the release. A press of its own
// once the key is up closes the sheet.
TEST_F(PressGuardTest, AHeldEscapeActsOnce)
{
    const auto open = [](QDialog* dialog) {
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setModal(true);
        pym_ui::returnKeyboardOnClose(dialog);
        (new QVBoxLayout(dialog))->addWidget(new QPushButton(QStringLiteral("Cancel")));
        dialog->show();
        dialog->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
        return QPointer<QDialog>(dialog);
    };
    const auto shown = [](const QPointer<QDialog>& dialog) { return dialog && dialog->isVisible(); };
    // a repeat as the window system sends it: the widget with the keyboard is asked first
    const auto repeat = [this](QEvent::Type type) {
        QWidget* keyboard = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
        if (!keyboard)
            keyboard = &m_window;
        if (type == QEvent::KeyPress && qt_sendShortcutOverrideEvent(keyboard, 0, Qt::Key_Escape, {}, {}, true))
            return;
        QKeyEvent key(type, Qt::Key_Escape, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(keyboard, &key);
    };
    const QPointer<QDialog> sheet = open(new QDialog(&m_window, Qt::Dialog | Qt::FramelessWindowHint));
    const QPointer<QDialog> question = open(new QDialog(sheet, Qt::Dialog | Qt::FramelessWindowHint));

    QTest::keyPress(question->windowHandle(), Qt::Key_Escape);
    EXPECT_FALSE(shown(question)) << "the first press acts at once";
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    m_now += 600ms; // the keyboard's repeat delay
    for (int i = 0; i < 5; ++i) {
        repeat(QEvent::KeyRelease);
        repeat(QEvent::KeyPress);
        m_now += 40ms;
    }
    ASSERT_TRUE(shown(sheet)) << "a repeat closed the sheet";
    QTest::keyRelease(sheet->windowHandle(), Qt::Key_Escape);
    ASSERT_TRUE(shown(sheet)) << "the release closed the sheet";
    settle();
    QTest::keyClick(sheet->windowHandle(), Qt::Key_Escape);
    EXPECT_FALSE(shown(sheet)) << "a press of its own does";
}

// Escape pressed twice is judged by when the keys were pressed, as the window system stamps
// them, not by when the application gets round to them: two presses a moment apart that a busy
// event loop hands on 754 ms apart are still one double press, and two presses well apart
// that it hands on together are two. A press without a stamp (one made in code) is timed as it
// is handled, as is one whose stamp runs behind the one before (another clock, or one that
// wrapped). The same holds for Escape as a key press and as a shortcut (the route stack's).
TEST_F(PressGuardTest, EscapeTwiceIsJudgedByWhenTheKeysWerePressed)
{
    // a widget with the keyboard that acts on Escape itself (a list, a question)
    class EscapeTaker : public QWidget
    {
    public:
        using QWidget::QWidget;
        int taken = 0;

    protected:
        void keyPressEvent(QKeyEvent* event) override
        {
            if (event->key() == Qt::Key_Escape)
                ++taken;
        }
    };
    // a press and its release as the window system sends them, with its stamp, reaching the
    // widget with the keyboard: asked first whether it takes the key, else a shortcut may
    const auto escape = [](QWidget* keyboard, quint64 stamp) {
        if (!qt_sendShortcutOverrideEvent(keyboard, stamp, Qt::Key_Escape, {})) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            press.setTimestamp(stamp);
            QApplication::sendEvent(keyboard, &press);
        }
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
        release.setTimestamp(stamp == 0 ? 0 : stamp + 60);
        QApplication::sendEvent(keyboard, &release);
    };
    struct Case
    {
        const char* name;
        quint64 firstStamp;
        qint64 pressedApart; // between the stamps
        std::chrono::milliseconds handledApart;
        bool secondActs;
    };
    const Case cases[] = {
        {"pressed 150 ms apart, handled 754 ms apart", 50'000, 150, 754ms, false},
        {"pressed 399 ms apart, handled 2 s apart", 50'000, 399, 2000ms, false},
        {"pressed 600 ms apart, handled 20 ms apart", 50'000, 600, 20ms, true},
        {"unstamped, handled 754 ms apart", 0, 0, 754ms, true},
        {"unstamped, handled 150 ms apart", 0, 0, 150ms, false},
        {"stamped behind the one before, handled 754 ms apart", 50'000, -100, 754ms, true},
        {"stamped behind the one before, handled 150 ms apart", 50'000, -100, 150ms, false},
    };
    ASSERT_EQ(QApplication::doubleClickInterval(), 400);
    auto* taker = new EscapeTaker(m_pages->currentWidget());
    taker->setFocusPolicy(Qt::StrongFocus);
    taker->show();
    for (const bool asShortcut : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (asShortcut ? ", as a shortcut" : ", as a key press"));
            m_guard.reset();
            m_guard = std::make_unique<pym_ui::PressGuard>([this] { return m_now; },
                                                           [](const QKeyEvent& key) { return key.timestamp(); });
            settle();
            taker->setFocus();
            int shortcutActed = 0;
            std::unique_ptr<QShortcut> shortcut;
            if (asShortcut) {
                shortcut = std::make_unique<QShortcut>(QKeySequence(Qt::Key_Escape), &m_window);
                QObject::connect(shortcut.get(), &QShortcut::activated, [&] { ++shortcutActed; });
            }
            taker->taken = 0;
            const auto acted = [&] { return asShortcut ? shortcutActed : taker->taken; };

            escape(taker, c.firstStamp);
            ASSERT_EQ(acted(), 1) << "the first press acts";
            m_now += c.handledApart;
            escape(taker, c.firstStamp == 0 ? 0 : c.firstStamp + c.pressedApart);
            EXPECT_EQ(acted(), c.secondActs ? 2 : 1);
        }
    }
    delete taker;
}

} // namespace
