#include "app/features/popup/popup_bloc.h"
#include "app/features/popup/popup_service.h"
#include "app/features/popup/popup_widgets.h"
#include "support/widget_test.h"

#include <QTest>

using namespace app;

namespace {

class PopupTest : public ::testing::Test
{
protected:
    PopupTest()
    {
        navigator.setAnimationsEnabled(false);
        navigator.resize(432, 750);
        Route page;
        page.name = QStringLiteral("LoginRoute");
        page.build = [] { return new QWidget; };
        navigator.push(page);
        navigator.show();
        service.listenTo(bloc, &navigator);
    }

    QList<PopupButton*> buttons() const { return navigator.topWidget()->findChildren<PopupButton*>(); }
    QStringList labels() const
    {
        QStringList list;
        for (PopupButton* b : buttons())
            list.append(b->text());
        return list;
    }

    Navigator navigator;
    PopupService service{navigator, QColor(0x14, 0x4B, 0x3C)};
    PopupBloc bloc;
    QStringList log;
};

} // namespace

TEST_F(PopupTest, EqualPopupsOpenOneEachOverThePage)
{
    bloc.add(ShowSingleButtonPopupEvent{"Error", "Try again", {}});
    bloc.add(ShowSingleButtonPopupEvent{"Error", "Try again", {}});

    EXPECT_EQ(navigator.routeNames(), QStringList({"LoginRoute", "SingleButtonPopup", "SingleButtonPopup"}));
    EXPECT_EQ(labels(), QStringList({"OK"}));
}

TEST_F(PopupTest, TheSingleButtonPopupClosesThenRunsItsActionByButtonEnterOrEscape)
{
    const PopupAction action = [this] { log << navigator.currentRouteName(); };
    struct Case
    {
        const char* name;
        std::function<void()> answer;
    };
    const std::vector<Case> cases = {
        {"the button", [this] { QTest::mouseClick(buttons().first(), Qt::LeftButton); }},
        {"Enter", [this] { QTest::keyClick(navigator.topWidget(), Qt::Key_Return); }},
        {"Escape", [this] { navigator.handleEscape(); }},
    };
    for (const Case& c : cases) {
        log.clear();
        bloc.add(ShowSingleButtonPopupEvent{"Error", "Try again", action});
        c.answer();
        EXPECT_EQ(log, QStringList({"LoginRoute"})) << c.name << ": closed first, then the action, once";
        EXPECT_EQ(navigator.depth(), 1) << c.name;
    }
}

TEST_F(PopupTest, TheKeypadEnterAndHeldKeysLeaveTheSingleButtonPopupOpen)
{
    bloc.add(ShowSingleButtonPopupEvent{"Error", "Try again", [this] { log << "action"; }});

    QTest::keyClick(navigator.topWidget(), Qt::Key_Enter, Qt::KeypadModifier);
    QKeyEvent held(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(navigator.topWidget(), &held);

    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(navigator.currentRouteName(), QStringLiteral("SingleButtonPopup"));
}

TEST_F(PopupTest, TheDoubleButtonPopupPutsTheNegativeFirstAndEscapeAnswersNo)
{
    bloc.add(ShowDoubleButtonPopupEvent{"Remove account", "Sure?", [this] { log << "yes"; }, "Remove",
                                        [this] { log << "no"; }, "Cancel"});
    EXPECT_EQ(labels(), QStringList({"Cancel", "Remove"}));

    QTest::mouseClick(buttons().last(), Qt::LeftButton);
    EXPECT_EQ(log, QStringList({"yes"}));
    EXPECT_EQ(navigator.depth(), 1);

    bloc.add(ShowDoubleButtonPopupEvent{"Remove account", "Sure?", [this] { log << "yes"; }, "Remove",
                                        [this] { log << "no"; }, "Cancel"});
    navigator.handleEscape();
    EXPECT_EQ(log, QStringList({"yes", "no"}));
    EXPECT_EQ(navigator.depth(), 1);
}

TEST_F(PopupTest, TheTripleButtonPopupLeavesClosingToItsActionsAndIgnoresEscape)
{
    bloc.add(ShowTripleButtonPopupEvent{"Update", "A new version", [this] { log << "now"; }, "Update now",
                                        [this] { log << "later"; }, "Later", {}, ""});
    EXPECT_EQ(labels(), QStringList({"Later", "Update now"})) << "no third button without a label";

    QTest::mouseClick(buttons().first(), Qt::LeftButton);
    navigator.handleEscape();

    EXPECT_EQ(log, QStringList({"later"}));
    EXPECT_EQ(navigator.currentRouteName(), QStringLiteral("TripleButtonPopup"));
}

TEST_F(PopupTest, APopupClosesItselfEvenWhenSomethingOpenedAboveIt)
{
    bloc.add(ShowSingleButtonPopupEvent{"First", "", {}});
    PopupButton* first = buttons().first();
    bloc.add(ShowSingleButtonPopupEvent{"Second", "", {}});

    QTest::mouseClick(first, Qt::LeftButton);

    EXPECT_EQ(navigator.routeNames(), QStringList({"LoginRoute", "SingleButtonPopup"}));
}
