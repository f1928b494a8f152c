/*
 * Sends clicks and key presses to button widgets while a manual clock drives the guard's timer, so
 * the one-second tap window is tested without waiting. GuardedButton ties a primary button, its
 * clock and a counter of emitted taps together; the tests act on the button, advance the clock and
 * compare the count. The clock's scheduler has to be set on the guard before the first tap.
 */
#include "pym_ui/pym_buttons.h"
#include "bloc/manual_clock.h"
#include "support/widget_test.h"

#include <QTest>

#include <memory>

using namespace pym_ui;
using namespace std::chrono_literals;

namespace {

struct GuardedButton
{
    explicit GuardedButton(const PrimaryButtonOptions& options = {})
        : button(std::make_unique<PymPrimaryButton>(QStringLiteral("Go"), options))
    {
        button->tapGuard().setScheduler(clock.scheduler());
        // The lambda captures this, so the struct must stay at the address where it was built.
        QObject::connect(button.get(), &PymPrimaryButton::tapped, [this] { ++taps; });
        button->show();
    }

    void tap() { QTest::mouseClick(button.get(), Qt::LeftButton); }

    // Declared before the button and so destroyed after it, because the button's guard was given a
    // scheduler taken from this clock.
    bloc::ManualClock clock;
    std::unique_ptr<PymPrimaryButton> button;
    int taps = 0;
};

} // namespace

TEST(TapGuardTest, TapsWithinASecondRunTheActionOnceAndALaterTapRunsItAgain)
{
    GuardedButton b;

    b.tap();
    b.clock.advance(500ms);
    b.tap(); // ignored, not queued
    EXPECT_EQ(b.taps, 1);

    b.clock.advance(499ms);
    b.tap();
    EXPECT_EQ(b.taps, 1) << "still inside the second after the first tap";

    // The ignored tap at 999 ms is only 501 ms old here, so this tap counts only if ignored taps
    // do not restart the window.
    b.clock.advance(501ms); // 1.5 s after the first tap
    b.tap();
    EXPECT_EQ(b.taps, 2);
}

TEST(TapGuardTest, EnterAndSpaceOnTheFocusedButtonGoThroughTheSameGuard)
{
    GuardedButton b;

    QTest::keyClick(b.button.get(), Qt::Key_Return);
    QTest::keyClick(b.button.get(), Qt::Key_Space);
    EXPECT_EQ(b.taps, 1);

    b.clock.advance(1000ms);
    QTest::keyClick(b.button.get(), Qt::Key_Space);
    EXPECT_EQ(b.taps, 2);
}

TEST(TapGuardTest, ADisabledButtonNeverRunsItsActionAndEnablingItRestoresTaps)
{
    PrimaryButtonOptions options;
    options.isDisabled = true;
    GuardedButton b(options);

    b.tap();
    QTest::keyClick(b.button.get(), Qt::Key_Return);
    EXPECT_EQ(b.taps, 0);

    b.button->setIsDisabled(false);
    b.tap();
    EXPECT_EQ(b.taps, 1);
}

TEST(TapGuardTest, AButtonRemovedBeforeItsTimerEndsLeavesTheTimerHarmless)
{
    GuardedButton b;
    b.tap();

    b.button.reset(); // the action navigated away
    // Runs past the end of the tap window while the button no longer exists.
    b.clock.advance(1000ms);

    EXPECT_EQ(b.taps, 1);
}

TEST(TapGuardTest, TheOutlineButtonHasTheSameGuard)
{
    bloc::ManualClock clock;
    PymOutlineButton button(QStringLiteral("Later"));
    button.tapGuard().setScheduler(clock.scheduler());
    int taps = 0;
    QObject::connect(&button, &PymOutlineButton::tapped, [&] { ++taps; });
    button.show();

    QTest::mouseClick(&button, Qt::LeftButton);
    QTest::mouseClick(&button, Qt::LeftButton);
    clock.advance(1000ms);
    QTest::mouseClick(&button, Qt::LeftButton);

    EXPECT_EQ(taps, 2);
}
