#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <QtGlobal>
#include <qcoro/qcorotask.h>

#include "crash_reporting/background_sender.h"
#include "crash_reporting/crash_report.h"
#include "crash_reporting/report_sender.h"

namespace crash_reporting {

struct CrashReporterOptions
{
    std::string dsn;
    // The share of pages (0 to 1) whose time on top is sent as a performance trace.
    double tracesSampleRate = 1.0;
    std::string environment = "DEV";
    // Where a crash by a fatal signal leaves its record, to be sent at the next start (a
    // signal handler cannot send). Empty: fatal signals are not caught.
    std::string pendingReportPath;
};

// Where the device record's name comes from (the device-name host service).
using DeviceNameSource = std::function<QCoro::Task<std::optional<std::string>>()>;

// Crash and error reporting to the configured error-reporting service. At most one
// reporter runs per process: once started it reports an ending by std::terminate (with
// the exception in flight, if any) and by a fatal Qt message, each as a "fatal" report,
// and whatever the application hands to captureException as an "error" report. Each
// report carries the device record (name and processor count) and the last
// kMaxBreadcrumbs page changes. A fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT)
// leaves a small record (the signal and the page on top) that the next start sends. With a
// trace rate above 0, each page's time on top is a performance trace, sent in the
// background when the page leaves the top (each page sampled at that rate).
class CrashReporter
{
public:
    static constexpr std::size_t kMaxBreadcrumbs = 100;

    // Starts reporting and completes when it runs: asks `deviceName` for the device's name
    // (awaited once; the name of every report), sends the record a fatal signal left in the
    // previous run, if any, then installs the handlers. With a DSN that
    // parseDsn refuses it prints a warning and completes with null: the application runs
    // without reporting.
    static QCoro::Task<CrashReporter*> start(CrashReporterOptions options, DeviceNameSource deviceName,
                                            ReportSender sender = curlSender());
    // The running reporter, or null.
    static CrashReporter* current();
    // Uninstalls the handlers and forgets the reporter (tests; a run never stops it).
    static void stop();

    // One page change; kept only while a reporter runs.
    static void recordNavigation(const std::string& from, const std::string& to);
    // Waits until the performance traces recorded so far have been sent (tests).
    static void flushTraces();

    // Sends an "error" report naming the exception's type; true when the service took it.
    bool captureException(const std::exception_ptr& error);

    [[nodiscard]] const DeviceRecord& device() const { return m_device; }
    [[nodiscard]] const Dsn& dsn() const { return m_dsn; }

private:
    CrashReporter(Dsn dsn, CrashReporterOptions options, ReportSender sender);

    bool send(std::string level, std::string kind, std::deque<Breadcrumb> breadcrumbs);
    void tracePageChange(const std::string& to); // with m_mutex held
    bool send(std::string level, std::string kind);
    void sendPendingReport();
    void installSignalHandlers();
    static void uninstallSignalHandlers();
    static void onSignal(int signal);
    static void onTerminate();
    static void onMessage(QtMsgType type, const QMessageLogContext& context, const QString& message);

    Dsn m_dsn;
    CrashReporterOptions m_options;
    ReportSender m_sender;
    DeviceRecord m_device;
    std::mutex m_mutex; // guards m_breadcrumbs and m_openPage: a crash may be reported from any thread
    std::deque<Breadcrumb> m_breadcrumbs;
    std::optional<PageTransaction> m_openPage;
    std::timed_mutex m_sendLock; // one send at a time, reports and traces alike
    std::unique_ptr<BackgroundSender> m_traces; // last: its thread ends before the rest goes
};

// The type of the exception held by `error`, demangled ("std::runtime_error");
// "unknown" when it holds none.
std::string exceptionKind(const std::exception_ptr& error);

} // namespace crash_reporting
