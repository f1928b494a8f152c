// The fake bank's login sessions: a login left unused for the idle limit is gone, one that
// waits for the device keeps going as long as its status checks come, and what the server
// keeps of logins (sessions, requests, codes) does not grow with every login.

#include "fake_bank_server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <numeric>
#include <regex>
#include <string>
#include <vector>

namespace {

using std::chrono::seconds;

const seconds kLimit = fake_bank::kSessionIdleLimit;

// What the client knows of one login: its cookie and the values its form addresses carry.
struct Login
{
    std::string cookie;
    std::string code;
    std::string tab;
};

std::string firstMatch(const std::string& text, const std::string& pattern)
{
    std::smatch match;
    return std::regex_search(text, match, std::regex(pattern)) ? match[1].str() : std::string();
}

// The bank's answer to a step of a session it does not know (any more).
bool saysExpired(const httplib::Result& answer)
{
    return answer && answer->status == 400 && answer->body.find("Your session has expired.") != std::string::npos;
}

class FakeBankTest : public ::testing::Test
{
protected:
    // The server's sessions age only as the test moves this clock on (elapse); each login's
    // code is "code-N", N counting from 1.
    void startBank(fake_bank::Options options = {})
    {
        options.issueCode = [this](const std::string&) { return "code-" + std::to_string(++m_issued); };
        m_bank = std::make_unique<fake_bank::FakeBankServer>(std::move(options));
        m_bank->setClock([this] { return std::chrono::steady_clock::time_point{} + m_elapsed.load(); });
        m_client = std::make_unique<httplib::Client>("127.0.0.1", m_bank->start());
    }
    void elapse(seconds time) { m_elapsed = m_elapsed.load() + time; }

    Login open()
    {
        ++m_sent;
        const auto answer = m_client->Get("/login");
        EXPECT_TRUE(answer && answer->status == 200);
        if (!answer)
            return {};
        return {firstMatch(answer->get_header_value("Set-Cookie"), "(BANKSESSION=[0-9a-f]+)"),
                firstMatch(answer->body, "session_code=([0-9a-f]+)"), firstMatch(answer->body, "tab_id=([0-9a-f]+)")};
    }

    // A step of the login, posted to its form address.
    httplib::Result step(const Login& login, const std::string& execution, const std::string& body)
    {
        ++m_sent;
        return m_client->Post("/login/step?session_code=" + login.code + "&execution=" + execution + "&tab_id=" +
                                  login.tab,
                              {{"Cookie", login.cookie}}, body, "application/x-www-form-urlencoded");
    }

    // A status check of the device wait, which goes out without the session code.
    httplib::Result check(const Login& login)
    {
        ++m_sent;
        return m_client->Post("/login/step?execution=waiting&tab_id=" + login.tab, {{"Cookie", login.cookie}},
                              "status=validate", "application/x-www-form-urlencoded");
    }

    // The steps of a login with device confirmation; `idle` is waited before each (missing
    // ones: none), and before each status check again, and `beforeCheck` is called before
    // each status check. The answer of the first step that fails (or of the last), and how
    // many steps were answered as expected before it (the status checks count as one).
    std::pair<httplib::Result, int> play(const Login& login, const std::vector<seconds>& idle = {},
                                         const std::function<void()>& beforeCheck = {})
    {
        int done = 0;
        const auto wait = [&] {
            if (static_cast<std::size_t>(done) < idle.size())
                elapse(idle[static_cast<std::size_t>(done)]);
        };
        const auto go = [&](httplib::Result answer, int status) {
            const bool good = answer && answer->status == status;
            done += good ? 1 : 0;
            return std::pair{std::move(answer), good};
        };
        std::string reference;
        const std::vector<std::function<std::pair<httplib::Result, bool>()>> steps{
            [&] { return go(step(login, "username", "username=ANNA"), 200); },
            [&] { return go(step(login, "pin", "pin=1234"), 200); },
            [&] { return go(step(login, "2fa", "type=2fa&cancel_login=&secret_answer=1234"), 200); },
            [&] { return go(step(login, "waiting", "status=trigger&deviceId=1234&type=2fa_waiting"), 200); },
            [&] {
                const auto checkOnce = [&] {
                    if (beforeCheck)
                        beforeCheck();
                    return go(check(login), 200);
                };
                auto answer = checkOnce();
                // checks until the device confirms, each after the wait before this step
                while (answer.second && answer.first->get_header_value("transaction_status") == "TRANSACTION_NOT_FOUND") {
                    --done;
                    wait();
                    answer = checkOnce();
                }
                if (answer.second)
                    reference = firstMatch(answer.first->body, "<refId>([^<]+)</refId>");
                return answer;
            },
            [&] {
                ++m_sent;
                return go(m_client->Get("/login/step?session_code=" + login.code + "&execution=waiting&tab_id=" +
                                            login.tab + "&refId=" + reference,
                                        httplib::Headers{{"Cookie", login.cookie}}),
                          200);
            },
            [&] {
                const std::string nonce = m_bank->pendingNonce();
                return go(step(login, "nonce", "formStatus=2fa_validate_nonce&data=" + nonce + "&nonce=" + nonce), 200);
            },
            [&] { return go(step(login, "finish", ""), 302); },
        };
        std::pair<httplib::Result, bool> answer{httplib::Result(nullptr, httplib::Error::Unknown), false};
        for (const auto& next : steps) {
            wait();
            answer = next();
            if (!answer.second)
                break;
        }
        return {std::move(answer.first), done};
    }

    std::unique_ptr<fake_bank::FakeBankServer> m_bank;
    std::unique_ptr<httplib::Client> m_client;
    std::atomic<seconds> m_elapsed{seconds(0)};
    std::atomic<int> m_issued{0};
    std::size_t m_sent = 0; // requests sent so far
};

// A login whose session has had no request for the idle limit is gone: its next step or
// status check gets the expired-session page and no code comes of it; each request starts
// the wait anew.
TEST_F(FakeBankTest, ALoginUnusedForItsIdleLimitIsGone)
{
    constexpr int kSteps = 8; // user name, PIN, device, trigger, status checks, nonce page, nonce, finish
    const seconds almost = kLimit - seconds(1);
    const struct
    {
        const char* what;
        int idleAt; // the step before which the login waits the limit, or -1 (it waits `almost` before each)
    } cases[] = {
        {"each wait shorter than the limit", -1},
        {"the limit at the start page", 0},
        {"the limit at the PIN page", 1},
        {"the limit before a status check", 4},
        {"the limit before the end", 7},
    };
    startBank();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = m_issued;
        std::vector<seconds> idle(kSteps, c.idleAt < 0 ? almost : seconds(0));
        if (c.idleAt >= 0)
            idle[static_cast<std::size_t>(c.idleAt)] = kLimit;
        const auto [answer, done] = play(open(), idle);
        if (c.idleAt < 0) {
            EXPECT_EQ(done, kSteps);
            EXPECT_EQ(m_issued - before, 1);
            continue;
        }
        EXPECT_EQ(done, c.idleAt) << "the steps before the wait went on";
        EXPECT_TRUE(saysExpired(answer)) << (answer ? answer->body : "no answer");
        EXPECT_EQ(m_issued, before) << "no code for a login that idled out";
    }
}

// The device wait takes as long as the bank lets it; the status checks every 5 s keep the
// login alive however many it takes, and a login that starts meanwhile clears out neither
// the waiting one nor what the server saw of it.
TEST_F(FakeBankTest, StatusChecksKeepAWaitingLoginAlive)
{
    fake_bank::Options options;
    options.confirmAfterPolls = 2 * static_cast<int>(kLimit / seconds(5)); // checks for twice the limit
    startBank(options);
    std::vector<seconds> idle(8, seconds(0));
    idle[4] = seconds(5);
    int checks = 0;
    const auto [answer, done] = play(open(), idle, [&] {
        if (++checks == options.confirmAfterPolls / 2) {
            open(); // the limit after the waiting login's start
            EXPECT_EQ(m_bank->openSessions(), 2u);
            EXPECT_EQ(m_bank->requests().front().path, "/login") << "the waiting login's start is kept";
        }
    });
    EXPECT_EQ(done, 8);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 302);
    EXPECT_EQ(m_bank->issuedCodes(), std::vector<std::string>{"code-1"});
    EXPECT_EQ(m_bank->requests().size(), m_sent);
}

// Logins left half-way and logins that end, one of each every minute: the server keeps the
// sessions, the requests and the codes of the last few minutes' logins only.
TEST_F(FakeBankTest, AbandonedAndEndedLoginsDoNotPileUp)
{
    startBank();
    const int keptRounds = static_cast<int>(kLimit / std::chrono::minutes(1)); // this one and those before
    std::vector<std::size_t> sentIn; // requests of each round
    for (int round = 0; round < 3 * keptRounds; ++round) {
        SCOPED_TRACE(round);
        const std::size_t sentBefore = m_sent;
        ASSERT_EQ(step(open(), "username", "username=ANNA")->status, 200);
        const auto [answer, done] = play(open());
        ASSERT_TRUE(answer);
        ASSERT_EQ(answer->status, 302);
        sentIn.push_back(m_sent - sentBefore);

        const int first = std::max(0, round + 1 - keptRounds);
        EXPECT_EQ(m_bank->openSessions(), static_cast<std::size_t>(round + 1 - first)) << "the abandoned ones";
        EXPECT_EQ(m_bank->requests().size(), std::accumulate(sentIn.begin() + first, sentIn.end(), std::size_t{0}));
        std::vector<std::string> codes;
        for (int kept = first; kept <= round; ++kept)
            codes.push_back("code-" + std::to_string(kept + 1));
        EXPECT_EQ(m_bank->issuedCodes(), codes);
        elapse(std::chrono::minutes(1));
    }
}

} // namespace
