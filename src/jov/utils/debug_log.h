#pragma once

#include <functional>
#include <string_view>

namespace jov {

// The debug output of the transaction confirmation. Lines carry no transaction
// text, nonce or token. The sink writes to standard error unless replaced (the
// application routes it to its own debug output; fuzzing silences it).
void debugLog(std::string_view line);
void setDebugLogSink(std::function<void(std::string_view)> sink);

} // namespace jov
