#pragma once

#include <string_view>

// The logging of the code that does not link Qt. Lines go through one sink: by default
// standard error ("<category>: <message>", debug lines dropped); where Qt is linked the
// application routes them into Qt's logging categories of the same names, so that one
// set of rules switches both (sdk_wrapper::api::installQtLogSink).
namespace common {

enum class LogLevel
{
    debug,
    info,
    warning,
};

// A named category, such as "corvane.assets". Define one per component, at namespace
// scope, and keep it for the life of the program.
class LogCategory
{
public:
    explicit constexpr LogCategory(const char* name) noexcept : m_name(name) {}
    constexpr const char* name() const noexcept { return m_name; }

private:
    const char* m_name;
};

using LogSink = void (*)(const LogCategory& category, LogLevel level, std::string_view message);

// Replaces the sink; nullptr restores the default. Set it once at start, before threads
// that log are started.
void setLogSink(LogSink sink) noexcept;

// Never raises: a line that cannot be written is lost.
void log(const LogCategory& category, LogLevel level, std::string_view message) noexcept;

inline void logDebug(const LogCategory& category, std::string_view message) noexcept
{
    log(category, LogLevel::debug, message);
}
inline void logWarning(const LogCategory& category, std::string_view message) noexcept
{
    log(category, LogLevel::warning, message);
}

} // namespace common
