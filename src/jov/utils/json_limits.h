#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

namespace jov {

// Decodes outside JSON with a bound on nesting, so a text of thousands of brackets
// cannot exhaust the stack of whoever walks the result. Throws on bad JSON.
nlohmann::json parseJsonLimited(std::string_view text);

constexpr int kMaxJsonDepth = 64;

} // namespace jov
