/*
 * Hands debug lines to one process-wide sink that can be replaced at run time.
 */
#include "jov/utils/debug_log.h"

#include "common/log.h"

#include <string>

namespace jov {

namespace {

constexpr common::LogCategory kJovLog("corvane.jov");

std::function<void(std::string_view)>& sink()
{
    static std::function<void(std::string_view)> current = [](std::string_view line) {
        common::logDebug(kJovLog, line);
    };
    return current;
}

} // namespace

void debugLog(std::string_view line)
{
    // An empty sink drops the line, since calling an empty std::function would throw.
    if (sink())
        sink()(line);
}

void setDebugLogSink(std::function<void(std::string_view)> newSink)
{
    sink() = std::move(newSink);
}

} // namespace jov
