#include "common/log.h"

#include <atomic>
#include <cstdio>

namespace common {

namespace {

void standardErrorSink(const LogCategory& category, LogLevel level, std::string_view message)
{
    if (level == LogLevel::debug)
        return;
    std::fprintf(stderr, "%s: %.*s\n", category.name(), static_cast<int>(message.size()), message.data());
}

std::atomic<LogSink> g_sink{&standardErrorSink};

} // namespace

void setLogSink(LogSink sink) noexcept
{
    g_sink.store(sink != nullptr ? sink : &standardErrorSink);
}

void log(const LogCategory& category, LogLevel level, std::string_view message) noexcept
{
    try {
        g_sink.load()(category, level, message);
    } catch (...) {
        // A sink that raises loses its line, never the caller's work.
    }
}

} // namespace common
