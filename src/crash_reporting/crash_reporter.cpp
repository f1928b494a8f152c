/*
 * Reports how the process ends and how long pages stay on top. start() creates the single
 * reporter, sends the record that an earlier crash left, and then hooks the terminate handler,
 * Qt's message handler and the fatal signals; stop() removes the hooks before it frees the
 * reporter. A terminate or fatal message is sent at once, whereas a signal only writes a small
 * file for the next start. Page changes feed both the breadcrumbs and the traces, which go out
 * through the background sender.
 */
#include "crash_reporting/crash_reporter.h"

#include <QThread>

#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <sstream>
#include <unistd.h>

namespace crash_reporting {

namespace {

constexpr const char* kClient = "corvane-crash-reporting/1.0";

// Owns the reporter; current() hands out a plain pointer that is dead after stop().
std::unique_ptr<CrashReporter> s_reporter;
std::terminate_handler s_previousTerminate = nullptr;
QtMessageHandler s_previousMessageHandler = nullptr;

// Set once an ending has been reported, so that the abort after a reported terminate or
// fatal message does not leave a second record for the next start.
std::atomic<bool> s_fatalReported{false};

// What the signal handler may touch: fixed buffers filled before any crash.
constexpr std::array<int, 5> kFatalSignals{SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// Entry i belongs to kFatalSignals[i]; uninstallSignalHandlers() relies on the same order.
std::array<struct sigaction, kFatalSignals.size()> s_previousActions{};
bool s_signalsInstalled = false;
char s_pendingPath[4096] = {};
// recordNavigation() never writes the last byte, so the text stays terminated and a longer name is
// cut to 255 bytes.
char s_topRoute[256] = {};
alignas(16) char s_signalStack[64 * 1024];

// Returns null for a number outside kFatalSignals, which is how sendPendingReport() recognises a
// file that holds no usable record. A signal added to that array needs a case here too.
const char* signalName(int signal)
{
    switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return nullptr;
    }
}

// Writes the decimal digits of a small positive number without the C library's formatting.
std::size_t formatNumber(int value, char* out)
{
    // Digits come out lowest first and are then reversed: 42 is stored as '2', '4' and written as
    // "42". The do loop makes 0 yield one digit.
    char digits[12];
    std::size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0 && count < sizeof digits);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = digits[count - 1 - i];
    return count;
}

double now()
{
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

std::string demangle(const char* name)
{
    int status = 0;
    // The demangler allocates its result with malloc, hence std::free as the deleter.
    std::unique_ptr<char, void (*)(void*)> readable(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return status == 0 && readable ? std::string(readable.get()) : std::string(name);
}

} // namespace

std::string exceptionKind(const std::exception_ptr& error)
{
    if (!error)
        return "unknown";
    // An exception_ptr does not reveal its type, so the error is raised again to make it the
    // current exception, whose type the C++ ABI can name. This also works for types not derived
    // from std::exception.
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
    // The old hooks must go before new ones are set; otherwise the saved "previous" handlers would
    // be our own, and onTerminate() would call itself.
    stop();
    std::unique_ptr<CrashReporter> reporter(new CrashReporter(std::move(*dsn), std::move(options), std::move(sender)));
    if (deviceName) {
        auto asking = deviceName();
        // While this waits, no reporter is current and no hooks are set. Without a name source the
        // name stays unset.
        reporter->m_device.name = co_await std::move(asking);
    }
    reporter->m_device.processorCount = QThread::idealThreadCount();
    // Runs after the device fields are filled, because send() copies them into the report.
    reporter->sendPendingReport();
    // With a rate of 0 there is no sender thread, and tracePageChange() returns at once. The
    // sender keeps a reference to m_sendLock, which stays valid below because only the pointer to
    // the reporter moves.
    if (reporter->m_options.tracesSampleRate > 0)
        reporter->m_traces = std::make_unique<BackgroundSender>(reporter->m_sender, reporter->m_sendLock);
    // Set before the hooks, since the handlers find the reporter through current().
    s_reporter = std::move(reporter);
    s_fatalReported = false;
    s_previousTerminate = std::set_terminate(&CrashReporter::onTerminate);
    s_previousMessageHandler = qInstallMessageHandler(&CrashReporter::onMessage);
    s_reporter->installSignalHandlers();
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
    uninstallSignalHandlers();
    std::set_terminate(s_previousTerminate);
    qInstallMessageHandler(s_previousMessageHandler);
    s_previousTerminate = nullptr;
    s_previousMessageHandler = nullptr;
    // Destroying the trace sender drops what is still queued; call flushTraces() first if those
    // traces matter.
    s_reporter.reset();
}

void CrashReporter::recordNavigation(const std::string& from, const std::string& to)
{
    CrashReporter* reporter = current();
    if (!reporter)
        return;
    // the page on top, for a crash by signal (a torn copy only garbles that one name)
    std::strncpy(s_topRoute, to.c_str(), sizeof s_topRoute - 1);
    // Held to the end of the function, so tracePageChange() runs under it and m_openPage is
    // guarded along with the breadcrumbs.
    const std::lock_guard lock(reporter->m_mutex);
    reporter->m_breadcrumbs.push_back({now(), "navigation", from, to});
    if (reporter->m_breadcrumbs.size() > kMaxBreadcrumbs)
        reporter->m_breadcrumbs.pop_front();
    reporter->tracePageChange(to);
}

// Ends the trace of the page that was on top and perhaps begins one for the new page. Call with
// m_mutex held.
void CrashReporter::tracePageChange(const std::string& to)
{
    if (!m_traces)
        return;
    const double at = now();
    // Done before the sampling below, so an open trace is finished even when the next page is not
    // sampled.
    if (m_openPage) {
        m_openPage->end = at;
        m_traces->post({m_dsn.envelopeUrl(), m_dsn.authHeader(kClient), envelope(m_dsn, *m_openPage)});
        m_openPage.reset();
    }
    static thread_local std::mt19937_64 random{std::random_device{}()};
    // Drawn anew for each page: a rate of 0.25 traces about one page in four, a rate of 1 traces
    // them all.
    const bool sampled = std::uniform_real_distribution<double>(0.0, 1.0)(random) < m_options.tracesSampleRate;
    if (to.empty() || !sampled)
        return;
    // The end equals the start until the next page change sets it. A page still on top has not
    // been posted, so flushTraces() does not send it.
    m_openPage = PageTransaction{newEventId(), newEventId(), newSpanId(), to, at, at, m_options.environment, m_device};
}

void CrashReporter::flushTraces()
{
    if (CrashReporter* reporter = current(); reporter && reporter->m_traces)
        reporter->m_traces->flush();
}

// Sends on the calling thread and may wait for a trace under way. The result is the sender's
// answer, or false if sending raised.
bool CrashReporter::captureException(const std::exception_ptr& error)
{
    return send("error", exceptionKind(error));
}

bool CrashReporter::send(std::string level, std::string kind)
{
    std::deque<Breadcrumb> breadcrumbs;
    {
        // a crash while this thread records a page change must not wait for itself
        std::unique_lock lock(m_mutex, std::try_to_lock);
        // If the lock is not obtained, the report goes out with an empty breadcrumb list.
        if (lock.owns_lock())
            breadcrumbs = m_breadcrumbs;
    }
    return send(std::move(level), std::move(kind), std::move(breadcrumbs));
}

// Takes the breadcrumbs from the caller, because a pending report must show the page of the
// earlier run and not those of this one.
bool CrashReporter::send(std::string level, std::string kind, std::deque<Breadcrumb> breadcrumbs)
{
    CrashReport report;
    report.eventId = newEventId();
    report.timestamp = now();
    report.level = std::move(level);
    report.kind = std::move(kind);
    report.environment = m_options.environment;
    report.device = m_device;
    report.breadcrumbs = std::move(breadcrumbs);
    // An ending waits a little for a trace under way, then goes on regardless: it may come
    // from the very thread that holds the lock.
    std::unique_lock sending(m_sendLock, std::defer_lock);
    // After a timeout the report is sent without the lock; unique_lock remembers whether it owns
    // it and unlocks only then.
    if (report.level == "fatal")
        (void)sending.try_lock_for(std::chrono::seconds(6));
    else
        sending.lock();
    try {
        return m_sender({m_dsn.envelopeUrl(), m_dsn.authHeader(kClient), envelope(m_dsn, report)});
    } catch (...) {
        return false; // reporting never adds a failure of its own
    }
}

void CrashReporter::onTerminate()
{
    // Lets one report through; a second thread that terminates, or a terminate during the send,
    // goes straight on to the previous handler.
    static std::atomic_flag reported = ATOMIC_FLAG_INIT;
    if (!reported.test_and_set()) {
        // Set before sending, so that from here on onSignal() writes no record, not even for the
        // abort that follows.
        s_fatalReported = true;
        if (CrashReporter* reporter = current()) {
            // Null when std::terminate was called with no exception in flight, such as on
            // destroying a joinable thread.
            const std::exception_ptr error = std::current_exception();
            reporter->send("fatal", error ? exceptionKind(error) : std::string("std::terminate"));
        }
    }
    if (s_previousTerminate)
        s_previousTerminate();
    // A terminate handler must not return, so this covers a missing previous handler and one that
    // comes back.
    std::abort();
}

void CrashReporter::onMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Qt ends the process once the handler returns from a fatal message, so the report has to be
    // sent before the message is passed on.
    if (type == QtFatalMsg) {
        static std::atomic_flag reported = ATOMIC_FLAG_INIT;
        if (!reported.test_and_set()) {
            s_fatalReported = true;
            if (CrashReporter* reporter = current())
                reporter->send("fatal", "qFatal");
        }
    }
    if (s_previousMessageHandler)
        s_previousMessageHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

// Reads the file that onSignal() writes: "signal 11" followed by "route home" becomes a fatal
// report of kind SIGSEGV with one breadcrumb from "home". Unknown lines are ignored.
void CrashReporter::sendPendingReport()
{
    const std::string& path = m_options.pendingReportPath;
    if (path.empty())
        return;
    std::ifstream file(path);
    if (!file)
        return;
    int signal = 0;
    std::string route;
    std::string line;
    while (std::getline(file, line)) {
        // rfind at position 0 tests for a prefix; 7 and 6 are the lengths of "signal " and "route
        // ". Text that is no number gives 0, which has no signal name.
        if (line.rfind("signal ", 0) == 0)
            signal = std::atoi(line.c_str() + 7);
        else if (line.rfind("route ", 0) == 0)
            route = line.substr(6);
    }
    file.close();
    const char* name = signalName(signal);
    if (!name) {
        std::remove(path.c_str()); // not a record of ours
        return;
    }
    std::deque<Breadcrumb> crumbs;
    // The record holds no time, so the breadcrumb carries the time of this start.
    if (!route.empty())
        crumbs.push_back({now(), "navigation", route, ""});
    if (send("fatal", name, std::move(crumbs)))
        std::remove(path.c_str()); // kept for the next start when the service did not take it
}

void CrashReporter::installSignalHandlers()
{
    // Without a path, or with one that does not fit the buffer with its closing zero, no handlers
    // are installed.
    const std::string& path = m_options.pendingReportPath;
    if (path.empty() || path.size() >= sizeof s_pendingPath)
        return;
    // Copied before any handler is in place, because onSignal() reads only this fixed buffer.
    std::memcpy(s_pendingPath, path.c_str(), path.size() + 1);
    stack_t stack{};
    stack.ss_sp = s_signalStack;
    stack.ss_size = sizeof s_signalStack;
    sigaltstack(&stack, nullptr); // a stack overflow still gets its record written
    struct sigaction action {};
    action.sa_handler = &CrashReporter::onSignal;
    action.sa_flags = SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < kFatalSignals.size(); ++i)
        sigaction(kFatalSignals[i], &action, &s_previousActions[i]);
    s_signalsInstalled = true;
}

void CrashReporter::uninstallSignalHandlers()
{
    // If nothing was installed, s_previousActions holds no saved actions, and restoring from it
    // would overwrite the real ones.
    if (!s_signalsInstalled)
        return;
    for (std::size_t i = 0; i < kFatalSignals.size(); ++i)
        sigaction(kFatalSignals[i], &s_previousActions[i], nullptr);
    s_signalsInstalled = false;
}

// Runs inside the crash: only async-signal-safe calls (open, write, close, signal, raise).
void CrashReporter::onSignal(int signal)
{
    // The exchange lets only the first fatal signal write, and none after an ending already
    // reported.
    if (!s_fatalReported.exchange(true) && s_pendingPath[0] != '\0') {
        const int fd = ::open(s_pendingPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            // Large enough for the longest record: 7 + 12 + 7 + 255 + 1 = 282 of 288 bytes. put()
            // also stops at the end of the buffer.
            char record[sizeof s_topRoute + 32];
            std::size_t length = 0;
            const auto put = [&](const char* text, std::size_t size) {
                for (std::size_t i = 0; i < size && length < sizeof record; ++i)
                    record[length++] = text[i];
            };
            put("signal ", 7);
            char number[12];
            put(number, formatNumber(signal, number));
            put("\nroute ", 7);
            put(s_topRoute, ::strnlen(s_topRoute, sizeof s_topRoute - 1));
            put("\n", 1);
            [[maybe_unused]] const auto written = ::write(fd, record, length);
            ::close(fd);
        }
    }
    // end the process the way the signal would have: default action, delivered on return
    std::signal(signal, SIG_DFL);
    // The signal is blocked while its own handler runs, so this one stays pending until the
    // handler returns.
    std::raise(signal);
}

} // namespace crash_reporting
