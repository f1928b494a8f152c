#include <gtest/gtest.h>

#include "crash_reporting/crash_reporter.h"
#include "crash_reporting/dsn.h"
#include "support/core_application.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "support/run_task.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

using namespace crash_reporting;
using nlohmann::json;

template <typename T>
T runTask(QCoro::Task<T> task)
{
    test_support::coreApplication();
    return test_support::runTask(std::move(task));
}

DeviceNameSource deviceNamed(std::optional<std::string> name)
{
    return [name]() -> QCoro::Task<std::optional<std::string>> { co_return name; };
}

// The envelope's three lines: header, item header, event.
struct Envelope
{
    json header, item, event;
    std::string payload;
};

Envelope split(const std::string& body)
{
    std::istringstream lines(body);
    std::string header, item, payload;
    std::getline(lines, header);
    std::getline(lines, item);
    std::getline(lines, payload);
    return {json::parse(header), json::parse(item), json::parse(payload), payload};
}

struct ReporterFixture : testing::Test
{
    std::vector<OutgoingReport> sent;
    ReportSender recorder = [this](const OutgoingReport& report) {
        sent.push_back(report);
        return true;
    };
    void TearDown() override { CrashReporter::stop(); }
};

TEST(DsnTest, ParsesTheServiceAddressAndRefusesWhatItCannotUseSafely)
{
    struct Case
    {
        const char* dsn;
        std::optional<std::string> envelopeUrl;
        std::string key;
    };
    const std::vector<Case> cases = {
        {"https://abc123@o1.ingest.example.com/42", "https://o1.ingest.example.com/api/42/envelope/", "abc123"},
        {"https://key:secret@host.example:8443/base/path/7/", "https://host.example:8443/base/path/api/7/envelope/",
         "key"},
        {"http://key@127.0.0.1:9000/3", "http://127.0.0.1:9000/api/3/envelope/", "key"},
        {"http://key@localhost/3", "http://localhost/api/3/envelope/", "key"},
        {"http://key@reports.example.com/3", std::nullopt, ""},  // plain http beyond this machine
        {"http://key@127.0.0.1.example/3", std::nullopt, ""},     // not loopback
        {"http://key@127.0.0.1.5/3", std::nullopt, ""},
        {"http://key@[::1]:9000/3", "http://[::1]:9000/api/3/envelope/", "key"},
        {"ftp://key@host/1", std::nullopt, ""},
        {"https://host/1", std::nullopt, ""},                     // no key
        {"https://key@host", std::nullopt, ""},                   // no project
        {"https://key@host/", std::nullopt, ""},
        {"https://key@host:0/1", std::nullopt, ""},
        {"https://key@host:x/1", std::nullopt, ""},
        {"https://key@host/1?next=evil", std::nullopt, ""},
        {"https://k y@host/1", std::nullopt, ""},
        {"https://key@ho\xffst/1", std::nullopt, ""},
        {"https://key@host\\evil.example/1", std::nullopt, ""},
        {"", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        const auto dsn = parseDsn(c.dsn);
        ASSERT_EQ(dsn.has_value(), c.envelopeUrl.has_value()) << c.dsn;
        if (!dsn)
            continue;
        EXPECT_EQ(dsn->envelopeUrl(), *c.envelopeUrl) << c.dsn;
        EXPECT_EQ(dsn->authHeader("c/1"), "Sentry sentry_version=7, sentry_client=c/1, sentry_key=" + c.key) << c.dsn;
    }
}

TEST(EnvelopeTest, HoldsTheEventWithItsExactLengthAndSurvivesBrokenText)
{
    const auto dsn = parseDsn("https://key@host/9");
    CrashReport report;
    report.eventId = newEventId();
    report.level = "error";
    report.kind = "std::runtime_error";
    report.environment = "DEV";
    report.device = {"DESKTOP-1", 8};
    report.breadcrumbs = {{1.0, "navigation", "SplashRoute", "WelcomeRoute"},
                          {2.0, "navigation", "WelcomeRoute", "ActivationRoute"}};
    const auto parts = split(envelope(*dsn, report));
    EXPECT_EQ(report.eventId.size(), 32u);
    EXPECT_EQ(parts.header["event_id"], report.eventId);
    EXPECT_EQ(parts.header["dsn"], "https://key@host/9");
    EXPECT_EQ(parts.item["type"], "event");
    EXPECT_EQ(parts.item["length"], parts.payload.size());
    EXPECT_EQ(parts.event["environment"], "DEV");
    EXPECT_EQ(parts.event["level"], "error");
    EXPECT_EQ(parts.event["exception"]["values"][0]["type"], "std::runtime_error");
    EXPECT_EQ(parts.event["contexts"]["device"]["name"], "DESKTOP-1");
    EXPECT_EQ(parts.event["contexts"]["device"]["processor_count"], 8);
    ASSERT_EQ(parts.event["breadcrumbs"]["values"].size(), 2u);
    EXPECT_EQ(parts.event["breadcrumbs"]["values"][1]["data"]["to"], "ActivationRoute");

    report.kind = "bad \xff text";
    report.device.name.reset();
    const auto broken = split(envelope(*dsn, report));
    EXPECT_FALSE(broken.event["contexts"]["device"].contains("name"));
}

TEST_F(ReporterFixture, AnUnusableAddressLeavesReportingOff)
{
    EXPECT_EQ(runTask(CrashReporter::start({"http://key@reports.example.com/1"}, deviceNamed("PC"), recorder)),
              nullptr);
    EXPECT_EQ(CrashReporter::current(), nullptr);
    CrashReporter::recordNavigation("a", "b"); // no reporter: nothing to keep, nothing sent
    EXPECT_TRUE(sent.empty());
}

TEST_F(ReporterFixture, AReportNamesTheErrorsKindButNeverItsTextAndCarriesDeviceAndPageChanges)
{
    CrashReporterOptions options{"https://key@host/5"};
    options.tracesSampleRate = 0; // errors only here
    CrashReporter* reporter = runTask(CrashReporter::start(options, deviceNamed("DESKTOP-1"), recorder));
    ASSERT_NE(reporter, nullptr);
    EXPECT_EQ(reporter->device().name, "DESKTOP-1");
    EXPECT_GT(reporter->device().processorCount.value_or(0), 0);

    for (int i = 0; i < 105; ++i)
        CrashReporter::recordNavigation("page" + std::to_string(i), "page" + std::to_string(i + 1));
    EXPECT_TRUE(reporter->captureException(std::make_exception_ptr(std::runtime_error("PIN 482913 refused"))));

    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].url, "https://host/api/5/envelope/");
    EXPECT_NE(sent[0].authHeader.find("sentry_key=key"), std::string::npos);
    EXPECT_EQ(sent[0].body.find("482913"), std::string::npos);
    const auto event = split(sent[0].body).event;
    EXPECT_EQ(event["exception"]["values"][0]["type"], "std::runtime_error");
    EXPECT_EQ(event["level"], "error");
    EXPECT_EQ(event["environment"], "DEV");
    const auto& crumbs = event["breadcrumbs"]["values"];
    ASSERT_EQ(crumbs.size(), CrashReporter::kMaxBreadcrumbs);
    EXPECT_EQ(crumbs.front()["data"]["from"], "page5"); // the oldest five gave way
    EXPECT_EQ(crumbs.back()["data"]["to"], "page105");
}

TEST_F(ReporterFixture, EachSampledPagesTimeOnTopIsSentAsATraceWhenItLeavesTheTop)
{
    CrashReporterOptions options{"https://key@host/5"};
    ASSERT_EQ(options.tracesSampleRate, 1.0);
    ASSERT_NE(runTask(CrashReporter::start(options, deviceNamed("PC"), recorder)), nullptr);
    CrashReporter::recordNavigation("", "SplashRoute");
    CrashReporter::recordNavigation("SplashRoute", "WelcomeRoute");
    CrashReporter::recordNavigation("WelcomeRoute", "ActivationRoute");
    CrashReporter::flushTraces();
    ASSERT_EQ(sent.size(), 2u); // the page still on top has not ended yet
    std::vector<std::string> pages, traceIds;
    for (const auto& report : sent) {
        const auto parts = split(report.body);
        EXPECT_EQ(parts.item["type"], "transaction");
        EXPECT_EQ(parts.item["length"], parts.payload.size());
        EXPECT_EQ(parts.event["contexts"]["trace"]["op"], "navigation");
        EXPECT_EQ(parts.event["contexts"]["device"]["name"], "PC");
        EXPECT_EQ(parts.event["environment"], "DEV");
        EXPECT_LE(parts.event["start_timestamp"].get<double>(), parts.event["timestamp"].get<double>());
        pages.push_back(parts.event["transaction"]);
        traceIds.push_back(parts.event["contexts"]["trace"]["trace_id"]);
    }
    EXPECT_EQ(pages, (std::vector<std::string>{"SplashRoute", "WelcomeRoute"}));
    EXPECT_NE(traceIds[0], traceIds[1]);
    CrashReporter::stop();

    sent.clear();
    options.tracesSampleRate = 0;
    ASSERT_NE(runTask(CrashReporter::start(options, deviceNamed("PC"), recorder)), nullptr);
    CrashReporter::recordNavigation("", "SplashRoute");
    CrashReporter::recordNavigation("SplashRoute", "WelcomeRoute");
    CrashReporter::flushTraces();
    EXPECT_TRUE(sent.empty());
}

TEST_F(ReporterFixture, AHostWithoutANameGivesARecordWithoutOneAndAFailingSenderIsOnlyFalse)
{
    CrashReporter* reporter = runTask(CrashReporter::start(
        {"https://key@host/5"}, deviceNamed(std::nullopt),
        [](const OutgoingReport&) -> bool { throw std::runtime_error("network gone"); }));
    ASSERT_NE(reporter, nullptr);
    EXPECT_FALSE(reporter->device().name.has_value());
    EXPECT_FALSE(reporter->captureException(std::make_exception_ptr(42)));
    EXPECT_EQ(exceptionKind(std::make_exception_ptr(42)), "int");
    EXPECT_EQ(exceptionKind(nullptr), "unknown");
}

TEST(CrashReporterDeathTest, AnUncaughtExceptionIsReportedAsFatalBeforeTheProcessEnds)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // the same name in the child, which runs this test afresh
    const std::string file = testing::TempDir() + "crash_reporting_test_fatal_report.txt";
    const std::string pending = testing::TempDir() + "crash_reporting_test_terminate_pending";
    std::remove(file.c_str());
    std::remove(pending.c_str());
    EXPECT_DEATH(
        {
            CrashReporterOptions options{"https://key@host/5"};
            options.pendingReportPath = pending;
            runTask(CrashReporter::start(options, deviceNamed("PC"), [file](const OutgoingReport& r) {
                std::ofstream(file) << r.body;
                return true;
            }));
            CrashReporter::recordNavigation("LoginRoute", "DashboardRoute");
            try {
                throw std::logic_error("code 551177");
            } catch (...) {
                std::terminate();
            }
        },
        "");
    std::ifstream in(file);
    std::stringstream body;
    body << in.rdbuf();
    ASSERT_FALSE(body.str().empty());
    const auto event = split(body.str()).event;
    EXPECT_EQ(event["level"], "fatal");
    EXPECT_EQ(event["exception"]["values"][0]["type"], "std::logic_error");
    EXPECT_EQ(event["breadcrumbs"]["values"][0]["data"]["to"], "DashboardRoute");
    EXPECT_EQ(body.str().find("551177"), std::string::npos);
    EXPECT_FALSE(std::ifstream(pending).good()); // the abort that follows leaves no second record
    std::remove(file.c_str());
}

TEST(CrashReporterDeathTest, AFatalSignalLeavesARecordThatTheNextStartSendsOnce)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string pending = testing::TempDir() + "crash_reporting_test_signal_pending";
    std::remove(pending.c_str());
    CrashReporterOptions options{"https://key@host/5"};
    options.pendingReportPath = pending;
    EXPECT_DEATH(
        {
            runTask(CrashReporter::start(options, deviceNamed("PC"), [](const OutgoingReport&) { return true; }));
            CrashReporter::recordNavigation("LoginRoute", "DashboardRoute");
            std::raise(SIGSEGV);
        },
        "");
    ASSERT_TRUE(std::ifstream(pending).good());

    std::vector<OutgoingReport> sent;
    const auto startAndStop = [&](bool serviceTakesIt) {
        runTask(CrashReporter::start(options, deviceNamed("PC"), [&](const OutgoingReport& r) {
            sent.push_back(r);
            return serviceTakesIt;
        }));
        CrashReporter::stop();
    };
    startAndStop(false); // the service does not take it: the record waits for the start after
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_TRUE(std::ifstream(pending).good());

    startAndStop(true);
    ASSERT_EQ(sent.size(), 2u);
    const auto event = split(sent[1].body).event;
    EXPECT_EQ(event["level"], "fatal");
    EXPECT_EQ(event["exception"]["values"][0]["type"], "SIGSEGV");
    EXPECT_EQ(event["breadcrumbs"]["values"][0]["data"]["from"], "DashboardRoute"); // the page on top
    EXPECT_EQ(event["contexts"]["device"]["name"], "PC");
    EXPECT_FALSE(std::ifstream(pending).good());

    std::ofstream(pending) << "something else\n"; // not a record of ours: dropped unsent
    startAndStop(true);
    EXPECT_EQ(sent.size(), 2u);
    EXPECT_FALSE(std::ifstream(pending).good());
}

TEST(CurlSenderTest, PostsTheEnvelopeAndTakesOnlyA2xxAsAccepted)
{
    httplib::Server server;
    std::string body, auth, type;
    int answer = 200;
    server.Post("/api/5/envelope/", [&](const httplib::Request& request, httplib::Response& response) {
        body = request.body;
        auth = request.get_header_value("X-Sentry-Auth");
        type = request.get_header_value("Content-Type");
        response.status = answer;
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); }); // connections wait in the backlog until then

    const ReportSender send = curlSender(std::chrono::seconds(5));
    const OutgoingReport report{"http://127.0.0.1:" + std::to_string(port) + "/api/5/envelope/", "Sentry k=1",
                                "line1\nline2\n"};
    EXPECT_TRUE(send(report));
    EXPECT_EQ(body, "line1\nline2\n");
    EXPECT_EQ(auth, "Sentry k=1");
    EXPECT_EQ(type, "application/x-sentry-envelope");
    answer = 500;
    EXPECT_FALSE(send(report));
    server.stop();
    serving.join();
    EXPECT_FALSE(send(report)); // nobody listening
}

} // namespace
