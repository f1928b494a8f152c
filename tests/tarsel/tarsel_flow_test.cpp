// The whole branded flow, state holder over the real protocol, against the fake bank.

#include "tarsel/tarsel_bloc.h"

#include "bloc/manual_clock.h"
#include "fake_bank_server.h"
#include "tarsel_data/httplib_requester.h"
#include "tarsel_data/tarsel_repo_impl.h"

#include "tarsel_data/core_application.h"

#include <gtest/gtest.h>

namespace tarsel {
namespace {

using namespace std::chrono_literals;

class TarselFlowTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        tarsel_test::ensureCoreApplication();
        tarsel_data::setPlatformLocaleNameForTesting("en_GB");
    }

    void start(fake_bank::Options options)
    {
        m_bank = std::make_unique<fake_bank::FakeBankServer>(std::move(options));
        m_bank->start();
        m_repo = std::make_unique<tarsel_data::TarselRepoImpl>(m_bank->startUrl(), m_http,
                                                               std::vector<std::uint8_t>(8, 'x'));
        m_bloc = std::make_unique<TarselBloc>(tarsel_domain::TarselUseCases(*m_repo), StringsModel{}, m_clock);
        bloc::listen(*m_bloc, m_bloc.get(), [this](const TarselState& state) { m_states.push_back(state); });
        m_bloc->add(StartActivation{});
        m_bloc->add(SubmitUsername{"ANNA", {"someone"}});
        m_bloc->add(SubmitPin{{"1", "2", "3", "4"}});
    }

    template <typename S>
    const S& current() const
    {
        EXPECT_TRUE(std::holds_alternative<S>(m_states.back())) << "state index " << m_states.back().index();
        return std::get<S>(m_states.back());
    }

    bloc::ManualClock m_clock;
    tarsel_test::HttplibRequester m_http;
    std::unique_ptr<fake_bank::FakeBankServer> m_bank;
    std::unique_ptr<tarsel_data::TarselRepoImpl> m_repo;
    std::unique_ptr<TarselBloc> m_bloc;
    std::vector<TarselState> m_states;
};

TEST_F(TarselFlowTest, DeviceWithNonceConfirmation)
{
    fake_bank::Options options;
    options.loader = true;
    options.confirmAfterPolls = 1;
    start(options);
    const Device& device = current<Device>();
    ASSERT_EQ(device.devices.size(), 4u);
    EXPECT_EQ(device.title, "Choose a second factor");
    m_bloc->add(DeviceSelectFlow{device.devices.front().id});
    EXPECT_EQ(current<VerifyWaitingState>().title, "Confirm on your device");
    m_clock.advance(5s);
    current<VerifyWaitingState>(); // not yet confirmed
    m_clock.advance(5s);
    current<ActivateWithNoncePageState>();
    m_bloc->add(SubmitNonceEvent{m_bank->pendingNonce()});
    const ActivationCodeReceived& received = current<ActivationCodeReceived>();
    ASSERT_EQ(m_bank->issuedCodes().size(), 1u);
    EXPECT_EQ(received.activationCode, m_bank->issuedCodes().front());
    EXPECT_EQ(received.username, "ANNA");
}

TEST_F(TarselFlowTest, DeviceTimeoutReturnsToTheChoiceAndCardFinishes)
{
    fake_bank::Options options;
    options.neverConfirm = true;
    options.cardType = "visa";
    start(options);
    m_bloc->add(DeviceSelectFlow{"5678"});
    m_clock.advance(150s);
    current<Device>();
    EXPECT_FALSE(m_bloc->isPolling());
    EXPECT_EQ(m_http.sent.back().body,
              "deviceTimeout=60&transactionTimeout=90&status=twofaTimeout&twoFaError=&userId=&deviceId=5678&type=2fa_waiting");
    m_bloc->add(CardFlow{});
    m_bloc->add(SelectCardType{CreditCardType::visa});
    m_bloc->add(SubmitCardEvent{"5555444433332222"});
    EXPECT_EQ(current<ActivationCodeReceived>().activationCode, m_bank->issuedCodes().back());
}

TEST_F(TarselFlowTest, WrongPinAndMissingConfiguration)
{
    fake_bank::Options options;
    options.pin = "9999";
    start(options);
    const auto& popup = std::get<GetPinError>(m_states[m_states.size() - 2]);
    ASSERT_TRUE(popup.error);
    EXPECT_EQ(tarsel_data::desktopText(popup.error->errorMsg), "Wrong PIN.");
    EXPECT_FALSE(current<GetUsername>().autofocus);

    fake_bank::Options missing;
    missing.missingConfig = true;
    m_states.clear();
    start(missing);
    EXPECT_TRUE(std::holds_alternative<ErrorGettingPageConfig>(m_states[1]));
}

// The user leaves a wait while the bank has not answered yet; the answer then comes. The step
// stops where it runs: nothing more of it reaches the bank (the card number taken back, the
// confirmation on the phone, the loader form, the user name after the restart), and the late
// answer keeps nothing, so the form address and the cookies are those of the moment the wait
// was left.
TEST_F(TarselFlowTest, ALeftWaitSendsNothingMoreAndItsLateAnswerKeepsNothing)
{
    struct Case
    {
        const char* wait;
        bool loader;
        std::function<void()> reach; // from the device choice, or before the PIN; ends with a request held
        const char* lastSent;        // what the bank got last: the left step's first request
        const char* neverSent;       // the step's second request
    };
    const Case cases[] = {
        {"card", false,
         [&] {
             m_bloc->add(CardFlow{});
             m_bloc->add(SubmitCardEvent{"5555444433332222"});
         },
         "type=2fa&cancel_login=&secret_answer=debitCard", "cardNumber="},
        {"device", false, [&] { m_bloc->add(DeviceSelectFlow{"1234"}); },
         "type=2fa&cancel_login=&secret_answer=1234", "status=trigger"},
        {"PIN", true,
         [&] {
             m_clock.advance(60s); // the restart and the user name are through, the PIN is held
         },
         "pin=1234", "loader=true"},
        {"user name", false, [] {}, "", "username="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wait);
        m_states.clear();
        m_http.sent.clear();
        m_http.clock = nullptr;
        fake_bank::Options options;
        options.loader = c.loader;
        const bool beforeThePin = std::string(c.wait) == "PIN" || std::string(c.wait) == "user name";
        if (beforeThePin) {
            // the bank is slow from the start of the login on
            m_bank = std::make_unique<fake_bank::FakeBankServer>(options);
            m_bank->start();
            m_repo = std::make_unique<tarsel_data::TarselRepoImpl>(m_bank->startUrl(), m_http,
                                                                   std::vector<std::uint8_t>(8, 'x'));
            m_bloc = std::make_unique<TarselBloc>(tarsel_domain::TarselUseCases(*m_repo), StringsModel{}, m_clock);
            bloc::listen(*m_bloc, m_bloc.get(), [this](const TarselState& state) { m_states.push_back(state); });
            m_bloc->add(StartActivation{});
            m_bloc->add(SubmitUsername{"ANNA", {}});
            m_http.clock = &m_clock;
            m_http.delay = 30s;
            m_bloc->add(SubmitPin{{"1", "2", "3", "4"}});
        } else {
            start(options);
            current<Device>();
            m_http.clock = &m_clock;
            m_http.delay = 30s;
        }
        c.reach();
        ASSERT_TRUE(loadingFields(m_states.back()).isLoading);
        const std::optional<std::string> action = m_repo->actionUrl();
        const std::string cookie = m_repo->cookieFor(m_bank->startUrl());

        m_bloc->add(LeaveWait{});
        m_clock.advance(2min); // the bank answers the held request now

        const std::vector<fake_bank::SeenRequest> seen = m_bank->requests();
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back().body, c.lastSent);
        for (const fake_bank::SeenRequest& request : seen)
            EXPECT_EQ(request.body.find(c.neverSent), std::string::npos) << request.body;
        EXPECT_EQ(m_repo->actionUrl(), action);
        EXPECT_EQ(m_repo->cookieFor(m_bank->startUrl()), cookie);
        EXPECT_FALSE(loadingFields(m_states.back()).isLoading);
    }
}

// The user leaves a wait and takes the same step again: after the left request's late answer
// came, or at once while it is still out (its answer then comes before or after the new
// one's). The step starts again from the page it was left on, and the login goes on to its
// end: nothing of the left step stands in the way of the next attempt.
TEST_F(TarselFlowTest, AStepTakenAgainAfterItsWaitWasLeftGoesThrough)
{
    struct Case
    {
        const char* wait;
        bool loader;
        bool beforeThePin;
        std::function<void()> step; // the step whose request the bank holds
    };
    const auto choose = [&] { m_bloc->add(DeviceSelectFlow{"1234"}); };
    const auto confirmation = [&] {
        choose();
        m_clock.advance(5s); // the first check finds the confirmation: the nonce page
        current<ActivateWithNoncePageState>();
    };
    const Case cases[] = {
        {"user name", false, true, [&] { m_bloc->add(SubmitPin{{"1", "2", "3", "4"}}); }},
        {"PIN", true, true,
         [&] {
             m_bloc->add(SubmitPin{{"1", "2", "3", "4"}});
             m_clock.advance(60s); // the restart and the user name are through, the PIN is held
         }},
        {"device", false, false, choose},
        {"card", false, false,
         [&] {
             m_bloc->add(CardFlow{});
             m_bloc->add(SubmitCardEvent{"5555444433332222"});
         }},
        {"nonce", false, false,
         [&] {
             m_http.clock = nullptr;
             confirmation();
             m_http.clock = &m_clock;
             m_bloc->add(SubmitNonceEvent{m_bank->pendingNonce()});
         }},
        {"cancelling the confirmation", false, false,
         [&] {
             m_http.clock = nullptr;
             choose();
             current<VerifyWaitingState>();
             m_http.clock = &m_clock;
             m_bloc->add(CancelTransactionEvent{});
         }},
    };
    enum class Moment { afterTheLateAnswer, lateAnswerFirst, lateAnswerLast };
    for (const Case& c : cases) {
        for (const Moment moment : {Moment::afterTheLateAnswer, Moment::lateAnswerFirst, Moment::lateAnswerLast}) {
            SCOPED_TRACE(std::string(c.wait) + " " + std::to_string(static_cast<int>(moment)));
            m_states.clear();
            m_http.clock = nullptr;
            m_http.delay = 30s;
            fake_bank::Options options;
            options.loader = c.loader;
            options.confirmAfterPolls = 0;
            m_bank = std::make_unique<fake_bank::FakeBankServer>(options);
            m_bank->start();
            m_repo = std::make_unique<tarsel_data::TarselRepoImpl>(m_bank->startUrl(), m_http,
                                                                   std::vector<std::uint8_t>(8, 'x'));
            m_bloc = std::make_unique<TarselBloc>(tarsel_domain::TarselUseCases(*m_repo), StringsModel{}, m_clock);
            bloc::listen(*m_bloc, m_bloc.get(), [this](const TarselState& state) { m_states.push_back(state); });
            m_bloc->add(StartActivation{});
            m_bloc->add(SubmitUsername{"ANNA", {}});
            if (!c.beforeThePin)
                m_bloc->add(SubmitPin{{"1", "2", "3", "4"}});
            m_http.clock = &m_clock;
            c.step();
            ASSERT_TRUE(loadingFields(m_states.back()).isLoading) << "state index " << m_states.back().index();
            m_bloc->add(LeaveWait{});
            ASSERT_FALSE(loadingFields(m_states.back()).isLoading);

            if (moment == Moment::afterTheLateAnswer) {
                m_clock.advance(1min);
                m_http.clock = nullptr;
            } else {
                m_http.delay = moment == Moment::lateAnswerFirst ? 45s : 15s;
            }
            // the same step again
            if (std::string(c.wait) == "PIN" || std::string(c.wait) == "user name")
                m_bloc->add(SubmitPin{{"1", "2", "3", "4"}});
            else if (std::string(c.wait) == "cancelling the confirmation")
                m_bloc->add(DeviceSelectFlow{"1234"});
            else if (std::string(c.wait) == "card")
                m_bloc->add(SubmitCardEvent{"5555444433332222"});
            else if (std::string(c.wait) == "nonce")
                m_bloc->add(SubmitNonceEvent{m_bank->pendingNonce()});
            else
                choose();
            m_http.clock = nullptr; // the rest of the login is answered at once
            m_clock.advance(1min);  // every held answer comes, in the moment's order

            // on to the end from wherever the step led
            for (int turn = 0; turn < 6 && !std::holds_alternative<ActivationCodeReceived>(m_states.back()); ++turn) {
                const TarselState& now = m_states.back();
                if (std::holds_alternative<GetPin>(now))
                    m_bloc->add(SubmitPin{{"1", "2", "3", "4"}});
                else if (std::holds_alternative<Device>(now))
                    choose();
                else if (std::holds_alternative<VerifyWaitingState>(now))
                    m_clock.advance(5s);
                else if (std::holds_alternative<ActivateWithNoncePageState>(now))
                    m_bloc->add(SubmitNonceEvent{m_bank->pendingNonce()});
                else if (std::holds_alternative<CardState>(now))
                    m_bloc->add(SubmitCardEvent{"5555444433332222"});
                else
                    break;
            }
            ASSERT_TRUE(std::holds_alternative<ActivationCodeReceived>(m_states.back()))
                << "state index " << m_states.back().index();
            ASSERT_FALSE(m_bank->issuedCodes().empty());
            EXPECT_EQ(std::get<ActivationCodeReceived>(m_states.back()).activationCode, m_bank->issuedCodes().back());
        }
    }
}

} // namespace
} // namespace tarsel
