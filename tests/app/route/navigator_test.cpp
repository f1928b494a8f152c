#include "app/route/navigator.h"
#include "pym_ui/focus_ring.h"
#include "pym_ui/press_guard.h"
#include "pym_ui/pym_username_dropdown.h"
#include "support/widget_test.h"
#include "support/patience.h"

#include <QCoreApplication>
#include <QDialog>
#include <QWindow>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace app;
using namespace std::chrono_literals;

namespace {

// A page that notes every button pressed on it.
class PressRecorder : public QWidget
{
public:
    explicit PressRecorder(QList<Qt::MouseButton>& pressed) : m_pressed(pressed) { setObjectName("recorder"); }

protected:
    void mousePressEvent(QMouseEvent* event) override { m_pressed.append(event->button()); }

private:
    QList<Qt::MouseButton>& m_pressed;
};

Route page(const char* name, bool closesOnEscape = true)
{
    Route route;
    route.name = QString::fromLatin1(name);
    route.build = [] { return new QWidget; };
    route.closesOnEscape = closesOnEscape;
    return route;
}

Route modal(const char* name, EntryKind kind, std::function<QWidget*()> build = [] { return new QWidget; })
{
    Route route;
    route.name = QString::fromLatin1(name);
    route.kind = kind;
    route.build = std::move(build);
    return route;
}

class EscapeCounter : public QWidget, public pym_ui::EscapeHandler
{
public:
    explicit EscapeCounter(int& count) : m_count(count) {}
    void handleEscape() override { ++m_count; }

private:
    int& m_count;
};

class NavigatorTest : public ::testing::Test
{
protected:
    NavigatorTest()
    {
        navigator.setAnimationsEnabled(false);
        navigator.resize(432, 750);
        navigator.show();
    }

    void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    Navigator navigator;
};

} // namespace

TEST_F(NavigatorTest, EveryRouteOperationLeavesTheExpectedStack)
{
    using Names = QStringList;
    navigator.push(page("A"));
    navigator.push(page("B"));
    EXPECT_EQ(navigator.routeNames(), Names({"A", "B"}));

    navigator.replace(page("C"));
    EXPECT_EQ(navigator.routeNames(), Names({"A", "C"}));

    navigator.push(page("D"));
    navigator.push(page("E"));
    navigator.popUntilNamed({"C"});
    EXPECT_EQ(navigator.routeNames(), Names({"A", "C"}));

    EXPECT_TRUE(navigator.pop());
    EXPECT_FALSE(navigator.pop()) << "the first entry is never popped";
    EXPECT_EQ(navigator.routeNames(), Names({"A"}));

    navigator.replaceAll({page("X"), page("Y")});
    EXPECT_EQ(navigator.routeNames(), Names({"X", "Y"}));

    navigator.pushAndRemoveAll(page("Z"));
    EXPECT_EQ(navigator.routeNames(), Names({"Z"}));
    EXPECT_EQ(navigator.currentRouteName(), QStringLiteral("Z"));
}

TEST_F(NavigatorTest, PopUntilWithoutAMatchStopsAtTheFirstEntry)
{
    navigator.push(page("Splash"));
    navigator.push(page("Settings"));
    navigator.push(modal("Popup", EntryKind::dialog));

    navigator.popUntilNamed({"DashboardRoute", "HomeRoute"});

    EXPECT_EQ(navigator.routeNames(), QStringList({"Splash"}));
    EXPECT_NE(navigator.currentPage(), nullptr);
}

TEST_F(NavigatorTest, ModalEntriesLieOverThePageAndCloseWithoutTouchingIt)
{
    navigator.push(page("Login"));
    QWidget* login = navigator.currentPage();
    navigator.push(modal("Overlay", EntryKind::overlay));
    navigator.push(modal("Popup", EntryKind::dialog));

    EXPECT_EQ(navigator.currentPage(), login);
    EXPECT_EQ(navigator.topKind(), EntryKind::dialog);
    EXPECT_TRUE(navigator.hasOverlay());

    QPointer<QWidget> popup = navigator.topWidget();
    navigator.pop();
    flushDeletes();
    EXPECT_TRUE(popup.isNull()) << "a closed entry's widget is deleted";
    EXPECT_EQ(navigator.currentRouteName(), QStringLiteral("Overlay"));
    EXPECT_EQ(navigator.currentPage(), login);
}

TEST_F(NavigatorTest, EscapeIsDecidedByTheTopEntry)
{
    int handled = 0;
    struct Case
    {
        const char* name;
        std::function<void()> arrange;
        QStringList expected;
        int handledAfter;
    };
    const std::vector<Case> cases = {
        {"a page above another closes",
         [&] { navigator.replaceAll({page("Dashboard"), page("Settings")}); }, {"Dashboard"}, 0},
        {"the first page stays", [&] { navigator.replaceAll({page("Welcome")}); }, {"Welcome"}, 0},
        {"a page that handles its own keys stays",
         [&] { navigator.replaceAll({page("Activation"), page("TarselRoute", false)}); },
         {"Activation", "TarselRoute"}, 0},
        {"nothing while the loading overlay is open, even under a popup",
         [&] {
             navigator.replaceAll({page("Login"), modal("Overlay", EntryKind::overlay),
                                   modal("Popup", EntryKind::dialog, [&] { return new EscapeCounter(handled); })});
         },
         {"Login", "Overlay", "Popup"}, 0},
        {"a popup decides itself",
         [&] {
             navigator.replaceAll({page("Login"), modal("Popup", EntryKind::dialog,
                                                         [&] { return new EscapeCounter(handled); })});
         },
         {"Login", "Popup"}, 1},
        {"a sheet without a rule of its own stays",
         [&] { navigator.replaceAll({page("Dashboard"), modal("Sheet", EntryKind::bottomSheet)}); },
         {"Dashboard", "Sheet"}, 0},
    };
    for (const Case& c : cases) {
        handled = 0;
        c.arrange();
        navigator.handleEscape();
        EXPECT_EQ(navigator.routeNames(), c.expected) << c.name;
        EXPECT_EQ(handled, c.handledAfter) << c.name;
    }
}

// Under the press guard, Escape pressed twice in a row acts once: the second press reaches
// neither the page the first one uncovered nor, a second time, an entry that decides Escape
// itself. Once the double-click interval has passed, Escape acts again.
TEST_F(NavigatorTest, EscapePressedTwiceInARowActsOnce)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    const auto settle = [&] { now += std::chrono::milliseconds(QApplication::doubleClickInterval()) + 1ms; };
    navigator.replaceAll({page("Dashboard"), page("Settings"), page("Help")});
    navigator.handleEscape();
    navigator.handleEscape();
    EXPECT_EQ(navigator.routeNames(), (QStringList{"Dashboard", "Settings"}));
    settle();
    navigator.handleEscape();
    EXPECT_EQ(navigator.routeNames(), QStringList{"Dashboard"});

    int handled = 0;
    settle();
    navigator.replaceAll(
        {page("Login"), modal("Popup", EntryKind::dialog, [&] { return new EscapeCounter(handled); })});
    navigator.handleEscape();
    navigator.handleEscape();
    EXPECT_EQ(handled, 1);
    settle();
    navigator.handleEscape();
    EXPECT_EQ(handled, 2);
}

// A notice that answers Escape on its release, as the update notice does.
class NoticeAnsweredOnRelease : public QDialog
{
public:
    explicit NoticeAnsweredOnRelease(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {}

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape)
            return event->accept();
        QDialog::keyPressEvent(event);
    }
    void keyReleaseEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape && !event->isAutoRepeat())
            close();
        else
            QDialog::keyReleaseEvent(event);
    }
};

// An entry of the stack that decides Escape itself: it closes.
class ClosingEntry : public QWidget, public pym_ui::EscapeHandler
{
public:
    explicit ClosingEntry(Navigator& navigator) : m_navigator(navigator) {}
    void handleEscape() override { m_navigator.pop(); }

private:
    Navigator& m_navigator;
};

// Escape as a person presses it: to the window with the keyboard, the way the window system
// hands a key over (an open popup takes it from there), once the window system has moved the
// keyboard where the last press sent it (a window that closed gives it to the one below).
void pressEscape(QWidget& application)
{
    QTest::qWait(0); // the window system's queued activation
    QWindow* window = QGuiApplication::focusWindow();
    if (!window || !window->isVisible())
        window = application.window()->windowHandle();
    QTest::keyClick(window, Qt::Key_Escape);
}

// Escape pressed twice in a row acts once, whichever window or widget takes the first press:
// a question in a window of its own, a popup window, a menu, a notice answered on the release,
// a page's open list, an entry of the stack or the page itself. The first press closes it at
// once; the second, 150 or 300 ms later, reaches what lies below and goes nowhere (taken as a
// press of its own, a question's second Escape would close the page under it). A second press
// once the double-click interval has passed acts. The stack and the windows over it follow one
// rule.
TEST_F(NavigatorTest, EscapeTwiceActsOnceWhicheverWindowTookTheFirst)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    const auto interval = std::chrono::milliseconds(QApplication::doubleClickInterval());
    QApplication::setActiveWindow(&navigator);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&navigator));
    const auto window = [](QDialog* dialog) {
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        pym_ui::returnKeyboardOnClose(dialog);
        dialog->show();
        dialog->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
        return [shown = QPointer<QWidget>(dialog)] { return shown && shown->isVisible(); };
    };
    QPointer<QMenu> menu;
    struct Case
    {
        const char* name;
        QStringList stack;
        // opens what takes the first Escape; tells whether it is open still
        std::function<std::function<bool()>()> open;
    };
    const std::vector<Case> cases = {
        {"a question, a window of its own", {"Dashboard", "Settings"},
         [&] {
             auto* question = new QDialog(&navigator, Qt::Dialog | Qt::FramelessWindowHint);
             question->setModal(true);
             (new QVBoxLayout(question))->addWidget(new QPushButton(QStringLiteral("Cancel")));
             return window(question);
         }},
        {"a popup window", {"Dashboard", "Settings"},
         [&] { return window(new QDialog(&navigator, Qt::Popup)); }},
        {"a menu", {"Dashboard", "Settings"},
         [&] {
             menu = new QMenu(&navigator);
             menu->setAttribute(Qt::WA_DeleteOnClose);
             menu->addAction(QStringLiteral("Copy"));
             menu->popup(navigator.mapToGlobal(QPoint(20, 20)));
             return std::function<bool()>([&] { return menu && menu->isVisible(); });
         }},
        {"a notice answered on the release", {"Dashboard", "Settings"},
         [&] { return window(new NoticeAnsweredOnRelease(&navigator)); }},
        {"the page's open list", {"Dashboard", "Settings"},
         [&] {
             auto* choice = new pym_ui::PymUsernameDropdown({QStringLiteral("ANNA"), QStringLiteral("BOB")},
                                                            QStringLiteral("ANNA"), {}, {QStringLiteral("Add"), {}},
                                                            {QStringLiteral("Edit"), {}}, Qt::black, navigator.topWidget());
             choice->show();
             choice->setFocus(Qt::OtherFocusReason);
             choice->setOpen(true);
             return std::function<bool()>([choice = QPointer(choice)] { return choice && choice->isOpen(); });
         }},
        {"an entry that decides Escape itself", {"Dashboard", "Settings", "Popup"},
         [&] {
             navigator.push(modal("Popup", EntryKind::dialog, [&] { return new ClosingEntry(navigator); }));
             return std::function<bool()>([&] { return navigator.routeNames().contains("Popup"); });
         }},
        {"a page of the stack", {"Dashboard", "Settings", "Help"},
         [&] { return std::function<bool()>([&] { return navigator.routeNames().contains("Help"); }); }},
    };
    for (const Case& c : cases) {
        for (const auto gap : {150ms, 300ms, interval}) {
            SCOPED_TRACE(std::string(c.name) + ", the second press " + std::to_string(gap.count()) + " ms later");
            now += interval + 1ms;
            QList<Route> entries;
            for (const QString& name : c.stack)
                entries.push_back(page(name.toLatin1().constData()));
            if (c.stack.last() == "Popup")
                entries.pop_back();
            navigator.replaceAll(std::move(entries));
            flushDeletes();
            const auto isOpen = c.open();
            ASSERT_TRUE(isOpen());
            ASSERT_EQ(navigator.routeNames(), c.stack);

            pressEscape(navigator);
            flushDeletes();
            EXPECT_FALSE(isOpen()) << "one press acts at once";
            QStringList below = c.stack;
            if (c.stack.last() == "Popup" || c.stack.last() == "Help")
                below.removeLast();
            EXPECT_EQ(navigator.routeNames(), below);

            now += gap;
            pressEscape(navigator);
            flushDeletes();
            QStringList expected = below;
            if (gap >= interval)
                expected.removeLast(); // a press of its own
            EXPECT_EQ(navigator.routeNames(), expected);
            if (menu)
                delete menu;
        }
    }
}

// A notice that opens while Escape is down (the update notice, whose answer comes when it
// comes) does not take the release of the press that acted below it: the press acted once,
// where it went. The notice answers a press of its own.
TEST_F(NavigatorTest, ANoticeThatOpensDuringAnEscapePressDoesNotTakeItsRelease)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    QApplication::setActiveWindow(&navigator);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&navigator));
    const auto activate = [](QDialog* dialog) {
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        pym_ui::returnKeyboardOnClose(dialog);
        dialog->show();
        dialog->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
        return QPointer<QDialog>(dialog);
    };
    for (const bool onAQuestion : {false, true}) {
        SCOPED_TRACE(onAQuestion ? "the press closes a question" : "the press closes a page of the stack");
        now += std::chrono::milliseconds(QApplication::doubleClickInterval()) + 1ms;
        navigator.replaceAll({page("Dashboard"), page("Settings")});
        flushDeletes();
        QPointer<QDialog> question;
        if (onAQuestion)
            question = activate(new QDialog(&navigator, Qt::Dialog | Qt::FramelessWindowHint));
        QPointer<QDialog> notice;
        const auto openNotice = [&] {
            if (!notice)
                notice = activate(new NoticeAnsweredOnRelease(&navigator));
        };
        auto opens = onAQuestion ? QObject::connect(question, &QDialog::finished, &navigator, openNotice)
                                 : QObject::connect(&navigator, &Navigator::changed, &navigator, openNotice);

        QTest::qWait(0);
        QTest::keyPress(QGuiApplication::focusWindow(), Qt::Key_Escape);
        QObject::disconnect(opens);
        flushDeletes();
        ASSERT_TRUE(notice && notice->isVisible()) << "the notice opened during the press";
        EXPECT_EQ(navigator.routeNames(), QStringList(onAQuestion ? QStringList{"Dashboard", "Settings"} : QStringList{"Dashboard"}));
        now += 80ms;
        QTest::keyRelease(QGuiApplication::focusWindow(), Qt::Key_Escape);
        EXPECT_TRUE(notice && notice->isVisible()) << "the release of the press that acted below closed the notice";

        now += std::chrono::milliseconds(QApplication::doubleClickInterval()) + 1ms;
        pressEscape(navigator);
        EXPECT_FALSE(notice && notice->isVisible()) << "a press of its own answers it";
        if (notice)
            notice->close();
        flushDeletes();
    }
}

// Escape, another key, Escape: the key between makes the second Escape a press of its own,
// however soon it comes. The first Escape closes the page's open list, Down opens it again,
// and the second Escape closes it again; the page stays.
TEST_F(NavigatorTest, AnotherKeyBetweenTwoEscapesMakesTheSecondAPressOfItsOwn)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    QApplication::setActiveWindow(&navigator);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&navigator));
    navigator.replaceAll({page("Dashboard"), page("Settings")});
    auto* choice = new pym_ui::PymUsernameDropdown({QStringLiteral("ANNA"), QStringLiteral("BOB")}, QStringLiteral("ANNA"),
                                                   {}, {QStringLiteral("Add"), {}}, {QStringLiteral("Edit"), {}},
                                                   Qt::black, navigator.currentPage());
    choice->show();
    choice->setFocus(Qt::OtherFocusReason);
    choice->setOpen(true);

    pressEscape(navigator);
    ASSERT_FALSE(choice->isOpen()) << "the first Escape closes the list";
    now += 150ms;
    QTest::keyClick(navigator.windowHandle(), Qt::Key_Down);
    ASSERT_TRUE(choice->isOpen()) << "Down opens it again";
    now += 150ms;
    pressEscape(navigator);
    EXPECT_FALSE(choice->isOpen()) << "the second Escape, after another key, closes it again";
    EXPECT_EQ(navigator.routeNames(), QStringList({"Dashboard", "Settings"})) << "and the page stays";
}

TEST_F(NavigatorTest, EveryChangeIsAnnounced)
{
    int changes = 0;
    QObject::connect(&navigator, &Navigator::changed, [&] { ++changes; });

    navigator.push(page("A"));
    navigator.push(page("B"));
    navigator.pop();
    navigator.pop(); // nothing to pop: no change
    navigator.popUntilNamed({"A"}); // already on top: no change

    EXPECT_EQ(changes, 3);
}

TEST_F(NavigatorTest, ASheetOrDialogThatClosesGivesTheKeyboardBackWhereItWas)
{
    // a page whose first control is one that Enter must not reach by chance (a logout icon)
    QPointer<QPushButton> first;
    QPointer<QLineEdit> field;
    Route signedIn = page("Dashboard");
    signedIn.build = [&] {
        auto* widget = new QWidget;
        auto* layout = new QVBoxLayout(widget);
        layout->addWidget(first = new QPushButton(QStringLiteral("log out")));
        layout->addWidget(field = new QLineEdit);
        return widget;
    };
    navigator.push(signedIn);
    QApplication::setActiveWindow(&navigator);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&navigator));
    for (const EntryKind kind : {EntryKind::bottomSheet, EntryKind::dialog}) {
        field->setFocus(Qt::OtherFocusReason);
        navigator.push(modal("Sheet", kind, [] {
            auto* sheet = new QWidget;
            (new QVBoxLayout(sheet))->addWidget(new QPushButton(QStringLiteral("OK")));
            return sheet;
        }));
        ASSERT_FALSE(field->hasFocus());
        navigator.pop();
        flushDeletes();
        EXPECT_TRUE(field->hasFocus()) << "the keyboard is on " << (QApplication::focusWidget()
                                                                      ? QApplication::focusWidget()->metaObject()->className()
                                                                      : "nothing");
    }
}

namespace {

// A button that Enter presses wherever it stands, as the kit's icon buttons do.
class EnterButton : public QPushButton
{
public:
    explicit EnterButton(int& presses) : QPushButton(QStringLiteral("log out")), m_presses(presses)
    {
        connect(this, &QPushButton::clicked, this, [this] { ++m_presses; });
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            click();
        else
            QPushButton::keyPressEvent(event);
    }

private:
    int& m_presses;
};

QString focusName()
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus)
        return QStringLiteral("nothing");
    const auto* button = qobject_cast<QAbstractButton*>(focus);
    return QString::fromLatin1(focus->metaObject()->className()) + QLatin1Char(' ') + (button ? button->text() : QString());
}

} // namespace

// A signed-in page whose first control logs out, where nothing had the keyboard: neither its
// first showing nor the closing of a result above it (whose own button had the keyboard) may
// leave the next Enter on that control.
TEST_F(NavigatorTest, WhereNothingHadTheKeyboardEnterReachesNoControlOfThePage)
{
    int logouts = 0;
    QPointer<QWidget> dashboard;
    Route signedIn = page("Dashboard");
    signedIn.build = [&] {
        auto* widget = new QWidget;
        auto* layout = new QVBoxLayout(widget);
        layout->addWidget(new EnterButton(logouts));
        layout->addWidget(new QLabel(QStringLiteral("Ready for Confirmation Request")));
        return dashboard = widget;
    };
    QApplication::setActiveWindow(&navigator);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&navigator));
    navigator.push(page("Splash"));
    navigator.push(signedIn);
    QApplication::processEvents();
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &navigator, Qt::Key_Return);
    EXPECT_EQ(logouts, 0) << "on first showing the keyboard was on " << focusName().toStdString();

    for (const EntryKind kind : {EntryKind::bottomSheet, EntryKind::dialog, EntryKind::page}) {
        SCOPED_TRACE(static_cast<int>(kind));
        if (QWidget* focus = QApplication::focusWidget())
            focus->clearFocus();
        QPointer<QPushButton> done;
        navigator.push(modal("Result", kind, [&] {
            auto* result = new QWidget;
            (new QVBoxLayout(result))->addWidget(done = new QPushButton(QStringLiteral("Done")));
            return result;
        }));
        ASSERT_TRUE(done);
        done->setFocus(Qt::TabFocusReason);
        navigator.popUntilNamed({QStringLiteral("Dashboard")});
        flushDeletes();
        QApplication::processEvents();
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &navigator, Qt::Key_Return);
        EXPECT_EQ(logouts, 0) << "the keyboard was on " << focusName().toStdString();
        EXPECT_TRUE(QApplication::focusWidget() == dashboard)
            << "the keyboard is on the page: " << focusName().toStdString();
    }
}

// A popup opened from a link of a text (the address that no browser opened) gives the keyboard
// back to that very link when it closes, so that Tab and Enter go on from there.
TEST_F(NavigatorTest, APopupOpenedFromALinkGivesTheKeyboardBackToThatLink)
{
    QPointer<QLabel> text;
    Route withLinks = page("Welcome");
    withLinks.build = [&] {
        auto* widget = new QWidget;
        text = new QLabel(QStringLiteral("Read the <a href=\"https://a.example/p\">privacy policy</a> and the "
                                         "<a href=\"https://a.example/t\">terms of use</a>."));
        text->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        (new QVBoxLayout(widget))->addWidget(text);
        return widget;
    };
    QApplication::setActiveWindow(&navigator);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&navigator));
    navigator.push(withLinks);
    text->setFocus(Qt::TabFocusReason);
    QTest::keyClick(text, Qt::Key_Tab); // the first link
    QTest::keyClick(text, Qt::Key_Tab); // the second
    ASSERT_EQ(text->selectedText(), QStringLiteral("terms of use"));

    navigator.push(modal("Address", EntryKind::dialog, [] { return new QPushButton(QStringLiteral("Close")); }));
    navigator.pop();
    flushDeletes();

    EXPECT_TRUE(text->hasFocus()) << focusName().toStdString();
    EXPECT_EQ(text->selectedText(), QStringLiteral("terms of use"));
    QString activated;
    QObject::connect(text, &QLabel::linkActivated, [&](const QString& link) { activated = link; });
    QTest::keyClick(text, Qt::Key_Return);
    EXPECT_EQ(activated, QStringLiteral("https://a.example/t"));
}

// A double click on a control that opens another entry, delivered as the window system
// delivers it (press, release, press, double click, release, each to whatever lies under the
// pointer by then), under the application's press guard: the rest of it neither presses what
// the new entry has at that spot nor takes the keyboard from where the entry put it, exactly as
// after a single click, also where the second press is a few pixels off (the window system
// counts the distance on each axis). Once the entry has settled, a press reaches it.
TEST_F(NavigatorTest, ADoubleClickThatOpensAnEntryActsAsOneClick)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    const auto settle = [&] { now += std::chrono::milliseconds(QApplication::doubleClickInterval()) + 1ms; };
    for (const EntryKind kind : {EntryKind::page, EntryKind::bottomSheet}) {
        for (const QPoint off : {QPoint(-1, -1), QPoint(0, 0), QPoint(3, 3), QPoint(-4, 2)}) {
            const bool twice = off != QPoint(-1, -1);
            SCOPED_TRACE(std::string(kind == EntryKind::page ? "page" : "sheet")
                         + (twice ? ", twice, off by " + std::to_string(off.x()) + "," + std::to_string(off.y())
                                  : ", once"));
            Navigator host;
            host.setAnimationsEnabled(false);
            host.resize(432, 750);
            int opened = 0;
            int pressedBeneath = 0;
            QPointer<QLineEdit> entry;
            Route first = page("first");
            first.build = [&] {
                auto* widget = new QWidget;
                auto* open = new QPushButton(QStringLiteral("Open"), widget);
                open->setObjectName("open");
                open->setGeometry(100, 300, 232, 150);
                QObject::connect(open, &QPushButton::clicked, &host, [&, kind] {
                    ++opened;
                    Route next = kind == EntryKind::page ? page("second") : modal("second", kind);
                    next.build = [&] {
                        // the new entry has a control of its own under the pointer, and gives
                        // the keyboard to its field
                        auto* widget = new QWidget;
                        auto* layout = new QVBoxLayout(widget);
                        entry = new QLineEdit;
                        layout->addWidget(entry);
                        auto* beneath = new QPushButton(QStringLiteral("Beneath"));
                        beneath->setMinimumHeight(700);
                        layout->addWidget(beneath);
                        QObject::connect(beneath, &QPushButton::clicked, [&] { ++pressedBeneath; });
                        widget->setFocusProxy(entry);
                        return widget;
                    };
                    host.push(next);
                });
                return widget;
            };
            host.push(first);
            host.show();
            QApplication::setActiveWindow(&host);
            ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
            settle();
            auto* open = host.currentPage()->findChild<QPushButton*>("open");
            ASSERT_TRUE(open);
            const QPoint at = open->mapTo(&host, open->rect().center());
            QTest::mouseClick(host.windowHandle(), Qt::LeftButton, {}, at);
            if (twice) {
                QCoreApplication::processEvents();
                QTest::lastMouseTimestamp -= QTest::mouseDoubleClickInterval - 100;
                QTest::mousePress(host.windowHandle(), Qt::LeftButton, {}, at + off);
                QTest::mouseRelease(host.windowHandle(), Qt::LeftButton, {}, at + off);
            }
            EXPECT_EQ(opened, 1);
            EXPECT_EQ(pressedBeneath, 0) << "the new entry's control was pressed";
            ASSERT_TRUE(entry);
            EXPECT_EQ(QApplication::focusWidget(), entry.data()) << "the keyboard is not where the entry put it";
            settle();
            QTest::mouseClick(host.windowHandle(), Qt::LeftButton, {}, at);
            EXPECT_EQ(pressedBeneath, 1) << "a press once the entry had settled did nothing";
        }
    }
}

// What an entry has under the pointer takes no press of any button at once, a right click just
// after the left click that opened it included; once it has settled, every button reaches it.
TEST_F(NavigatorTest, ANewEntryTakesAPressOfAnyButtonOnceItHasSettled)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    Navigator host;
    host.setAnimationsEnabled(false);
    host.resize(432, 750);
    QList<Qt::MouseButton> pressedBeneath;
    Route first = page("first");
    first.build = [&] {
        auto* widget = new QWidget;
        auto* open = new QPushButton(QStringLiteral("Open"), widget);
        open->setObjectName("open");
        open->setGeometry(100, 300, 232, 150);
        QObject::connect(open, &QPushButton::clicked, &host, [&] {
            Route next = page("second");
            next.build = [&] { return new PressRecorder(pressedBeneath); };
            host.push(next);
        });
        return widget;
    };
    host.push(first);
    host.show();
    QApplication::setActiveWindow(&host);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    now += 1s;
    auto* open = host.currentPage()->findChild<QPushButton*>("open");
    ASSERT_TRUE(open);
    const QPoint at = open->mapTo(&host, open->rect().center());
    QTest::mouseClick(host.windowHandle(), Qt::LeftButton, {}, at);
    QCoreApplication::processEvents();
    ASSERT_TRUE(host.currentPage() && (host.currentPage()->objectName() == QStringLiteral("recorder")
                                       || host.currentPage()->findChild<QWidget*>(QStringLiteral("recorder"))));
    QTest::lastMouseTimestamp -= QTest::mouseDoubleClickInterval - 100;
    QTest::mouseClick(host.windowHandle(), Qt::RightButton, {}, at);
    EXPECT_TRUE(pressedBeneath.isEmpty());
    now += 1s;
    QTest::mouseClick(host.windowHandle(), Qt::RightButton, {}, at);
    QTest::mouseClick(host.windowHandle(), Qt::LeftButton, {}, at);
    EXPECT_EQ(pressedBeneath, (QList<Qt::MouseButton>{Qt::RightButton, Qt::LeftButton}));
}

// A list that lies open in the window's top layer over a page (the login page's user choice)
// or a popup window of the application (a menu) closes when an entry opens over the page: the
// entry (a pushed message, the no-connection popup) takes the clicks and the keys, so a click
// where a row of the list lay changes no user, and Enter answers the entry.
TEST(NavigatorInAWindowTest, AnEntryThatOpensClosesTheListsAndMenusOpenBelowIt)
{
    QWidget window; // the application's window: the list lies in its top layer, over the stack
    (new QVBoxLayout(&window))->setContentsMargins(0, 0, 0, 0);
    auto* stack = new Navigator(&window);
    window.layout()->addWidget(stack);
    Navigator& navigator = *stack;
    navigator.setAnimationsEnabled(false);
    window.resize(432, 750);
    window.show();
    const auto flushDeletes = [] { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); };
    QPointer<pym_ui::PymUsernameDropdown> choice;
    Route login = page("Login");
    login.build = [&] {
        auto* widget = new QWidget;
        auto* layout = new QVBoxLayout(widget);
        layout->addWidget(choice = new pym_ui::PymUsernameDropdown(
                              {QStringLiteral("ANNA"), QStringLiteral("BOB")}, QStringLiteral("ANNA"), {},
                              {QStringLiteral("Add"), {}}, {QStringLiteral("Edit"), {}}, Qt::black));
        layout->addStretch(1);
        return widget;
    };
    navigator.push(login);
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QStringList chosen;
    QObject::connect(choice, &pym_ui::PymUsernameDropdown::userSelected, &navigator,
                     [&chosen](const QString& name) { chosen << name; });
    int answered = 0;
    const auto message = [&answered] {
        return modal("Message", EntryKind::dialog, [&answered] {
            auto* popup = new QWidget;
            (new QVBoxLayout(popup))->addWidget(new EnterButton(answered));
            return popup;
        });
    };
    for (int popups = 1; popups <= 2; ++popups) { // one popup, and a second one over the first
        SCOPED_TRACE(popups);
        choice->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(choice, Qt::Key_Down);
        ASSERT_TRUE(choice->isOpen() && choice->list());
        const QPoint bobRow = choice->list()->mapTo(&window, QPoint(choice->list()->width() / 2,
                                                                       choice->list()->height() / 3));
        answered = 0;
        for (int i = 0; i < popups; ++i)
            navigator.push(message());
        flushDeletes();
        EXPECT_FALSE(choice->isOpen());
        EXPECT_FALSE(choice->list());
        QWidget* under = window.childAt(bobRow);
        ASSERT_TRUE(under);
        QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(&window, bobRow));
        EXPECT_TRUE(chosen.isEmpty()) << "a click on the popup's barrier chose a user";
        QTest::keyClick(window.windowHandle(), Qt::Key_Return);
        EXPECT_EQ(answered, 1) << "Enter went to " << focusName().toStdString();
        navigator.popUntil([](const QString& name) { return name == QStringLiteral("Login"); });
        flushDeletes();
    }

    QMenu menu(&window);
    menu.addAction(QStringLiteral("Copy"));
    menu.popup(navigator.mapToGlobal(QPoint(20, 20)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() == &menu; }, test_support::kWaitLimit));
    navigator.push(message());
    EXPECT_FALSE(menu.isVisible());
    EXPECT_FALSE(QApplication::activePopupWidget());
}
