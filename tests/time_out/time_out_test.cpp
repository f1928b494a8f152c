#include "time_out/time_out_bloc.h"
#include "time_out/time_out_listener.h"

#include "bloc/manual_clock.h"
#include "support/widget_test.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

namespace time_out {
namespace {

using namespace std::chrono_literals;

// The shared widget-test application (made before the first test, ended after the last,
// before the exit handlers that would otherwise destroy its input devices too late).
QApplication& application()
{
    return *static_cast<QApplication*>(QApplication::instance());
}

const char* nameOf(const TimeOutState& state)
{
    return std::visit([](const auto& s) -> const char* {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, TimerInactive>)
            return "inactive";
        else if constexpr (std::is_same_v<S, TimerActive>)
            return "active";
        else
            return "reached";
    }, state.value);
}

class TimeOutBlocTest : public ::testing::Test
{
protected:
    TimeOutBlocTest()
    {
        application();
        bloc::listen(m_bloc, &m_context, [this](const TimeOutState& state) { m_states.push_back(nameOf(state)); });
    }

    bloc::ManualClock m_clock;
    QObject m_context;
    TimeOutBloc m_bloc{m_clock};
    std::vector<std::string> m_states;
};

TEST_F(TimeOutBlocTest, RunsOutAfterSixHundredSecondsWithoutInput)
{
    m_bloc.add(StopTimer{}); // the dashboard opening after a login: nothing runs yet
    m_bloc.add(StartTimer{});
    m_clock.advance(599s);
    m_bloc.add(RestartTimer{}); // a key press at 599 s
    m_clock.advance(599s);
    EXPECT_EQ(m_states, (std::vector<std::string>{"inactive", "active"}));
    m_clock.advance(1s);
    EXPECT_EQ(m_states, (std::vector<std::string>{"inactive", "active", "inactive", "reached"}));
    EXPECT_FALSE(m_bloc.hasSignedInUser());
    EXPECT_EQ(m_clock.activeTimers(), 0);
}

TEST_F(TimeOutBlocTest, StartWhileRunningKeepsTheRunningTimer)
{
    m_bloc.add(StartTimer{300s});
    m_clock.advance(200s);
    m_bloc.add(StartTimer{}); // ignored: the 300 s timer keeps running
    m_bloc.onTransactionEnded(); // likewise
    m_clock.advance(100s);
    EXPECT_EQ(m_states.back(), "reached");
}

TEST_F(TimeOutBlocTest, TransactionPausesAndItsEndStartsSixHundredSeconds)
{
    m_bloc.add(StartTimer{300s}); // the token flow's signed-in state
    m_clock.advance(100s);
    m_bloc.onDisplayConfirmationRequest(false, 60s); // no text: nothing happens
    EXPECT_TRUE(m_bloc.isActive());
    m_bloc.onDisplayConfirmationRequest(true, 60s);
    EXPECT_FALSE(m_bloc.isActive());
    m_clock.advance(500s); // the user reads the transaction; no time-out
    EXPECT_NE(m_states.back(), "reached");
    m_bloc.onTransactionEnded();
    m_clock.advance(599s);
    EXPECT_TRUE(m_bloc.isActive());
    m_clock.advance(1s);
    EXPECT_EQ(m_states.back(), "reached");
}

TEST_F(TimeOutBlocTest, TransactionEndAfterSignOutStartsNothing)
{
    m_bloc.add(StartTimer{});
    m_bloc.onDisplayConfirmationRequest(true, 60s);
    const auto emitted = m_states.size();
    m_bloc.add(StopTimerIfActive{}); // the dashboard closes (a logout) while the timer is paused
    EXPECT_EQ(m_states.size(), emitted);
    m_bloc.onTransactionEnded();
    EXPECT_FALSE(m_bloc.isActive());
    EXPECT_EQ(m_clock.activeTimers(), 0);
}

// The pause has a cap, for an end that never comes; it applies only once the
// transaction's own time-out has passed, and then the pause limit after it.
TEST_F(TimeOutBlocTest, ConfirmationThatNeverEndsDoesNotSwitchTheTimeOutOffForGood)
{
    m_bloc.add(StartTimer{});
    m_bloc.onDisplayConfirmationRequest(true, 1200s);
    m_clock.advance(1200s + TimeOutBloc::kTransactionPauseLimit - 1s);
    EXPECT_FALSE(m_bloc.isActive());
    m_clock.advance(1s);
    EXPECT_TRUE(m_bloc.isActive());
    m_clock.advance(kDefaultTimeOut);
    EXPECT_EQ(m_states.back(), "reached");
}

// No time-out while a transaction is on screen, however long it stays: the time-out
// starts again from its end.
TEST_F(TimeOutBlocTest, ALongTransactionOnScreenIsNeverTimedOut)
{
    m_bloc.add(StartTimer{});
    m_clock.advance(100s);
    m_bloc.onDisplayConfirmationRequest(true, 1200s);
    m_clock.advance(900s); // the user reads and answers; the bank takes its time
    EXPECT_FALSE(m_bloc.isActive());
    m_bloc.onTransactionEnded(); // at 1000 s
    m_clock.advance(599s);
    EXPECT_NE(m_states.back(), "reached");
    m_clock.advance(1s);
    EXPECT_EQ(m_states.back(), "reached"); // 1600 s
}

TEST_F(TimeOutBlocTest, InputCountsOnlyWhileActive)
{
    QWidget root;
    auto* layout = new QVBoxLayout(&root);
    auto* field = new QLineEdit(&root);
    layout->addWidget(field);
    int timeouts = 0;
    TimeOutListener listener(m_bloc, root, [&] { ++timeouts; });
    root.show();
    field->setFocus();

    QTest::mouseClick(field, Qt::LeftButton); // inactive: changes nothing
    m_bloc.add(StartTimer{});
    m_clock.advance(590s);
    QTest::mouseClick(field, Qt::LeftButton);
    m_clock.advance(590s);
    QTest::keyClick(field, Qt::Key_F5); // not consumed by the field: travels up to the root
    m_clock.advance(590s);
    QTest::keyClick(field, Qt::Key_A); // typed into the field: consumed, does not count
    EXPECT_EQ(timeouts, 0);
    m_clock.advance(10s);
    EXPECT_EQ(timeouts, 1);
    EXPECT_EQ(field->text(), "a");
}

} // namespace
} // namespace time_out
