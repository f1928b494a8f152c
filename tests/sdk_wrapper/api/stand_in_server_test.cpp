// The simulated security server behind the stand-in SDK, driven through the real bridge
// and the dlopen'ed library, and through its control tool, as the application and a
// tester drive it.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "common/errors.h"
#include "sdk_wrapper/api/zr_wrapper_api.h"
#include "sdk_wrapper/fb_generated/auth_events_generated.h"
#include "sdk_wrapper/fb_generated/core_events_generated.h"
#include "sdk_wrapper/fb_generated/data_events_generated.h"
#include "sdk_wrapper/fb_generated/transaction_events_generated.h"
#include "stand_in_support.h"
#include "token_identity_stub/token_identity_stub.h"
#include "support/patience.h"

namespace {

namespace api = sdk_wrapper::api;
namespace fb = sdk_wrapper::fb_generated;

using test_support::awaitEvent;
using test_support::RecordingReceiver;

// Result numbers the tests compare with a reply's status after casting it to int.
constexpr int32_t kInvalidPin = 5;
constexpr int32_t kWrongCredentials = 9;
constexpr int32_t kCodeExpired = 12;
constexpr int32_t kLockedUser = 14;
constexpr int32_t kInvalidUserId = 21;
constexpr int32_t kTemporaryLocked = 27;

// Turns a reply into the event type the test expects. A failed request throws with its failure
// text, and a reply of another type throws std::bad_cast, so a test ends there instead of reading
// the wrong fields.
template <typename T>
const T& as(const api::EventResult& result)
{
    if (!result.isSuccess())
        throw std::runtime_error("the request failed: " + result.failure().toString());
    return dynamic_cast<const T&>(*result.value());
}

// The tenant is fixed, so tests that need another one set the tenant themselves.
fb::UserIdentifierT who(const std::string& user)
{
    fb::UserIdentifierT identifier;
    identifier.tenantId = "demobank";
    identifier.userId = user;
    return identifier;
}

// The login and PIN change requests take a PIN as a list of one-character strings: "135" becomes
// "1", "3", "5".
std::vector<std::string> characters(const std::string& pin)
{
    std::vector<std::string> list;
    for (const char c : pin)
        list.emplace_back(1, c);
    return list;
}

// Reads in binary so that damaged files compare byte for byte. A file that cannot be opened gives
// an empty string, not an error.
std::string readAll(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

// Gives each test a data folder of its own and the means to talk to the server from both sides:
// requests through the bridge, and commands through the control tool or a raw socket. The server
// is not started by SetUp, because several tests first have to place a state file, a folder or an
// environment variable.
class StandInServerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Checked before the environment is changed, so that an unusable temporary folder does not
        // send the server somewhere else.
        ASSERT_TRUE(m_home.isValid());
        ::setenv("XDG_DATA_HOME", m_home.path().toUtf8().constData(), 1);
    }

    void TearDown() override
    {
        // The bridge goes first, while the data folder still exists and the environment still
        // points to it.
        stop();
        ::setenv("XDG_DATA_HOME", m_previousHome.c_str(), 1);
    }

    // May be called again after stop(), which is how the tests check what survives a restart. If
    // the factory throws, m_wrapper stays empty and a later stop() has nothing to do.
    void start()
    {
        m_wrapper = test_support::startWrapper();
        m_wrapper->setEventReceiver(&m_receiver);
    }

    // Closes the bridge, which unloads the library when nothing else holds it.
    void stop()
    {
        // The bridge was given a plain pointer to m_receiver, so it is detached before the bridge
        // is torn down.
        if (m_wrapper)
            m_wrapper->setEventReceiver(nullptr);
        m_wrapper.reset();
    }

    // Where the server keeps its state file and its control socket. Tests that prepare the state
    // beforehand create this folder themselves.
    std::string folder() const { return m_home.path().toStdString() + "/local"; }

    // Runs the control tool with the given arguments; returns its reply and exit code.
    std::pair<nlohmann::json, int> tool(const QStringList& arguments)
    {
        QProcess process;
        // The socket is named explicitly, so the tool reaches the server of this test and not one
        // at the tool's default place.
        QStringList all{"--socket", QString::fromStdString(folder() + "/control.sock")};
        all << arguments;
        process.start(QStringLiteral(QV_STAND_IN_CTL), all);
        EXPECT_TRUE(process.waitForFinished(test_support::kWaitLimit));
        const std::string out = process.readAllStandardOutput().toStdString();
        nlohmann::json reply;
        try {
            reply = nlohmann::json::parse(out);
        } catch (const std::exception&) {
            // Output that is not JSON is wrapped together with the error stream, so a failed
            // expectation that prints the reply shows what the tool said.
            reply = nlohmann::json{{"raw", out}, {"stderr", process.readAllStandardError().toStdString()}};
        }
        return {reply, process.exitCode()};
    }

    // For commands that must succeed. Where a refusal is expected the tests call tool() and look
    // at the exit code themselves.
    nlohmann::json ctl(const QStringList& arguments)
    {
        auto [reply, code] = tool(arguments);
        EXPECT_EQ(code, 0) << reply.dump();
        return reply;
    }

    // Sends one raw line to the control socket, as a hostile local program could.
    std::string rawControl(const std::string& line)
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = folder() + "/control.sock";
        // The extra byte copies the terminating zero of the path.
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
        ::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
        ::shutdown(fd, SHUT_WR);
        // The write side has been shut down by now, which tells the server that no more input
        // follows, while its reply can still be read.
        std::string reply;
        char buffer[1024];
        // Reads until the server closes the connection (0) or an error occurs (-1), as the reply
        // may arrive in several pieces.
        for (ssize_t n; (n = ::recv(fd, buffer, sizeof(buffer), 0)) > 0;)
            reply.append(buffer, static_cast<std::size_t>(n));
        ::close(fd);
        return reply;
    }

    // The same activation goes out as one of two request types; addUser chooses the one for a
    // further user on a device that already has one.
    fb::LoginResultEventT activate(const std::string& user, const std::string& code, const std::string& pin,
                                   bool addUser = false)
    {
        return addUser ? activateWith<fb::AddUserEventT>(user, code, pin)
                       : activateWith<fb::ActivateEventT>(user, code, pin);
    }

    // Activation and add-user share their fields.
    template <typename Request>
    fb::LoginResultEventT activateWith(const std::string& user, const std::string& code, const std::string& pin)
    {
        Request request;
        request.userIdentifier = who(user);
        request.activationCode = code;
        request.pin = pin;
        request.flag = true;
        // Returned by value, so callers keep the result without depending on how long the reply
        // lives.
        return as<fb::LoginResultEventT>(awaitEvent(m_wrapper->send(request)));
    }

    // A token activation's status.
    int activateWithToken(const std::string& user, const std::string& token)
    {
        fb::ProvideTokenAndUserIdEventT activation;
        activation.userIdentifier = who(user);
        activation.token = token;
        // The token activation answers with a result type and a status field of its own, so it is
        // reduced to the number here.
        return static_cast<int>(as<fb::ActivationResultEventT>(awaitEvent(m_wrapper->send(activation))).activationStatus);
    }

    fb::LoginResultEventT login(const std::string& user, const std::string& pin)
    {
        fb::LoginEventT request;
        request.userIdentifier = who(user);
        request.pinCharacters = characters(pin);
        return as<fb::LoginResultEventT>(awaitEvent(m_wrapper->send(request)));
    }

    // Finds the first event of the type since the list was last cleared, not the latest. A test
    // that waits for the same type twice has to clear the list in between, or it would get the old
    // event again.
    template <typename T>
    const T* received()
    {
        for (const auto& event : m_receiver.events) {
            if (const auto* wanted = dynamic_cast<const T*>(event.get()))
                return wanted;
        }
        return nullptr;
    }

    template <typename T>
    const T& awaitReceived()
    {
        // Events can arrive after the reply to the request that caused them, so the wait goes on
        // until one is there. One that was already received ends it at once.
        test_support::runUntil([&] { return received<T>() != nullptr; });
        return *received<T>();
    }

    QTemporaryDir m_home;
    // Read when the fixture is built, before SetUp overwrites the variable. An unset variable
    // gives a null pointer, which std::string must not be built from.
    std::string m_previousHome = std::getenv("XDG_DATA_HOME") != nullptr ? std::getenv("XDG_DATA_HOME") : "";
    std::unique_ptr<api::ZrWrapperApi> m_wrapper;
    // Declared after m_wrapper and therefore destroyed before it, which is one more reason why
    // TearDown must detach the receiver through stop().
    RecordingReceiver m_receiver;
};

// One long session whose steps build on each other: the users, PINs and counters left by one block
// are what the next one starts from.
TEST_F(StandInServerTest, AUserIsActivatedLogsInChangesThePinConfirmsATransactionAndIsRemoved)
{
    start();
    const auto& first = as<fb::StartResultEventT>(awaitEvent(m_wrapper->send(fb::StartEventT())));
    EXPECT_EQ(first.sdkState, fb::SdkState::activationRequired);
    // Accepts both a missing list and an empty one as no users.
    EXPECT_FALSE(first.userIdentifiers && !first.userIdentifiers->empty());

    // Refusals first: unknown user, wrong code, expired code.
    EXPECT_EQ(static_cast<int>(activate("99999", "123456", "135792").status), kInvalidUserId);
    EXPECT_EQ(static_cast<int>(activate("10001", "000000", "135792").status), kWrongCredentials);
    // The code itself is the right one for this user, so the refusal comes from its age alone.
    EXPECT_EQ(static_cast<int>(activate("10003", "345678", "135792").status), kCodeExpired);
    const auto activated = activate("10001", "123456", "135792");
    EXPECT_EQ(static_cast<int>(activated.status), 0);
    ASSERT_TRUE(activated.userIdentifier);
    EXPECT_EQ(activated.userIdentifier->userId, "10001");
    // A second user through add-user; the first user's code is spent.
    EXPECT_EQ(static_cast<int>(activate("10002", "234567", "246801", true).status), 0);
    // Stored now and used after the restart, where it decides the order of the listed users.
    fb::SetDataEntryEventT latest;
    latest.key = "latestUser";
    latest.value = "10002";
    EXPECT_EQ(as<fb::SetDataEntryResultEventT>(awaitEvent(m_wrapper->send(latest))).status,
              fb::DataModelRequestStatus::success);

    // The state survives unloading and loading the library again.
    stop();
    start();
    const auto& again = as<fb::StartResultEventT>(awaitEvent(m_wrapper->send(fb::StartEventT())));
    // Two users were activated before the restart, so the server now asks for a login instead of
    // an activation.
    EXPECT_EQ(again.sdkState, fb::SdkState::loginRequired);
    ASSERT_TRUE(again.userIdentifiers);
    ASSERT_EQ(again.userIdentifiers->size(), 2u);
    EXPECT_EQ((*again.userIdentifiers)[0].tenantId, "demobank");
    // User 10002 was activated second but comes first, because the stored latestUser entry
    // decides.
    EXPECT_EQ((*again.userIdentifiers)[0].userId, "10002") << "the latest user first";
    EXPECT_EQ((*again.userIdentifiers)[1].userId, "10001");
    fb::GetDataEntryEventT read;
    read.key = "latestUser";
    EXPECT_EQ(as<fb::GetDataEntryResultEventT>(awaitEvent(m_wrapper->send(read))).value, "10002");
    const std::string stateFile = readAll(folder() + "/stand-in-state.json");
    EXPECT_EQ(stateFile.find("135792"), std::string::npos) << "PINs are stored only as hashes";
    // The standard prefix of an encoded Argon2id hash, which shows that a hash was stored and the
    // PIN was not merely left out.
    EXPECT_NE(stateFile.find("$argon2id$"), std::string::npos);
    struct stat mode{};
    ASSERT_EQ(::stat((folder() + "/stand-in-state.json").c_str(), &mode), 0);
    // The mask drops the file type bits. Only the owner may read or write the state.
    EXPECT_EQ(mode.st_mode & 0777, 0600u);
    EXPECT_EQ(static_cast<int>(activate("10001", "123456", "111111").status), 22) << "already activated";

    // Wrong PINs count down, the third starts a time lock; the server's clock is moved on.
    const auto wrong1 = login("10001", "000000");
    EXPECT_EQ(static_cast<int>(wrong1.status), kInvalidPin);
    // A user has five attempts: 5 - 1 = 4 after the first wrong PIN and 3 after the second.
    EXPECT_EQ(wrong1.remainingAttempts, 4);
    EXPECT_EQ(login("10001", "000000").remainingAttempts, 3);
    const auto locked = login("10001", "000000");
    EXPECT_EQ(static_cast<int>(locked.status), kTemporaryLocked);
    EXPECT_EQ(locked.lockSeconds, 30);
    // This is the correct PIN, so the refusal can only come from the lock.
    const auto stillLocked = login("10001", "135792");
    EXPECT_EQ(static_cast<int>(stillLocked.status), kTemporaryLocked) << "no PIN is checked during the lock";
    EXPECT_GT(stillLocked.lockSeconds, 0);
    const auto users = ctl({"list-users"});
    for (const auto& listed : users["result"]) {
        if (listed["user"] == "10001") {
            // Three and not four: the attempt made during the lock was not counted as a failure.
            EXPECT_EQ(listed["failures"], 3);
        }
    }
    // One second more than the lock of 30, so it is over without the test having to wait.
    ctl({"advance-clock", "seconds=31"});
    const auto good = login("10001", "135792");
    EXPECT_EQ(static_cast<int>(good.status), 0);
    // A successful login gives back all five attempts, which the PIN change below relies on.
    EXPECT_EQ(good.remainingAttempts, 5);
    ASSERT_NE(received<fb::LoginResultEventT>(), nullptr) << "a PIN login's result reaches the receiver";

    // PIN change: a wrong current PIN is counted, then the change goes through.
    static_cast<void>(m_wrapper->send(fb::StartChangePinEventT()));
    // The current PIN is wrong here, so the new one must not be taken; the second change below
    // still has to start from 135792.
    fb::ProvideSetNewPinEventT wrongPin;
    wrongPin.currentPinCharacters = characters("999999");
    wrongPin.newPinCharacters = characters("864200");
    const auto refused = as<fb::ChangePinResultEventT>(awaitEvent(m_wrapper->send(wrongPin)));
    EXPECT_EQ(static_cast<int>(refused.status), kInvalidPin);
    // Counted down from the five attempts that the last login restored.
    EXPECT_EQ(refused.remainingAttempts, 4);
    static_cast<void>(m_wrapper->send(fb::StartChangePinEventT()));
    fb::ProvideSetNewPinEventT change;
    // The change was opened again with a request of its own after the refusal, and this time it
    // carries the right current PIN.
    change.currentPinCharacters = characters("135792");
    change.newPinCharacters = characters("864200");
    EXPECT_EQ(static_cast<int>(as<fb::ChangePinResultEventT>(awaitEvent(m_wrapper->send(change))).status), 0);
    // The old PIN must fail as well as the new one work; a server that ignored the change would
    // pass only this half of the check the other way round.
    EXPECT_EQ(static_cast<int>(login("10001", "135792").status), kInvalidPin);
    EXPECT_EQ(static_cast<int>(login("10001", "864200").status), 0);

    // Properties: the device name is kept as bytes.
    fb::SetPropertyEventT name;
    name.propertyKey = "QV.DeviceName";
    name.propertyValue = std::vector<uint8_t>{'M', 'a', 'r', 'a', 'v', 'e', 'l', '-', 'P', 'C'};
    name.propertyType = static_cast<fb::PropertyType>(3);
    EXPECT_EQ(static_cast<int>(as<fb::SetPropertyResultEventT>(awaitEvent(m_wrapper->send(name))).status), 0);
    fb::GetPropertyEventT readName;
    readName.propertyKey = "QV.DeviceName";
    const auto& stored = as<fb::GetPropertyResultEventT>(awaitEvent(m_wrapper->send(readName)));
    ASSERT_TRUE(stored.propertyValue);
    // Compared byte for byte after the round trip, without relying on a terminating zero.
    EXPECT_EQ(std::string(stored.propertyValue->begin(), stored.propertyValue->end()), "Maravel-PC");
    fb::GetDataEntryEventT missing;
    missing.key = "nothing";
    EXPECT_NE(as<fb::GetDataEntryResultEventT>(awaitEvent(m_wrapper->send(missing))).status,
              fb::DataModelRequestStatus::success);

    // A transaction pushed with the tool reaches the receiver, is accepted and ends.
    m_receiver.events.clear();
    // The receiver's list was emptied just before, so the banner and request awaited below belong
    // to this transaction.
    ctl({"push-transaction", "format=new", "timeout=90"});
    const auto& banner = awaitReceived<fb::TriggerBannerEventT>();
    EXPECT_EQ(static_cast<int>(banner.bannerType), 2);
    static_cast<void>(m_wrapper->send(fb::StartTransactionEventT()));
    const auto& request = awaitReceived<fb::DisplayConfirmationRequestEventT>();
    ASSERT_TRUE(request.transactionInformation);
    EXPECT_NE(request.transactionInformation->find("\"metadata\""), std::string::npos);
    // Time has passed since the push, so the timer is checked as a range from 1 to 90 and not for
    // an exact value.
    EXPECT_GT(request.timerValue, 0);
    EXPECT_LE(request.timerValue, 90);
    fb::DisplayConfirmationEventT accept;
    accept.confirmationType = static_cast<fb::ConfirmationType>(0);
    // The confirmation sends back the very information that was displayed.
    accept.transactionInformation = request.transactionInformation;
    static_cast<void>(as<fb::DisplayConfirmationResultEventT>(awaitEvent(m_wrapper->send(accept))));
    const auto& end = awaitReceived<fb::TransactionEndEventT>();
    EXPECT_EQ(static_cast<int>(end.status), 0);
    // Goes through tool() because the refusal is the point: with the transaction ended, the
    // command fails with exit code 1.
    EXPECT_EQ(tool({"confirm"}).second, 1) << "nothing is pending any more";

    // A bank that answers late, as the control tool scripts it: a lost connection at the
    // answer, then the real end.
    m_receiver.events.clear();
    // 4000 is above the 3600 seconds of an hour. Being refused, the command leaves nothing
    // pending, so the next push succeeds.
    EXPECT_EQ(tool({"push-transaction", "answer-delay=4000"}).second, 1) << "a delay beyond an hour is refused";
    ctl({"push-transaction", "format=plain", "lost-first=1"});
    awaitReceived<fb::TriggerBannerEventT>();
    static_cast<void>(m_wrapper->send(fb::StartTransactionEventT()));
    // The accept event of the first transaction is used again with only the information replaced;
    // its confirmation type stays.
    accept.transactionInformation = awaitReceived<fb::DisplayConfirmationRequestEventT>().transactionInformation;
    static_cast<void>(as<fb::DisplayConfirmationResultEventT>(awaitEvent(m_wrapper->send(accept))));
    std::vector<int> ends;
    test_support::runUntil([&] {
        // The condition runs many times over the same growing list, so the result is rebuilt each
        // time instead of counting an event twice.
        ends.clear();
        for (const auto& event : m_receiver.events) {
            if (const auto* ended = dynamic_cast<const fb::TransactionEndEventT*>(event.get()))
                ends.push_back(static_cast<int>(ended->status));
        }
        return ends.size() >= 2;
    });
    // The order matters: the lost connection is reported first, and the successful end follows for
    // the same transaction.
    EXPECT_EQ(ends, (std::vector<int>{47, 0}));

    // Removing both users leaves activation required.
    for (const char* user : {"10001", "10002"}) {
        // A removal takes two steps. The server first answers the start request with its question
        // for the user, and only then is the user named.
        static_cast<void>(as<fb::StartSetUserIdToDeleteEventT>(awaitEvent(m_wrapper->send(fb::StartDeleteUserEventT()))));
        fb::ProvideSetUserIdToDeleteEventT remove;
        remove.userIdentifier = who(user);
        EXPECT_EQ(static_cast<int>(as<fb::DeleteUserResultEventT>(awaitEvent(m_wrapper->send(remove))).status), 0);
    }
    const auto& restarted = as<fb::RestartResultEventT>(awaitEvent(m_wrapper->send(fb::RestartEventT())));
    EXPECT_EQ(restarted.sdkState, fb::SdkState::activationRequired);
}

TEST_F(StandInServerTest, FiveWrongPinsLockTheUserForGood)
{
    start();
    ASSERT_EQ(static_cast<int>(activate("10001", "123456", "135792").status), 0);
    // Turns off the time lock, which would otherwise begin at the third wrong PIN and keep the
    // fourth and fifth from being checked.
    ctl({"set-policy", "lock-after=0"});
    // Expects 4, 3, 2 and 1 for the first four attempts; the fifth is sent after the loop and
    // locks the user.
    for (int remaining = 4; remaining > 0; --remaining)
        EXPECT_EQ(login("10001", "000000").remainingAttempts, remaining);
    const auto last = login("10001", "000000");
    EXPECT_EQ(static_cast<int>(last.status), kLockedUser);
    EXPECT_TRUE(last.locked);
    // The correct PIN is refused as well, and no clock was moved: this lock ends only through the
    // unlock command.
    EXPECT_EQ(static_cast<int>(login("10001", "135792").status), kLockedUser);
    ctl({"unlock-user", "tenant=demobank", "user=10001"});
    EXPECT_EQ(static_cast<int>(login("10001", "135792").status), 0);
    // Locks a user whose last login succeeded, which shows that the command needs no failed
    // attempts before it.
    ctl({"lock-user", "tenant=demobank", "user=10001"});
    EXPECT_EQ(static_cast<int>(login("10001", "135792").status), kLockedUser);
}

TEST_F(StandInServerTest, TheToolIssuesCodesAndEndsTransactionsFromTheServersSide)
{
    start();
    // The test chooses the code itself, and the reply must name the same one.
    const auto issued = ctl({"issue-code", "tenant=demobank", "user=20001", "code=777000"});
    EXPECT_EQ(issued["result"]["code"], "777000");
    EXPECT_EQ(static_cast<int>(activate("20001", "777000", "135792").status), 0);
    // The user is activated by now, so the repeated code gives the status for that and not the one
    // for a wrong code.
    EXPECT_EQ(static_cast<int>(activate("20001", "777000", "135792").status), 22);

    struct Case
    {
        const char* command;
        int status;
    };
    // Each way the server's side can end a transaction, with the status the application is told.
    for (const Case& ending : {Case{"decline", 3}, Case{"expire", 4}, Case{"drop", 47}}) {
        // Without this, the second round would find the banner and the end of the first.
        m_receiver.events.clear();
        ctl({"push-transaction", "format=plain"});
        awaitReceived<fb::TriggerBannerEventT>();
        // The refused push must leave the pending transaction as it is, since the command after it
        // still has to end it.
        EXPECT_EQ(tool({"push-transaction"}).second, 1) << "one transaction at a time";
        ctl({ending.command});
        EXPECT_EQ(static_cast<int>(awaitReceived<fb::TransactionEndEventT>().status), ending.status) << ending.command;
    }
    // The list was last cleared at the start of the "drop" round, so this connection event belongs
    // to that round.
    EXPECT_EQ(static_cast<int>(received<fb::ServerConnectionEventT>()->connectionStatus), 2);

    m_receiver.events.clear();
    ctl({"push-message", "title=Login", "nonce=abc", "timeout=60"});
    EXPECT_EQ(static_cast<int>(awaitReceived<fb::TriggerBannerEventT>().bannerType), 0);
    const auto& message = as<fb::DisplayMessageEventT>(awaitEvent(m_wrapper->send(fb::StartDisplayMessageEventT())));
    // The message arrives as one text in which the keys are not quoted. The instruction was not
    // given in the command, so the server filled it in.
    EXPECT_EQ(message.messageInformation, "{title: \"Login\", nonce: \"abc\", instruction: \"Confirm the login on your "
                                          "computer\", timeout: 60}");

    ctl({"runtime-error", "code=500000031"});
    EXPECT_EQ(awaitReceived<fb::RuntimeErrorEventT>().errorCode, 500000031u);
    ctl({"login-prompt"});
    const auto& prompt = awaitReceived<fb::StartLoginEventT>();
    ASSERT_TRUE(prompt.userIdentifiers);
    // Only user 20001 has been activated in this test.
    EXPECT_EQ(prompt.userIdentifiers->size(), 1u);

    // 64 hexadecimal digits stand for 32 bytes, which is the digest size expected below.
    ctl({"set-update", "update-url=http://127.0.0.1:1/setup.exe", "digest=" + QString(64, 'a'), "expires-in=600"});
    const auto& update = as<fb::UpdateInformationEventT>(awaitEvent(m_wrapper->send(fb::GetUpdateInformationEventT())));
    EXPECT_EQ(update.updateUrl, "http://127.0.0.1:1/setup.exe");
    ASSERT_TRUE(update.digest);
    EXPECT_EQ(update.digest->size(), 32u);
    EXPECT_EQ(update.expiresInSeconds, 600u);

    // an offered update: an available one lets the user in with status 1, a necessary one
    // refuses activation and login with status 8 and activates nobody
    ctl({"set-update", "update-url=https://127.0.0.1:1/setup.exe", "offer=necessary"});
    EXPECT_EQ(static_cast<int>(login("20001", "135792").status), 8);
    // The refused activation must not spend this code, as the same code is used again once the
    // update is merely available.
    ctl({"issue-code", "tenant=demobank", "user=20002", "code=777001"});
    EXPECT_EQ(static_cast<int>(activate("20002", "777001", "135792", true).status), 8);
    ctl({"set-update", "update-url=https://127.0.0.1:1/setup.exe", "offer=available"});
    EXPECT_EQ(static_cast<int>(activate("20002", "777001", "135792", true).status), 1);
    EXPECT_EQ(static_cast<int>(login("20001", "135792").status), 1);
    // An available update changes the status of a good login only; it does not hide a wrong PIN.
    EXPECT_EQ(static_cast<int>(login("20001", "999999").status), 5) << "a wrong PIN is still refused as such";
    // Without further arguments the command withdraws the offer, so a login gives plain 0 again.
    ctl({"set-update"});
    EXPECT_EQ(static_cast<int>(login("20002", "135792").status), 0);
}

TEST_F(StandInServerTest, HostileControlCommandsAreRefusedAndChangeNothing)
{
    start();
    ASSERT_EQ(static_cast<int>(activate("10001", "123456", "135792").status), 0);
    // Taken after an activation, so the file has real content that a command could damage.
    const std::string before = readAll(folder() + "/stand-in-state.json");
    // In turn: no JSON, an array instead of an object, an unknown command, a field the command
    // does not have, text for a number, a number out of range, missing fields, a negative step and
    // an empty line.
    for (const char* line : {"not json\n", "[\"reset\"]\n", "{\"command\":\"format-disk\"}\n",
                                   "{\"command\":\"reset\",\"force\":true}\n", "{\"command\":\"connection\",\"state\":\"2\"}\n",
                                   "{\"command\":\"connection\",\"state\":99}\n", "{\"command\":\"lock-user\"}\n",
                                   "{\"command\":\"advance-clock\",\"seconds\":-5}\n", "\n"}) {
        // Even a line that is no JSON must get a JSON answer; anything else makes the parser throw
        // and the test fail.
        const auto reply = nlohmann::json::parse(rawControl(line));
        EXPECT_EQ(reply["ok"], false) << line;
        EXPECT_FALSE(reply["error"].get<std::string>().empty()) << line;
    }
    EXPECT_EQ(readAll(folder() + "/stand-in-state.json"), before);
    // The server still answers after all the refusals, and its one user is still there.
    EXPECT_EQ(ctl({"list-users"})["result"].size(), 1u);
    struct stat mode{};
    ASSERT_EQ(::stat((folder() + "/control.sock").c_str(), &mode), 0);
    // A socket has permissions like a file: only the owner may connect.
    EXPECT_EQ(mode.st_mode & 0777, 0600u);
}

TEST_F(StandInServerTest, ADamagedStateFileGivesAStartErrorAndIsKept)
{
    // Created with mode 0700, because a folder open to others is refused by itself and would hide
    // what this test checks.
    ASSERT_EQ(::mkdir(folder().c_str(), 0700), 0);
    // Valid JSON with a wrong type for the users, valid JSON without the format fields, and bytes
    // that are no JSON. The last needs its length of 10 given, since the text begins with a zero
    // byte.
    for (const std::string& damaged : {std::string("{\"format\":\"qv-stand-in-state\",\"version\":1,\"users\":7}"),
                                      std::string("{\"users\":[]}"), std::string("\x00\xff garbage", 10)}) {
        {
            // The block closes the stream, so the whole content is on disk before the server reads
            // it.
            std::ofstream file(folder() + "/stand-in-state.json", std::ios::binary | std::ios::trunc);
            file << damaged;
        }
        start();
        const auto& result = as<fb::StartResultEventT>(awaitEvent(m_wrapper->send(fb::StartEventT())));
        EXPECT_EQ(static_cast<int>(result.sdkState), 2);
        EXPECT_EQ(static_cast<int>(result.status), 11);
        // An activation would have to write the state, so it must fail for the damaged file to be
        // kept.
        EXPECT_NE(static_cast<int>(activate("10001", "123456", "135792").status), 0);
        stop();
        // Read after stop(), so that a write while the library is being unloaded would be noticed
        // too.
        EXPECT_EQ(readAll(folder() + "/stand-in-state.json"), damaged) << "never silently reset";
    }
}

TEST_F(StandInServerTest, TheClockMovesOnOnlyAsFarAsTheStateFileReadsBack)
{
    // The largest single step the test sends. 2^40 / 2^32 = 256, so exactly 256 such steps reach
    // the bound.
    constexpr int64_t kLargestStep = int64_t{1} << 32;
    constexpr int64_t kLargestOffset = int64_t{1} << 40; // what the state file's reader takes
    // Writes to the socket directly, so that the 256 steps do not start 256 processes.
    const auto advance = [&](int64_t seconds) {
        return nlohmann::json::parse(
            rawControl("{\"command\":\"advance-clock\",\"seconds\":" + std::to_string(seconds) + "}\n"));
    };
    // Restarts the server and tells whether it accepted the state it had written itself.
    const auto startsSound = [&] {
        stop();
        start();
        const auto& result = as<fb::StartResultEventT>(awaitEvent(m_wrapper->send(fb::StartEventT())));
        return static_cast<int>(result.status) == 0;
    };
    start();
    ASSERT_EQ(static_cast<int>(activate("10001", "123456", "135792").status), 0);

    // Largest steps up to the bound, which is reached exactly and read back.
    for (int64_t offset = kLargestStep; offset <= kLargestOffset; offset += kLargestStep)
        ASSERT_EQ(advance(kLargestStep)["result"]["clockOffset"], offset);
    ASSERT_TRUE(startsSound()) << "a state at the bound reads back";

    // One second past it is refused with the reason, and the state stays as it was.
    const std::string atBound = readAll(folder() + "/stand-in-state.json");
    // The smallest step past the bound and the largest, since either must be refused.
    for (const int64_t past : {int64_t{1}, kLargestStep}) {
        // Sent through the tool this time, so its exit code and its error text are checked as
        // well.
        const auto [reply, code] = tool({"advance-clock", "seconds=" + QString::number(past)});
        EXPECT_EQ(code, 1) << past;
        EXPECT_EQ(reply["ok"], false);
        // The number is 2^40, and 0 seconds remain because the offset is exactly there.
        EXPECT_EQ(reply.value("error", ""), "the clock may move on at most 0 seconds more: the server's clock offset "
                                            "may not pass 1099511627776 seconds")
            << reply.dump();
    }
    EXPECT_EQ(advance(0)["ok"], true) << "standing still is no move past the bound";
    // Neither the refused steps nor the step of zero may have changed a byte of the file.
    EXPECT_EQ(readAll(folder() + "/stand-in-state.json"), atBound);
    ASSERT_TRUE(startsSound()) << "the 257th largest step left a state that reads back";
    EXPECT_EQ(ctl({"list-users"})["result"].size(), 1u);

    // A reset works at the bound and starts the clock afresh.
    EXPECT_EQ(ctl({"reset"})["ok"], true);
    // Had the reset kept the old offset, this step would be refused; after it the offset is just 0
    // + 5.
    EXPECT_EQ(advance(5)["result"]["clockOffset"], 5);
    EXPECT_TRUE(startsSound());
}

// A state the server starts from is still read after a wrong PIN has been counted in it.
TEST_F(StandInServerTest, AWrongPinOnAStateAtItsBoundsLeavesAStateThatReadsBack)
{
    // A prepared state and whether it may be started from. The wrong PIN is only tried on a state
    // that was accepted.
    struct Case
    {
        const char* name;
        int failures;
        int64_t clockOffset;
        bool started; // whether the server starts from the state at all
    };
    // The first state sits at the upper limit of the failure count, where one more would be past
    // it. The second has a clock offset of -2^40, which the server refuses at the start.
    const Case cases[] = {
        {"the most wrong PINs a state holds", 1000, 0, true},
        {"a clock moved back before the epoch", 0, -(int64_t{1} << 40), false},
    };
    ASSERT_EQ(::mkdir(folder().c_str(), 0700), 0);
    // Stops before it starts, so it serves both for the first start and for reading back what the
    // server has written.
    const auto startStatus = [&] {
        stop();
        start();
        return static_cast<int>(as<fb::StartResultEventT>(awaitEvent(m_wrapper->send(fb::StartEventT()))).status);
    };
    for (const Case& c : cases) {
        {
            // Truncates what the previous case left behind, and the block closes the file before
            // the server opens it.
            std::ofstream file(folder() + "/stand-in-state.json", std::ios::trunc);
            // every PIN is wrong for a hash of that shape
            file << R"({"format":"qv-stand-in-state","version":1,"policy":{"lockAfter":1},"users":[)"
                 << R"({"tenant":"demobank","user":"10001","pinHash":"$argon2id$x","failures":)" << c.failures
                 << "}],\"clockOffset\":" << c.clockOffset << "}";
        }
        ASSERT_EQ(startStatus() == 0, c.started) << c.name;
        if (!c.started)
            continue;
        // The time lock or the hash may be what refuses this login, so only its failure is checked
        // and not a particular status.
        EXPECT_NE(static_cast<int>(login("10001", "135792").status), 0) << c.name;
        // The restart is the real check: a count written as 1001 would be past the limit and the
        // state would no longer be read.
        EXPECT_EQ(startStatus(), 0) << c.name << ": the state written after the wrong PIN reads back";
    }
}

TEST_F(StandInServerTest, AScenarioFileRunsItsStepsAtStartAndAfterTheirRequests)
{
    const std::string path = m_home.path().toStdString() + "/scenario.json";
    {
        std::ofstream file(path);
        // The first step has no "after" and runs at the start, so its code exists before any
        // request. The second waits for the request numbered 27, which here is the login: no
        // banner has come after the activation, and one comes after the login.
        file << R"({"steps":[{"command":"issue-code","tenant":"demobank","user":"30001","code":"909090"},)"
             << R"({"after":27,"command":"push-transaction","format":"old","timeout":30}]})";
    }
    ::setenv("QV_STAND_IN_SCENARIO_FILE", path.c_str(), 1);
    start();
    ::unsetenv("QV_STAND_IN_SCENARIO_FILE");
    // Succeeds only if the first step has already issued the code.
    ASSERT_EQ(static_cast<int>(activate("30001", "909090", "135792").status), 0);
    // Guards the wait below: a banner sent too early would satisfy it without the login having
    // caused anything.
    EXPECT_EQ(received<fb::TriggerBannerEventT>(), nullptr);
    EXPECT_EQ(static_cast<int>(login("30001", "135792").status), 0);
    EXPECT_EQ(static_cast<int>(awaitReceived<fb::TriggerBannerEventT>().bannerType), 2);

    stop();
    {
        // Truncated, because the new scenario is shorter than the old one and must not be followed
        // by its rest.
        std::ofstream file(path, std::ios::trunc);
        file << R"({"steps":[{"command":"format-disk"}]})";
    }
    ::setenv("QV_STAND_IN_SCENARIO_FILE", path.c_str(), 1);
    // The step is unknown to the server. The previous bridge was stopped before, so nothing is
    // left running when the factory throws.
    EXPECT_THROW(start(), common::StateError) << "a scenario file that cannot be read fails the factory";
    ::unsetenv("QV_STAND_IN_SCENARIO_FILE");
}

TEST_F(StandInServerTest, ATokenUserIsActivatedLogsInAndGetsTokensAndClaims)
{
    start();
    // A wrong token is refused and leaves the user free to be activated with the right one.
    EXPECT_EQ(activateWithToken("10004", "guess"), 44);
    EXPECT_EQ(activateWithToken("10004", "demo-token-10004"), 0);

    // Before a login there is no token and there are no claims.
    fb::RequestTokenEventT tokenRequest;
    tokenRequest.audience = "amp-rvrfhb-btahclvo";
    // The user is activated but not logged in, which is not enough for a token. The same request
    // is sent again after the login and then gets one.
    EXPECT_FALSE(as<fb::RequestTokenResultEventT>(awaitEvent(m_wrapper->send(tokenRequest))).token);
    fb::LoginWithTokenEventT login;
    login.userIdentifier = who("10004");
    login.token = "demo-token-10004";
    login.authorisationCode = "code";
    const auto& signedIn = as<fb::LoginResultEventT>(awaitEvent(m_wrapper->send(login)));
    EXPECT_EQ(static_cast<int>(signedIn.status), 0);
    EXPECT_EQ(signedIn.otp.value_or("").size(), 8U) << "the one-time password for the web dashboard";

    // A known user's login by authorisation code alone: only a code issued for that user, once.
    fb::LoginWithTokenEventT byCode;
    byCode.userIdentifier = who("10004");
    // The first login carried a token beside its code. This one has the code alone, so a made-up
    // value must not do.
    byCode.authorisationCode = "made-up";
    EXPECT_NE(static_cast<int>(as<fb::LoginResultEventT>(awaitEvent(m_wrapper->send(byCode))).status), 0);
    const std::string userCode =
        ctl({"issue-auth-code", "kind=token-login", "tenant=demobank", "user=10004"})["result"]["code"];
    byCode.authorisationCode = userCode;
    EXPECT_EQ(static_cast<int>(as<fb::LoginResultEventT>(awaitEvent(m_wrapper->send(byCode))).status), 0);
    // The code was spent by the login just before, so the identical request now fails.
    EXPECT_NE(static_cast<int>(as<fb::LoginResultEventT>(awaitEvent(m_wrapper->send(byCode))).status), 0);
    EXPECT_TRUE(as<fb::RequestTokenResultEventT>(awaitEvent(m_wrapper->send(tokenRequest))).token);
    fb::ExchangeIamTokenEventT exchange;
    exchange.audience = "IDPLogin";
    // Copied out of the reply, because it is compared with the token of a second exchange.
    const auto first = as<fb::ExchangeIamTokenResultEventT>(awaitEvent(m_wrapper->send(exchange))).token;
    EXPECT_TRUE(first);
    // The same audience gives the same token again, so the server keeps it instead of making a new
    // one.
    EXPECT_EQ(as<fb::ExchangeIamTokenResultEventT>(awaitEvent(m_wrapper->send(exchange))).token, first);
    const auto& claims =
        as<fb::GetIamAccessTokenClaimsResultEventT>(awaitEvent(m_wrapper->send(fb::GetIamAccessTokenClaimsEventT())));
    ASSERT_TRUE(claims.claims);
    std::map<std::string, std::string> byKey;
    // Collected by key, so the order of the claims does not matter. A missing key or value counts
    // as empty text.
    for (const auto& claim : *claims.claims)
        byKey[claim.key.value_or("")] = claim.value.value_or("");
    EXPECT_EQ(byKey["sub"], "10004");
    EXPECT_EQ(byKey["tenantId"], "demobank");
    EXPECT_EQ(byKey["email"], "clara.token@example.org");

    // An authorisation code from the tool is good once, for its tenant and client.
    const std::string code = ctl({"issue-auth-code", "kind=sign-in", "tenant=demobank", "user=40001",
                                  "email=d@example.org", "client=stub-login"})["result"]["code"];
    fb::SetAuthorisationCodeEventT authorisation;
    // Only the tenant is wrong. The refusal must not spend the code, since the same code is
    // accepted for the right tenant below.
    authorisation.tenantId = "otherbank";
    authorisation.clientId = "stub-login";
    authorisation.authorisationCode = code;
    EXPECT_NE(static_cast<int>(as<fb::SetAuthorisationCodeResultEventT>(awaitEvent(m_wrapper->send(authorisation))).status), 0);
    authorisation.tenantId = "demobank";
    EXPECT_EQ(static_cast<int>(as<fb::SetAuthorisationCodeResultEventT>(awaitEvent(m_wrapper->send(authorisation))).status), 0);
    // the sign-in activated the user on this device: it is listed from now on
    bool listed = false;
    const auto listing = ctl({"list-users"});
    for (const auto& entry : listing["result"])
        listed = listed || entry["user"] == "40001";
    // Prints the whole list on failure, as the flag alone would not show who was listed instead.
    EXPECT_TRUE(listed) << listing.dump();
    EXPECT_NE(static_cast<int>(as<fb::SetAuthorisationCodeResultEventT>(awaitEvent(m_wrapper->send(authorisation))).status), 0);
    fb::ClearIamTokenCacheEventT clear;
    clear.user = who("40001");
    static_cast<void>(as<fb::ClearIamTokenCacheResultEventT>(awaitEvent(m_wrapper->send(clear))));
    // The exchange worked for the earlier user. With the signed-in user's cache cleared, the same
    // request gives no token.
    EXPECT_FALSE(as<fb::ExchangeIamTokenResultEventT>(awaitEvent(m_wrapper->send(exchange))).token);
}

// A server-driven sign-in's code names one account and one flow's client: Carl's pending
// code never signs Anna in, a code value pending for one account cannot be issued for
// another, a code is taken only with the client it was issued to, and only once.
TEST_F(StandInServerTest, AnAuthorisationCodeSignsInOnlyItsOwnAccountOnce)
{
    start();
    // Names the user the server holds to be signed in, read from the "sub" claim. Without claims
    // it gives an empty string.
    const auto claimedUser = [&] {
        const auto& claims =
            as<fb::GetIamAccessTokenClaimsResultEventT>(awaitEvent(m_wrapper->send(fb::GetIamAccessTokenClaimsEventT())));
        std::string sub;
        // A missing list is replaced by an empty one of the same type, so the loop runs zero
        // times.
        for (const auto& claim : claims.claims.value_or(decltype(claims.claims)::value_type{}))
            if (claim.key == "sub")
                sub = claim.value.value_or("");
        return sub;
    };
    // The tenant is the same throughout; the tests vary only the code and the client.
    const auto redeem = [&](const std::string& code, const std::string& client) {
        fb::SetAuthorisationCodeEventT authorisation;
        authorisation.tenantId = "demobank";
        authorisation.authorisationCode = code;
        authorisation.clientId = client;
        return static_cast<int>(as<fb::SetAuthorisationCodeResultEventT>(awaitEvent(m_wrapper->send(authorisation))).status);
    };
    // Carl signed in inside someone else's flow and never redeemed his code
    ctl({"issue-auth-code", "kind=sign-in", "tenant=demobank", "user=carl", "email=carl@example.org",
         "client=stub-login", "code=shared-code"});
    // Asks for the very code that is still pending for another user. tool() is used because the
    // command must fail.
    const auto [taken, status] =
        tool({"issue-auth-code", "kind=sign-in", "tenant=demobank", "user=anna", "email=anna@example.org",
              "client=stub-login", "code=shared-code"});
    EXPECT_NE(status, 0) << "a pending code stands for one account: " << taken.dump();
    // No code is given here, so the server makes one up, which must differ from the one still
    // pending.
    const std::string annasCode =
        ctl({"issue-auth-code", "kind=sign-in", "tenant=demobank", "user=anna", "email=anna@example.org",
             "client=stub-subsequent-login", "access-token=annas-token"})["result"]["code"];
    ASSERT_NE(annasCode, "shared-code");

    // Checked before the good attempt: a refusal for the wrong client must not use up the code.
    EXPECT_NE(redeem(annasCode, "stub-login"), 0) << "issued to another client";
    EXPECT_EQ(redeem(annasCode, "stub-subsequent-login"), 0);
    EXPECT_EQ(claimedUser(), "anna");
    fb::ExchangeIamTokenEventT exchange;
    exchange.audience = "IDPLogin";
    EXPECT_EQ(as<fb::ExchangeIamTokenResultEventT>(awaitEvent(m_wrapper->send(exchange))).token, "annas-token")
        << "the account actions carry the identity server's token for Anna";
    EXPECT_NE(redeem(annasCode, "stub-subsequent-login"), 0) << "good once";
    // The failed second attempt also leaves the current sign-in as it was.
    EXPECT_EQ(claimedUser(), "anna");
    bool carlListed = false;
    const auto listing = ctl({"list-users"});
    for (const auto& entry : listing["result"])
        carlListed = carlListed || entry["user"] == "carl";
    // Issuing a code does not activate anybody; that happens only when the code is redeemed.
    EXPECT_FALSE(carlListed) << "Carl is not activated on this device";

    // Still good after the refused attempt to issue it for somebody else, and still bound to the
    // first user.
    EXPECT_EQ(redeem("shared-code", "stub-login"), 0) << "Carl's own code, with its client, is his";
    EXPECT_EQ(claimedUser(), "carl");
}

// The token sign-in's codes come from the identity server (here the demo's stub), which
// registers each with the stand-in through the control tool as it hands it out: the code of
// Clara's sign-in never signs in Dan, who is known on this device too, and signs Clara in
// once. The environment the token demo once ran the stand-in in, which took any code on
// trust, widens nothing.
TEST_F(StandInServerTest, ATokenSignInsCodeSignsInOnlyItsOwnUserOnce)
{
    // Sets the variable for the whole test and removes it in the destructor, so it is gone even
    // when an ASSERT leaves the test early.
    struct TrustSetting
    {
        TrustSetting() { ::setenv("QV_STAND_IN_TRUST_IDP_CODES", "1", 1); }
        ~TrustSetting() { ::unsetenv("QV_STAND_IN_TRUST_IDP_CODES"); }
    } trust;
    // Starts after the variable was set, so the server has every chance to see it.
    start();
    // User 10005 is given a token here, so that two users are activated and a code could be
    // mistaken for the other's.
    ctl({"issue-code", "tenant=demobank", "user=10005", "token=dans-token"});
    for (const auto& [user, token] : {std::pair{"10004", "demo-token-10004"}, std::pair{"10005", "dans-token"}})
        ASSERT_EQ(activateWithToken(user, token), 0) << user;
    token_identity_stub::TokenIdentityStub stub("demobank");
    // Atomic, so that the callback may count from whichever thread the stub calls it on.
    std::atomic<int> refused{0};
    // The socket path is copied into the callback, which therefore does not depend on the fixture
    // when it runs.
    stub.setOnCodeIssued([&refused, socket = folder() + "/control.sock"](const token_identity_stub::IssuedCode& issued) {
        // Counted instead of asserted here. The total is checked at the end, where it tells a code
        // that was never registered from one that was refused.
        if (!token_identity_stub::registerWithStandIn(QV_STAND_IN_CTL, {"--socket", socket}, issued))
            ++refused;
    });
    ASSERT_GT(stub.start(), 0);
    httplib::Client identityServer(stub.baseUrl());
    // the stub answers a sign-in once the control tool, a program of its own, took the code: on a
    // busy machine that takes longer than the client's usual five seconds
    identityServer.set_read_timeout(std::chrono::milliseconds(test_support::kWaitLimit));
    const auto signInAtTheIdentityServer = [&](const std::string& user) {
        // as the stub's own sign-in page posts it
        const auto answer = identityServer.Post("/signin", httplib::Headers{{"Origin", stub.baseUrl()}},
                                                httplib::Params{{"user", user}, {"otp", "1"}});
        // Without an answer the address stays empty, which the search below turns into an empty
        // code.
        const std::string address = answer ? answer->get_header_value("Location") : "";
        const auto at = address.find("&code=");
        // Skips the six characters of "&code=" and takes the rest, so the code has to be the last
        // parameter of the address.
        return at == std::string::npos ? std::string() : address.substr(at + 6);
    };
    const auto loginByCode = [&](const std::string& user, const std::string& code) {
        fb::LoginWithTokenEventT login;
        login.userIdentifier = who(user);
        login.authorisationCode = code;
        return static_cast<int>(as<fb::LoginResultEventT>(awaitEvent(m_wrapper->send(login))).status);
    };

    const std::string clarasCode = signInAtTheIdentityServer("10004");
    ASSERT_FALSE(clarasCode.empty());
    // Tried before the rightful login, which must still succeed afterwards: an attempt by the
    // wrong user does not spend the code.
    EXPECT_NE(loginByCode("10005", clarasCode), 0) << "Clara's code never signs Dan in";
    EXPECT_EQ(loginByCode("10004", clarasCode), 0);
    EXPECT_NE(loginByCode("10004", clarasCode), 0) << "good once";

    const std::string dansCode = signInAtTheIdentityServer("10005");
    ASSERT_FALSE(dansCode.empty());
    // The codes must differ, or the check that follows would fail merely because a spent code was
    // used.
    EXPECT_NE(dansCode, clarasCode);
    EXPECT_NE(loginByCode("10004", dansCode), 0) << "Dan's code never signs Clara in";
    EXPECT_EQ(loginByCode("10005", dansCode), 0);
    EXPECT_EQ(refused, 0) << "the stand-in took every code the stub issued";
}

// An authorisation code ends the one kind of sign-in its issuer named: the server-driven
// sign-in's (bound to its flow's client) is never taken by a token login, and the token
// login's is never taken by the set-authorisation-code request, whatever client that names.
// A pending code lasts ten minutes on the stand-in's clock, as an identity server's does.
TEST_F(StandInServerTest, ACodeEndsOnlyTheSignInItWasIssuedForWithinTenMinutes)
{
    start();
    ASSERT_EQ(activateWithToken("10004", "demo-token-10004"), 0);
    const auto signIn = [&](const std::string& code, const std::string& client) {
        fb::SetAuthorisationCodeEventT authorisation;
        authorisation.tenantId = "demobank";
        authorisation.authorisationCode = code;
        authorisation.clientId = client;
        return static_cast<int>(
            as<fb::SetAuthorisationCodeResultEventT>(awaitEvent(m_wrapper->send(authorisation))).status);
    };
    const auto tokenLogin = [&](const std::string& code) {
        fb::LoginWithTokenEventT login;
        login.userIdentifier = who("10004");
        login.authorisationCode = code;
        return static_cast<int>(as<fb::LoginResultEventT>(awaitEvent(m_wrapper->send(login))).status);
    };
    const auto issue = [&](const QString& kind, const QString& client) {
        QStringList arguments{"issue-auth-code", "tenant=demobank", "user=10004", kind};
        // An empty client leaves the argument out altogether; "client=" with nothing behind it is
        // a different command, which the table below tests.
        if (!client.isEmpty())
            arguments << client;
        return ctl(arguments)["result"].value("code", "");
    };

    const std::string tokenCode = issue("kind=token-login", "");
    // Tried with an empty client too, so that a code without a client is not matched by a request
    // that names none.
    EXPECT_NE(signIn(tokenCode, ""), 0) << "a token login's code names no client, and no client takes it";
    EXPECT_NE(signIn(tokenCode, "stub-login"), 0);
    // The two refusals before it left the code usable.
    EXPECT_EQ(tokenLogin(tokenCode), 0);

    const std::string signInCode = issue("kind=sign-in", "client=stub-login");
    // The user is the right one, so the kind of the code is what refuses it.
    EXPECT_NE(tokenLogin(signInCode), 0) << "the server-driven sign-in's code";
    EXPECT_EQ(signIn(signInCode, "stub-login"), 0);

    // good for ten minutes (the clock moves on from issue to redemption by itself, too)
    const std::string lasting = issue("kind=sign-in", "client=stub-login");
    // Three codes are issued at the same time: one is redeemed inside the ten minutes, the other
    // two after them.
    const std::string late = issue("kind=sign-in", "client=stub-login");
    const std::string lateToken = issue("kind=token-login", "");
    // 540 seconds leave one minute of the 600 for the time that the test itself takes.
    ctl({"advance-clock", "seconds=540"});
    EXPECT_EQ(signIn(lasting, "stub-login"), 0);
    ctl({"advance-clock", "seconds=120"});
    // 540 + 120 = 660 seconds, which is past the 600. The same client redeemed its twin before, so
    // only the age differs.
    EXPECT_NE(signIn(late, "stub-login"), 0) << "expired";
    EXPECT_NE(tokenLogin(lateToken), 0) << "expired";

    // the issuer must say which sign-in a code ends, and a server-driven one's client
    const struct
    {
        // Names the case in a failure message.
        const char* what;
        QStringList arguments;
    } refused[] = {
        {"no kind", {"client=stub-login"}},
        {"an unknown kind", {"kind=password", "client=stub-login"}},
        {"a sign-in without its client", {"kind=sign-in"}},
        {"a sign-in with an empty client", {"kind=sign-in", "client="}},
        {"a token login with a client", {"kind=token-login", "client=stub-login"}},
    };
    for (const auto& c : refused) {
        // The common arguments are valid, so the added ones alone decide the refusal.
        const auto [reply, status] = tool(QStringList{"issue-auth-code", "tenant=demobank", "user=10004"} + c.arguments);
        EXPECT_NE(status, 0) << c.what << ": " << reply.dump();
    }
}

TEST_F(StandInServerTest, ARemovedUsersDemoLetterWorksAgainAndAWrongCodeIsNamedAsSuch)
{
    start();
    ASSERT_EQ(static_cast<int>(activate("10001", "123456", "135792").status), 0);
    static_cast<void>(as<fb::StartSetUserIdToDeleteEventT>(awaitEvent(m_wrapper->send(fb::StartDeleteUserEventT()))));
    fb::ProvideSetUserIdToDeleteEventT remove;
    remove.userIdentifier = who("10001");
    ASSERT_EQ(static_cast<int>(as<fb::DeleteUserResultEventT>(awaitEvent(m_wrapper->send(remove))).status), 0);

    // after the removal (a factory reset removes every user this way) the bank's letter is new
    EXPECT_EQ(static_cast<int>(activate("10001", "999999", "135792").status), kWrongCredentials);
    // The same letter works a second time because the user was removed, while the wrong code
    // before it is still named as wrong.
    EXPECT_EQ(static_cast<int>(activate("10001", "123456", "135792").status), 0);
    stop();

    // a state file of an earlier run that kept the letter spent after the removal
    auto state = nlohmann::json::parse(readAll(folder() + "/stand-in-state.json"));
    // Rewrites the file after stop(), so the server neither overwrites the change nor misses it at
    // the next start.
    state["users"] = nlohmann::json::array();
    // Both letters are marked as spent although no user is left, a contradiction the server must
    // resolve in favour of the letters.
    state["usedContracts"] = nlohmann::json::array({"demobank/10001/123456", "demobank/10002/234567"});
    // The unnamed stream is closed at the end of this statement, before the server starts.
    std::ofstream(folder() + "/stand-in-state.json", std::ios::trunc) << state.dump();
    start();
    // Shows that the spent mark does not change how a wrong code is reported.
    EXPECT_EQ(static_cast<int>(activate("10002", "999999", "135792").status), kWrongCredentials);
    EXPECT_EQ(static_cast<int>(activate("10001", "123456", "135792").status), 0);
    EXPECT_EQ(static_cast<int>(activate("10002", "234567", "246801", true).status), 0);
}

TEST_F(StandInServerTest, AnOverlongActivationCodeIsAWrongCode)
{
    start();
    // One character more than a real code, then 4096, then 32 << 20 = 33554432 characters, which
    // is 32 MiB.
    for (const std::size_t length : {std::size_t{7}, std::size_t{4096}, std::size_t{32} << 20}) {
        EXPECT_EQ(static_cast<int>(activate("10001", std::string(length, '1'), "135792").status), kWrongCredentials)
            << length;
    }
    // Begins with the valid code 123456, so a comparison of only the first six characters would
    // let it in.
    EXPECT_EQ(static_cast<int>(activate("10001", "1234567", "135792").status), kWrongCredentials) << "longer, same start";
    // The wrong codes have cost the user nothing, and the server still works after the largest
    // one.
    EXPECT_EQ(static_cast<int>(activate("10001", "123456", "135792").status), 0);
}

TEST_F(StandInServerTest, AStateFolderThatIsNotPrivateIsRefusedAndLeftAlone)
{
    // The permissions of the folder and whether it should belong to another user.
    struct Case
    {
        mode_t mode;
        bool foreign;
    };
    for (const Case& c : {Case{0755, false}, Case{0777, true}}) {
        ASSERT_EQ(::mkdir(folder().c_str(), 0700), 0);
        // mkdir's mode is reduced by the process's umask, so the exact permissions are set in a
        // second step.
        ASSERT_EQ(::chmod(folder().c_str(), c.mode), 0);
        // The owner is changed only for the foreign case; -1 keeps the group. Without the
        // privilege chown fails, and the case is skipped after its folder has been removed.
        if (c.foreign && ::chown(folder().c_str(), ::geteuid() + 1, static_cast<gid_t>(-1)) != 0) {
            ASSERT_EQ(::rmdir(folder().c_str()), 0);
            continue; // only a privileged run can make a folder of another user
        }
        start();
        const auto& result = as<fb::StartResultEventT>(awaitEvent(m_wrapper->send(fb::StartEventT())));
        // The octal output makes the mode in a failure message readable as permissions.
        EXPECT_EQ(static_cast<int>(result.sdkState), 2) << std::oct << c.mode;
        EXPECT_EQ(static_cast<int>(result.status), 11);
        // Activation needs a place to store the user, so it must fail as well as the start.
        EXPECT_NE(static_cast<int>(activate("10001", "123456", "135792").status), 0);
        stop();
        struct stat mode{};
        ASSERT_EQ(::stat(folder().c_str(), &mode), 0);
        EXPECT_EQ(mode.st_mode & 0777, c.mode) << "the folder is not changed";
        EXPECT_FALSE(QFile::exists(QString::fromStdString(folder() + "/stand-in-state.json")));
        // Removes only an empty folder, so it also shows that neither a socket nor another file
        // was left inside.
        ASSERT_EQ(::rmdir(folder().c_str()), 0);
    }
}

TEST_F(StandInServerTest, AStateFolderSwappedForALinkWhileRunningIsNotFollowed)
{
    start();
    ASSERT_EQ(static_cast<int>(activate("10001", "123456", "135792").status), 0);
    // The folder that the server checked when it started, under its new name.
    const std::string moved = folder() + ".checked";
    const std::string elsewhere = m_home.path().toStdString() + "/elsewhere";
    // Private and owned by the same user, so its permissions give the server no reason to refuse
    // it; only the link does.
    ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
    ASSERT_EQ(::rename(folder().c_str(), moved.c_str()), 0);
    // From here on the old path leads to the other folder, while the server is still running.
    ASSERT_EQ(::symlink(elsewhere.c_str(), folder().c_str()), 0);

    // Forces the server to write its state after the swap, and the write must succeed.
    EXPECT_EQ(static_cast<int>(activate("10002", "234567", "246801", true).status), 0);

    EXPECT_FALSE(QFile::exists(QString::fromStdString(elsewhere + "/stand-in-state.json")))
        << "the link's folder is not written";
    // The new user has to appear in the moved folder, which shows that the state was saved and not
    // just dropped.
    EXPECT_NE(readAll(moved + "/stand-in-state.json").find("10002"), std::string::npos)
        << "the folder that was checked is";
}

TEST_F(StandInServerTest, TheToolsHelpNamesTheFolderOnThisSystem)
{
    QProcess process;
    // Called without --socket, so the help has to work out the folder from the environment that
    // SetUp prepared.
    process.start(QStringLiteral(QV_STAND_IN_CTL), {"--help"});
    ASSERT_TRUE(process.waitForFinished(test_support::kWaitLimit));
    const std::string help = process.readAllStandardOutput().toStdString();
    EXPECT_NE(help.find(m_home.path().toStdString() + "/CorvaneAuthenticator/control.sock"), std::string::npos) << help;
    // The path must not be given in the form of another system.
    EXPECT_EQ(help.find("%AppData%\\CorvaneAuthenticator"), std::string::npos) << help;
}

// A loopback HTTP server for the SDK's HTTP requests. Its slow route waits until the
// test ends, so that the request's own time-out is what ends it.
class LoopbackServer
{
public:
    // Returns only when the server is listening, so a test can send requests at once.
    LoopbackServer()
    {
        m_server.Post("/login", [](const httplib::Request& request, httplib::Response& response) {
            response.status = 302;
            response.set_header("Location", "http://127.0.0.1/next");
            response.set_header("Set-Cookie", "session=1");
            // The reply repeats what arrived. The word " injected" appears only if a header of
            // that name came through, which lets a test see it from the answer.
            response.set_content("seen " + request.get_header_value("X-Extra") + " " + request.body
                                     + (request.has_header("Injected") ? " injected" : ""),
                                 "text/plain");
        });
        m_server.Get("/slow", [this](const httplib::Request&, httplib::Response& response) {
            std::unique_lock lock(m_mutex);
            // The condition guards against waking up early and lets a request that comes after the
            // release pass straight through.
            m_release.wait(lock, [this] { return m_released; });
            response.set_content("late", "text/plain");
        });
        // The system picks a free port. Binding here, before the thread starts, means the number
        // is known and no other thread touches it.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // Without this wait a quick test could stop the server before it had begun to listen.
        while (!m_server.is_running())
            std::this_thread::yield();
    }
    ~LoopbackServer()
    {
        {
            const std::lock_guard lock(m_mutex);
            // Set under the mutex, so a waiting handler cannot miss the change between its check
            // and its sleep.
            m_released = true;
        }
        m_release.notify_all();
        // Comes after the release, since a handler still waiting in the slow route would keep the
        // thread from ending and join() from returning.
        m_server.stop();
        m_thread.join();
    }
    int port() const { return m_port; }

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    std::mutex m_mutex;
    std::condition_variable m_release;
    bool m_released = false;
};

TEST_F(StandInServerTest, HttpRequestsGoToLoopbackOnlyAndFollowNoRedirect)
{
    // Created before the bridge so that its port is known for the addresses below.
    LoopbackServer server;
    start();
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port());

    fb::CreateHttpCommonRequestEventT post;
    post.fullUrl = base + "/login";
    post.httpMethod = static_cast<fb::CreateHttpCommonRequestHttpMethod>(1);
    post.content = "user=10001";
    post.contentType = "application/x-www-form-urlencoded";
    fb::HttpHeaderT extra;
    extra.tag = "X-Extra";
    extra.value = "yes";
    fb::HttpHeaderT smuggled;
    smuggled.tag = "X-Other";
    // Written unchanged into a request, the line break would end this header and start another one
    // called Injected.
    smuggled.value = "a\r\nInjected: 1";
    post.httpHeaders = std::vector<fb::HttpHeaderT>{extra, smuggled};
    const auto& answer = as<fb::CreateHttpCommonRequestResultEventT>(awaitEvent(m_wrapper->send(post)));
    EXPECT_EQ(static_cast<int>(answer.status), 0);
    // The redirect itself is the answer; a client that followed it would report the status of the
    // next page.
    EXPECT_EQ(answer.httpStatus, 302);
    ASSERT_TRUE(answer.responseContent);
    // The good header and the body arrived, and the text does not end in " injected".
    EXPECT_EQ(std::string(answer.responseContent->begin(), answer.responseContent->end()), "seen yes user=10001")
        << "a header value with a line break is dropped";
    ASSERT_TRUE(answer.responseHeaders);
    bool location = false;
    // The test server sends "Location", so finding the lower-case name shows that the SDK changed
    // it.
    for (const auto& header : *answer.responseHeaders)
        location = location || (header.tag == "location" && header.value == "http://127.0.0.1/next");
    EXPECT_TRUE(location) << "header names are lower-cased and the redirect is not followed";

    struct Case
    {
        std::string url;
        int status;
    };
    // short for the server that never answers, and only for it: a busy machine may take longer for
    // the answers above
    ::setenv("QV_STAND_IN_HTTP_TIMEOUT_MS", "300", 1);
    // The slow route gives the time-out status 4. A loopback port nobody is expected to serve, a
    // host that is not loopback and a file address give 1.
    for (const Case& failing : {Case{base + "/slow", 4}, Case{"http://127.0.0.1:1/", 1},
                                Case{"http://192.0.2.1/", 1}, Case{"file:///etc/passwd", 1}}) {
        fb::CreateHttpCommonRequestEventT get;
        get.fullUrl = failing.url;
        const auto& result = as<fb::CreateHttpCommonRequestResultEventT>(awaitEvent(m_wrapper->send(get)));
        EXPECT_EQ(static_cast<int>(result.status), failing.status) << failing.url;
    }
    // Closes the bridge while the time-out is still set and the loopback server still exists; the
    // server is destroyed when the test returns.
    stop();
    ::unsetenv("QV_STAND_IN_HTTP_TIMEOUT_MS");
}

} // namespace
