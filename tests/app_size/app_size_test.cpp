/*
 * Checks the arithmetic that turns a screen height into a window size and scale factors, and the
 * wrapper that applies the size after window events. The wrapper tests supply their own size
 * source, so the result does not depend on the real screen. An event sets the size at once, and a
 * manual clock shows whether a second application is pending, without any real waiting.
 */
#include "app_size/app_size_service.h"
#include "app_size/app_size_wrapper.h"
#include "size_scale/size_scale_service.h"
#include "bloc/manual_clock.h"
#include "support/widget_test.h"

#include <QMoveEvent>
#include <QWindowStateChangeEvent>

using namespace app_size;
using size_scale::SizeScaleService;
using namespace std::chrono_literals;

TEST(AppSizeServiceTest, WindowSizeFollowsTheScreenFrameHeight)
{
    struct Case
    {
        double frame;
        double ratio;
        QSize expected;
    };
    // The rows fit a height of frame / ratio * 0.82, capped at 750, and a width of height / 1.74,
    // both rounded up. The width uses the height before rounding: 629.76 / 1.74 = 361.93 gives
    // 362, whereas 630 / 1.74 = 362.07 would give 363.
    const Case cases[] = {
        {1080, 1.0, {432, 750}},  // 885.6 capped to 750
        {1080, 1.5, {340, 591}},  // 590.4
        {768, 1.0, {362, 630}},   // 629.76
        {900, 1.0, {425, 738}},   // 738 / 1.74 = 424.14, rounded up
        {1440, 1.25, {432, 750}}, // 944.64 capped
        {0, 1.0, {}},             // no screen: no size
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppSizeService::windowSize(c.frame, c.ratio), c.expected) << c.frame << " at " << c.ratio;
}

TEST(SizeScaleServiceTest, ScaleFactorsFollowTheWindowHeight)
{
    EXPECT_NEAR(SizeScaleService::sizeScaleFactorForHeight(750), 1.0, 1e-9);
    EXPECT_NEAR(SizeScaleService::sizeScaleFactorForHeight(700), 0.95, 1e-9);
    // Below 700 the loss of 0.001 per pixel is counted from 700 and no longer from 750: 699 gives
    // 1 - 0.001 and 500 gives 1 - 0.2. The factor therefore steps up just under 700.
    EXPECT_NEAR(SizeScaleService::sizeScaleFactorForHeight(699), 0.999, 1e-9);
    EXPECT_NEAR(SizeScaleService::sizeScaleFactorForHeight(500), 0.8, 1e-9);
    EXPECT_GT(SizeScaleService::sizeScaleFactorForHeight(699), SizeScaleService::sizeScaleFactorForHeight(700));

    EXPECT_NEAR(SizeScaleService::footerScaleFactor(1.0, 1.0), 74.0, 1e-9);
    EXPECT_NEAR(SizeScaleService::footerScaleFactor(1.0, 1.5), 74.0, 1e-9) << "the test is strictly greater";
    EXPECT_NEAR(SizeScaleService::footerScaleFactor(1.0, 2.0), 74.0 * 2.0 / 1.3, 1e-9);
}

TEST(AppSizeWrapperTest, OnlyMovesFocusBlurAndRestoreApplyTheSizeAgain)
{
    QWidget window;
    window.resize(100, 100);
    AppSizeWrapper wrapper(window, QStringLiteral("Corvane "));
    bloc::ManualClock clock;
    wrapper.setScheduler(clock.scheduler());
    wrapper.setSizeSource([](const QWidget&) { return QSize(432, 750); });

    const QEvent resize(QEvent::Resize);
    const QEvent close(QEvent::Close);
    // This event carries the state before the change. Coming from the normal state is no restore,
    // while the event further down comes from the minimised state and is one.
    const QWindowStateChangeEvent maximise(Qt::WindowNoState);
    for (const QEvent* ignored : {&resize, &close, static_cast<const QEvent*>(&maximise)}) {
        wrapper.onWindowEvent(AppSizeWrapper::classify(*ignored));
        EXPECT_EQ(window.size(), QSize(100, 100)) << ignored->type();
    }

    const QWindowStateChangeEvent restore(Qt::WindowMinimized);
    EXPECT_EQ(AppSizeWrapper::classify(restore), AppSizeWrapper::WindowEvent::restore);
    EXPECT_EQ(AppSizeWrapper::classify(QEvent(QEvent::WindowActivate)), AppSizeWrapper::WindowEvent::focus);
    EXPECT_EQ(AppSizeWrapper::classify(QEvent(QEvent::WindowDeactivate)), AppSizeWrapper::WindowEvent::blur);
    EXPECT_EQ(AppSizeWrapper::classify(QMoveEvent(QPoint(1, 1), QPoint(0, 0))), AppSizeWrapper::WindowEvent::moved);

    wrapper.onWindowEvent(AppSizeWrapper::WindowEvent::moved);
    EXPECT_EQ(window.size(), QSize(432, 750));
    EXPECT_EQ(clock.activeTimers(), 1) << "once more 200 ms later";

    // A fixed size also sets the minimum and maximum, so a plain resize would be held at 300 by
    // 300; the repeated application has to lift those limits too.
    window.setFixedSize(300, 300); // something else changed it meanwhile
    clock.advance(200ms);
    EXPECT_EQ(window.size(), QSize(432, 750));
}

TEST(AppSizeWrapperTest, AScreenStillChangingGetsNoSecondApplication)
{
    QWidget window;
    AppSizeWrapper wrapper(window, QStringLiteral("Corvane "));
    bloc::ManualClock clock;
    wrapper.setScheduler(clock.scheduler());
    int calls = 0;
    // The first reading differs from each later one, as on a screen still changing. The first size
    // must stay and no timer may be left.
    wrapper.setSizeSource([&](const QWidget&) { return ++calls == 1 ? QSize(432, 750) : QSize(340, 591); });

    wrapper.onWindowEvent(AppSizeWrapper::WindowEvent::focus);

    EXPECT_EQ(window.size(), QSize(432, 750));
    EXPECT_EQ(clock.activeTimers(), 0);
}

TEST(AppSizeWrapperTest, NoScreenKeepsTheWindowAsItIs)
{
    QWidget window;
    window.setFixedSize(200, 300);
    AppSizeWrapper wrapper(window, QStringLiteral("Corvane "));
    // A default QSize is invalid (-1 by -1) and stands for no screen, so it must not be applied.
    wrapper.setSizeSource([](const QWidget&) { return QSize(); });

    wrapper.onWindowEvent(AppSizeWrapper::WindowEvent::moved);

    EXPECT_EQ(window.size(), QSize(200, 300));
}
