/*
 * Decodes JSON while a parser callback watches the nesting depth, so a text that goes too deep is
 * abandoned during parsing.
 */
#include "jov/utils/json_limits.h"

#include <stdexcept>

namespace jov {

nlohmann::json parseJsonLimited(std::string_view text)
{
    const auto limitDepth = [](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
        if (depth > kMaxJsonDepth)
            throw std::runtime_error("the text is nested too deeply");
        return true;
    };
    return nlohmann::json::parse(text.begin(), text.end(), limitDepth);
}

} // namespace jov
