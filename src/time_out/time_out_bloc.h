#pragma once

#include "bloc/bloc.h"
#include "time_out/time_out_timer.h"

#include <optional>
#include <variant>

namespace time_out {

struct StartTimer
{
    std::optional<std::chrono::seconds> duration; // none: 600 s
    bool operator==(const StartTimer&) const = default;
};
struct StopTimer
{
    bool operator==(const StopTimer&) const = default;
};
struct StopTimerIfActive
{
    bool operator==(const StopTimerIfActive&) const = default;
};
struct RestartTimer
{
    bool operator==(const RestartTimer&) const = default;
};
struct NotifyTimeoutReached
{
    bool operator==(const NotifyTimeoutReached&) const = default;
};
using TimeOutEvent = std::variant<StartTimer, StopTimer, StopTimerIfActive, RestartTimer, NotifyTimeoutReached>;

// Plain states: every emission is delivered, also the same state twice.
struct TimerInactive
{
};
struct TimerActive
{
};
struct TimeoutReached
{
};
// A struct, not the bare variant: a variant always claims equality, which would drop a
// repeated emission.
struct TimeOutState
{
    std::variant<TimerInactive, TimerActive, TimeoutReached> value;
};

// Signs a user out after a period without input. Signed-in screens start and stop it;
// the root restarts it on input and acts on TimeoutReached. Transactions pause it: it stops
// when a transaction asks to be confirmed and starts again when the transaction ends.
class TimeOutBloc final : public bloc::Bloc<TimeOutEvent, TimeOutState>
{
    Q_OBJECT

public:
    // No time-out while a transaction is on screen: the pause lasts until its end. Only
    // when the end never arrives does the time-out start again, this long after the
    // transaction's own time-out has passed (by then the transaction screens have given
    // up waiting for the bank and show an outcome the user can close).
    static constexpr std::chrono::seconds kTransactionPauseLimit{600};

    explicit TimeOutBloc(bloc::Clock& clock, QObject* parent = nullptr);
    ~TimeOutBloc() override;

    // The transaction coupling; the root connects them to the SDK's transaction events.
    // transactionTimeout: the seconds the confirmation request gives the user.
    void onDisplayConfirmationRequest(bool hasTransactionText, std::chrono::seconds transactionTimeout);
    void onTransactionEnded();

    [[nodiscard]] bool isActive() const { return std::holds_alternative<TimerActive>(state().value); }
    // True while a signed-in screen has the time-out running or paused by a transaction.
    [[nodiscard]] bool hasSignedInUser() const { return m_signedIn; }

protected:
    void onEvent(TimeOutEvent event) override;

private:
    void startTimer(std::optional<std::chrono::seconds> duration);
    void stopTimer();

    bloc::Clock& m_clock;
    TimeOutTimer m_timer;
    std::unique_ptr<bloc::Timer> m_transactionPause;
    bool m_signedIn = false;
};

} // namespace time_out
