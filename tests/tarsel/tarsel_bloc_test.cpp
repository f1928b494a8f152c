/*
 * Drives TarselBloc through the activation flow with scripted bank answers and a hand-moved clock.
 * An event added to the bloc runs through the use cases into FakeRepository, which notes the call
 * and its stop token and gives the scripted answer; the states that result are collected in
 * m_states. With no delay set, a request is over when add() returns, so tests look at the states
 * directly after it. Polls, time-outs and slow answers move only when m_clock is advanced. The
 * script has to be set before the event that uses it, and the records are cleared by hand between
 * the parts of a test.
 */
#include "tarsel/tarsel_bloc.h"

#include "bloc/manual_clock.h"

#include "tarsel_data/core_application.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <stop_token>

namespace tarsel {
namespace {

using namespace std::chrono_literals;
using tarsel_domain::Either;
using tarsel_data::Json;

template <typename T>
Either<T> backendFailure(const std::string& id)
{
    // Only the id is filled in; tests find it again in the popup state, which shows that the
    // bank's own error was passed on and not replaced by a general text.
    tarsel_data::JsonErrorModel error;
    error.errId = id;
    return Either<T>::fail(tarsel_domain::BackendFailure{error});
}

// QCoro's co_return moves from a non-const lvalue; the scripted answers must stay.
template <typename T>
T copy(const T& value)
{
    return value;
}

// Scripted answers per operation; every call is noted with its arguments. A status check,
// and every other request, can be made to take time on the manual clock.
class FakeRepository : public tarsel_domain::TarselRepository
{
public:
    // Keeps a reference, so the clock has to outlive the repository and every answer still being
    // delayed on it.
    explicit FakeRepository(bloc::Clock& clock) : m_clock(clock) {}

    Either<tarsel_data::PageConfigModel> pages = tarsel_data::PageConfigModel{};
    Either<bool> username = true;
    Either<tarsel_domain::PinResult> pin = tarsel_domain::PinResult{};
    Either<bool> letter = true, card = true, timeout = true, cancel = true, nonce = true;
    // The order is status, transaction time-out, device time-out: 90 and 60 here, so a
    // confirmation runs out after 150 s.
    Either<tarsel_domain::SendTransactionResponseResult> trigger =
        tarsel_domain::SendTransactionResponseResult{"CREATE_TRANSACTION_SUCCESS", "90", "60"};
    // Each check takes one entry from the front. Once the queue is empty, checks answer
    // TRANSACTION_NOT_FOUND, which keeps the confirmation waiting.
    std::deque<Either<std::optional<std::string>>> statuses;
    // Kept apart from answerDelay so that a check can stay out while the trigger, cancel and other
    // requests answer at once.
    std::chrono::milliseconds checkDuration{0};
    std::chrono::milliseconds answerDelay{0}; // of every request but the status check
    Either<std::optional<std::string>> code = std::optional<std::string>("ACT-1");
    // A call is added here before any delay, so a request shows up as soon as it is sent and not
    // when it is answered.
    std::vector<std::string> calls;
    std::vector<std::stop_token> waits; // the wait each call ran for

    QCoro::Task<Either<tarsel_data::PageConfigModel>> getPages(std::stop_token wait) override
    {
        // The call is noted inside the coroutine, so a throw from note() is stored in the task and
        // reaches the caller when it awaits the task.
        note("getPages", wait);
        co_await late();
        // The answer is read after the delay. A test that changes the script while a request is
        // out therefore changes what that request will answer.
        co_return copy(pages);
    }
    QCoro::Task<Either<bool>> submitUsername(std::string name, std::stop_token wait) override
    {
        note("submitUsername " + name, wait);
        co_await late();
        co_return copy(username);
    }
    QCoro::Task<Either<tarsel_domain::PinResult>> submitPin(std::vector<std::string> digits,
                                                             std::stop_token wait) override
    {
        // The PIN arrives as single digits; joined, the digits 1, 2, 3, 4 are noted as "submitPin
        // 1234".
        std::string joined;
        for (const auto& d : digits)
            joined += d;
        note("submitPin " + joined, wait);
        co_await late();
        co_return copy(pin);
    }
    QCoro::Task<Either<bool>> sendLetter(std::string id, std::stop_token wait) override
    {
        note("sendLetter " + id, wait);
        co_await late();
        co_return copy(letter);
    }
    QCoro::Task<Either<bool>> submitCard(std::string number, std::string master, std::string visa,
                                         std::stop_token wait) override
    {
        // The bars keep an empty field visible: a visa number 41 is noted as "submitCard 41||41",
        // a master number 55 as "submitCard 55|55|".
        note("submitCard " + number + "|" + master + "|" + visa, wait);
        co_await late();
        co_return copy(card);
    }
    QCoro::Task<Either<tarsel_domain::SendTransactionResponseResult>> sendTransaction(std::string id,
                                                                                      std::stop_token wait) override
    {
        note("sendTransaction " + id, wait);
        co_await late();
        co_return copy(trigger);
    }
    QCoro::Task<Either<std::optional<std::string>>> checkTransactionStatus(std::string status,
                                                                           std::stop_token wait) override
    {
        note("checkTransactionStatus " + status, wait);
        if (checkDuration.count() > 0)
            co_await bloc::delay(m_clock, checkDuration);
        // The queue is looked at only after the delay, so a slow check cannot take an entry that a
        // quicker, later check has already used.
        if (statuses.empty())
            co_return std::optional<std::string>("TRANSACTION_NOT_FOUND");
        // Copied out first, because pop_front() destroys the element that front() refers to.
        Either<std::optional<std::string>> next = statuses.front();
        statuses.pop_front();
        co_return next;
    }
    QCoro::Task<Either<bool>> handlePoolerTimeout(std::string status, std::string deviceTimeout,
                                                  std::string transactionTimeout, std::string id,
                                                  std::stop_token wait) override
    {
        // This one skips late(), so the time-out report is answered at once whatever answerDelay
        // says. The device time-out is noted before the transaction time-out, the reverse of their
        // order in the trigger's answer.
        note("handlePoolerTimeout " + status + " " + deviceTimeout + " " + transactionTimeout + " " + id, wait);
        co_return copy(timeout);
    }
    QCoro::Task<Either<bool>> cancelTransaction(std::string status, std::stop_token wait) override
    {
        note("cancelTransaction " + status, wait);
        co_await late();
        co_return copy(cancel);
    }
    QCoro::Task<Either<bool>> submitNonceValue(std::string value, std::stop_token wait) override
    {
        note("submitNonceValue " + value, wait);
        co_await late();
        co_return copy(nonce);
    }
    QCoro::Task<Either<std::optional<std::string>>> getActivationCode(std::stop_token wait) override
    {
        note("getActivationCode", wait);
        co_await late();
        co_return copy(code);
    }

    // The operation whose call throws instead of answering (as a use case may).
    std::string throwIn;

private:
    // With a zero delay this finishes without suspending, which lets a whole chain of requests run
    // inside a single add(). The delay does not look at the stop token, so an answer still arrives
    // after its wait was left, as the late-answer tests need.
    QCoro::Task<void> late()
    {
        if (answerDelay.count() > 0)
            co_await bloc::delay(m_clock, answerDelay);
    }

    void note(std::string call, std::stop_token wait)
    {
        // Tested before the call text is moved away below. rfind from position 0 is a prefix test,
        // so "submitPin" matches "submitPin 12" whatever the digits; an empty throwIn would match
        // every call and is ruled out first.
        const bool throws = !throwIn.empty() && call.rfind(throwIn, 0) == 0;
        calls.push_back(std::move(call));
        waits.push_back(std::move(wait));
        // Thrown only after the call and its token are recorded, so a call that throws can still
        // be seen in both lists.
        if (throws)
            throw std::runtime_error("broken " + throwIn);
    }

    bloc::Clock& m_clock;
};

// Three texts come back in the tests: "User" as the user name page's title, "PIN" as the
// placeholder named in the empty-PIN error, and "Cancelling" as the spinner text when a
// confirmation times out.
const char* const kConfig = R"({"pages": {
  "username": {"formDisplayTitle": {"desktop": {"en": "User"}}, "formDisplayButtons": [{"btnText": {"desktop": {"en": "Next"}}}]},
  "pin": {"formInputs": [{"placeholderTxt": {"desktop": {"en": "PIN"}}}]},
  "device": {}, "verify_waiting": {}, "card": {}, "letter": {}, "nonce": {},
  "cancelTransactionLoader": {"formDisplayTitle": {"desktop": {"en": "Cancelling"}}}
}})";

// GoogleTest builds a new fixture for each test, so script, clock and records start fresh there.
// Inside one test, m_bloc.reset() starts a new flow but leaves the repository's script, the noted
// calls and the clock's time as they are.
class TarselBlocTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        tarsel_test::ensureCoreApplication();
        // The pages' texts are compared in English, so the result must not depend on the language
        // of the machine.
        tarsel_data::setPlatformLocaleNameForTesting("en_US");
    }

    TarselBlocTest()
    {
        m_repo.pages = tarsel_data::PageConfigModel::fromJson(Json::parse(kConfig));
        tarsel_domain::PinResult pin;
        // One device in the PIN's result leads to the device page. Tests that assign an empty
        // PinResult go straight to the activation code instead.
        pin.devices = {{"1234", tarsel_data::TarselDeviceType::device, "Phone", "", "/p.svg"}};
        m_repo.pin = pin;
    }

    // Built on first use, so a test can still change the script first, and built anew after
    // m_bloc.reset(). The listener is attached before the bloc is handed out, so no state caused
    // by an event is missed.
    TarselBloc& bloc()
    {
        if (!m_bloc) {
            m_bloc = std::make_unique<TarselBloc>(tarsel_domain::TarselUseCases(m_repo), m_strings, m_clock);
            bloc::listen(*m_bloc, m_bloc.get(), [this](const TarselState& state) { m_states.push_back(state); });
        }
        return *m_bloc;
    }

    // Also serves as a check when its result is thrown away. On a state of another type the index
    // is reported first, and then std::get throws std::bad_variant_access, which ends the test.
    // The reference points into m_states, so it must not be used after another event may have
    // added a state.
    template <typename S>
    const S& last() const
    {
        EXPECT_FALSE(m_states.empty());
        EXPECT_TRUE(std::holds_alternative<S>(m_states.back())) << "state index " << m_states.back().index();
        return std::get<S>(m_states.back());
    }

    // Counts over all states since m_states was last cleared, which catches a popup that is shown
    // twice.
    template <typename S>
    std::size_t count() const
    {
        return static_cast<std::size_t>(std::count_if(m_states.begin(), m_states.end(),
                                                      [](const TarselState& s) { return std::holds_alternative<S>(s); }));
    }

    // Needs a script whose user name and PIN succeed and whose PIN result holds a device. ASSERT
    // leaves only this helper: the calling test goes on after a failure here.
    void toDevicePage()
    {
        bloc().add(StartActivation{});
        bloc().add(SubmitUsername{"anna", {}});
        bloc().add(SubmitPin{{"1", "2"}});
        ASSERT_TRUE(std::holds_alternative<Device>(m_states.back()));
    }

    // On return the clock stands at the moment of the trigger, so the times in the tests count
    // from there: first check at 5 s, time-out at 150 s with the default script.
    void toWaitingPage()
    {
        toDevicePage();
        bloc().add(DeviceSelectFlow{"1234"});
        ASSERT_TRUE(std::holds_alternative<VerifyWaitingState>(m_states.back()));
        // Drops the calls made on the way, so a test sees only what the confirmation itself sends.
        // The tokens in waits are not dropped, so the two lists no longer match by index; tests
        // use back() on both.
        m_repo.calls.clear();
    }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // bloc goes before the repository and the clock it works on, and the repository before the
    // clock it refers to.
    bloc::ManualClock m_clock;
    FakeRepository m_repo{m_clock};
    // Filled by position. Each text is different, so an expected error also proves which of the
    // strings was chosen.
    StringsModel m_strings{"no internet", "card empty", "card invalid", "name empty", "data empty",
                           "already registered", "activation failed"};
    std::unique_ptr<TarselBloc> m_bloc;
    std::vector<TarselState> m_states;
};

TEST_F(TarselBlocTest, StartShowsTheUserNamePageOrFailsOnce)
{
    bloc().add(StartActivation{});
    ASSERT_EQ(m_states.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<GettingPages>(m_states[0]));
    EXPECT_EQ(last<GetUsername>().title, "User");
    EXPECT_TRUE(last<GetUsername>().autofocus);

    // The same bloc can be started again. A failure gives the loading state and one error, so
    // exactly two states, with no second popup.
    m_states.clear();
    m_repo.pages = Either<tarsel_data::PageConfigModel>::fail(tarsel_domain::EventFailure{});
    bloc().add(StartActivation{});
    EXPECT_EQ(count<ErrorGettingPageConfig>(), 1u);
    EXPECT_EQ(m_states.size(), 2u);

    m_states.clear();
    m_repo.pages = tarsel_data::PageConfigModel::fromJson(Json::parse(R"({"pages": {"pin": {}}})"));
    bloc().add(StartActivation{});
    EXPECT_EQ(count<ErrorGettingPageConfig>(), 1u); // a configuration without the user-name page
}

TEST_F(TarselBlocTest, UserNameIsCheckedWithoutARequest)
{
    bloc().add(StartActivation{});
    // The text is trimmed before it is compared with the names already registered: " anna " meets
    // "anna" and is refused, while three spaces count as empty. "Anna" has to come last, since it
    // is accepted and moves the flow on to the PIN page.
    const struct {
        std::string text;
        std::string error;
    } cases[] = {
        {"   ", "name empty"},
        {" anna ", "already registered"},
        {"Anna", ""}, // letter case counts
    };
    for (const auto& c : cases) {
        m_states.clear();
        bloc().add(SubmitUsername{c.text, {"anna"}});
        if (c.error.empty()) {
            EXPECT_TRUE(last<GetPin>().autofocus);
            continue;
        }
        // The popup state comes first and then the page again, this time without autofocus.
        ASSERT_EQ(m_states.size(), 2u);
        ASSERT_TRUE(std::holds_alternative<GetUsernameError>(m_states[0]));
        EXPECT_EQ(std::get<GetUsernameError>(m_states[0]).customError->title, c.error);
        EXPECT_EQ(std::get<GetUsernameError>(m_states[0]).customError->message, "");
        EXPECT_FALSE(last<GetUsername>().autofocus);
    }
    // Even the accepted name caused no request; it is posted only together with the PIN.
    EXPECT_EQ(m_repo.calls, std::vector<std::string>{"getPages"});
}

TEST_F(TarselBlocTest, EmptyPinNamesThePlaceholder)
{
    bloc().add(StartActivation{});
    bloc().add(SubmitUsername{"anna", {}});
    m_states.clear();
    bloc().add(SubmitPin{{}});
    ASSERT_EQ(m_states.size(), 2u);
    // The title is the "data empty" text followed by the placeholder of the PIN field from the
    // configuration.
    EXPECT_EQ(std::get<GetPinError>(m_states[0]).customError->title, "data empty PIN");
    EXPECT_FALSE(last<GetPin>().autofocus);
}

TEST_F(TarselBlocTest, PinPostsUserNameThenPinAndForgetsThePin)
{
    bloc().add(StartActivation{});
    bloc().add(SubmitUsername{" anna", {}});
    m_states.clear();
    bloc().add(SubmitPin{{"1", "2", "3", "4"}});
    // Guards the access to the first state below, which has to be the PIN page's own loading copy.
    ASSERT_GE(m_states.size(), 2u);
    const GetPin& loading = std::get<GetPin>(m_states[0]);
    EXPECT_TRUE(loading.isLoading);
    EXPECT_TRUE(loading.showSecondaryText);
    EXPECT_FALSE(loading.autofocus);
    // The user name is posted as typed: of the two spaces in "submitUsername  anna", one comes
    // from the note and one from the input " anna". Trimming applies to the checks only.
    EXPECT_EQ(m_repo.calls, (std::vector<std::string>{"getPages", "submitUsername  anna", "submitPin 1234"}));
    EXPECT_EQ(last<Device>().devices.size(), 1u);
    // Once the login is through, the PIN must no longer be kept in the bloc.
    EXPECT_FALSE(bloc().holdsPin());
}

TEST_F(TarselBlocTest, RefusedLoginGoesBackToTheUserNamePage)
{
    // The first round fails at the user name, so the popup belongs to that page and carries
    // general texts. The second fails at the PIN and shows the bank's own error. Both rounds end
    // on the user name page.
    for (const bool pinRefused : {false, true}) {
        SCOPED_TRACE(pinRefused);
        if (pinRefused)
            m_repo.pin = backendFailure<tarsel_domain::PinResult>("PIN");
        else
            m_repo.username = Either<bool>::fail(tarsel_domain::HttpRequestTimeoutFailure{});
        m_states.clear();
        bloc().add(StartActivation{});
        bloc().add(SubmitUsername{"anna", {}});
        bloc().add(SubmitPin{{"1"}});
        ASSERT_GE(m_states.size(), 2u);
        // The popup is the state before the last one, because the page to return to is sent right
        // after it.
        const TarselState& popup = m_states[m_states.size() - 2];
        if (pinRefused) {
            EXPECT_EQ(std::get<GetPinError>(popup).error->errId, "PIN");
        } else {
            EXPECT_EQ(std::get<GetUsernameError>(popup).customError->title, "activation failed");
            EXPECT_EQ(std::get<GetUsernameError>(popup).customError->message, "no internet");
        }
        EXPECT_FALSE(last<GetUsername>().autofocus);
        // Lets the second round get past the user name, so that the PIN is what fails.
        m_repo.username = true;
    }
}

TEST_F(TarselBlocTest, SecondFactorAfterThePin)
{
    // The PIN's result decides what follows: the letter flag leads to the letter page, a list of
    // devices to the device page, and a result with neither fetches the activation code at once.
    tarsel_domain::PinResult letterOnly;
    letterOnly.isLetterFlow = true;
    m_repo.pin = letterOnly;
    bloc().add(StartActivation{});
    bloc().add(SubmitUsername{"anna", {}});
    bloc().add(SubmitPin{{"1"}});
    (void)last<LetterState>();

    m_repo.pin = tarsel_domain::PinResult{};
    bloc().add(SubmitUsername{"anna", {}});
    bloc().add(SubmitPin{{"1"}});
    EXPECT_EQ(last<ActivationCodeReceived>().activationCode, "ACT-1");
    EXPECT_EQ(last<ActivationCodeReceived>().username, "anna");
}

TEST_F(TarselBlocTest, PollingStartsFiveSecondsAfterTheTriggerAndTimesOutAfterTheSum)
{
    toWaitingPage();
    EXPECT_TRUE(bloc().isPolling());
    // One millisecond short of the first tick, which shows that no check is sent together with the
    // trigger.
    m_clock.advance(4999ms);
    EXPECT_TRUE(m_repo.calls.empty());
    m_clock.advance(1ms);
    EXPECT_EQ(m_repo.calls, std::vector<std::string>{"checkTransactionStatus validate"});
    m_clock.advance(145s - 1ms); // 149.999 s after the trigger: 29 checks, no time-out yet
    EXPECT_EQ(m_repo.calls.size(), 29u);
    EXPECT_TRUE(std::holds_alternative<VerifyWaitingState>(m_states.back()));
    m_states.clear();
    m_clock.advance(1ms);
    // Checks fell at 5, 10 and so on up to 145 s, which makes 29. The thirtieth call is therefore
    // the time-out report and not another check.
    ASSERT_EQ(m_repo.calls.size(), 30u); // the time-out, started first, fires before the tick due at 150 s
    EXPECT_EQ(m_repo.calls.back(), "handlePoolerTimeout twofaTimeout 60 90 1234");
    EXPECT_EQ(std::get<VerifyWaitingState>(m_states[0]).customLoadingText, "Cancelling");
    (void)last<Device>();
    EXPECT_FALSE(bloc().isPolling());
    EXPECT_FALSE(bloc().isTimingOut());
    // A poll timer still running would have sent twelve more checks in this minute.
    m_clock.advance(60s);
    EXPECT_EQ(m_repo.calls.size(), 30u);
}

TEST_F(TarselBlocTest, TimeoutValuesFromThePage)
{
    // Each part that is not a usable number is replaced by 120 before the sum is made: "abc" and
    // "30" give 120 + 30 = 150 s, "-5" and "" give 240 s.
    const struct {
        std::string device, transaction;
        std::chrono::seconds expected;
    } cases[] = {
        {"120", "120", 240s}, // the defaults when the page gives none
        {"abc", "30", 150s},  // a value that is not a number counts as 120
        {"-5", "", 240s},
    };
    for (const auto& c : cases) {
        m_repo.trigger = tarsel_domain::SendTransactionResponseResult{"CREATE_TRANSACTION_SUCCESS", c.transaction, c.device};
        // The next round needs a flow without the timers of the last one. The clock is not set
        // back, so the expected times count from each round's own trigger.
        m_bloc.reset();
        m_states.clear();
        toWaitingPage();
        m_clock.advance(c.expected - 1ms);
        EXPECT_TRUE(bloc().isTimingOut()) << c.device;
        m_clock.advance(1ms);
        EXPECT_FALSE(bloc().isTimingOut()) << c.device;
        // The report carries the texts just as the bank sent them, "abc" included, and not the 120
        // used in their place.
        EXPECT_EQ(m_repo.calls.back(), "handlePoolerTimeout twofaTimeout " + c.device + " " + c.transaction + " 1234");
    }
    EXPECT_EQ(timeoutSeconds("60"), 60);
    // Parsing is strict: a leading space makes the value unusable, and so does a number too large
    // to hold. Both fall back to 120.
    EXPECT_EQ(timeoutSeconds(" 60"), 120);
    EXPECT_EQ(timeoutSeconds("99999999999"), 120);
}

TEST_F(TarselBlocTest, NonceScreenStopsTheTimersAndEndsWithTheCode)
{
    toWaitingPage();
    // The check at 5 s takes the first entry and the wait goes on; the one at 10 s takes the
    // second, whose surrounding spaces must not keep it from being recognised.
    m_repo.statuses = {std::optional<std::string>("TRANSACTION_NOT_FOUND"), std::optional<std::string>(" nonceScreen ")};
    m_clock.advance(10s);
    EXPECT_TRUE(last<ActivateWithNoncePageState>().autofocus);
    EXPECT_FALSE(bloc().isPolling());
    EXPECT_FALSE(bloc().isTimingOut());
    // a time-out report or cancel while the nonce page shows does nothing
    bloc().add(PoolerTimeoutEvent{"1234", "60", "90"});
    bloc().add(CancelTransactionEvent{});
    m_repo.nonce = Either<bool>::fail(tarsel_domain::EventFailure{});
    // Cleared after the two ignored events, so the three states counted below come from the nonce
    // alone: loading copy, popup, page again.
    m_states.clear();
    bloc().add(SubmitNonceEvent{"123456"});
    ASSERT_EQ(m_states.size(), 3u);
    EXPECT_TRUE(std::get<ActivateWithNoncePageState>(m_states[0]).isLoading);
    EXPECT_EQ(std::get<NoncePageError>(m_states[1]).customError->message, "activation failed");
    EXPECT_FALSE(last<ActivateWithNoncePageState>().autofocus);
    // After a refusal the same page accepts another try, and a good nonce is followed by the
    // request for the activation code.
    m_repo.nonce = true;
    bloc().add(SubmitNonceEvent{"123456"});
    EXPECT_EQ(last<ActivationCodeReceived>().activationCode, "ACT-1");
    EXPECT_EQ(m_repo.calls.back(), "getActivationCode");
}

TEST_F(TarselBlocTest, FailedChecks)
{
    // a check that fails by time-out cancels the confirmation at the bank
    toWaitingPage();
    // A single failing entry is enough, since the first failed check already ends the wait.
    m_repo.statuses = {Either<std::optional<std::string>>::fail(tarsel_domain::HttpRequestTimeoutFailure{})};
    m_clock.advance(5s);
    EXPECT_EQ(m_repo.calls.back(), "cancelTransaction canceltransaction");
    (void)last<Device>();
    EXPECT_FALSE(bloc().isPolling());
    EXPECT_FALSE(bloc().isTimingOut());

    // the bank's own error: popup, device page, no cancel request
    m_states.clear();
    bloc().add(DeviceSelectFlow{"1234"});
    // Selecting the device again noted another trigger; without clearing, the exact comparison of
    // the calls below would fail.
    m_repo.calls.clear();
    m_repo.statuses = {backendFailure<std::optional<std::string>>("GONE")};
    m_clock.advance(5s);
    EXPECT_EQ(m_repo.calls, std::vector<std::string>{"checkTransactionStatus validate"});
    // An error from the bank itself already ends the confirmation there, so only the popup and the
    // device page follow.
    EXPECT_EQ(std::get<DevicePageError>(m_states[m_states.size() - 2]).error->errId, "GONE");
    (void)last<Device>();
    EXPECT_FALSE(bloc().isTimingOut());
}

TEST_F(TarselBlocTest, ChecksNeverOverlapAndStopWhenTheHolderCloses)
{
    toWaitingPage();
    m_repo.checkDuration = 7s; // each check outlasts the 5 s tick
    m_clock.advance(5s);       // check 1 from 5 s to 12 s
    m_clock.advance(5s);       // the tick at 10 s is skipped
    EXPECT_EQ(m_repo.calls.size(), 1u);
    m_clock.advance(5s); // check 2 starts at 15 s
    EXPECT_EQ(m_repo.calls.size(), 2u);
    // Check 2 is still out at this point: it began at 15 s and would answer at 22 s.
    bloc().close();
    EXPECT_FALSE(bloc().isPolling());
    EXPECT_FALSE(bloc().isTimingOut());
    const std::size_t states = m_states.size();
    // Runs past the answer of check 2, many ticks and the time-out at 150 s. None of them may send
    // a request or add a state.
    m_clock.advance(600s);
    EXPECT_EQ(m_repo.calls.size(), 2u);
    EXPECT_EQ(m_states.size(), states);
}

TEST_F(TarselBlocTest, CancelFromTheWaitingPage)
{
    toWaitingPage();
    // Even a refused cancel leaves the waiting page: the device page is shown first and the popup
    // after it, the other way round from a failed check.
    m_repo.cancel = backendFailure<bool>("NOPE");
    m_states.clear();
    bloc().add(CancelTransactionEvent{});
    EXPECT_EQ(m_repo.calls, std::vector<std::string>{"cancelTransaction canceltransaction"});
    ASSERT_EQ(m_states.size(), 3u); // loading copy, device page, then the popup over it
    EXPECT_TRUE(std::holds_alternative<Device>(m_states[1]));
    EXPECT_EQ(std::get<DevicePageError>(m_states[2]).error->errId, "NOPE");
    EXPECT_FALSE(bloc().isTimingOut());
}

TEST_F(TarselBlocTest, CardNumberGoesIntoTheSelectedField)
{
    toDevicePage();
    bloc().add(CardFlow{});
    EXPECT_EQ(last<CardState>().cardType, CreditCardType::master);
    bloc().add(SelectCardType{CreditCardType::visa});
    EXPECT_EQ(last<CardState>().cardType, CreditCardType::visa);
    bloc().add(SubmitCardEvent{"4111111111111111"});
    // The call before the last, because the accepted card is followed at once by the request for
    // the activation code. The master field between the bars is empty, as visa was selected.
    EXPECT_EQ(m_repo.calls[m_repo.calls.size() - 2], "submitCard 4111111111111111||4111111111111111");
    EXPECT_EQ(last<ActivationCodeReceived>().activationCode, "ACT-1");

    // reopened, the card page and the posted field start at master again
    m_bloc.reset();
    m_states.clear();
    toDevicePage();
    bloc().add(CardFlow{});
    // Visa is selected and the page then left without posting, so a selection that survived the
    // reopening would put the number into the wrong field below.
    bloc().add(SelectCardType{CreditCardType::visa});
    bloc().add(ShowDevicePagEvent{});
    bloc().add(CardFlow{});
    m_repo.card = Either<bool>::fail(tarsel_domain::EventFailure{});
    bloc().add(SubmitCardEvent{"5555"});
    // The bloc posts the number as it is given, however short; the form of a card number is a
    // matter for checkCardNumber.
    EXPECT_EQ(m_repo.calls.back(), "submitCard 5555|5555|");
    EXPECT_EQ(std::get<CardPageError>(m_states[m_states.size() - 2]).customError->message, "no internet");
    EXPECT_EQ(last<CardState>().cardType, CreditCardType::master);
}

TEST_F(TarselBlocTest, LetterFromTheDeviceList)
{
    toDevicePage();
    bloc().add(LetterFlow{"letter"});
    (void)last<LetterState>();
    // A new flow on the same script, this time with the letter request failing; the user has to
    // end up on the device page, behind a popup.
    m_bloc.reset();
    m_states.clear();
    toDevicePage();
    m_repo.letter = Either<bool>::fail(tarsel_domain::EventFailure{});
    bloc().add(LetterFlow{"letter"});
    EXPECT_TRUE(std::holds_alternative<DevicePageError>(m_states[m_states.size() - 2]));
    (void)last<Device>();
}

TEST_F(TarselBlocTest, NoActivationCodeClosesTheFlow)
{
    // Without devices or a letter, the PIN leads straight to the request for the activation code,
    // the one step this test is about.
    m_repo.pin = tarsel_domain::PinResult{};
    // A failed request and a successful answer without a code have to end alike, since neither
    // leaves anything to show.
    for (auto code : {Either<std::optional<std::string>>::fail(tarsel_domain::EventFailure{}),
                      Either<std::optional<std::string>>(std::optional<std::string>())}) {
        m_repo.code = code;
        m_states.clear();
        bloc().add(StartActivation{});
        bloc().add(SubmitUsername{"anna", {}});
        bloc().add(SubmitPin{{"1"}});
        (void)last<PopPage>();
    }
}

// A use case that throws ends like one that fails: the page it was loading shows its error
// and is offered again, and a flow with nothing to go back to closes; never a spinner for ever.
TEST_F(TarselBlocTest, AThrowingUseCaseLeavesTheLoadingPage)
{
    // Each case brings the flow to the operation that throws; the steps before it have to succeed,
    // as only that one operation is named in throwIn.
    struct Case
    {
        const char* operation;
        std::function<void()> reach;
        // Taken from a default-made state of the expected type, so the table still holds when the
        // order of the alternatives in TarselState changes.
        std::size_t stateIndex; // the state the flow ends on
    };
    const auto toPin = [this] {
        bloc().add(StartActivation{});
        bloc().add(SubmitUsername{"anna", {}});
        bloc().add(SubmitPin{{"1", "2"}});
    };
    const std::vector<Case> cases{
        {"getPages", [this] { bloc().add(StartActivation{}); }, TarselState(ErrorGettingPageConfig{}).index()},
        {"submitUsername", toPin, TarselState(GetUsername{}).index()},
        {"submitPin", toPin, TarselState(GetUsername{}).index()},
        {"sendTransaction", [this] { toDevicePage(); bloc().add(DeviceSelectFlow{"1234"}); },
         TarselState(Device{}).index()},
        {"submitCard",
         [this] {
             toDevicePage();
             bloc().add(CardFlow{});
             bloc().add(SubmitCardEvent{"4111111111111111"});
         },
         TarselState(CardState{}).index()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        // Dropping the bloc and its states keeps a result of the last case from passing for one of
        // this case.
        m_bloc.reset();
        m_states.clear();
        m_repo.throwIn = c.operation;
        c.reach();
        ASSERT_FALSE(m_states.empty());
        EXPECT_EQ(m_states.back().index(), c.stateIndex);
        // Not every state has an isLoading field. Those without it count as not loading, which is
        // decided at compile time for each alternative.
        EXPECT_TRUE(std::visit([](const auto& s) {
            if constexpr (requires { s.isLoading; })
                return !s.isLoading;
            else
                return true;
        }, m_states.back()));
    }
}

// The waiting page left open for 15 minutes with its polls (each taking time), its time-out
// and the device page after it; then a new wait, closed while a status check is on its way.
TEST_F(TarselBlocTest, LeftOpenFifteenMinutesThenClosedMidCheck)
{
    toWaitingPage();
    // Shorter than the 5 s tick, so no tick is skipped: the check sent at 5 s answers at 8 s,
    // before the next one is due.
    m_repo.checkDuration = 3s;
    for (int second = 0; second < 15 * 60; ++second)
        m_clock.advance(1s);
    EXPECT_FALSE(m_repo.calls.empty());
    (void)last<Device>(); // the wait timed out back to the device choice

    bloc().add(DeviceSelectFlow{"1234"});
    ASSERT_TRUE(std::holds_alternative<VerifyWaitingState>(m_states.back()));
    m_repo.calls.clear();
    // The check goes out at 5 s and answers at 8 s, so at 6 s it is still on its way.
    m_clock.advance(6s); // the first poll is out
    ASSERT_FALSE(m_repo.calls.empty());
    // Destroys the bloc under the running check. The advance that follows brings the check's
    // answer, which must not touch the bloc that is gone.
    m_bloc.reset();
    m_clock.advance(1min);
}

TEST_F(TarselBlocTest, TriggerThatDoesNotStartTheConfirmation)
{
    m_repo.trigger = tarsel_domain::SendTransactionResponseResult{"REJECTED", "60", "60"};
    toDevicePage();
    bloc().add(DeviceSelectFlow{"1234"});
    EXPECT_TRUE(std::holds_alternative<DevicePageError>(m_states[m_states.size() - 2]));
    (void)last<Device>();
    EXPECT_FALSE(bloc().isPolling());
}

// Every wait on the bank can be left: the page the request was sent from comes back as it
// was before the tap (the PIN page empty, with the keyboard), the wait for the configuration
// ends the flow, the request's work is stopped in the repository, and the bank's answer that
// comes after changes nothing.
TEST_F(TarselBlocTest, ALeftWaitOffersItsPageAgainAndItsLateAnswerChangesNothing)
{
    struct Case
    {
        const char* wait;
        std::function<void()> reach; // ends with the request on its way
        std::function<bool(const TarselState&)> offered;
    };
    // A page counts as offered again only when its spinner is gone; the type of the state alone
    // would also fit the loading copy.
    const auto idle = [](const TarselState& s) { return !loadingFields(s).isLoading; };
    const Case cases[] = {
        {"configuration", [&] { bloc().add(StartActivation{}); },
         [](const TarselState& s) { return std::holds_alternative<PopPage>(s); }},
        {"user name",
         [&] {
             // The steps on the way answer at once. The delay is switched on only just before the
             // request under test, so that this one alone is left waiting.
             m_repo.answerDelay = 0ms;
             bloc().add(StartActivation{});
             bloc().add(SubmitUsername{"anna", {}});
             m_repo.answerDelay = 30s;
             bloc().add(SubmitPin{{"1", "2"}});
         },
         [&](const TarselState& s) {
             return std::holds_alternative<GetPin>(s) && idle(s) && std::get<GetPin>(s).autofocus;
         }},
        {"PIN",
         [&] {
             m_repo.answerDelay = 0ms;
             bloc().add(StartActivation{});
             bloc().add(SubmitUsername{"anna", {}});
             m_repo.answerDelay = 30s;
             bloc().add(SubmitPin{{"1", "2"}});
             // The PIN is posted only after the user name was accepted, so after 30 s the first
             // answer is in and the second request has just begun its own 30 s.
             m_clock.advance(30s); // the user name is through: the PIN is on its way
         },
         [&](const TarselState& s) { return std::holds_alternative<GetPin>(s) && idle(s); }},
        {"device",
         [&] {
             m_repo.answerDelay = 0ms;
             toDevicePage();
             m_repo.answerDelay = 30s;
             bloc().add(DeviceSelectFlow{"1234"});
         },
         [&](const TarselState& s) { return std::holds_alternative<Device>(s) && idle(s); }},
        {"letter",
         [&] {
             m_repo.answerDelay = 0ms;
             toDevicePage();
             m_repo.answerDelay = 30s;
             bloc().add(LetterFlow{"1234"});
         },
         [&](const TarselState& s) { return std::holds_alternative<Device>(s) && idle(s); }},
        {"card",
         [&] {
             m_repo.answerDelay = 0ms;
             toDevicePage();
             bloc().add(CardFlow{});
             m_repo.answerDelay = 30s;
             bloc().add(SubmitCardEvent{"1234"});
         },
         [&](const TarselState& s) { return std::holds_alternative<CardState>(s) && idle(s); }},
        {"nonce",
         [&] {
             m_repo.answerDelay = 0ms;
             toWaitingPage();
             // The check is not held up by answerDelay, so the tick at 5 s takes this entry and
             // opens the nonce page; only the nonce posted afterwards is delayed.
             m_repo.statuses.push_back(std::optional<std::string>("nonceScreen"));
             m_clock.advance(5s);
             m_repo.answerDelay = 30s;
             bloc().add(SubmitNonceEvent{"777"});
         },
         [&](const TarselState& s) { return std::holds_alternative<ActivateWithNoncePageState>(s) && idle(s); }},
        {"cancelling the confirmation",
         [&] {
             m_repo.answerDelay = 0ms;
             toWaitingPage();
             m_repo.answerDelay = 30s;
             bloc().add(CancelTransactionEvent{});
         },
         [&](const TarselState& s) { return std::holds_alternative<Device>(s) && idle(s); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wait);
        m_bloc.reset();
        m_states.clear();
        // Set before reach() for the configuration case, whose very first request is the one to be
        // left. The other cases set it to zero themselves.
        m_repo.answerDelay = 30s;
        c.reach();
        ASSERT_FALSE(m_states.empty());
        const TarselState& waiting = m_states.back();
        // Shows that the flow really is waiting before it is left. GettingPages is accepted by its
        // type, as the wait for the configuration is a state of its own.
        ASSERT_TRUE(std::holds_alternative<GettingPages>(waiting) || loadingFields(waiting).isLoading);

        // The last token belongs to the request now out. Seeing it not stopped beforehand ties the
        // stop checked below to LeaveWait.
        ASSERT_FALSE(m_repo.waits.back().stop_requested());
        bloc().add(LeaveWait{});
        ASSERT_TRUE(c.offered(m_states.back())) << "state index " << m_states.back().index();
        EXPECT_TRUE(m_repo.waits.back().stop_requested()); // the repository stops the request's work
        // Leaving drops the typed PIN too, which matters in the user name and PIN cases, where it
        // had just been handed in.
        EXPECT_FALSE(bloc().holdsPin());
        const std::size_t shown = m_states.size();
        const std::size_t calls = m_repo.calls.size();
        // Two minutes cover the 30 s answer and several 5 s ticks. In the device case the late
        // answer is a successful trigger, which must not start the polling.
        m_clock.advance(2min); // the bank answers late; no status check, no time-out follows
        EXPECT_EQ(m_states.size(), shown);
        EXPECT_EQ(m_repo.calls.size(), calls);
        EXPECT_FALSE(bloc().isPolling());
        EXPECT_FALSE(bloc().isTimingOut());
        bloc().add(LeaveWait{}); // no wait is left to leave
        EXPECT_EQ(m_states.size(), shown);
    }
}


// The confirmation's wait ends (the user cancels it, its time runs out, the holder closes or goes)
// while a status check is still out: the check's work stops with the wait, so its answer can
// neither ask for the reference nor move the form address under the cancel or time-out report
// that follows; that report runs for a wait of its own.
TEST_F(TarselBlocTest, TheEndOfTheConfirmationStopsAStatusCheckStillOut)
{
    struct Case
    {
        const char* end;
        std::function<void()> act;
        // Null where the flow ends for good and so sends nothing to the bank.
        const char* report; // the request that follows, if any
    };
    const Case cases[] = {
        {"cancel", [&] { bloc().add(CancelTransactionEvent{}); }, "cancelTransaction"},
        {"time-out", [&] { m_clock.advance(150s); }, "handlePoolerTimeout"},
        {"close", [&] { bloc().close(); }, nullptr},
        {"the holder goes", [&] { m_bloc.reset(); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.end);
        m_bloc.reset();
        m_states.clear();
        // Long enough that the check, sent at 5 s, is still out when the time-out comes at 150 s.
        m_repo.checkDuration = 1h;
        toWaitingPage();
        m_clock.advance(5s);
        ASSERT_EQ(m_repo.calls.back(), "checkTransactionStatus validate");
        // Copied before the wait ends: a report adds its own token to the list, and in the last
        // case the bloc itself is gone. A stop token stays usable without the source that made it.
        const std::stop_token check = m_repo.waits.back();
        ASSERT_FALSE(check.stop_requested());
        c.act();
        EXPECT_TRUE(check.stop_requested());
        if (c.report) {
            // Compared by prefix, as the arguments differ between the two reports and are checked
            // in other tests.
            EXPECT_EQ(m_repo.calls.back().rfind(c.report, 0), 0u) << m_repo.calls.back();
            // The report must run under a new token; sharing that of the ended wait would stop it
            // before it reached the bank.
            EXPECT_FALSE(m_repo.waits.back().stop_requested());
        }
        m_clock.advance(1h); // the check's answer comes, and is dropped
    }
    m_repo.checkDuration = 0ms;
}

// The confirmation's wait ends while a status check is still out (its answer is late); the
// user picks the device again at once. The new confirmation is checked on its own schedule:
// the check left behind, whose answer changes nothing, does not hold back the new wait's.
TEST_F(TarselBlocTest, AStatusCheckLeftBehindDoesNotHoldBackTheNextConfirmation)
{
    struct Case
    {
        const char* end;
        std::function<void()> act; // ends the confirmation's wait on the device choice
    };
    const Case cases[] = {
        {"cancel", [&] { bloc().add(CancelTransactionEvent{}); }},
        {"time-out", [&] { m_clock.advance(150s); }},
        {"the cancel left",
         [&] {
             // Holds the cancel request itself, so that the user leaves a second wait while the
             // status check is still out. Afterwards the delay goes back to zero so that the next
             // trigger answers at once.
             m_repo.answerDelay = 1h;
             bloc().add(CancelTransactionEvent{});
             bloc().add(LeaveWait{});
             m_repo.answerDelay = 0ms;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.end);
        m_bloc.reset();
        m_states.clear();
        m_repo.checkDuration = 0ms;
        toWaitingPage();
        // Applies to checks sent from now on. A check reads this value when it starts, so the one
        // sent at 5 s keeps its hour even when the value is set back below.
        m_repo.checkDuration = 1h; // the bank holds the check
        m_clock.advance(5s);
        ASSERT_EQ(m_repo.calls.back(), "checkTransactionStatus validate");
        c.act();
        ASSERT_TRUE(std::holds_alternative<Device>(m_states.back())) << "state index " << m_states.back().index();

        m_repo.checkDuration = 0ms; // the bank answers the new checks at once
        // Meant for the new check. The old one reads the queue only when its hour is over, finds
        // it empty and answers TRANSACTION_NOT_FOUND.
        m_repo.statuses = {std::optional<std::string>("nonceScreen")};
        bloc().add(DeviceSelectFlow{"1234"});
        ASSERT_TRUE(std::holds_alternative<VerifyWaitingState>(m_states.back()));
        m_repo.calls.clear();
        m_clock.advance(5s); // the new wait's first tick
        // Exactly one call, sent on the new wait's first tick: were the old check still counted as
        // running, this tick would be skipped as an overlap.
        EXPECT_EQ(m_repo.calls, std::vector<std::string>{"checkTransactionStatus validate"});
        EXPECT_TRUE(std::holds_alternative<ActivateWithNoncePageState>(m_states.back()))
            << "state index " << m_states.back().index();
        const std::size_t shown = m_states.size();
        // Reaches the end of the old check's hour. The nonce page already stopped the new timers,
        // so any state added now could come only from the late answer.
        m_clock.advance(1h); // the check left behind comes back, and changes nothing
        EXPECT_EQ(m_states.size(), shown);
    }
}

} // namespace
} // namespace tarsel
