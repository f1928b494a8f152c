/*
 * Runs the activation flow as a state machine: an event either emits a page state directly or
 * spawns a coroutine that awaits a use case and then emits a state or adds the next event. The
 * coroutines share m_wait: they take its token before the await and return without touching the
 * flow if it was stopped meanwhile. Pages are built from m_pageConfig, so startActivation has to
 * load it first; a page it lacks closes the flow. While a device confirmation is pending, m_timer
 * polls its status and m_timeTracker limits how long it may take.
 */
#include "tarsel/tarsel_bloc.h"

#include <QPointer>

#include <algorithm>
#include <cctype>
#include <initializer_list>

namespace tarsel {
namespace {

// Stands in for a timeout text that is empty, not a plain number or longer than a day.
constexpr int kDefaultTimeoutSeconds = 120;
constexpr int kLongestTimeoutSeconds = 24 * 60 * 60;

// The end is searched backwards from the last character. In a text of blanks alone the first
// search stops at the end and the second at the beginning, so start < end fails and the result is
// empty.
std::string trim(const std::string& text)
{
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    const auto start = std::find_if_not(text.begin(), text.end(), blank);
    const auto end = std::find_if_not(text.rbegin(), text.rend(), blank).base();
    return start < end ? std::string(start, end) : std::string();
}

// A message put together from texts that may keep blanks at their ends (the interface's
// catalogue keeps them for texts that are joined, the bank's names come as they are): the
// parts that are not blank, one blank between them and none around.
std::string sentence(std::initializer_list<std::string> parts)
{
    std::string joined;
    for (const std::string& part : parts) {
        const std::string word = trim(part);
        if (word.empty())
            continue;
        if (!joined.empty())
            joined += ' ';
        joined += word;
    }
    return joined;
}

// Tells an error the bank answered with from other failures; checkTransactionStatus ends the
// waiting differently for the two.
bool isBackendFailure(const tarsel_domain::TarselFailure& failure)
{
    return std::holds_alternative<tarsel_domain::BackendFailure>(failure);
}

// GCC 12 mishandles some temporaries inside coroutine bodies; the coroutines below build
// their states and parameters through these plain functions and named locals.
tarsel_domain::CardParam cardParam(const std::string& number, CreditCardType type)
{
    // The number goes in twice: once in the general field and once in the field of its card type.
    // The other type's field keeps its default.
    tarsel_domain::CardParam param;
    param.cardNumber = number;
    if (type == CreditCardType::master)
        param.cardNumberMaster = number;
    else
        param.cardNumberVisa = number;
    return param;
}

} // namespace

// Reads a timeout in seconds: "90" gives 90 and "86400", a full day, is still accepted, while
// "86401", "", "-5" and "1.5" give 120. "0" is a number and stays 0.
int timeoutSeconds(const std::string& text)
{
    // At most six digits reach std::stoi, so the largest value is 999999 and the conversion can
    // neither throw nor overflow.
    if (text.empty() || text.size() > 6 ||
        !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }))
        return kDefaultTimeoutSeconds;
    const int seconds = std::stoi(text);
    return seconds > kLongestTimeoutSeconds ? kDefaultTimeoutSeconds : seconds;
}

TarselBloc::TarselBloc(tarsel_domain::TarselUseCases useCases, StringsModel strings, bloc::Clock& clock,
                       QObject* parent)
    : Bloc(TarselInitialState{}, parent), m_useCases(useCases), m_strings(std::move(strings)), m_clock(clock)
{
    // An exception out of a handler would otherwise leave the page under its spinner. A closed
    // holder is skipped, because it has no page left to restore.
    connect(this, &BlocBase::handlerFailed, this, [this] {
        if (!isClosed())
            recoverFromError();
    });
}

TarselBloc::~TarselBloc()
{
    m_wait.request_stop(); // a holder that goes stops the work still out for it, closed or not
}

void TarselBloc::recoverFromError()
{
    // A use case that throws ends like one that fails without an answer: the page that was
    // loading shows its error and is offered again; a flow with nothing to go back to closes.
    m_checkRunning = false;
    // With no answer from the bank to show, failureState falls back to the holder's own texts.
    const tarsel_domain::TarselFailure failure = tarsel_domain::EventFailure{};
    const TarselState& current = state();
    if (std::holds_alternative<GettingPages>(current)) {
        emit_(ErrorGettingPageConfig{});
    } else if (std::holds_alternative<GetUsername>(current) || std::holds_alternative<GetPin>(current)) {
        // The popup goes out before the page, so the flow comes to rest on a page that can be used
        // again. The other failure paths that emit both directly keep this order.
        emit_(failureState<GetPinError>(failure));
        showUsername(false);
    } else if (std::holds_alternative<Device>(current) || std::holds_alternative<VerifyWaitingState>(current)) {
        // Both timers stop before the device choice returns; a later tick would ask for the status
        // of a confirmation that has been given up.
        cancelTimeTracker();
        cancelTimer();
        emit_(failureState<DevicePageError>(failure));
        showDevice();
    } else if (std::holds_alternative<CardState>(current)) {
        emit_(failureState<CardPageError>(failure));
        showCard(m_selectedCardType);
    } else if (std::holds_alternative<ActivateWithNoncePageState>(current)) {
        emit_(failureState<NoncePageError>(failure));
        showNonce(false);
    } else {
        cancelTimeTracker();
        cancelTimer();
        emit_(PopPage{});
    }
}

// Takes the user out of a running request and back to a page to continue from. GettingPages counts
// as a wait by its type alone, other states by their isLoading flag.
void TarselBloc::leaveWait()
{
    const TarselState& current = state();
    const bool gettingPages = std::holds_alternative<GettingPages>(current);
    if (!gettingPages && !loadingFields(current).isLoading)
        return; // no wait to leave
    // Comes before any state is emitted: the coroutine still out then finds its token stopped and
    // can't put its late answer over the page shown below.
    endWait();
    for (std::string& character : m_pin)
        tarsel_data::login::wipe(character); // left before it was posted
    m_pin.clear();
    if (gettingPages)
        emit_(PopPage{});
    else if (std::holds_alternative<GetPin>(current))
        showPin(true); // the user name is sent again with the next PIN
    else if (std::holds_alternative<ActivateWithNoncePageState>(current))
        showNonce(true);
    else if (std::holds_alternative<CardState>(current))
        showCard(m_selectedCardType);
    else // the device choice, and the wait's own cancelling, which would have led there
        showDevice();
}

// A stop_source can't be reset once stopped, so a fresh one replaces it. The order matters: tokens
// handed out earlier must get the request before m_wait lets go of their source, while tokens
// taken afterwards start unstopped.
void TarselBloc::endWait()
{
    m_wait.request_stop();
    m_wait = std::stop_source();
    m_checkRunning = false; // a check of the ended wait, still out, holds back none of the next
}

void TarselBloc::close()
{
    // Called directly because cancelTimer ends the wait only while the polling timer exists, and a
    // request can be out without one.
    endWait(); // nobody is left to take the answer of what still runs
    cancelTimeTracker();
    cancelTimer();
    // Wiped before clear(), which would destroy the strings without overwriting their characters.
    for (std::string& character : m_pin)
        tarsel_data::login::wipe(character);
    m_pin.clear();
    BlocBase::close();
}

void TarselBloc::cancelTimer()
{
    // Without a polling timer m_wait belongs to some other request, and stopping it here would
    // discard that request's answer.
    if (m_timer)
        endWait(); // the confirmation's wait is over: a status check still out stops with it
    bloc::retire(std::move(m_timer), *this); // the timer's own timeout may be running
}

void TarselBloc::cancelTimeTracker()
{
    bloc::retire(std::move(m_timeTracker), *this); // the timer's own timeout may be running
}

// Builds the popup state for a failed step and sets exactly one of its two texts. A backend
// failure carries the bank's own record; for the rest the nonce page repeats the failure title as
// its message, and the other pages show the no-internet message.
template <typename ErrorState>
ErrorState TarselBloc::failureState(const tarsel_domain::TarselFailure& failure) const
{
    ErrorState state;
    if (const auto* backend = std::get_if<tarsel_domain::BackendFailure>(&failure))
        state.error = backend->error;
    else if constexpr (std::is_same_v<ErrorState, NoncePageError>)
        state.customError = CustomError{m_strings.activationFailedTitle, m_strings.activationFailedTitle};
    else
        state.customError = CustomError{m_strings.activationFailedTitle, m_strings.noInternetMessage};
    return state;
}

// Ends the flow when the configuration lacks the page to be shown. The timers go first, so that no
// tick or timeout adds events after PopPage.
void TarselBloc::missingPage()
{
    cancelTimeTracker();
    cancelTimer();
    emit_(PopPage{});
}

// The configuration, its page set and the single page may each be absent, so the three are tested
// in order before the page is dereferenced. The other show functions follow the same pattern.
void TarselBloc::showUsername(bool autofocus)
{
    if (!m_pageConfig || !m_pageConfig->pages || !m_pageConfig->pages->username)
        return missingPage();
    emit_(GetUsername::fromModel(*m_pageConfig->pages->username, autofocus));
}

void TarselBloc::showPin(bool autofocus)
{
    if (!m_pageConfig || !m_pageConfig->pages || !m_pageConfig->pages->pin)
        return missingPage();
    emit_(GetPin::fromModel(*m_pageConfig->pages->pin, autofocus));
}

void TarselBloc::showDevice()
{
    if (!m_pageConfig || !m_pageConfig->pages || !m_pageConfig->pages->device)
        return missingPage();
    // m_devices is passed as a copy and stays filled, so the same choice can be shown again after
    // an error or a cancelled confirmation without asking the bank.
    emit_(Device::fromModel(*m_pageConfig->pages->device, m_devices));
}

void TarselBloc::showCard(CreditCardType type)
{
    if (!m_pageConfig || !m_pageConfig->pages || !m_pageConfig->pages->card)
        return missingPage();
    emit_(CardState::fromModel(*m_pageConfig->pages->card, type));
}

void TarselBloc::showLetter()
{
    if (!m_pageConfig || !m_pageConfig->pages || !m_pageConfig->pages->letter)
        return missingPage();
    emit_(LetterState::fromModel(*m_pageConfig->pages->letter));
}

void TarselBloc::showNonce(bool autofocus)
{
    if (!m_pageConfig || !m_pageConfig->pages || !m_pageConfig->pages->nonce)
        return missingPage();
    emit_(ActivateWithNoncePageState::fromModel(*m_pageConfig->pages->nonce, autofocus));
}

void TarselBloc::showWaiting()
{
    if (!m_pageConfig || !m_pageConfig->pages || !m_pageConfig->pages->verifyWaiting)
        return missingPage();
    emit_(VerifyWaitingState::fromModel(*m_pageConfig->pages->verifyWaiting));
}

void TarselBloc::onEvent(TarselEvent event)
{
    // The event is taken by value and visited through a non-const reference, which lets a branch
    // move the PIN or the timeout data out of it.
    std::visit(
        [this](auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, StartActivation>) {
                spawn(startActivation());
            } else if constexpr (std::is_same_v<E, RestartTarselFlow>) {
                showUsername(true);
            } else if constexpr (std::is_same_v<E, SubmitUsername>) {
                submitUsername(e);
            } else if constexpr (std::is_same_v<E, VerifyUsername>) {
                spawn(verifyUsername());
            } else if constexpr (std::is_same_v<E, SubmitPin>) {
                submitPin(std::move(e));
            } else if constexpr (std::is_same_v<E, VerifyPin>) {
                spawn(verifyPin());
            } else if constexpr (std::is_same_v<E, GetActivationCodeEvent>) {
                spawn(getActivationCode());
            } else if constexpr (std::is_same_v<E, LetterFlow>) {
                // letterFlow reads the state with std::get<Device>, which throws on another state,
                // so the type is tested first. The isLoading test drops a second tap while a
                // request is out. The device, card and nonce branches below are guarded for the
                // same two reasons.
                if (std::holds_alternative<Device>(state()) && !std::get<Device>(state()).isLoading)
                    spawn(letterFlow(e.id));
            } else if constexpr (std::is_same_v<E, CardFlow>) {
                // The page and the posted field must agree: opening the card page starts at master.
                m_selectedCardType = CreditCardType::master;
                showCard(CreditCardType::master);
            } else if constexpr (std::is_same_v<E, DeviceSelectFlow>) {
                if (std::holds_alternative<Device>(state()) && !std::get<Device>(state()).isLoading)
                    spawn(deviceSelectFlow(e.id));
            } else if constexpr (std::is_same_v<E, SelectCardType>) {
                // Stored as well as shown: submitCard and the error paths read m_selectedCardType
                // later, and it must match the mask on the page.
                m_selectedCardType = e.type;
                showCard(e.type);
            } else if constexpr (std::is_same_v<E, SubmitCardEvent>) {
                if (std::holds_alternative<CardState>(state()) && !std::get<CardState>(state()).isLoading)
                    spawn(submitCard(e.cardNumber));
            } else if constexpr (std::is_same_v<E, ShowDevicePagEvent>) {
                showDevice();
            } else if constexpr (std::is_same_v<E, CancelTransactionEvent>) {
                if (std::holds_alternative<VerifyWaitingState>(state()) &&
                    !std::get<VerifyWaitingState>(state()).isLoading) {
                    // The timers are cancelled before the spawn. cancelTimer stops the current
                    // m_wait and replaces it, so the report has to take its token afterwards or it
                    // could be stopped along with the polling.
                    cancelTimer();
                    cancelTimeTracker();
                    // The empty event only fills the parameter; reportEndOfWaiting reads it on the
                    // timeout path alone.
                    spawn(reportEndOfWaiting(false, PoolerTimeoutEvent{}));
                }
            } else if constexpr (std::is_same_v<E, CheckTransactionStatusEvent>) {
                // Ticks that arrive while a check is still out are dropped, so a slow answer
                // doesn't pile up requests.
                if (!m_checkRunning)
                    spawn(checkTransactionStatus());
            } else if constexpr (std::is_same_v<E, PoolerTimeoutEvent>) {
                if (std::holds_alternative<VerifyWaitingState>(state()) &&
                    !std::get<VerifyWaitingState>(state()).isLoading) {
                    cancelTimer();
                    spawn(reportEndOfWaiting(true, std::move(e)));
                }
            } else if constexpr (std::is_same_v<E, ActivateWithNonceEvent>) {
                showNonce(true);
            } else if constexpr (std::is_same_v<E, LeaveWait>) {
                leaveWait();
            } else if constexpr (std::is_same_v<E, SubmitNonceEvent>) {
                if (std::holds_alternative<ActivateWithNoncePageState>(state()) &&
                    !std::get<ActivateWithNoncePageState>(state()).isLoading)
                    spawn(submitNonce(e.nonce));
            }
        },
        event);
}

bloc::Handler<void> TarselBloc::startActivation()
{
    // Emitted before the await so the user sees the loading state, and so leaveWait can recognise
    // this wait by its type.
    emit_(GettingPages{});
    const std::stop_token wait = m_wait.get_token();
    const tarsel_domain::Either<tarsel_data::PageConfigModel> result =
        co_await m_useCases.getPages.call(tarsel_domain::GetPagesParam{}, wait);
    if (wait.stop_requested())
        co_return; // the user left the wait
    // Cleared before the result is looked at: a failed reload must not leave the pages of an
    // earlier configuration in use.
    m_pageConfig.reset();
    if (result.isSuccess())
        m_pageConfig = result.value();
    // The flow begins at the user name, so a configuration without that page is reported as a
    // failed load.
    const bool hasUsername = m_pageConfig && m_pageConfig->pages && m_pageConfig->pages->username;
    if (hasUsername)
        showUsername(true);
    else
        emit_(ErrorGettingPageConfig{});
}

// Checks the name locally and moves on to the PIN page. Nothing is sent yet: the name waits in
// m_username until a PIN is entered, when verifyUsername posts it. An empty name or one already in
// userIds brings a popup and the same page again.
void TarselBloc::submitUsername(const SubmitUsername& event)
{
    const std::string text = trim(event.text);
    std::string error;
    if (text.empty())
        error = m_strings.usernameEmpty;
    else if (std::find(event.userIds.begin(), event.userIds.end(), text) != event.userIds.end())
        error = m_strings.userAlreadyRegistered;
    if (error.empty()) {
        m_username = event.text;
        showPin(true);
        return;
    }
    GetUsernameError popup;
    popup.customError = CustomError{sentence({error}), ""};
    emit_(popup);
    showUsername(false);
}

// Starts the chain that sends both credentials: the PIN is kept in m_pin, VerifyUsername posts the
// name, and its success adds VerifyPin, which posts the PIN. An empty PIN stops here with a popup.
void TarselBloc::submitPin(SubmitPin event)
{
    if (!event.pin.empty()) {
        // The type is tested first because std::get would throw in another state.
        if (!std::holds_alternative<GetPin>(state()) || std::get<GetPin>(state()).isLoading)
            return; // a second tap while the PIN is on its way
        m_pin = std::move(event.pin);
        emit_(std::get<GetPin>(state()).copyWith());
        add(VerifyUsername{});
        return;
    }
    std::string placeholder;
    // The conditional yields a temporary copy of the page set, or an empty optional without a
    // configuration; binding it to a const reference keeps it alive to the end of the function.
    const auto& pages = m_pageConfig ? m_pageConfig->pages : std::nullopt;
    if (pages && pages->pin && pages->pin->formInputs && !pages->pin->formInputs->empty())
        placeholder = tarsel_data::desktopText(pages->pin->formInputs->front().placeholderTxt);
    GetPinError popup;
    // Joins the general text with the input's own placeholder: "Please enter " and " PIN" become
    // "Please enter PIN", and without a placeholder the first part stands alone.
    popup.customError = CustomError{sentence({m_strings.dataEmpty, placeholder}), ""};
    emit_(popup);
    showPin(false);
}

bloc::Handler<void> TarselBloc::verifyUsername()
{
    tarsel_domain::UsernameParam param{m_username};
    // Taken before the await, since endWait replaces m_wait: a token read afterwards would come
    // from the new source and miss the stop.
    const std::stop_token wait = m_wait.get_token();
    const tarsel_domain::Either<bool> result = co_await m_useCases.submitUsername.call(std::move(param), wait);
    if (wait.stop_requested())
        co_return; // the user left the wait
    if (result.isSuccess()) {
        // No state is emitted on success, so the page stays as it is until verifyPin has its
        // answer.
        add(VerifyPin{});
        co_return;
    }
    emit_(failureState<GetUsernameError>(result.failure()));
    showUsername(false);
}

bloc::Handler<void> TarselBloc::verifyPin()
{
    // The parameter takes its copy of the PIN first; the lines below then empty the member before
    // the request goes out.
    tarsel_domain::PinParam param{m_pin};
    for (std::string& character : m_pin)
        tarsel_data::login::wipe(character); // posted once; the holder keeps no copy
    m_pin.clear();
    const std::stop_token wait = m_wait.get_token();
    const tarsel_domain::Either<tarsel_domain::PinResult> result =
        co_await m_useCases.submitPin.call(std::move(param), wait);
    if (wait.stop_requested())
        co_return; // the user left the wait
    if (result.isFailure()) {
        emit_(failureState<GetPinError>(result.failure()));
        // A refused PIN leads back to the user name rather than the PIN page, because the next
        // attempt posts both again.
        showUsername(false);
        co_return;
    }
    // The order decides the route: a list of devices wins even if isLetterFlow is set too, and
    // with neither the activation code is fetched at once.
    if (!result.value().devices.empty()) {
        m_devices = result.value().devices;
        showDevice();
    } else if (result.value().isLetterFlow) {
        showLetter();
    } else {
        add(GetActivationCodeEvent{});
    }
}

// Asks the bank to start a confirmation on the chosen device and, once it has, shows the waiting
// page and starts both timers. The id is taken by value so that it lives in the coroutine's own
// frame across the await; a reference to the event's text could dangle.
bloc::Handler<void> TarselBloc::deviceSelectFlow(std::string id)
{
    emit_(std::get<Device>(state()).copyWith());
    tarsel_domain::SendTransactionParam param{id};
    const std::stop_token wait = m_wait.get_token();
    const tarsel_domain::Either<tarsel_domain::SendTransactionResponseResult> result =
        co_await m_useCases.sendTransaction.call(std::move(param), wait);
    if (wait.stop_requested())
        co_return; // the user left the wait
    if (result.isFailure()) {
        emit_(failureState<DevicePageError>(result.failure()));
        showDevice();
        co_return;
    }
    const tarsel_domain::SendTransactionResponseResult& answer = result.value();
    // A successful call is not enough: the status in the answer must match this word exactly,
    // apart from blanks around it.
    if (trim(answer.transactionStatus) != "CREATE_TRANSACTION_SUCCESS") {
        // The bank did not start the confirmation: say so over the device choice.
        emit_(failureState<DevicePageError>(tarsel_domain::EventFailure{}));
        showDevice();
        co_return;
    }
    // The two limits are added, and an unreadable one counts as 120 by itself: "60" and "90" give
    // 150 seconds, "60" and "" give 180.
    const int seconds = timeoutSeconds(answer.deviceTimeout) + timeoutSeconds(answer.transactionTimeout);
    PoolerTimeoutEvent timedOut{id, answer.deviceTimeout, answer.transactionTimeout};
    // A tracker left from an earlier confirmation must not time out this one.
    cancelTimeTracker();
    m_timeTracker = m_clock.createTimer();
    // timedOut is captured by copy because the coroutine has ended long before the timer fires. It
    // carries the bank's timeout texts unconverted, as handlePoolerTimeout receives them.
    connect(m_timeTracker.get(), &bloc::Timer::timeout, this, [this, timedOut] {
        cancelTimeTracker();
        cancelTimer();
        if (!isClosed())
            add(timedOut);
    });
    m_timeTracker->start(std::chrono::seconds(seconds));
    showWaiting();
    // A polling timer that already exists is kept, so two can't tick side by side.
    if (!m_timer) {
        m_timer = m_clock.createTimer();
        connect(m_timer.get(), &bloc::Timer::timeout, this, [this] {
            if (isClosed())
                return cancelTimer();
            add(CheckTransactionStatusEvent{});
        });
        m_timer->start(kPollInterval, true);
    }
}

bloc::Handler<void> TarselBloc::checkTransactionStatus()
{
    // Set before the await, so that the ticks during the request see it and start no second check.
    m_checkRunning = true;
    tarsel_domain::CheckTransactionStatusParam param;
    const std::stop_token wait = m_wait.get_token();
    const tarsel_domain::Either<std::optional<std::string>> result =
        co_await m_useCases.checkTransactionStatus.call(std::move(param), wait);
    // A check that comes back after the waiting ended (cancelled, timed out) changes nothing,
    // not even whether a check of the wait after it is running.
    if (wait.stop_requested())
        co_return;
    m_checkRunning = false;
    if (result.isSuccess()) {
        const std::optional<std::string>& status = result.value();
        // Any other status, or none, changes nothing here; the next tick asks again.
        if (status && trim(*status) == "nonceScreen") {
            cancelTimeTracker();
            // While the polling timer exists this also stops the token this handler holds, which
            // does no harm because the token was tested above and isn't read again.
            cancelTimer();
            add(ActivateWithNonceEvent{});
        }
        co_return;
    }
    // An error from the bank ends the confirmation at once and is shown over the device choice. No
    // cancel request is sent in this case.
    if (isBackendFailure(result.failure())) {
        cancelTimeTracker();
        cancelTimer();
        emit_(failureState<DevicePageError>(result.failure()));
        add(ShowDevicePagEvent{});
        co_return;
    }
    // Without an answer from the bank the confirmation is cancelled as if the user had asked for
    // it; onEvent stops the timers and has the cancellation reported.
    add(CancelTransactionEvent{});
}

// Tells the bank how the waiting ended, by timeout or by cancelling, and then returns to the
// device choice. The callers make sure that the waiting page is the current state, which std::get
// below relies on.
bloc::Handler<void> TarselBloc::reportEndOfWaiting(bool timedOut, PoolerTimeoutEvent event)
{
    // Stays empty when the configuration has no loader title at any of its levels; copyWith then
    // gets the same value as its default argument.
    std::optional<std::string> loaderText;
    if (m_pageConfig && m_pageConfig->pages && m_pageConfig->pages->cancelTransactionLoader) {
        const auto& title = m_pageConfig->pages->cancelTransactionLoader->loaderTitle;
        if (title && title->desktop)
            loaderText = title->desktop->getLocal();
    }
    emit_(std::get<VerifyWaitingState>(state()).copyWith(loaderText));
    // Only a starting value: both branches assign the use case's answer before it is read.
    tarsel_domain::Either<bool> result = false;
    const std::stop_token wait = m_wait.get_token();
    if (timedOut) {
        tarsel_domain::HandlePoolerTimeoutParam param;
        param.deviceId = event.deviceId;
        param.deviceTimeout = event.deviceTimeout;
        param.transactionTimeout = event.transactionTimeout;
        result = co_await m_useCases.handlePoolerTimeout.call(std::move(param), wait);
    } else {
        tarsel_domain::CancelTransactionParam param;
        result = co_await m_useCases.cancelTransaction.call(std::move(param), wait);
    }
    if (wait.stop_requested())
        co_return; // the user left the wait: the device choice shows already
    // Asked for on success and failure alike, since the waiting is over either way; a failure adds
    // a popup to it.
    add(ShowDevicePagEvent{});
    if (result.isFailure())
        emit_(failureState<DevicePageError>(result.failure()));
}

// Posts the nonce and, on success, goes on to fetch the activation code, as a confirmed card does.
// A failure shows the popup and offers the nonce page again, this time without autofocus.
bloc::Handler<void> TarselBloc::submitNonce(std::string nonce)
{
    emit_(std::get<ActivateWithNoncePageState>(state()).copyWith());
    tarsel_domain::NonceParam param{nonce};
    const std::stop_token wait = m_wait.get_token();
    const tarsel_domain::Either<bool> result = co_await m_useCases.submitNonce.call(std::move(param), wait);
    if (wait.stop_requested())
        co_return; // the user left the wait
    if (result.isSuccess()) {
        add(GetActivationCodeEvent{});
        co_return;
    }
    emit_(failureState<NoncePageError>(result.failure()));
    showNonce(false);
}

// Requests the letter for the chosen entry. Unlike deviceSelectFlow it needs no timers: one
// successful answer leads straight to the letter page, and a failure returns to the device choice.
bloc::Handler<void> TarselBloc::letterFlow(std::string id)
{
    emit_(std::get<Device>(state()).copyWith());
    tarsel_domain::SendLetterParam param{id};
    const std::stop_token wait = m_wait.get_token();
    const tarsel_domain::Either<bool> result = co_await m_useCases.sendLetter.call(std::move(param), wait);
    if (wait.stop_requested())
        co_return; // the user left the wait
    if (result.isSuccess()) {
        showLetter();
        co_return;
    }
    emit_(failureState<DevicePageError>(result.failure()));
    showDevice();
}

bloc::Handler<void> TarselBloc::submitCard(std::string number)
{
    emit_(std::get<CardState>(state()).copyWith());
    // Built before the wipe below, which clears this coroutine's own copy of the number; the other
    // way round the bank would get the wiped text.
    tarsel_domain::CardParam param = cardParam(number, m_selectedCardType);
    tarsel_data::login::wipe(number);
    const std::stop_token wait = m_wait.get_token();
    const tarsel_domain::Either<bool> result = co_await m_useCases.submitCard.call(std::move(param), wait);
    if (wait.stop_requested())
        co_return; // the user left the wait
    if (result.isSuccess()) {
        add(GetActivationCodeEvent{});
        co_return;
    }
    emit_(failureState<CardPageError>(result.failure()));
    // The selected type is passed on, so a visa user isn't thrown back to the master mask after an
    // error.
    showCard(m_selectedCardType);
}

// Last step of the PIN, card and nonce routes. The code is handed over together with the name kept
// since submitUsername, so the receiver knows whose activation it is.
bloc::Handler<void> TarselBloc::getActivationCode()
{
    const std::stop_token wait = m_wait.get_token();
    const tarsel_domain::Either<std::optional<std::string>> result =
        co_await m_useCases.getActivationCode.call(tarsel_domain::GetActivationCodeParam{}, wait);
    if (wait.stop_requested())
        co_return; // the user left the wait
    // Success without a value is possible and is treated like a failure, so both conditions must
    // hold before the value is dereferenced.
    if (result.isSuccess() && result.value()) {
        ActivationCodeReceived received;
        received.activationCode = *result.value();
        received.username = m_username;
        emit_(received);
        co_return;
    }
    emit_(PopPage{}); // no code: the flow closes rather than leaving the user under a spinner
}

} // namespace tarsel
