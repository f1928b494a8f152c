// Reads fuzzed text as one line of the stand-in's control channel and as a scenario file. The reader may only
// refuse with std::invalid_argument; a command it accepts must name a known command and
// read the same again from its own JSON form.

#include <cstdint>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "control_command.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string line(reinterpret_cast<const char*>(data), size);
    try {
        const auto command = stand_in::parseControlCommand(line);
        nlohmann::json again{{"command", command.name}};
        for (const auto& [key, value] : command.arguments) {
            if (const auto* text = std::get_if<std::string>(&value))
                again[key] = *text;
            else
                again[key] = std::get<int64_t>(value);
        }
        const auto reread = stand_in::parseControlCommand(again.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        if (reread.name != command.name || reread.arguments.size() != command.arguments.size())
            __builtin_trap();
    } catch (const std::invalid_argument&) {
    }
    // The same text as a scenario file, whose steps are control commands.
    try {
        static_cast<void>(stand_in::parseScenarioFile(line));
    } catch (const std::invalid_argument&) {
    }
    return 0;
}
