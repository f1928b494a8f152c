// Reads fuzzed text as the stand-in server's state file and as its contract file. A
// reader may only refuse with std::invalid_argument; a state it reads must write itself
// out to a text that reads back to the same state.

#include <cstdint>
#include <stdexcept>
#include <string>

#include "server_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const auto state = stand_in::parseState(text);
        const std::string written = stand_in::serializeState(state);
        if (stand_in::serializeState(stand_in::parseState(written)) != written)
            __builtin_trap();
    } catch (const std::invalid_argument&) {
    }
    try {
        static_cast<void>(stand_in::parseContracts(text));
    } catch (const std::invalid_argument&) {
    }
    return 0;
}
