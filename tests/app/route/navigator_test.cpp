#include "app/route/navigator.h"
#include "support/widget_test.h"

#include <QCoreApplication>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace app;

namespace {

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
