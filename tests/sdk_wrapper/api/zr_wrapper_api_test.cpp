#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include <QLoggingCategory>
#include <QObject>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#define CHECKS_LEAKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CHECKS_LEAKS 1
#endif
#endif
#ifdef CHECKS_LEAKS
#include <sanitizer/lsan_interface.h>
#endif

#include "common/errors.h"
#include "sdk_wrapper/api/low_memory_event_producer.h"
#include "sdk_wrapper/api/zr_wrapper_api_impl.h"
#include "sdk_wrapper/fb_generated/auth_events_generated.h"
#include "sdk_wrapper/fb_generated/bridge_events_generated.h"
#include "sdk_wrapper/fb_generated/core_events_generated.h"
#include "sdk_wrapper/fb_generated/transaction_events_generated.h"
#include "stand_in_support.h"

namespace {

namespace api = sdk_wrapper::api;
namespace fb = sdk_wrapper::fb_generated;

using test_support::awaitEvent;
using test_support::RecordingReceiver;
using test_support::ScopedScenario;
using testing::Contains;
using testing::ElementsAre;
using testing::MatchesRegex;
using testing::Not;

// Allocations made while it lives are not reported as leaks (a coroutine frame that is
// meant never to end).
struct LeakCheckPause
{
#ifdef CHECKS_LEAKS
    LeakCheckPause() { __lsan_disable(); }
    ~LeakCheckPause() { __lsan_enable(); }
#endif
};

template <typename T>
const T& as(const api::EventPtr& event)
{
    return dynamic_cast<const T&>(*event);
}

std::vector<std::string> classNames(const std::vector<api::EventPtr>& events)
{
    std::vector<std::string> names;
    for (const auto& event : events)
        names.emplace_back(event->className());
    return names;
}

class ZrWrapperApiTest : public testing::Test
{
protected:
    void start(const std::string& scenario = "", api::ZrWrapperApiOptions options = {})
    {
        const ScopedScenario script(scenario);
        m_wrapper = test_support::startWrapper(std::move(options));
        m_wrapper->setEventReceiver(&m_receiver);
    }

    void TearDown() override
    {
        if (m_wrapper)
            m_wrapper->setEventReceiver(nullptr);
    }

    const api::ZrWrapperApiImplByPort& impl() const
    {
        return static_cast<const api::ZrWrapperApiImplByPort&>(*m_wrapper);
    }
    int64_t replyPort() const { return impl().replyPort(); }

    std::unique_ptr<api::ZrWrapperApi> m_wrapper;
    RecordingReceiver m_receiver;
};

std::vector<std::string> g_loaderLines;

void keepLoaderLine(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    if (context.category && std::string(context.category) == "corvane.sdk.loader")
        g_loaderLines.push_back(message.toStdString());
}

// The start's line with the mode and the durations is a debug line of the loader's
// category: nothing on the terminal of a normal run, there when a logging rule asks for it.
TEST_F(ZrWrapperApiTest, StartWritesTheModeAndTheDurationsOfItsStepsAsADebugLine)
{
    g_loaderLines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(&keepLoaderLine);
    testing::internal::CaptureStdout();
    start();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(g_loaderLines.empty()) << g_loaderLines.front();

    TearDown();
    QLoggingCategory::setFilterRules(QStringLiteral("corvane.sdk.loader.debug=true"));
    start();
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(previous);
    ASSERT_EQ(g_loaderLines.size(), 1u);
    EXPECT_THAT(g_loaderLines.front(),
                MatchesRegex("ZrWrapper API initialized, mode: CommunicationMode\\.byPort, durations: "
                             "\\{created: \\+[0-9]+ \u03BCs, initialized: \\+[0-9]+ \u03BCs, "
                             "producers: \\+[0-9]+ \u03BCs\\}, total: [0-9]+ ms"));
}

TEST_F(ZrWrapperApiTest, StartFailsWithTheFactorysError)
{
    const ScopedScenario scenario("factory=7");

    try {
        test_support::startWrapper();
        FAIL();
    } catch (const common::StateError& error) {
        EXPECT_EQ(error.message(), "Cannot initialize corvane native API, error code: 7");
    }
}

TEST_F(ZrWrapperApiTest, StartRegistersTheReplyPortWithoutWaitingForTheSdk)
{
    start();

    const auto report = test_support::standInReport(*m_wrapper);

    ASSERT_FALSE(report.at("received").empty());
    const auto& first = report.at("received").front();
    EXPECT_EQ(first.at("id"), 10009);
    EXPECT_EQ(first.at("sync"), false);
    EXPECT_EQ(report.at("replyPort"), replyPort());
}

TEST_F(ZrWrapperApiTest, StartAndRestartAreAnsweredOnPortsOfTheirOwnAndNotOfferedToTheReceiver)
{
    start("state=1;users=t1:alice,t2:bob");

    const auto started = awaitEvent(m_wrapper->send(fb::StartEventT()));
    const auto restarted = awaitEvent(m_wrapper->send(fb::RestartEventT()));

    ASSERT_TRUE(started.isSuccess()) << started.failure().toString();
    const auto& result = as<fb::StartResultEventT>(started.value());
    EXPECT_EQ(result.sdkState, fb::SdkState::loginRequired);
    ASSERT_TRUE(result.userIdentifiers);
    ASSERT_EQ(result.userIdentifiers->size(), 2u);
    EXPECT_EQ((*result.userIdentifiers)[0].userId, "alice");
    EXPECT_EQ((*result.userIdentifiers)[1].tenantId, "t2");
    ASSERT_TRUE(restarted.isSuccess()) << restarted.failure().toString();
    EXPECT_EQ(as<fb::RestartResultEventT>(restarted.value()).sdkState, fb::SdkState::loginRequired);
    EXPECT_TRUE(m_receiver.events.empty());
    std::set<int64_t> ports;
    const auto report = test_support::standInReport(*m_wrapper);
    for (const auto& request : report.at("received")) {
        if (request.at("id") == 46 || request.at("id") == 47) {
            EXPECT_EQ(request.at("sync"), true);
            ports.insert(request.at("port").get<int64_t>());
        }
    }
    EXPECT_EQ(ports.size(), 2u) << "each request has a fresh port";
    EXPECT_FALSE(ports.contains(0));
    EXPECT_FALSE(ports.contains(replyPort()));
}

TEST_F(ZrWrapperApiTest, EveryListedAnswerCompletesTheRequest)
{
    start("on.2=post:28|post:23");

    const auto idle = awaitEvent(m_wrapper->send(fb::GetStateEventEventT()));
    const auto busy = awaitEvent(m_wrapper->send(fb::GetStateEventEventT()));

    ASSERT_TRUE(idle.isSuccess());
    EXPECT_EQ(idle.value()->eventid, fb::EventId::IdleEvent);
    ASSERT_TRUE(busy.isSuccess());
    EXPECT_EQ(busy.value()->eventid, fb::EventId::BusyEvent);
}

TEST_F(ZrWrapperApiTest, AnAsynchronousAnswerReachesTheReceiverBeforeItCompletesTheRequest)
{
    start();
    const auto pending = m_wrapper->send(fb::GetStateEventEventT());
    bool readyWhenReceived = true;
    m_receiver.onEvent = [&](const api::EventPtr&) { readyWhenReceived = pending.isReady(); };

    const auto answer = awaitEvent(pending);

    ASSERT_TRUE(answer.isSuccess());
    EXPECT_EQ(answer.value()->eventid, fb::EventId::IdleEvent);
    ASSERT_EQ(m_receiver.events.size(), 1u);
    EXPECT_EQ(m_receiver.events[0], answer.value());
    EXPECT_FALSE(readyWhenReceived);
}

TEST_F(ZrWrapperApiTest, AnAwaitingCoroutineResumesWithTheAnswer)
{
    start();
    auto request = [this]() -> QCoro::Task<fb::EventId> {
        const auto answer = co_await m_wrapper->send(fb::GetStateEventEventT());
        // The whole message was handled before the coroutine goes on.
        EXPECT_EQ(m_receiver.events.size(), 1u);
        co_return answer.isSuccess() ? answer.value()->eventid : fb::EventId::kNoEvent;
    };

    EXPECT_EQ(test_support::awaitTask(request()), fb::EventId::IdleEvent);
}

TEST_F(ZrWrapperApiTest, RequestsExpectingTheSameAnswersAreAnsweredInOrderOneAnswerEach)
{
    // The second request's turn brings both answers: idle first, then busy.
    start("on.2=silent|post:28,post:23");

    const auto first = m_wrapper->send(fb::GetStateEventEventT());
    const auto second = m_wrapper->send(fb::GetStateEventEventT());
    const auto firstAnswer = awaitEvent(first);
    const auto secondAnswer = awaitEvent(second);

    ASSERT_TRUE(firstAnswer.isSuccess());
    ASSERT_TRUE(secondAnswer.isSuccess());
    EXPECT_EQ(firstAnswer.value()->eventid, fb::EventId::IdleEvent);
    EXPECT_EQ(secondAnswer.value()->eventid, fb::EventId::BusyEvent);
    EXPECT_THAT(classNames(m_receiver.events), ElementsAre("IdleEventT", "BusyEventT"));
}

// A cancel, the start of a transaction, tracing and configuration have no answer in the
// table: each ends once the SDK has taken it, and nothing waits for it afterwards.
TEST_F(ZrWrapperApiTest, ARequestThatExpectsNoAnswerEndsOnceTheSdkTookIt)
{
    start("on.1=silent;on.14=silent;on.156=silent;on.157=silent");

    const api::PendingEvent sent[] = {m_wrapper->send(fb::CancelEventT()), m_wrapper->send(fb::StartTransactionEventT()),
                                      m_wrapper->send(fb::EnableOpenCensusTracingEventT()),
                                      m_wrapper->send(fb::ConfigurationEventT())};

    for (const auto& pending : sent) {
        ASSERT_TRUE(pending.isReady());
        EXPECT_NE(pending.result().failure().as<api::NoAnswerExpectedError>(), nullptr)
            << pending.result().failure().toString();
    }
    EXPECT_EQ(impl().waitingCount(), 0u) << "the reply port's registration expects no answer either";
    std::vector<int> taken;
    const auto report = test_support::standInReport(*m_wrapper);
    for (const auto& request : report.at("received"))
        taken.push_back(request.at("id").get<int>());
    EXPECT_THAT(taken, testing::IsSupersetOf({1, 14, 156, 157}));
}

// Whatever way each request of a long connection ends, it leaves the waiting lists and its
// own port: they hold what is in flight, not what the connection has sent.
TEST_F(ZrWrapperApiTest, RequestsLeaveTheWaitingListsByEveryRoad)
{
    start("state=1;users=t1:alice;on.1=silent;on.14=silent;on.27=silent;on.47=silent");
    constexpr int kTransactions = 64;

    for (int round = 0; round < kTransactions; ++round) {
        static_cast<void>(m_wrapper->send(fb::StartTransactionEventT())); // no answer expected
        static_cast<void>(m_wrapper->send(fb::CancelEventT()));
        ASSERT_TRUE(awaitEvent(m_wrapper->send(fb::GetStateEventEventT())).isSuccess()); // answered
        ASSERT_TRUE(awaitEvent(m_wrapper->send(fb::StartEventT())).isSuccess());         // answered on its port
        m_wrapper->send(fb::LoginEventT()).cancel();                                      // given up
        m_wrapper->send(fb::RestartEventT()).cancel();
        for (const auto& silent : {m_wrapper->send(fb::LoginEventT()), m_wrapper->send(fb::RestartEventT())})
            ASSERT_TRUE(awaitEvent(silent.withTimeout(std::chrono::milliseconds(0))).isFailure()); // timed out
    }
    static_cast<void>(test_support::standInReport(*m_wrapper)); // one more round trip

    EXPECT_EQ(impl().waitingCount(), 0u);
    const auto ports = impl().findChildren<api::ReceivePort*>();
    EXPECT_EQ(std::count_if(ports.begin(), ports.end(), [](const api::ReceivePort* port) { return port->isOpen(); }), 1)
        << "only the reply port stays open";
}

TEST_F(ZrWrapperApiTest, AMessageThatNamesNoEventFailsEveryWaitingRequest)
{
    struct Case
    {
        std::string fault;
        const std::type_info& kind;
        std::string message;
    };
    const Case cases[] = {
        {"text:SDK stopped", typeid(common::StateError), "SDK stopped"},
        {"words:3", typeid(common::RangeError), "unexpected message size received from native port"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        start("on.27=silent;on.2=silent|" + c.fault);
        const auto state = m_wrapper->send(fb::GetStateEventEventT());
        const auto login = m_wrapper->send(fb::LoginEventT());

        const auto trigger = m_wrapper->send(fb::GetStateEventEventT());

        for (const auto* pending : {&state, &login, &trigger}) {
            const auto answer = awaitEvent(*pending);
            ASSERT_TRUE(answer.isFailure());
            const auto& error = answer.failure().error();
            EXPECT_EQ(typeid(error), c.kind);
            EXPECT_EQ(answer.failure().error().message(), c.message);
        }
        EXPECT_EQ(impl().waitingCount(), 0u);
        EXPECT_TRUE(m_receiver.events.empty());
        m_wrapper->setEventReceiver(nullptr);
    }
}

TEST_F(ZrWrapperApiTest, AnEventNobodyCanDecodeOrWaitsForIsDroppedWithoutFailingAnyRequest)
{
    // An id past the table, an id of the table without an event class, the reply port's
    // registration (not in the table), a missing buffer under the request's own id, and
    // an unreadable event that no request waits for; then the real answer.
    for (const std::string fault : {"post:10013", "post:122", "post:10009", "null", "broken:53"}) {
        SCOPED_TRACE(fault);
        start("on.13=silent;on.2=silent|" + fault + ",answer");
        const auto state = m_wrapper->send(fb::GetStateEventEventT());
        const auto message = m_wrapper->send(fb::StartDisplayMessageEventT()); // waits for a display message

        const auto trigger = m_wrapper->send(fb::GetStateEventEventT());
        const auto answer = awaitEvent(state);

        ASSERT_TRUE(answer.isSuccess()) << answer.failure().toString();
        EXPECT_EQ(answer.value()->eventid, fb::EventId::IdleEvent);
        EXPECT_FALSE(message.isReady());
        EXPECT_FALSE(trigger.isReady());
        EXPECT_THAT(classNames(m_receiver.events), ElementsAre("IdleEventT"));
        m_receiver.events.clear();
        m_wrapper->setEventReceiver(nullptr);
    }
}

TEST_F(ZrWrapperApiTest, AnUnreadableEventFailsOnlyTheRequestsWaitingForItsId)
{
    // A login waits for its result while an unreadable idle event arrives.
    start("on.27=silent;on.2=silent|broken:28");
    const auto login = m_wrapper->send(fb::LoginEventT());
    const auto first = m_wrapper->send(fb::GetStateEventEventT());

    const auto second = m_wrapper->send(fb::GetStateEventEventT());

    for (const auto* pending : {&first, &second}) {
        const auto answer = awaitEvent(*pending);
        ASSERT_TRUE(answer.isFailure());
        EXPECT_NE(answer.failure().as<common::RangeError>(), nullptr) << answer.failure().toString();
    }
    EXPECT_FALSE(login.isReady());
    EXPECT_TRUE(m_receiver.events.empty());
}

TEST_F(ZrWrapperApiTest, AFailingAnswerOnTheRequestsOwnPortFailsThatRequest)
{
    start("on.46=words:3|text:no start today");

    const auto shortMessage = awaitEvent(m_wrapper->send(fb::StartEventT()));
    const auto text = awaitEvent(m_wrapper->send(fb::StartEventT()));

    ASSERT_TRUE(shortMessage.isFailure());
    EXPECT_NE(shortMessage.failure().as<common::RangeError>(), nullptr);
    ASSERT_TRUE(text.isFailure());
    EXPECT_EQ(text.failure().toString(), "Bad state: no start today");
}

TEST_F(ZrWrapperApiTest, TheEchoEventIsDecodedByTheTransport)
{
    start("on.2=echo:abc,answer");

    const auto answer = awaitEvent(m_wrapper->send(fb::GetStateEventEventT()));

    ASSERT_TRUE(answer.isSuccess());
    EXPECT_EQ(answer.value()->eventid, fb::EventId::IdleEvent);
    ASSERT_THAT(classNames(m_receiver.events), ElementsAre("DevEchoEventT", "IdleEventT"));
    EXPECT_EQ(as<fb::DevEchoEventT>(m_receiver.events[0]).payload, (std::vector<uint8_t>{'a', 'b', 'c'}));
}

TEST_F(ZrWrapperApiTest, UnsolicitedEventsReachTheReceiverButCompleteNoRequest)
{
    // Warnings and errors, and a start result outside a start request, then the real answer.
    start("on.2=post:43,post:44,post:45,post:48,answer");

    const auto answer = awaitEvent(m_wrapper->send(fb::GetStateEventEventT()));

    ASSERT_TRUE(answer.isSuccess());
    EXPECT_EQ(answer.value()->eventid, fb::EventId::IdleEvent);
    EXPECT_THAT(classNames(m_receiver.events), ElementsAre("WarningEventT", "RuntimeErrorEventT", "FatalErrorEventT",
                                                           "StartResultEventT", "IdleEventT"));
}

TEST_F(ZrWrapperApiTest, AReceiverThatRaisesTurnsTheEventIntoAFailureForItsRequests)
{
    start("on.27=silent");
    const auto login = m_wrapper->send(fb::LoginEventT());
    m_receiver.onEvent = [](const api::EventPtr&) { throw common::StateError("receiver broke"); };

    const auto answer = awaitEvent(m_wrapper->send(fb::GetStateEventEventT()));

    ASSERT_TRUE(answer.isFailure());
    EXPECT_EQ(answer.failure().toString(), "Bad state: receiver broke");
    EXPECT_FALSE(login.isReady());
}

TEST_F(ZrWrapperApiTest, AReceiverThatDestroysTheTransportFailsTheRequestsStillWaiting)
{
    // A warning first: the screen that receives it closes and takes the transport along.
    start("on.2=post:43,answer");
    m_receiver.onEvent = [this](const api::EventPtr&) { m_wrapper.reset(); };

    const auto answer = awaitEvent(m_wrapper->send(fb::GetStateEventEventT()));

    EXPECT_EQ(m_wrapper, nullptr);
    ASSERT_TRUE(answer.isFailure());
    EXPECT_NE(answer.failure().as<api::TransportClosedError>(), nullptr);
    EXPECT_EQ(answer.failure().toString(), "Bad state: transport closed");
    EXPECT_THAT(classNames(m_receiver.events), ElementsAre("WarningEventT"));
}

TEST_F(ZrWrapperApiTest, DestroyingTheTransportFailsEveryWaitingRequestAndResumesItsCoroutine)
{
    start("on.2=silent;on.46=silent");
    const auto async = m_wrapper->send(fb::GetStateEventEventT());
    const auto sync = m_wrapper->send(fb::StartEventT());
    std::optional<api::EventResult> resumedWith;
    auto waiting = [&]() -> QCoro::Task<> { resumedWith.emplace(co_await async); };
    auto task = waiting();

    m_wrapper.reset();

    for (const auto* pending : {&async, &sync}) {
        const auto answer = awaitEvent(*pending);
        ASSERT_TRUE(answer.isFailure());
        EXPECT_NE(answer.failure().as<api::TransportClosedError>(), nullptr);
    }
    test_support::runUntil([&] { return resumedWith.has_value(); });
    ASSERT_TRUE(resumedWith->isFailure());
    EXPECT_EQ(resumedWith->failure().toString(), "Bad state: transport closed");
}

TEST_F(ZrWrapperApiTest, ATimedOutOrCancelledRequestLeavesTheNextAnswerToTheNextRequest)
{
    for (const bool timeOut : {true, false}) {
        SCOPED_TRACE(timeOut ? "time-out" : "cancel");
        start("on.2=silent|answer;on.46=silent");
        auto given = m_wrapper->send(fb::GetStateEventEventT());
        auto givenSync = m_wrapper->send(fb::StartEventT());
        if (timeOut) {
            given.withTimeout(std::chrono::milliseconds(0));
            givenSync.withTimeout(std::chrono::milliseconds(0));
        } else {
            given.cancel();
            givenSync.cancel();
        }

        for (const auto* pending : {&given, &givenSync}) {
            const auto ended = awaitEvent(*pending);
            ASSERT_TRUE(ended.isFailure());
            if (timeOut)
                EXPECT_EQ(ended.failure().toString(), "Bad state: request timed out after 0 ms");
            else
                EXPECT_NE(ended.failure().as<api::RequestCancelledError>(), nullptr);
        }
        const auto next = awaitEvent(m_wrapper->send(fb::GetStateEventEventT()));
        ASSERT_TRUE(next.isSuccess());
        EXPECT_EQ(next.value()->eventid, fb::EventId::IdleEvent);
        m_wrapper->setEventReceiver(nullptr);
    }
}

TEST_F(ZrWrapperApiTest, AnAnswerBeforeTheTimeOutCompletesTheRequest)
{
    start();

    const auto answer = awaitEvent(m_wrapper->send(fb::GetStateEventEventT()).withTimeout(std::chrono::hours(1)));

    ASSERT_TRUE(answer.isSuccess());
    EXPECT_EQ(answer.value()->eventid, fb::EventId::IdleEvent);
}

TEST_F(ZrWrapperApiTest, ABoundAwaitResumesOnlyWhileItsObjectLives)
{
    start("on.2=answer|silent");
    auto living = std::make_unique<QObject>();
    auto closing = std::make_unique<QObject>();
    bool livingResumed = false;
    bool closingResumed = false;
    auto run = [](api::PendingEvent pending, QObject* context, bool& resumed) -> QCoro::Task<> {
        static_cast<void>(co_await pending.boundTo(context));
        resumed = true;
    };
    const auto answered = m_wrapper->send(fb::GetStateEventEventT());
    const auto abandoned = m_wrapper->send(fb::GetStateEventEventT());
    auto livingTask = run(answered, living.get(), livingResumed);
    std::optional<QCoro::Task<>> closingTask;
    {
        // The coroutine that is never resumed keeps its frame: not a leak to report.
        const LeakCheckPause pause;
        closingTask.emplace(run(abandoned, closing.get(), closingResumed));
    }

    closing.reset();
    test_support::runUntil([&] { return livingResumed; });
    static_cast<void>(test_support::standInReport(*m_wrapper)); // one more round trip

    EXPECT_FALSE(closingResumed);
    ASSERT_TRUE(abandoned.isReady());
    EXPECT_NE(abandoned.result().failure().as<api::RequestCancelledError>(), nullptr);
    closingTask.reset();
}

TEST_F(ZrWrapperApiTest, ASecondCoroutineAwaitingOneRequestIsAnError)
{
    start("on.2=silent");
    const auto pending = m_wrapper->send(fb::GetStateEventEventT());
    auto first = [&]() -> QCoro::Task<> { static_cast<void>(co_await pending); };
    std::string secondError;
    auto second = [&]() -> QCoro::Task<> {
        try {
            static_cast<void>(co_await pending);
        } catch (const common::StateError& error) {
            secondError = error.message();
        }
    };

    auto firstTask = first();
    auto secondTask = second();

    EXPECT_EQ(secondError, "A pending request is awaited by one coroutine at most");
    pending.cancel();
    test_support::runUntil([&] { return firstTask.isReady(); });
}

TEST_F(ZrWrapperApiTest, ADelayedAnswerStillCompletesItsRequest)
{
    start("on.2=delay:20,answer");

    const auto answer = awaitEvent(m_wrapper->send(fb::GetStateEventEventT()));

    ASSERT_TRUE(answer.isSuccess());
    EXPECT_EQ(answer.value()->eventid, fb::EventId::IdleEvent);
}

TEST_F(ZrWrapperApiTest, EverySendIsLoggedOnceHandedOver)
{
    start();

    static_cast<void>(awaitEvent(m_wrapper->send(fb::GetStateEventEventT())));
    static_cast<void>(awaitEvent(m_wrapper->send(fb::StartEventT())));
    const auto lines = test_support::standInLogLines(test_support::standInReport(*m_wrapper));

    EXPECT_THAT(lines, Contains("1|0|ZrWrapperAPI|Finished event(id: 10009, sync: false). Durations: disabled"));
    EXPECT_THAT(lines, Contains("1|0|ZrWrapperAPI|Finished event(id: 2, sync: false). Durations: disabled"));
    EXPECT_THAT(lines, Contains("1|0|ZrWrapperAPI|Finished event(id: 46, sync: true). Durations: disabled"));
}

TEST_F(ZrWrapperApiTest, LinesBelowTheLogLevelDoNotReachTheSdk)
{
    start("severity=2");

    m_wrapper->log(fb::LogSeverity::v1, "UI.Test", "below");
    m_wrapper->log(fb::LogSeverity::v2, "UI.Test", "at the level");
    const auto lines = test_support::standInLogLines(test_support::standInReport(*m_wrapper));

    EXPECT_EQ(m_wrapper->logLevel(), fb::LogSeverity::v2);
    EXPECT_THAT(lines, Contains("1|2|UI.Test|at the level"));
    EXPECT_THAT(lines, Not(Contains("1|1|UI.Test|below")));
    EXPECT_THAT(lines, Not(Contains(testing::HasSubstr("Finished event"))));
}

TEST_F(ZrWrapperApiTest, SettingTheCurrentLogLevelMakesNoSdkCall)
{
    start("severity=2");

    m_wrapper->setLogLevel(fb::LogSeverity::v2);
    EXPECT_EQ(test_support::standInReport(*m_wrapper).at("setSeverityCalls"), 0);
    m_wrapper->setLogLevel(fb::LogSeverity::v0);
    EXPECT_EQ(test_support::standInReport(*m_wrapper).at("setSeverityCalls"), 1);
    EXPECT_EQ(m_wrapper->logLevel(), fb::LogSeverity::v0);
}

TEST_F(ZrWrapperApiTest, ALogLevelTheSdkDoesNotTakeIsAnArgumentError)
{
    start("severity=2;severity.fixed=1");

    try {
        m_wrapper->setLogLevel(fb::LogSeverity::v0);
        FAIL();
    } catch (const common::ArgumentError& error) {
        EXPECT_EQ(error.message(), "Couldn't set logLevel to 0. Current level is 2");
    }
    EXPECT_EQ(m_wrapper->logLevel(), fb::LogSeverity::v2);
}

TEST_F(ZrWrapperApiTest, AnSdkSeverityOutsideLogSeverityEndsTheStart)
{
    const ScopedScenario scenario("severity=9");

    try {
        test_support::startWrapper();
        FAIL();
    } catch (const common::StateError& error) {
        EXPECT_EQ(error.message(), "Invalid value 9 for bit flag enum LogSeverity");
    }
}

TEST_F(ZrWrapperApiTest, ASendWithoutItsEntryPointRaisesAndIsLoggedAllTheSame)
{
    start("bindings=10005,10006,10007,10008,10010");

    const auto pending = m_wrapper->send(fb::GetStateEventEventT());

    ASSERT_TRUE(pending.isReady());
    try {
        static_cast<void>(pending.result());
        FAIL();
    } catch (const common::LateInitializationError& error) {
        EXPECT_EQ(error.message(), "Field 'sendEventAsync' has not been initialized.");
    }
    EXPECT_THAT(test_support::standInLogLines(test_support::standInReport(*m_wrapper)),
                Contains("1|0|ZrWrapperAPI|Finished event(id: 2, sync: false). Durations: disabled"));
}

TEST_F(ZrWrapperApiTest, StartUpMeasurementsFromThePreferencesReachTheReceiver)
{
    struct Case
    {
        std::string preferences;
        std::vector<std::pair<fb::MeasurementType, int32_t>> delivered;
    };
    const Case cases[] = {
        {R"({"init_jni_duration": 120})", {{fb::MeasurementType::jniInitDuration, 120}}},
        {R"({"init_jni_duration": 0})", {}},
        {R"({})", {}},
        {R"({"init_provider_lib_load_duration": 7, "init_jni_duration": "slow", "native_lib_size": 5000})",
         {{fb::MeasurementType::providerLibLoadDuration, 7}, {fb::MeasurementType::nativeLibSize, 5000}}},
        {R"(not json)", {}},
        {R"({"init_jni_duration": 1.5e331, "native_lib_size": 5000})", {}}, // the whole file is unreadable
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preferences);
        QTemporaryDir folder;
        const auto path = folder.filePath("preferences.json").toStdString();
        std::ofstream(path) << c.preferences;
        m_receiver.events.clear();
        start("", api::ZrWrapperApiOptions{std::nullopt, std::make_shared<api::JsonFilePreferences>(path)});

        // The measurements were queued at start, before this round trip.
        static_cast<void>(test_support::standInReport(*m_wrapper));

        std::vector<std::pair<fb::MeasurementType, int32_t>> delivered;
        for (const auto& event : m_receiver.events) {
            const auto& measurement = as<fb::MeasurementResultEventT>(event);
            delivered.emplace_back(measurement.type, measurement.value);
        }
        EXPECT_EQ(delivered, c.delivered);
        m_wrapper->setEventReceiver(nullptr);
    }
}

TEST_F(ZrWrapperApiTest, AMemoryPressureNoticeReachesOnlyTheReceiver)
{
    start("on.27=silent");
    m_receiver.recordsMemoryNotices = true;
    const auto login = m_wrapper->send(fb::LoginEventT()); // a failure would end it too

    api::LowMemoryEventProducer::instance().observer()->didHaveMemoryPressure();
    static_cast<void>(awaitEvent(m_wrapper->send(fb::GetStateEventEventT())));

    ASSERT_THAT(classNames(m_receiver.events), ElementsAre("LowMemoryEventT", "IdleEventT"));
    const auto& lowMemory = as<fb::LowMemoryEventT>(m_receiver.events[0]);
    EXPECT_EQ(lowMemory.eventid, fb::EventId::LowMemoryEvent);
    EXPECT_EQ(lowMemory.level, fb::LowMemoryLevel::v0);
    EXPECT_EQ(lowMemory.message, api::kLowMemoryMessage);
    EXPECT_FALSE(login.isReady());
}

} // namespace
