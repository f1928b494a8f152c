// Reads fuzzed text as the application's version file. The reader may only fail with the
// errors it names (a type or key error, malformed JSON); a version it reads must write
// itself back to an equal version.

#include "common/errors.h"
#include "sdk_handler/model/app_version.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const auto version = sdk_handler::AppVersion::fromJsonText(text);
        const auto again = sdk_handler::AppVersion::fromJsonText(version.toJson().dump());
        if (!(again == version) || version.toString().empty())
            __builtin_trap();
    } catch (const common::ArgumentError&) {
    } catch (const common::FormatException&) {
    }
    return 0;
}
