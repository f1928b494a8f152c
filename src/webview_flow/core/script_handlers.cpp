#include "webview_flow/core/script_handlers.h"

#include <algorithm>

namespace webview_flow {

std::optional<nlohmann::json> ScriptHandlers::call(std::string_view callerOrigin, const std::string& name,
                                                   const nlohmann::json& arguments) const
{
    if (!m_policy.allows(callerOrigin))
        return std::nullopt;
    const auto handler = m_handlers.find(name);
    if (handler == m_handlers.end())
        return std::nullopt;
    // copy: a handler may replace itself (or all handlers) while it runs
    const Handler run = handler->second;
    try {
        return run(arguments.is_array() ? arguments : nlohmann::json::array());
    } catch (const std::exception&) {
        return nlohmann::json(nullptr);
    }
}

std::vector<std::string> documentOrigins(const std::vector<std::string>& trustedAddresses)
{
    std::vector<std::string> origins;
    for (const auto& text : trustedAddresses) {
        if (!web_address::parseWebAddress(text))
            continue; // OriginPolicy trusts nothing for it either
        // the same scheme, host and port as the policy reads them, written as documents do
        const auto address = web_address::resourceAddress(text);
        if (!address)
            continue;
        for (auto& origin : address->documentOrigins())
            if (std::find(origins.begin(), origins.end(), origin) == origins.end())
                origins.push_back(std::move(origin));
    }
    return origins;
}

std::string scriptForOrigins(std::string_view source, const std::vector<std::string>& origins)
{
    std::string script = "(function () {\n  var origin = location.origin;\n  if (";
    if (origins.empty())
        script += "true";
    for (std::size_t i = 0; i < origins.size(); ++i) {
        if (i != 0)
            script += " && ";
        script += "origin !== " + nlohmann::json(origins[i]).dump();
    }
    // the source in a function of its own: its declarations stay out of the guard's scope
    script += ")\n    return false;\n  (function () {\n";
    script += source;
    script += "\n  })();\n  return true;\n})()";
    return script;
}

std::optional<std::string> findOneTimeCode(std::string_view message)
{
    std::size_t i = 0;
    while (i < message.size()) {
        if (message[i] < '0' || message[i] > '9') {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < message.size() && message[end] >= '0' && message[end] <= '9')
            ++end;
        if (end - i >= 4 && end - i <= 6)
            return std::string(message.substr(i, end - i));
        i = end;
    }
    return std::nullopt;
}

} // namespace webview_flow
