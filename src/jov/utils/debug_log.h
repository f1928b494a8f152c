#pragma once

#include <functional>
#include <string_view>

namespace jov {

// The debug output of the transaction confirmation. Lines carry no transaction
// text, nonce or token. The sink writes debug lines of the category "corvane.jov" through
// common::log (off unless a logging rule switches them on) unless replaced (fuzzing
// silences it).
void debugLog(std::string_view line);
void setDebugLogSink(std::function<void(std::string_view)> sink);

} // namespace jov
