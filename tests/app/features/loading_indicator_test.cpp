/*
 * Checks how the loading overlay behaves on a navigator stack, alone and together with popups. A
 * test adds events to a bloc, the service listening to that bloc changes the stack, and the result
 * is read back from the navigator as route names or as the top widget. Both services work on the
 * same navigator, so the order of entries from the two blocs matters. Some tests also change the
 * stack behind the bloc's back, to pin down what the next show or hide does then.
 */
#include "app/features/loading_indicator/loading_indicator.h"
#include "app/features/loading_indicator/loading_indicator_service.h"
#include "app/features/popup/popup_bloc.h"
#include "app/features/popup/popup_service.h"
#include "pym_ui/pym_circular_progress.h"
#include "pym_ui/pym_svg_image.h"
#include "support/widget_test.h"

#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

using namespace app;

namespace {

// GoogleTest builds a new fixture for each test, so every test starts with only LoginRoute on the
// stack and with fresh blocs.
class LoadingIndicatorTest : public ::testing::Test
{
protected:
    LoadingIndicatorTest()
    {
        // The tests compare the stack right after adding an event, without waiting for a
        // transition to run.
        navigator.setAnimationsEnabled(false);
        navigator.resize(432, 750);
        navigator.push(page("LoginRoute"));
        navigator.show();
        overlays.listenTo(loading, &navigator);
        popups.listenTo(popupBloc, &navigator);
    }

    static Route page(const char* name)
    {
        Route route;
        route.name = QString::fromLatin1(name);
        route.build = [] { return new QWidget; };
        return route;
    }

    // Declared first because the initializers of both services take it. Members are destroyed in
    // reverse order, so the navigator also outlives the services and the blocs.
    Navigator navigator;
    LoadingIndicatorService overlays{navigator, Qt::darkGreen, "<svg/>"};
    PopupService popups{navigator, Qt::darkGreen};
    LoadingIndicatorBloc loading;
    PopupBloc popupBloc;
};

} // namespace

TEST_F(LoadingIndicatorTest, ARepeatedShowOpensOneOverlayAndARepeatedHideClosesNothing)
{
    loading.add(ShowLoadingIndicatorEvent{"In progress", ""});
    loading.add(ShowLoadingIndicatorEvent{"In progress", ""});
    EXPECT_EQ(navigator.routeNames(), QStringList({"LoginRoute", "LoadingIndicator"}));

    loading.add(HideLoadingIndicatorEvent{});
    // With the overlay already gone, LoginRoute is on top; a hide that simply popped the top entry
    // would take the page.
    loading.add(HideLoadingIndicatorEvent{});
    EXPECT_EQ(navigator.routeNames(), QStringList({"LoginRoute"}));
}

TEST_F(LoadingIndicatorTest, HidingRemovesTheOverlayAndNothingAboveOrBelowIt)
{
    navigator.push(page("SettingsRoute"));
    loading.add(ShowLoadingIndicatorEvent{"In progress", ""});
    popupBloc.add(ShowSingleButtonPopupEvent{"Error", "Failed", {}}); // raised before the hide, by mistake

    // The overlay now lies between SettingsRoute and the popup, so the hide has to find its own
    // entry rather than take the top one.
    loading.add(HideLoadingIndicatorEvent{});
    EXPECT_EQ(navigator.routeNames(), QStringList({"LoginRoute", "SettingsRoute", "SingleButtonPopup"}));

    navigator.pop();
    loading.add(ShowLoadingIndicatorEvent{"Other", ""});
    loading.add(HideLoadingIndicatorEvent{});
    loading.add(ShowLoadingIndicatorEvent{"x", ""});
    // Takes the overlay off directly; the bloc receives no event for it, so the hide that follows
    // comes after a show whose overlay no longer exists.
    navigator.remove(navigator.topWidget());
    loading.add(HideLoadingIndicatorEvent{}); // no overlay open: the pages stay
    EXPECT_EQ(navigator.routeNames(), QStringList({"LoginRoute", "SettingsRoute"}));
}

TEST_F(LoadingIndicatorTest, ANewShowReplacesTheOverlayInsteadOfStackingASecond)
{
    loading.add(ShowLoadingIndicatorEvent{"Logging in", ""});
    loading.add(ShowLoadingIndicatorEvent{"Logging out", ""});

    EXPECT_EQ(navigator.routeNames(), QStringList({"LoginRoute", "LoadingIndicator"}));
    EXPECT_TRUE(isShowing(loading.state()));
}

TEST_F(LoadingIndicatorTest, AnOverlayGoneWithAReplacedStackOpensAgainOnTheSameShow)
{
    loading.add(ShowLoadingIndicatorEvent{"Logout", "In progress"});
    navigator.replaceAll({page("WelcomeRoute")}); // the first-screen choice replaced everything

    // Same texts as the first show, but its overlay went with the old stack. Ignoring a show
    // merely because it repeats the last one would leave WelcomeRoute uncovered.
    loading.add(ShowLoadingIndicatorEvent{"Logout", "In progress"});

    EXPECT_EQ(navigator.routeNames(), QStringList({"WelcomeRoute", "LoadingIndicator"}));
}

TEST_F(LoadingIndicatorTest, TheProgressLineShowsTheLabelUntilTheFirstValue)
{
    auto progress = std::make_shared<ProgressStream>();
    loading.add(ShowLoadingProgressIndicatorEvent{"Downloading", "Update", progress});
    auto* overlay = qobject_cast<LoadingIndicator*>(navigator.topWidget());
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->progressLine(), QStringLiteral("Update"));

    // Zero counts as a value: the line changes from "Update" to "Update 0 %".
    emit progress->progressed(0);
    EXPECT_EQ(overlay->progressLine(), QStringLiteral("Update 0 %"));
    // The percentage is rounded, not cut off: 57.6 gives 58, where truncation would give 57.
    emit progress->progressed(57.6);
    EXPECT_EQ(overlay->progressLine(), QStringLiteral("Update 58 %"));
}

TEST_F(LoadingIndicatorTest, EscapeLeavesTheOverlayAndThePopupOverIt)
{
    loading.add(ShowLoadingIndicatorEvent{"In progress", ""});
    popupBloc.add(ShowSingleButtonPopupEvent{"Error", "", {}});

    navigator.handleEscape();

    EXPECT_EQ(navigator.routeNames(), QStringList({"LoginRoute", "LoadingIndicator", "SingleButtonPopup"}));
}

TEST_F(LoadingIndicatorTest, TheIconSitsInTheMiddleOfTheSpinnerAtEveryScale)
{
    for (const int height : {480, 630, 750, 1000}) {
        navigator.resize(432, height);
        loading.add(ShowLoadingIndicatorEvent{"Log out", "In progress"});
        // Lets pending layout work run before positions and sizes are read.
        QApplication::processEvents();
        QWidget* overlay = navigator.topWidget();
        const auto* spinner = overlay->findChild<pym_ui::PymCircularProgress*>();
        const auto* icon = overlay->findChild<pym_ui::PymSvgImage*>();
        ASSERT_TRUE(spinner && icon);
        // Both rectangles are mapped into the overlay's coordinates, so they compare even if the
        // widgets have different parents. QRectF keeps half pixels: a ring 101 wide at 0 has its
        // centre at 50.5, and a picture 40 wide at 30 has it at 50, which is just within the 0.5
        // allowed.
        const QRectF ring(spinner->mapTo(overlay, QPoint(0, 0)), QSizeF(spinner->size()));
        const QRectF picture(icon->mapTo(overlay, QPoint(0, 0)), QSizeF(icon->size()));
        EXPECT_LE(std::abs(ring.center().x() - picture.center().x()), 0.5) << height;
        EXPECT_LE(std::abs(ring.center().y() - picture.center().y()), 0.5) << height;
        // Closes the overlay so that the next height gets one built at that size.
        loading.add(HideLoadingIndicatorEvent{});
    }
}

// None of the stack's popups and overlays shows one of its pieces as a window of its own while
// it is built (the application's window would lose the keyboard, and nothing would have it
// once the entry closes): the window stays the active one, and the field beneath has the
// keyboard again when the entry closes.
TEST_F(LoadingIndicatorTest, NoPopupOrOverlayTakesTheKeyboardOutOfTheWindow)
{
    // Filled in when the navigator builds the page. The builder holds this variable by reference,
    // so it may run only while the test body does.
    QPointer<QLineEdit> field;
    Route withField = page("LoginRoute");
    withField.build = [&field] {
        auto* widget = new QWidget;
        (new QVBoxLayout(widget))->addWidget(field = new QLineEdit);
        return widget;
    };
    navigator.replaceAll({withField});
    QApplication::setActiveWindow(&navigator);
    // Activation may arrive later through the window system, and the focus checks below mean
    // nothing until the window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&navigator));
    struct Case
    {
        const char* name;
        std::function<void()> open;
    };
    const Case cases[] = {
        {"single-button popup", [this] { popupBloc.add(ShowSingleButtonPopupEvent{"Error", "Try again", {}}); }},
        {"single-button popup without a title", [this] { popupBloc.add(ShowSingleButtonPopupEvent{"", "Try again", {}}); }},
        {"question", [this] { popupBloc.add(ShowDoubleButtonPopupEvent{"Delete?", "Sure?", {}, "Delete", {}, "Cancel"}); }},
        {"update offer",
         [this] { popupBloc.add(ShowTripleButtonPopupEvent{"Update", "New", {}, "Now", {}, "Later", {}, "Never"}); }},
        {"overlay with its line", [this] { loading.add(ShowLoadingIndicatorEvent{"Deleting", "In progress"}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives the field the keyboard before each entry opens, so there is a known focus to
        // return to.
        field->setFocus(Qt::OtherFocusReason);
        c.open();
        QApplication::processEvents();
        // Stops the test if nothing opened; otherwise the removal below would take the page that
        // holds the field.
        ASSERT_NE(navigator.currentRouteName(), QStringLiteral("LoginRoute"));
        EXPECT_EQ(QApplication::activeWindow(), &navigator);
        navigator.remove(navigator.topWidget());
        // Removing the widget directly sends the bloc no event, so a state still showing is reset
        // here before the next case.
        if (isShowing(loading.state()))
            loading.add(HideLoadingIndicatorEvent{});
        QApplication::processEvents();
        // processEvents() does not deliver deferred deletions posted at this level, so they are
        // sent explicitly; widgets released with deleteLater() are then gone before focus is
        // checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(navigator.currentRouteName(), QStringLiteral("LoginRoute"));
        EXPECT_EQ(QApplication::focusWidget(), field.data());
        QApplication::setActiveWindow(&navigator); // the next case starts in an active window
    }
}
