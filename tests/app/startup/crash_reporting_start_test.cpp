/*
 * Checks that crash reporting starts only from an enabled configuration and that page changes end
 * up in the error report. The tests pass startCrashReporting a sender that stores each report in a
 * vector, so a report body can be parsed and inspected. The reporter is reached through static
 * functions, so the fixture stops it after each test to keep it from carrying over.
 */
#include "app/startup/start_up.h"
#include "crash_reporting/crash_reporter.h"
#include "plinquet/plinquet.h"
#include "support/widget_test.h"

#include <nlohmann/json.hpp>

#include "support/run_task.h"

#include <QStandardPaths>

#include <algorithm>
#include <sstream>

using namespace app;

namespace {

using test_support::runTask;

class NamedHost final : public plinquet::PlinquetPlatform
{
public:
    QCoro::Task<std::optional<std::string>> getDeviceName() override { co_return std::string("DESKTOP-1"); }
};

Route page(const char* name)
{
    Route route;
    route.name = QString::fromLatin1(name);
    route.build = [] { return new QWidget; };
    return route;
}

// Reads an envelope line by line: two header lines come first, and the third is the JSON of the
// first item. Anything after that is ignored.
nlohmann::json eventOf(const std::string& body)
{
    std::istringstream lines(body);
    std::string line;
    std::getline(lines, line);
    std::getline(lines, line);
    std::getline(lines, line);
    return nlohmann::json::parse(line);
}

struct CrashReportingStartTest : testing::Test
{
    std::vector<crash_reporting::OutgoingReport> sent;
    // Captures the fixture, so this sender must not be called once the test object is gone.
    crash_reporting::ReportSender recorder = [this](const crash_reporting::OutgoingReport& report) {
        sent.push_back(report);
        return true;
    };
    FeatureConfig features;

    void SetUp() override
    {
        QStandardPaths::setTestModeEnabled(true); // the pending-record folder stays out of the user's data
        plinquet::PlinquetPlatform::setInstance(std::make_unique<NamedHost>());
    }
    void TearDown() override { crash_reporting::CrashReporter::stop(); }

    // Until a test calls this, sentryConfig stays unset, which is the first case below.
    void configure(bool enabled)
    {
        SentryConfig sentry;
        sentry.enableSentry = enabled;
        sentry.sentryDnsUrl = "https://key@reports.example/12";
        features.sentryConfig = sentry;
    }
};

TEST_F(CrashReportingStartTest, StartsOnlyWhenEnabledWithTheDevicesHostName)
{
    EXPECT_FALSE(runTask(startCrashReporting(features, recorder))); // no "sentryConfig"
    configure(false);
    EXPECT_FALSE(runTask(startCrashReporting(features, recorder)));
    EXPECT_EQ(crash_reporting::CrashReporter::current(), nullptr);

    configure(true);
    ASSERT_TRUE(runTask(startCrashReporting(features, recorder)));
    auto* reporter = crash_reporting::CrashReporter::current();
    ASSERT_NE(reporter, nullptr);
    EXPECT_EQ(reporter->device().name, "DESKTOP-1");
    // The 12 that ends the configured address becomes the project in the path, and the key before
    // the @ is left out.
    EXPECT_EQ(reporter->dsn().envelopeUrl(), "https://reports.example/api/12/envelope/");
    EXPECT_TRUE(reporter->captureException(std::make_exception_ptr(std::bad_alloc())));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(eventOf(sent[0].body)["environment"], "DEV");
}

TEST_F(CrashReportingStartTest, EveryChangeOfTheTopPageReachesTheReport)
{
    Navigator navigator;
    navigator.setAnimationsEnabled(false);
    observeNavigation(navigator); // before reporting starts: nothing is kept yet
    // Pushed too early to leave an entry of its own, yet it must be remembered: it is the "from"
    // of the first change expected below.
    navigator.push(page("SplashRoute"));
    configure(true);
    ASSERT_TRUE(runTask(startCrashReporting(features, recorder)));

    navigator.replaceAll({page("WelcomeRoute")});
    navigator.push(page("ActivationRoute"));
    navigator.pop();
    navigator.replaceAll({page("WelcomeRoute")}); // the same top page: no change
    ASSERT_TRUE(crash_reporting::CrashReporter::current()->captureException(std::make_exception_ptr(1)));
    crash_reporting::CrashReporter::flushTraces();

    // the error report among the page traces
    const auto report = std::find_if(sent.begin(), sent.end(), [](const crash_reporting::OutgoingReport& r) {
        // Page traces go through the same recorder, so the position in the vector says nothing;
        // the item header's type picks out the error.
        return r.body.find("{\"length\":") != std::string::npos &&
               r.body.find("\"type\":\"event\"}") != std::string::npos;
    });
    ASSERT_NE(report, sent.end());
    const auto crumbs = eventOf(report->body)["breadcrumbs"]["values"];
    std::vector<std::pair<std::string, std::string>> changes;
    for (const auto& crumb : crumbs)
        changes.emplace_back(crumb["data"]["from"], crumb["data"]["to"]);
    // Four navigations follow the start but only three pairs are expected, because the last one
    // leaves WelcomeRoute on top.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"SplashRoute", "WelcomeRoute"}, {"WelcomeRoute", "ActivationRoute"}, {"ActivationRoute", "WelcomeRoute"}};
    EXPECT_EQ(changes, expected);
}

} // namespace
