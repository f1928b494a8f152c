#include "crash_reporting/crash_reporter.h"

#include <QThread>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>

namespace crash_reporting {

namespace {

constexpr const char* kClient = "corvane-crash-reporting/1.0";

std::unique_ptr<CrashReporter> s_reporter;
std::terminate_handler s_previousTerminate = nullptr;
QtMessageHandler s_previousMessageHandler = nullptr;

double now()
{
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

std::string demangle(const char* name)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> readable(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return status == 0 && readable ? std::string(readable.get()) : std::string(name);
}

} // namespace

std::string exceptionKind(const std::exception_ptr& error)
{
    if (!error)
        return "unknown";
    try {
        std::rethrow_exception(error);
    } catch (...) {
        const std::type_info* type = abi::__cxa_current_exception_type();
        return type ? demangle(type->name()) : std::string("unknown");
    }
}

CrashReporter::CrashReporter(Dsn dsn, CrashReporterOptions options, ReportSender sender)
    : m_dsn(std::move(dsn)), m_options(std::move(options)), m_sender(std::move(sender))
{
}

QCoro::Task<CrashReporter*> CrashReporter::start(CrashReporterOptions options, DeviceNameSource deviceName,
                                                 ReportSender sender)
{
    auto dsn = parseDsn(options.dsn);
    if (!dsn) {
        qWarning("Crash reporting is configured with an address it cannot use; the application runs without it");
        co_return nullptr;
    }
    stop();
    std::unique_ptr<CrashReporter> reporter(new CrashReporter(std::move(*dsn), std::move(options), std::move(sender)));
    if (deviceName) {
        auto asking = deviceName();
        reporter->m_device.name = co_await std::move(asking);
    }
    reporter->m_device.processorCount = QThread::idealThreadCount();
    s_reporter = std::move(reporter);
    s_previousTerminate = std::set_terminate(&CrashReporter::onTerminate);
    s_previousMessageHandler = qInstallMessageHandler(&CrashReporter::onMessage);
    co_return s_reporter.get();
}

CrashReporter* CrashReporter::current()
{
    return s_reporter.get();
}

void CrashReporter::stop()
{
    if (!s_reporter)
        return;
    std::set_terminate(s_previousTerminate);
    qInstallMessageHandler(s_previousMessageHandler);
    s_previousTerminate = nullptr;
    s_previousMessageHandler = nullptr;
    s_reporter.reset();
}

void CrashReporter::recordNavigation(const std::string& from, const std::string& to)
{
    CrashReporter* reporter = current();
    if (!reporter)
        return;
    const std::lock_guard lock(reporter->m_mutex);
    reporter->m_breadcrumbs.push_back({now(), "navigation", from, to});
    if (reporter->m_breadcrumbs.size() > kMaxBreadcrumbs)
        reporter->m_breadcrumbs.pop_front();
}

bool CrashReporter::captureException(const std::exception_ptr& error)
{
    return send("error", exceptionKind(error));
}

bool CrashReporter::send(std::string level, std::string kind)
{
    CrashReport report;
    report.eventId = newEventId();
    report.timestamp = now();
    report.level = std::move(level);
    report.kind = std::move(kind);
    report.environment = m_options.environment;
    report.device = m_device;
    {
        // a crash while this thread records a page change must not wait for itself
        std::unique_lock lock(m_mutex, std::try_to_lock);
        if (lock.owns_lock())
            report.breadcrumbs = m_breadcrumbs;
    }
    try {
        return m_sender({m_dsn.envelopeUrl(), m_dsn.authHeader(kClient), envelope(m_dsn, report)});
    } catch (...) {
        return false; // reporting never adds a failure of its own
    }
}

void CrashReporter::onTerminate()
{
    static std::atomic_flag reported = ATOMIC_FLAG_INIT;
    if (!reported.test_and_set()) {
        if (CrashReporter* reporter = current()) {
            const std::exception_ptr error = std::current_exception();
            reporter->send("fatal", error ? exceptionKind(error) : std::string("std::terminate"));
        }
    }
    if (s_previousTerminate)
        s_previousTerminate();
    std::abort();
}

void CrashReporter::onMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg) {
        static std::atomic_flag reported = ATOMIC_FLAG_INIT;
        if (!reported.test_and_set())
            if (CrashReporter* reporter = current())
                reporter->send("fatal", "qFatal");
    }
    if (s_previousMessageHandler)
        s_previousMessageHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

} // namespace crash_reporting
