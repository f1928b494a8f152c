#include "webview_flow/core/script_handlers.h"

namespace webview_flow {

std::optional<nlohmann::json> ScriptHandlers::call(std::string_view pageAddress, const std::string& name,
                                                   const nlohmann::json& arguments) const
{
    if (!m_policy.allows(pageAddress))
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
