#pragma once

#include "bloc/bloc.h"
#include "bloc/clock.h"
#include "tarsel/flow_states.h"
#include "tarsel_data/login_requests.h"
#include "tarsel_domain/use_cases.h"

#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

namespace tarsel {

// The texts the holder puts into its own popups, localized by the application.
struct StringsModel
{
    std::string noInternetMessage;
    std::string creditCardEmpty;
    std::string creditCardNotValid;
    std::string usernameEmpty;
    std::string dataEmpty;
    std::string userAlreadyRegistered;
    std::string activationFailedTitle;
    std::string cancelLabel; // the Cancel under the spinner of a wait on the bank
};

struct StartActivation {};
struct RestartTarselFlow {};
struct SubmitUsername
{
    std::string text;
    std::vector<std::string> userIds;
};
struct VerifyUsername {};
struct SubmitPin
{
    std::vector<std::string> pin;
};
struct VerifyPin {};
struct GetActivationCodeEvent {};
struct LetterFlow
{
    std::string id;
};
struct CardFlow {};
struct DeviceSelectFlow
{
    std::string id;
};
struct SelectCardType
{
    CreditCardType type = CreditCardType::master;
};
struct SubmitCardEvent
{
    std::string cardNumber;
};
struct ShowDevicePagEvent {};
struct CancelTransactionEvent {};
struct CheckTransactionStatusEvent {};
struct PoolerTimeoutEvent
{
    std::string deviceId;
    std::string deviceTimeout;
    std::string transactionTimeout;
};
struct ActivateWithNonceEvent {};
struct SubmitNonceEvent
{
    std::string nonce;
};
// The user leaves a wait on the bank (the spinner's Cancel, Escape, the back arrow): the page
// the request was sent from is offered again, the step's work stops in the repository (it
// sends nothing more), and the request's answer, whenever it comes, changes nothing. The wait
// for the page configuration ends the flow.
struct LeaveWait {};

using TarselEvent =
    std::variant<StartActivation, RestartTarselFlow, SubmitUsername, VerifyUsername, SubmitPin, VerifyPin,
                 GetActivationCodeEvent, LetterFlow, CardFlow, DeviceSelectFlow, SelectCardType, SubmitCardEvent,
                 ShowDevicePagEvent, CancelTransactionEvent, CheckTransactionStatusEvent, PoolerTimeoutEvent,
                 ActivateWithNonceEvent, SubmitNonceEvent, LeaveWait>;

// Confirmation time-outs as the bank's page gives them: whole seconds in decimal digits;
// anything else (empty, signed, not a number, more than a day) is the default of 120 s.
[[nodiscard]] int timeoutSeconds(const std::string& text);

// Runs the branded bank-login activation from the first page to the activation code (see
// the state table in flow_states.h). Beyond the plain flow it keeps three promises:
// - the 5 s status poll and the confirmation time-out stop when the holder closes, and a
//   tick that comes while a status check of the same wait still runs is skipped, so a wait's
//   checks never overlap (a check left out by a wait that ended holds back none of the next);
// - a page's request is not sent again while the page is loading (a second tap is ignored);
// - the PIN is forgotten once it has been posted;
// - every wait on the bank can be left (LeaveWait): the work behind it stops, and an answer to
//   a left wait is dropped, here and in the repository alike.
class TarselBloc : public bloc::Bloc<TarselEvent, TarselState>
{
    Q_OBJECT

public:
    static constexpr std::chrono::seconds kPollInterval{5};

    TarselBloc(tarsel_domain::TarselUseCases useCases, StringsModel strings, bloc::Clock& clock,
               QObject* parent = nullptr);
    ~TarselBloc() override;

    // Stops both timers, then closes as every holder does.
    void close() override;

    // For tests and the host page.
    [[nodiscard]] const std::optional<tarsel_data::PageConfigModel>& pageConfig() const { return m_pageConfig; }
    [[nodiscard]] bool isPolling() const { return m_timer != nullptr; }
    [[nodiscard]] bool isTimingOut() const { return m_timeTracker != nullptr; }
    [[nodiscard]] bool holdsPin() const { return !m_pin.empty(); }

protected:
    void onEvent(TarselEvent event) override;

private:
    void recoverFromError();
    void leaveWait();
    // Stops the work of the wait in force (see m_wait) and starts a new one.
    void endWait();
    bloc::Handler<void> startActivation();
    void submitUsername(const SubmitUsername& event);
    void submitPin(SubmitPin event);
    bloc::Handler<void> verifyUsername();
    bloc::Handler<void> verifyPin();
    bloc::Handler<void> deviceSelectFlow(std::string id);
    bloc::Handler<void> checkTransactionStatus();
    bloc::Handler<void> reportEndOfWaiting(bool timedOut, PoolerTimeoutEvent event);
    bloc::Handler<void> submitNonce(std::string nonce);
    bloc::Handler<void> letterFlow(std::string id);
    bloc::Handler<void> submitCard(std::string number);
    bloc::Handler<void> getActivationCode();

    void showUsername(bool autofocus);
    void showPin(bool autofocus);
    void showDevice();
    void showCard(CreditCardType type);
    void showLetter();
    void showNonce(bool autofocus);
    void showWaiting();
    // A page the configuration lacks ends the flow instead of leaving a spinner up.
    void missingPage();

    template <typename ErrorState>
    ErrorState failureState(const tarsel_domain::TarselFailure& failure) const;

    void cancelTimer();
    void cancelTimeTracker();

    tarsel_domain::TarselUseCases m_useCases;
    StringsModel m_strings;
    bloc::Clock& m_clock;
    std::optional<tarsel_data::PageConfigModel> m_pageConfig;
    std::string m_username;
    std::vector<std::string> m_pin;
    std::vector<tarsel_data::TarselDeviceModel> m_devices;
    CreditCardType m_selectedCardType = CreditCardType::master;
    std::unique_ptr<bloc::Timer> m_timer;
    std::unique_ptr<bloc::Timer> m_timeTracker;
    bool m_checkRunning = false;
    // The wait in force, one handle for both layers: a request takes its token before it awaits
    // the bank, the repository stops the request's work once it is stopped, and the request
    // takes its answer only while it is not. Leaving a wait (and the end of the confirmation's
    // polling, and closing) stops it and starts a new one.
    std::stop_source m_wait;
};

} // namespace tarsel
