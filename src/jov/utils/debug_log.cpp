#include "jov/utils/debug_log.h"

#include <iostream>

namespace jov {

namespace {

std::function<void(std::string_view)>& sink()
{
    static std::function<void(std::string_view)> current = [](std::string_view line) {
        std::clog << line << '\n';
    };
    return current;
}

} // namespace

void debugLog(std::string_view line)
{
    if (sink())
        sink()(line);
}

void setDebugLogSink(std::function<void(std::string_view)> newSink)
{
    sink() = std::move(newSink);
}

} // namespace jov
