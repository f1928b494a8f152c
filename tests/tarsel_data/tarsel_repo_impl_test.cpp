/*
 * Runs the login steps of TarselRepoImpl against three kinds of bank and checks both the results
 * and the requests sent. TarselRepoImplTest talks HTTP to a fake bank server, ScriptedRepoTest
 * takes prepared answers from a queue, and LeftWaitTest holds each answer back until the test
 * releases it. The repository carries the current form address and the cookies from step to step,
 * so getPages comes first and the order of calls matters. In the first two, run() waits for a
 * step's coroutine and returns its plain result.
 */
#include "tarsel_data/tarsel_repo_impl.h"
#include "tarsel_data/sdk_http_requester.h"

#include "fake_bank_server.h"
#include "tarsel_data/httplib_requester.h"

#include "tarsel_data/core_application.h"
#include <QCoro/QCoroTask>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <coroutine>
#include <deque>
#include <stop_token>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace tarsel_data {

using tarsel_domain::BackendFailure;
using tarsel_domain::EventFailure;
using tarsel_domain::HttpRequestTimeoutFailure;
using tarsel_domain::TarselFailure;

// Turns a failure into text for test messages and for searching in it. Whatever is neither of the
// first two kinds is named a timeout, so a further kind would need a branch of its own.
std::string describe(const TarselFailure& failure)
{
    if (const auto* backend = std::get_if<BackendFailure>(&failure))
        return "BackendFailure(" + backend->error.toString() + ")";
    if (const auto* event = std::get_if<EventFailure>(&failure))
        return "EventFailure(" + event->message.value_or("null") + ")";
    return "HttpRequestTimeoutFailure";
}

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

const std::vector<std::uint8_t> kRequestBytes = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'};

std::vector<std::string> headerNames(const HttpRequestModel& request)
{
    std::vector<std::string> names;
    for (const auto& header : request.headers)
        names.push_back(header.first);
    return names;
}

// Gives the first value under exactly this spelling. A missing header yields a marker text, which
// keeps it apart from a header sent with an empty value, such as the cookie after a restart.
std::string headerOf(const HttpRequestModel& request, const std::string& name)
{
    for (const auto& [key, value] : request.headers) {
        if (key == name)
            return value;
    }
    return "<none>";
}

// Moves a task's result into an optional owned by the caller, so the task to wait for returns
// nothing. The optional must outlive the coroutine; run() keeps it on its stack until the wait is
// over.
template <typename T>
QCoro::Task<void> store(QCoro::Task<T>&& task, std::optional<T>& out)
{
    out.emplace(co_await std::move(task));
}

// QCoro::waitFor needs a default-constructible result; failure-or-result has none.
template <typename T>
T run(QCoro::Task<T> task)
{
    std::optional<T> out;
    QCoro::waitFor(store(std::move(task), out));
    return std::move(*out);
}

// Header names in the order they are sent, which the tests compare exactly. A opens the login
// without a cookie, B carries the cookie but no language, and C is B with the language added at
// the end.
const std::vector<std::string> kSetA = {"user-agent", "accept-language"};
const std::vector<std::string> kSetB = {"content-type", "accept", "user-agent", "cookie"};
const std::vector<std::string> kSetC = {"content-type", "accept", "user-agent", "cookie", "accept-language"};

class TarselRepoImplTest : public ::testing::Test
{
protected:
    // Runs once per suite and is inherited by ScriptedRepoTest. Waiting for a coroutine needs the
    // application's event loop, and the helper leaves an existing application alone.
    static void SetUpTestSuite()
    {
        tarsel_test::ensureCoreApplication();
    }

    // Puts a new bank and a new repository in place, so a test may call it again to start over;
    // the requests in m_http.sent pile up across calls. The language callback captures its own
    // copy of the name, because it may be called after this function has returned.
    void startBank(fake_bank::Options options = {}, std::string localeName = "de_CH.UTF-8")
    {
        m_bank = std::make_unique<fake_bank::FakeBankServer>(std::move(options));
        m_bank->start();
        m_repo = std::make_unique<TarselRepoImpl>(m_bank->startUrl(), m_http, kRequestBytes,
                                                  [localeName] { return localeName; });
    }

    // Sends three requests: the first page, the restart and the user name. A failing ASSERT ends
    // this helper and not the test that called it.
    void loginUntilSecondFactor()
    {
        ASSERT_TRUE(run(m_repo->getPages()).isSuccess());
        ASSERT_TRUE(run(m_repo->submitUsername("ANNA")).isSuccess());
    }

    std::string url(const HttpRequestModel& request) const
    {
        // The start address ends in /login, six characters, so its length less six is that of the
        // origin. With a start address of 27 characters the first 21 are cut, and the path with
        // its query remains.
        return request.url.substr(m_bank->startUrl().size() - std::string("/login").size());
    }

    // Declared before the repository and so destroyed after it: the repository sends through this
    // very object, and the tests read its record of requests.
    tarsel_test::HttplibRequester m_http;
    std::unique_ptr<fake_bank::FakeBankServer> m_bank;
    std::unique_ptr<TarselRepoImpl> m_repo;
};

TEST_F(TarselRepoImplTest, DeviceConfirmationWithNonceEndsWithTheIssuedActivationCode)
{
    startBank();
    const auto pages = run(m_repo->getPages());
    ASSERT_TRUE(pages.isSuccess());
    ASSERT_TRUE(pages.value().pages && pages.value().pages->username);
    ASSERT_TRUE(run(m_repo->submitUsername("ANNA")).isSuccess());
    const auto pin = run(m_repo->submitPin({"1", "2", "3", "4"}));
    ASSERT_TRUE(pin.isSuccess());
    ASSERT_EQ(pin.value().devices.size(), 4u);
    EXPECT_EQ(pin.value().devices[0].id, "1234");
    EXPECT_EQ(pin.value().devices[0].title, "Annas Telefon"); // the login asked in German
    EXPECT_EQ(pin.value().devices[2].type, TarselDeviceType::creditCard);
    EXPECT_FALSE(pin.value().isLetterFlow);

    // Two requests are behind this call, the choice of the device and the trigger.
    const auto trigger = run(m_repo->sendTransaction("1234"));
    ASSERT_TRUE(trigger.isSuccess());
    EXPECT_EQ(trigger.value().transactionStatus, "CREATE_TRANSACTION_SUCCESS");
    EXPECT_EQ(trigger.value().deviceTimeout, "60");
    EXPECT_EQ(trigger.value().transactionTimeout, "90");

    // The bank leaves the first two checks unconfirmed. The third finds a result and fetches a
    // further page, which is why three checks make four requests in the list below.
    EXPECT_EQ(run(m_repo->checkTransactionStatus("validate")).value(), "TRANSACTION_NOT_FOUND");
    EXPECT_EQ(run(m_repo->checkTransactionStatus("validate")).value(), "TRANSACTION_NOT_FOUND");
    EXPECT_EQ(run(m_repo->checkTransactionStatus("validate")).value(), "nonceScreen");
    const std::string nonce = m_bank->pendingNonce();
    ASSERT_EQ(nonce.size(), 6u);
    ASSERT_TRUE(run(m_repo->submitNonceValue(nonce)).isSuccess());
    const auto code = run(m_repo->getActivationCode());
    ASSERT_TRUE(code.isSuccess());
    ASSERT_EQ(m_bank->issuedCodes().size(), 1u);
    EXPECT_EQ(code.value(), m_bank->issuedCodes().front());

    // Every request: method, address, header set in order, body.
    const auto& sent = m_http.sent;
    // One for the first page, two for the user name with its restart, one for the PIN, two for the
    // device, four for the three checks, one for the nonce and one for the activation code.
    ASSERT_EQ(sent.size(), 12u);
    // Addresses are compared by their start, because the session code that follows is the bank's
    // choice. Those of the status checks begin with execution, as session_code has been taken out
    // of their query. A body of nullopt means none was set, which differs from the empty body of
    // the page request after the third check.
    const struct {
        HttpMethod method;
        std::string address; // prefix of the address
        std::vector<std::string> headers;
        std::optional<std::string> body;
    } expected[] = {
        {HttpMethod::get, "/login", kSetA, std::nullopt},
        {HttpMethod::get, "/login", kSetB, std::nullopt},
        {HttpMethod::post, "/login/step?session_code=", kSetB, "username=ANNA"},
        {HttpMethod::post, "/login/step?session_code=", kSetB, "pin=1234"},
        {HttpMethod::post, "/login/step?session_code=", kSetC, "type=2fa&cancel_login=&secret_answer=1234"},
        {HttpMethod::post, "/login/step?session_code=", kSetC, "status=trigger&deviceId=1234&type=2fa_waiting"},
        {HttpMethod::post, "/login/step?execution=waiting&tab_id=", kSetC, "status=validate"},
        {HttpMethod::post, "/login/step?execution=waiting&tab_id=", kSetC, "status=validate"},
        {HttpMethod::post, "/login/step?execution=waiting&tab_id=", kSetC, "status=validate"},
        {HttpMethod::get, "/login/step?session_code=", kSetB, ""},
        {HttpMethod::post, "/login/step?session_code=", kSetC,
         "formStatus=2fa_validate_nonce&data=" + nonce + "&nonce=" + nonce},
        {HttpMethod::post, "/login/step?session_code=", kSetB, std::nullopt},
    };
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE("request " + std::to_string(i + 1));
        EXPECT_EQ(sent[i].method, expected[i].method);
        EXPECT_THAT(url(sent[i]), StartsWith(expected[i].address));
        EXPECT_EQ(headerNames(sent[i]), expected[i].headers);
        EXPECT_EQ(sent[i].body, expected[i].body);
        EXPECT_EQ(sent[i].bytes, kRequestBytes);
        EXPECT_FALSE(sent[i].contentType);
        EXPECT_EQ(headerOf(sent[i], "user-agent"), "Desktop WINDOWS VEVEZAZED/2");
    }
    EXPECT_EQ(headerOf(sent[0], "accept-language"), "de");
    EXPECT_EQ(headerOf(sent[1], "cookie"), ""); // the restart sends the emptied cookie
    EXPECT_THAT(url(sent[9]), HasSubstr("&refId=REF-"));
    EXPECT_THAT(url(sent[6]), ::testing::Not(HasSubstr("session_code")));

    // The cookie of the restarted login (set B has no language), extended by nothing new, goes with every later form.
    const std::string cookie = headerOf(sent[2], "cookie");
    EXPECT_THAT(cookie, ::testing::MatchesRegex("BANKSESSION=[0-9a-f]+; BANKLANG="));
    // Starts at 3 because the cookie was taken from index 2, the first request after the restart
    // was answered.
    for (std::size_t i = 3; i < sent.size(); ++i)
        EXPECT_EQ(headerOf(sent[i], "cookie"), cookie) << i;
    EXPECT_EQ(m_repo->cookieFor(m_bank->startUrl()), cookie);
}

TEST_F(TarselRepoImplTest, SecondFactorListSpeaksTheLanguageOfTheLoginAndIsReadInEither)
{
    struct Case
    {
        std::string localeName;
        std::vector<std::string> titles;
        std::vector<std::string> descriptions;
    };
    const Case cases[] = {
        {"de_CH.UTF-8",
         {"Annas Telefon", "Tablet", "Debitkarte", "Aktivierungsbrief"},
         {"Registriert am 12.03.2025", "Registriert am 02.01.2026", "Maestro oder Visa Debit",
          "Per Post innerhalb von 5 Tagen"}},
        {"en_GB.UTF-8",
         {"Anna's phone", "Tablet", "Debit card", "Activation letter"},
         {"Registered on 12 March 2025", "Registered on 2 January 2026", "Maestro or Visa debit",
          "Sent by post within 5 days"}},
        // a language the bank does not speak gets its English pages
        {"fr_CH.UTF-8",
         {"Anna's phone", "Tablet", "Debit card", "Activation letter"},
         {"Registered on 12 March 2025", "Registered on 2 January 2026", "Maestro or Visa debit",
          "Sent by post within 5 days"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.localeName);
        startBank({}, c.localeName);
        loginUntilSecondFactor();
        const auto pin = run(m_repo->submitPin({"1", "2", "3", "4"}));
        ASSERT_TRUE(pin.isSuccess());
        const auto& devices = pin.value().devices;
        ASSERT_EQ(devices.size(), 4u);
        std::vector<std::string> titles;
        std::vector<std::string> descriptions;
        for (const TarselDeviceModel& device : devices) {
            titles.push_back(device.title);
            descriptions.push_back(device.description);
        }
        EXPECT_EQ(titles, c.titles);
        EXPECT_EQ(descriptions, c.descriptions);
        // what the flow acts on is read from the entries' handlers, whatever their language
        EXPECT_EQ(devices[0].type, TarselDeviceType::device);
        // The ids stay the same in each language; card and letter have fixed words in place of a
        // number. The first id then starts a confirmation, which shows that a translated list can
        // be acted on.
        EXPECT_EQ(devices[0].id, "1234");
        EXPECT_EQ(devices[1].id, "5678");
        EXPECT_EQ(devices[2].type, TarselDeviceType::creditCard);
        EXPECT_EQ(devices[2].id, "debitCard");
        EXPECT_EQ(devices[3].type, TarselDeviceType::letter);
        EXPECT_EQ(devices[3].id, "letter");
        const auto trigger = run(m_repo->sendTransaction(devices[0].id));
        ASSERT_TRUE(trigger.isSuccess());
        EXPECT_EQ(trigger.value().transactionStatus, "CREATE_TRANSACTION_SUCCESS");
    }
}

TEST_F(TarselRepoImplTest, LoaderAnswerReplacesThePinAnswer)
{
    fake_bank::Options options;
    // The PIN is now answered with a loader form. submitPin posts it by itself and takes the
    // device list from the answer to that, so the caller sees the usual result.
    options.loader = true;
    startBank(options);
    loginUntilSecondFactor();
    const auto pin = run(m_repo->submitPin({"1", "2", "3", "4"}));
    ASSERT_TRUE(pin.isSuccess());
    EXPECT_EQ(pin.value().devices.size(), 4u);
    EXPECT_EQ(m_http.sent.back().body, "loader=true");
    EXPECT_EQ(headerNames(m_http.sent.back()), kSetB);
}

TEST_F(TarselRepoImplTest, LetterScenarios)
{
    fake_bank::Options options;
    // The bank goes to the letter right after the PIN: there is no list to choose from, and
    // isLetterFlow tells the caller so.
    options.secondFactor = fake_bank::SecondFactor::letter;
    startBank(options);
    loginUntilSecondFactor();
    const auto pin = run(m_repo->submitPin({"1", "2", "3", "4"}));
    ASSERT_TRUE(pin.isSuccess());
    EXPECT_TRUE(pin.value().devices.empty());
    EXPECT_TRUE(pin.value().isLetterFlow);

    // chosen from the list instead
    startBank();
    loginUntilSecondFactor();
    ASSERT_TRUE(run(m_repo->submitPin({"1", "2", "3", "4"})).isSuccess());
    ASSERT_TRUE(run(m_repo->sendLetter("letter")).isSuccess());
    EXPECT_EQ(m_http.sent.back().body, "type=2fa&cancel_login=&secret_answer=letter");
    // a letter answer without the letter form (here the device's waiting page) is a failure without a message
    EXPECT_EQ(run(m_repo->sendLetter("1234")).failure(), TarselFailure(EventFailure{}));
}

TEST_F(TarselRepoImplTest, CardNumberGoesIntoTheFieldOfItsType)
{
    for (const std::string type : {"master", "visa"}) {
        SCOPED_TRACE(type);
        fake_bank::Options options;
        options.cardType = type;
        startBank(options);
        loginUntilSecondFactor();
        ASSERT_TRUE(run(m_repo->submitPin({"1", "2", "3", "4"})).isSuccess());
        const std::string number = "5555444433332222";
        // The number is passed on its own and once more for its card type, with an empty text for
        // the other type. The empty field is still sent.
        const auto card = run(m_repo->submitCard(number, type == "master" ? number : "", type == "visa" ? number : ""));
        ASSERT_TRUE(card.isSuccess());
        const auto& sent = m_http.sent;
        // The step sends two requests, so the last but one is the choice of the card and the last
        // one carries its number.
        EXPECT_EQ(sent[sent.size() - 2].body, "type=2fa&cancel_login=&secret_answer=debitCard");
        EXPECT_EQ(sent.back().body, type == "master"
                                        ? "cardType=on&cardNumber=" + number + "&cardNumberMaster=" + number + "&cardNumberVisa="
                                        : "cardType=on&cardNumber=" + number + "&cardNumberMaster=&cardNumberVisa=" + number);
        const auto code = run(m_repo->getActivationCode());
        ASSERT_TRUE(code.isSuccess());
        EXPECT_EQ(code.value(), m_bank->issuedCodes().back());
        m_http.sent.clear();
    }
}

TEST_F(TarselRepoImplTest, TimeoutReportAndCancelGoBackToTheDeviceChoice)
{
    fake_bank::Options options;
    options.neverConfirm = true;
    // With both values unset the waiting page names no timeout, and the repository falls back to
    // 120 for each.
    options.deviceTimeout.reset();
    options.transactionTimeout.reset();
    startBank(options);
    loginUntilSecondFactor();
    ASSERT_TRUE(run(m_repo->submitPin({"1", "2", "3", "4"})).isSuccess());
    const auto trigger = run(m_repo->sendTransaction("5678"));
    ASSERT_TRUE(trigger.isSuccess());
    EXPECT_EQ(trigger.value().deviceTimeout, "120"); // the page gave none
    EXPECT_EQ(trigger.value().transactionTimeout, "120");
    EXPECT_EQ(run(m_repo->checkTransactionStatus("validate")).value(), "TRANSACTION_NOT_FOUND");
    ASSERT_TRUE(run(m_repo->handlePoolerTimeout("twofaTimeout", "120", "120", "5678")).isSuccess());
    EXPECT_EQ(m_http.sent.back().body,
              "deviceTimeout=120&transactionTimeout=120&status=twofaTimeout&twoFaError=&userId=&deviceId=5678&type=2fa_waiting");
    EXPECT_THAT(url(m_http.sent.back()), ::testing::Not(HasSubstr("session_code")));

    // That a device can be chosen again shows that the timeout report led back to the list.
    ASSERT_TRUE(run(m_repo->sendTransaction("1234")).isSuccess());
    ASSERT_TRUE(run(m_repo->cancelTransaction("canceltransaction")).isSuccess());
    EXPECT_EQ(m_http.sent.back().body, "status=canceltransaction&type=2fa_waiting");
    EXPECT_EQ(headerNames(m_http.sent.back()), kSetC);
}

TEST_F(TarselRepoImplTest, ErrorAnswersFailTheStep)
{
    startBank();
    ASSERT_TRUE(run(m_repo->getPages()).isSuccess());
    const auto unknown = run(m_repo->submitUsername("bob"));
    ASSERT_TRUE(unknown.isFailure());
    ASSERT_TRUE(std::holds_alternative<BackendFailure>(unknown.failure())) << describe(unknown.failure());
    EXPECT_EQ(std::get<BackendFailure>(unknown.failure()).error.errId, "USER");
    EXPECT_TRUE(m_repo->actionUrl()); // the error page still moved the form address

    // A 500 page without an error record is a failure all the same.
    const auto crash = run(m_repo->submitUsername("crash"));
    EXPECT_EQ(crash.failure(), TarselFailure(EventFailure{std::string("HTTP status 500")}));

    // The same repository goes on after both failures, because the user name step begins by
    // fetching the start page again.
    ASSERT_TRUE(run(m_repo->submitUsername("ANNA")).isSuccess());
    const auto wrongPin = run(m_repo->submitPin({"9", "9", "9", "9"}));
    ASSERT_TRUE(std::holds_alternative<BackendFailure>(wrongPin.failure()));
    EXPECT_EQ(std::get<BackendFailure>(wrongPin.failure()).error.errId, "PIN");

    // An unusual user name reaches the server unchanged after form decoding.
    (void)run(m_repo->submitUsername("a&b=c+d%e f"));
    // Reserved characters are escaped: & as %26, = as %3D, + as %2B and % as %25, while the blank
    // becomes +. Left as it is, & would end the field and + would be decoded to a blank.
    EXPECT_EQ(m_http.sent.back().body, "username=a%26b%3Dc%2Bd%25e+f");
}

TEST_F(TarselRepoImplTest, MissingPageConfigurationAndUnreachableBank)
{
    fake_bank::Options options;
    options.missingConfig = true;
    startBank(options);
    const auto pages = run(m_repo->getPages());
    ASSERT_TRUE(pages.isFailure());
    // A page without the configuration element makes the reader throw; the step hands the
    // exception's text on as a failure instead of letting it escape.
    EXPECT_EQ(pages.failure(), TarselFailure(EventFailure{std::string("Bad state: No element")}));

    // The address is copied while the bank is still up. A connection that cannot be made gives a
    // failure without a message.
    const std::string address = m_bank->startUrl();
    m_bank->stop();
    TarselRepoImpl offline(address, m_http, kRequestBytes);
    EXPECT_EQ(run(offline.getPages()).failure(), TarselFailure(EventFailure{}));
}

TEST_F(TarselRepoImplTest, CodeIssuedThroughTheSecurityServersControlSocket)
{
    // a stand-in for the simulated security server's control socket: one JSON line each way
    const std::string path = "/tmp/fake_bank_issuer_" + std::to_string(::getpid()) + ".sock";
    ::unlink(path.c_str());
    // Bound and listening before the login starts, so the connection made for the code is accepted
    // or queued. The path was unlinked first because bind fails on an existing one.
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::copy(path.begin(), path.end(), address.sun_path);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    std::string received;
    // Serves a single connection: it reads one command, keeps it for the check at the end and
    // answers. `received` belongs to this thread until it is joined.
    std::thread server([&] {
        const int client = ::accept(listener, nullptr, nullptr);
        char buffer[512];
        const ssize_t n = ::read(client, buffer, sizeof buffer);
        // A failed read returns -1, which must not be turned into a huge length.
        received.assign(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
        const std::string answer = R"({"ok":true,"result":{"tenant":"demobank","user":"ANNA","code":"777777"}})" "\n";
        (void)::write(client, answer.data(), answer.size());
        ::close(client);
    });
    fake_bank::Options options;
    // With no second factor the PIN's answer has no devices to offer, and the activation code can
    // be asked for next.
    options.secondFactor = fake_bank::SecondFactor::none;
    options.issueCode = fake_bank::FakeBankServer::controlSocketIssuer(path, "demobank");
    startBank(options);
    loginUntilSecondFactor();
    const auto pin = run(m_repo->submitPin({"1", "2", "3", "4"}));
    ASSERT_TRUE(pin.isSuccess());
    EXPECT_TRUE(pin.value().devices.empty());
    const auto code = run(m_repo->getActivationCode());
    // Joined before `received` is read, so the thread's write is complete and visible.
    server.join();
    ::close(listener);
    ::unlink(path.c_str());
    ASSERT_TRUE(code.isSuccess());
    EXPECT_EQ(code.value(), "777777");
    EXPECT_EQ(tarsel_data::Json::parse(received),
              tarsel_data::Json::parse(R"({"command":"issue-code","tenant":"demobank","user":"ANNA"})"));
}

TEST(SdkHttpRequesterTest, RecordsCrossToTheSdkFieldByField)
{
    HttpRequestModel request;
    request.url = "https://bank.example/login";
    request.method = HttpMethod::post;
    request.body = "pin=1234";
    request.bytes = kRequestBytes;
    request.headers = login::headers(login::HeaderSet::c, "S=1;", "fr");
    const sdk_handler::HttpRequestModel sdk = toSdkRequest(request);
    EXPECT_EQ(sdk.url, request.url);
    EXPECT_EQ(sdk.method, sdk_handler::HttpMethod::post);
    EXPECT_EQ(sdk.body, request.body);
    EXPECT_FALSE(sdk.contentType);
    EXPECT_EQ(sdk.bytes, kRequestBytes);
    EXPECT_EQ(sdk.headers.entries(), request.headers); // same names, same order
    EXPECT_FALSE(sdk.firstFlag || sdk.secondFlag);

    sdk_handler::HttpResponseModel answer;
    answer.status = sdk_handler::HttpResponseStatus::timeout;
    answer.code = 302;
    answer.body = std::vector<std::uint8_t>{'<', 'p', '>'};
    // One header lacks a value and the other a name. Both are carried over, and the missing value
    // stays missing instead of becoming an empty text.
    answer.headers = std::vector<sdk_handler::HttpResponseHeader>{{"location", std::nullopt}, {std::nullopt, "x"}};
    const HttpResponseModel mine = fromSdkResponse(answer);
    EXPECT_EQ(mine.status, HttpResponseStatus::timeout);
    EXPECT_EQ(mine.statusCode, 302);
    EXPECT_EQ(mine.body, "<p>");
    ASSERT_TRUE(mine.headers);
    EXPECT_EQ(mine.headers->size(), 2u);
    EXPECT_EQ(mine.headers->at(0).first, "location");
    EXPECT_FALSE(mine.headers->at(0).second);
    answer.body.reset();
    answer.headers.reset();
    EXPECT_FALSE(fromSdkResponse(answer).body);
    EXPECT_FALSE(fromSdkResponse(answer).headers);
}

// Answers scripted per request, for the cases a well-behaved bank never produces.
class ScriptedRequester : public HttpRequester
{
public:
    std::deque<HttpResponseModel> answers;
    std::vector<HttpRequestModel> sent;

    QCoro::Task<HttpResponseModel> createHttpRequest(const HttpRequestModel& request) override
    {
        // Recorded before the answer is looked for, so a request that then fails is counted too.
        sent.push_back(request);
        // Raised inside a coroutine, the exception reaches the repository when it awaits the task
        // and not at the call.
        if (answers.empty())
            throw std::runtime_error("no scripted answer");
        // Copied before the pop, which destroys the element the reference points at.
        HttpResponseModel answer = answers.front();
        answers.pop_front();
        co_return answer;
    }

    // Queues a page for a later request. The default headers are an empty list, which is not the
    // same as an answer whose headers are absent.
    void page(const std::string& html, Headers headers = std::vector<Header>{}, int status = 200)
    {
        answers.push_back({HttpResponseStatus::success, status, html, std::move(headers)});
    }
};

class ScriptedRepoTest : public TarselRepoImplTest
{
protected:
    // The order of these members matters: the repository is built last because it uses the
    // requester and, through `this`, the time. The base class's own bank and repository stay null
    // here, so its url() helper cannot be used in these tests.
    ScriptedRequester m_sdk;
    // Read anew at each call of the lambda below, so a test moves time on by assigning to it.
    QDateTime m_time = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    TarselRepoImpl m_scripted{"https://bank.example/login", m_sdk, kRequestBytes, [] { return std::string("en_GB"); },
                              [this] { return m_time; }};
};

TEST_F(ScriptedRepoTest, SecretsGoOnlyToTheStartOriginOverHttps)
{
    // The origin is scheme, host and port together. A relative action inherits all three, 443 is
    // the https default and so makes no difference, and an address beginning with two slashes
    // inherits the scheme but names another host.
    const struct {
        const char* action;
        bool sent;
    } cases[] = {
        {"/step", true},
        {"https://bank.example/x", true},
        {"http://bank.example/x", false},
        {"https://bank.example:8443/x", false}, // the same host, another server
        {"https://bank.example:443/x", true},
        {"https://evil.example/x", false},
        {"//evil.example/x", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        // One repository serves all rows, and getPages sets the form address anew each time.
        // Emptying the record makes the counts below exact: one request for the page, and a second
        // when the PIN was let out.
        m_sdk.sent.clear();
        m_sdk.page("<form action=\"" + std::string(c.action) + "\"></form><input class=tarselData value=\"{}\">",
                   std::vector<Header>{{"set-cookie", "S=1; Secure"}});
        ASSERT_TRUE(run(m_scripted.getPages()).isSuccess());
        m_sdk.page("<form action=\"/next\"></form>");
        const auto result = run(m_scripted.submitPin({"4", "2"}));
        EXPECT_EQ(m_sdk.sent.size(), c.sent ? 2u : 1u);
        EXPECT_EQ(result.isSuccess(), c.sent);
        if (c.sent) {
            EXPECT_EQ(m_sdk.sent.back().body, "pin=42");
        }
        // In a refused round the answer to the PIN is still queued, and the next getPages would
        // take it as its page.
        m_sdk.answers.clear();
    }
}

TEST_F(ScriptedRepoTest, CookiesAreKeptPerOriginAndFollowTheirAttributes)
{
    // The two headers for S differ in the case of their names; both are read, and the later value
    // replaces the earlier. P's value ends in equals signs, so only the first sign may part name
    // from value.
    m_sdk.page("<form action=\"https://other.example/step\"></form><input class=tarselData value=\"{}\">",
               std::vector<Header>{{"set-cookie", "S=1; Path=/"},
                                   {"Set-Cookie", "S=2"},
                                   {"set-cookie", "P=abc==; Max-Age=60"},
                                   {"set-cookie", "Q=1"}});
    ASSERT_TRUE(run(m_scripted.getPages()).isSuccess());
    // This request goes to the other server, whose answer sets O there and points the form back.
    // The step fails, yet the form address has moved, and the next request reaches the bank
    // without O.
    m_sdk.page("<form action=\"https://bank.example/back\"></form>", std::vector<Header>{{"set-cookie", "O=9"}});
    ASSERT_TRUE(run(m_scripted.sendLetter("x")).isFailure()); // no letter form
    m_sdk.page("<form action=\"/again\"></form>", std::vector<Header>{{"set-cookie", "Q=1; Max-Age=0"}});
    (void)run(m_scripted.cancelTransaction("canceltransaction"));
    EXPECT_EQ(headerOf(m_sdk.sent[1], "cookie"), "");                // other.example got none of the bank's cookies
    EXPECT_EQ(headerOf(m_sdk.sent[2], "cookie"), "S=2; P=abc==; Q=1"); // a name set again is replaced
    EXPECT_EQ(headerOf(m_sdk.sent[2], "accept-language"), "en");
    EXPECT_EQ(m_scripted.cookieFor("https://bank.example/"), "S=2; P=abc=="); // Max-Age=0 removed Q
    EXPECT_EQ(m_scripted.cookieFor("https://bank.example:8443/"), "");
    // Exactly the 60 seconds of Max-Age: the limit itself already counts as expired.
    m_time = m_time.addSecs(60);
    EXPECT_EQ(m_scripted.cookieFor("https://bank.example/"), "S=2"); // P's minute is over
}

TEST_F(ScriptedRepoTest, RequestStatusesAndUnreadableErrorRecords)
{
    m_sdk.answers.push_back({HttpResponseStatus::timeout, 0, std::nullopt, std::nullopt});
    EXPECT_EQ(run(m_scripted.getPages()).failure(), TarselFailure(HttpRequestTimeoutFailure{}));
    m_sdk.answers.push_back({HttpResponseStatus::sslHandshakeFailed, 0, std::nullopt, std::nullopt});
    EXPECT_EQ(run(m_scripted.getPages()).failure(), TarselFailure(EventFailure{}));
    // A configuration of the wrong kind fails the step, while the element without a value below
    // reads as a configuration with nothing set.
    m_sdk.page("<form action=\"/a\"></form><input class=tarselData value=\"[]\">");
    EXPECT_TRUE(run(m_scripted.getPages()).isFailure());
    m_sdk.page("<form action=\"/a\"></form><input class=tarselData>");
    const auto empty = run(m_scripted.getPages());
    ASSERT_TRUE(empty.isSuccess());
    EXPECT_FALSE(empty.value().pages);

    m_sdk.page("<form action=\"/b\"></form><input id=errJson value=\"not json\">");
    // An error element that cannot be read still fails the step, with a fixed text. The page's
    // form is taken over all the same, so the address moves to /b.
    const auto unreadable = run(m_scripted.submitNonceValue("1"));
    EXPECT_EQ(unreadable.failure(), TarselFailure(EventFailure{std::string("The page's error record cannot be read")}));
    EXPECT_EQ(m_scripted.actionUrl(), "https://bank.example/b");
    // an SDK exchange that raises is a failure carrying its text
    EXPECT_EQ(run(m_scripted.submitNonceValue("1")).failure(),
              TarselFailure(EventFailure{std::string("no scripted answer")}));
}

TEST_F(ScriptedRepoTest, StatusCheckHeaders)
{
    m_sdk.page("<form action=\"/w?session_code=s&amp;tab=1\"></form><input class=tarselData value=\"{}\">");
    ASSERT_TRUE(run(m_scripted.getPages()).isSuccess());
    m_sdk.page("<form action=\"/w?session_code=s&amp;tab=2\"></form>",
               std::vector<Header>{{"transaction_status", " TRANSACTION_NOT_FOUND "}});
    // The status comes back exactly as the bank sent it, blanks included.
    EXPECT_EQ(run(m_scripted.checkTransactionStatus("validate")).value(), " TRANSACTION_NOT_FOUND ");
    EXPECT_EQ(m_sdk.sent.back().url, "https://bank.example/w?tab=1");

    // Two answers are needed, because a status such as OK makes the check fetch a further page,
    // with the reference added to the address. The blank in R 1 is written as + there.
    m_sdk.page("<form action=\"/w?x=1\"></form><refId>R 1</refId>", std::vector<Header>{{"transaction_status", "OK"}});
    m_sdk.page("<form action=\"/n\"></form>", std::vector<Header>{{"content-type", "text/html"}});
    EXPECT_EQ(run(m_scripted.checkTransactionStatus("validate")).value(), ""); // no formstatus
    EXPECT_EQ(m_sdk.sent.back().url, "https://bank.example/w?x=1&refId=R+1");
    EXPECT_EQ(m_sdk.sent.back().body, "");

    // the reference joins the action's query, or starts one; it is the element's text
    const struct {
        const char* action;
        const char* reference;
        const char* expected;
    } cases[] = {
        {"/step", "R42", "https://bank.example/step?refId=R42"},
        {"/step?", "R42", "https://bank.example/step?refId=R42"},
        {"/step?a=1", "R&amp;42", "https://bank.example/step?a=1&refId=R%2642"},
    };
    for (const auto& c : cases) {
        m_sdk.page(std::string("<form action=\"") + c.action + "\"></form><refId>" + c.reference + "</refId>",
                   std::vector<Header>{{"transaction_status", "OK"}});
        m_sdk.page("<form action=\"/n\"></form>", std::vector<Header>{{"content-type", "text/html"}});
        EXPECT_TRUE(run(m_scripted.checkTransactionStatus("validate")).isSuccess()) << c.action;
        EXPECT_EQ(m_sdk.sent.back().url, c.expected) << c.action;
    }
}

TEST_F(ScriptedRepoTest, ActivationCodeFromTheLocationHeader)
{
    // Puts the payload, as base64url without padding, between a fixed first and last part, joined
    // by dots.
    const auto token = [](const std::string& payload) {
        static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
        std::string out;
        unsigned buffer = 0;
        int bits = 0;
        for (const unsigned char c : payload) {
            // Older bits run off the top of `buffer`, which does not matter because the mask keeps
            // the lowest six of each shifted value.
            buffer = (buffer << 8) | c;
            // Takes off six bits at a time from the top. The bytes 0x7B 0x22, an opening brace and
            // a quote, give 30 and 50, the letters e and y, with four bits left over.
            for (bits += 8; bits >= 6;)
                out += kAlphabet[(buffer >> (bits -= 6)) & 0x3F];
        }
        // The left-over bits are filled up with zeros on the right: 0010 becomes 001000, which is
        // 8 and the letter I.
        if (bits > 0)
            out += kAlphabet[(buffer << (6 - bits)) & 0x3F];
        return "eyVqpOsfThAhe94oPb2." + out + ".sig";
    };
    const std::string jwt = token(R"({"activation_code":"ACT-77"})");
    // The code is read when the fragment has three parts. With two or four parts the step succeeds
    // without a code, even though the token holds one. Without an access token, with a token that
    // cannot be read, or with an activation_code that is a number, the step fails.
    const struct {
        std::string location;
        bool success;
        std::optional<std::string> code;
    } cases[] = {
        {"https://app/cb#access_token=" + jwt + "&token_type=Bearer&expires_in=300", true, "ACT-77"},
        {"https://app/cb#access_token=" + jwt + "&token_type=Bearer", true, std::nullopt},
        {"https://app/cb#access_token=" + jwt + "&a=1&b=2&c=3", true, std::nullopt},
        {"https://app/cb#code=1", false, std::nullopt},
        {"https://app/cb#access_token=notatoken&a&b", false, std::nullopt},
        {"https://app/cb#access_token=" + token(R"({"activation_code":5})") + "&a&b", false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        m_sdk.page("<form action=\"/fin\"></form><input class=tarselData value=\"{}\">",
                   std::vector<Header>{{"set-cookie", "S=1"}});
        ASSERT_TRUE(run(m_scripted.getPages()).isSuccess());
        m_sdk.answers.push_back({HttpResponseStatus::success, 302, std::nullopt,
                                 std::vector<Header>{{"location", c.location}, {"set-cookie", "T=2"}}});
        const auto code = run(m_scripted.getActivationCode());
        ASSERT_EQ(code.isSuccess(), c.success);
        if (c.success) {
            EXPECT_EQ(code.value(), c.code);
        }
        EXPECT_EQ(m_scripted.actionUrl(), "https://bank.example/fin"); // the last answer changes nothing
        EXPECT_EQ(m_scripted.cookieFor("https://bank.example/"), "S=1");
    }
}

// The activation code ends the flow: it is taken only from the bank's own answer (the start
// address's origin, over https), never from a server another page's form pointed to.
TEST_F(ScriptedRepoTest, TheActivationCodeComesOnlyFromTheStartOrigin)
{
    const std::string location = "https://app/cb#access_token=eyVqpOsfThAhe94oPb2."
                                 "eyJhY3RpdmF0aW9uX2NvZGUiOiJBQ1QtNzcifQ.sig&token_type=Bearer&expires_in=300";
    // The whole host is compared, so neither a name that begins with bank.example nor one that
    // ends in it passes. Port 443 equals no port under https, while 8443 is another origin.
    const struct {
        const char* action;
        bool taken;
    } cases[] = {
        {"/fin", true},
        {"https://bank.example:443/fin", true},
        {"https://evil.example/fin", false},
        {"http://bank.example/fin", false},
        {"https://bank.example:8443/fin", false},
        {"https://bank.example.evil.example/fin", false},
        {"https://login.bank.example/fin", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        // A refused round leaves its redirect in the queue, where the next getPages would find it,
        // so both lists are emptied first.
        m_sdk.answers.clear();
        m_sdk.sent.clear();
        m_sdk.page("<form action=\"" + std::string(c.action) + "\"></form><input class=tarselData value=\"{}\">");
        ASSERT_TRUE(run(m_scripted.getPages()).isSuccess());
        m_sdk.answers.push_back(
            {HttpResponseStatus::success, 302, std::nullopt, std::vector<Header>{{"location", location}}});
        const auto code = run(m_scripted.getActivationCode());
        EXPECT_EQ(code.isSuccess(), c.taken);
        // After a mismatch the expectation has already failed, and the lines below would ask the
        // wrong kind of result for its value or failure.
        if (code.isSuccess() != c.taken)
            continue;
        if (c.taken) {
            EXPECT_EQ(code.value(), "ACT-77");
        } else {
            EXPECT_THAT(describe(code.failure()), HasSubstr("Refused"));
            EXPECT_EQ(m_sdk.sent.size(), 1u); // the bank's session went nowhere else either
        }
    }
}

// A bank that has not answered yet: each request waits until the test hands it its answer.
class HeldRequester : public HttpRequester
{
public:
    std::vector<HttpRequestModel> sent;

    QCoro::Task<HttpResponseModel> createHttpRequest(const HttpRequestModel& request) override
    {
        sent.push_back(request);
        // Shared between this coroutine and the queue, because answer() takes it off the queue
        // while the coroutine still has to read it.
        auto call = std::make_shared<Held>();
        m_held.push_back(call);
        co_await Answered{call.get()};
        co_return call->answer;
    }

    [[nodiscard]] std::size_t held() const { return m_held.size(); }

    // The oldest request out gets its answer now.
    void answer(const std::string& html, std::vector<Header> headers = {})
    {
        ASSERT_FALSE(m_held.empty());
        const std::shared_ptr<Held> call = m_held.front();
        // Taken off and filled before the resume, because that runs the repository on within this
        // call, and it may add its next request to the same queue. When answer() returns, the step
        // has ended or is waiting again.
        m_held.pop_front();
        call->answer = {HttpResponseStatus::success, 200, html, std::move(headers)};
        call->waiting.resume();
    }

private:
    struct Held
    {
        HttpResponseModel answer;
        std::coroutine_handle<> waiting;
    };
    // Suspends each request without exception and leaves the handle in the shared record, from
    // where answer() resumes it. The raw pointer stays valid because the suspended coroutine holds
    // a share of that record.
    struct Answered
    {
        Held* call;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiting) noexcept { call->waiting = waiting; }
        void await_resume() const noexcept {}
    };
    std::deque<std::shared_ptr<Held>> m_held;
};

// Drops the result and raises a flag instead, so a test can see whether a step has ended without
// waiting for it. The flag must outlive the task.
template <typename T>
QCoro::Task<void> finish(QCoro::Task<T> task, bool& done)
{
    (void)co_await std::move(task);
    done = true;
}

// The user leaves the wait while the bank has the step's first request; its answer comes
// after. The step sends nothing more (the card number taken back, the confirmation on the
// phone, the loader form, the user name after the restart, the status check's reference), and
// the late answer keeps nothing: the step tried again sends what the left one sent, to the
// same form address with the same cookie.
TEST(LeftWaitTest, TheStepStopsAndItsLateAnswerKeepsNothing)
{
    using Step = QCoro::Task<void> (*)(TarselRepoImpl&, std::stop_token, bool&);
    struct Case
    {
        const char* step;
        Step run;
        std::string lateAnswer; // what would have made the step go on
        std::vector<Header> lateHeaders;
    };
    const std::string lateForm = "<form action=\"https://bank.example/late\"></form>";
    // In the card, device, PIN, user name and status rows the late answer would normally bring a
    // second request. The letter, nonce and cancel steps consist of one, so there the point is
    // that form address and cookie stay as they were.
    const Case cases[] = {
        {"card",
         [](TarselRepoImpl& repo, std::stop_token wait, bool& done) {
             return finish(repo.submitCard("4111", "4111", "", wait), done);
         },
         lateForm},
        {"device",
         [](TarselRepoImpl& repo, std::stop_token wait, bool& done) {
             return finish(repo.sendTransaction("1234", wait), done);
         },
         lateForm + "<input name=deviceTimeout value=60><input name=transactionTimeout value=90>"},
        {"PIN",
         [](TarselRepoImpl& repo, std::stop_token wait, bool& done) {
             return finish(repo.submitPin({"4", "2"}, wait), done);
         },
         "<form id=selvard-loader-form action=\"https://bank.example/late\"></form>"},
        {"user name",
         [](TarselRepoImpl& repo, std::stop_token wait, bool& done) {
             return finish(repo.submitUsername("ANNA", wait), done);
         },
         lateForm},
        {"status check",
         [](TarselRepoImpl& repo, std::stop_token wait, bool& done) {
             return finish(repo.checkTransactionStatus("validate", wait), done);
         },
         lateForm + "<refId>R1</refId>", std::vector<Header>{{"transaction_status", "OK"}}},
        {"letter",
         [](TarselRepoImpl& repo, std::stop_token wait, bool& done) {
             return finish(repo.sendLetter("9", wait), done);
         },
         "<form id=selvard-letter-form action=\"https://bank.example/late\"></form>"},
        {"nonce",
         [](TarselRepoImpl& repo, std::stop_token wait, bool& done) {
             return finish(repo.submitNonceValue("777", wait), done);
         },
         lateForm},
        {"cancelling the confirmation",
         [](TarselRepoImpl& repo, std::stop_token wait, bool& done) {
             return finish(repo.cancelTransaction("canceltransaction", wait), done);
         },
         lateForm},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        HeldRequester bank;
        TarselRepoImpl repo("https://bank.example/login", bank, kRequestBytes, [] { return std::string("en_GB"); });
        bool started = false;
        // No event loop is needed: the task runs up to the held request, and answer() drives it to
        // its end.
        QCoro::Task<void> start = finish(repo.getPages(), started); // detached: ends at the answer below
        bank.answer("<form action=\"/step?session_code=1\"></form><input class=tarselData value=\"{}\">",
                    std::vector<Header>{{"set-cookie", "S=old"}});
        ASSERT_TRUE(started);

        std::stop_source wait;
        bool done = false;
        QCoro::Task<void> left = c.run(repo, wait.get_token(), done); // detached: the repository outlives it
        ASSERT_EQ(bank.held(), 1u);
        // A copy, since `sent` grows later. Address and cookie are noted once the step has begun,
        // so a change it makes before sending belongs to the state compared against.
        const HttpRequestModel first = bank.sent.back();
        const std::optional<std::string> action = repo.actionUrl();
        const std::string cookie = repo.cookieFor("https://bank.example/");

        // The stop comes before the answer; the other way round the step would go on as usual.
        wait.request_stop();
        std::vector<Header> lateHeaders = c.lateHeaders;
        // Has the name of the first page's cookie, so S=old would be replaced if the late answer
        // were kept.
        lateHeaders.emplace_back("set-cookie", "S=late");
        bank.answer(c.lateAnswer, lateHeaders);
        EXPECT_TRUE(done);
        EXPECT_EQ(bank.sent.size(), 2u) << "a request went out after the wait was left: " << bank.sent.back().url
                                        << " " << bank.sent.back().body.value_or("");
        EXPECT_EQ(repo.actionUrl(), action);
        EXPECT_EQ(repo.cookieFor("https://bank.example/"), cookie);

        // Releases a request that was sent against expectation, so that its coroutine ends while
        // the repository still exists.
        while (bank.held() > 0)
            bank.answer(c.lateAnswer, c.lateHeaders);
        // A requested stop cannot be withdrawn, so the second try needs a source of its own.
        std::stop_source again;
        bool retried = false;
        QCoro::Task<void> retry = c.run(repo, again.get_token(), retried); // detached: as `left`
        ASSERT_EQ(bank.held(), 1u);
        EXPECT_EQ(bank.sent.back().url, first.url);
        EXPECT_EQ(bank.sent.back().body, first.body);
        EXPECT_EQ(headerOf(bank.sent.back(), "cookie"), headerOf(first, "cookie"));
        // Lets the retry end at its first answer instead of going on through the rest of the step.
        again.request_stop();
        while (bank.held() > 0) // whatever is still out ends, whether or not it should have been sent
            bank.answer(c.lateAnswer, c.lateHeaders);
        EXPECT_TRUE(retried);
    }
}

TEST(FakeBankTest, ThePagesSpeakTheLanguageTheFlowAsksFor)
{
    // One sentence is looked for per language. With no language asked for, both are in the
    // configuration; fr, which the bank lacks, gets English alone.
    const struct
    {
        const char* asked;
        bool english;
        bool german;
    } cases[] = {{"", true, true}, {"en", true, false}, {"de", false, true}, {"fr", true, false}};
    for (const auto& c : cases) {
        const std::string config = fake_bank::FakeBankServer::defaultPageConfig(c.asked);
        EXPECT_EQ(config.find("Log in to e-banking") != std::string::npos, c.english) << c.asked;
        EXPECT_EQ(config.find("Im E-Banking anmelden") != std::string::npos, c.german) << c.asked;
    }
}

} // namespace
} // namespace tarsel_data
