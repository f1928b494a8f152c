#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "web_address/web_address.h"

namespace webview_flow {

// The application's script handlers of one web view, by name. A page reaches them only when it
// belongs to one of the trusted origins: any other page (an advert, a page reached through a
// link) gets no answer, and its call runs nothing.
class ScriptHandlers
{
public:
    // Takes the list of arguments the page passed; its answer goes back to the page.
    using Handler = std::function<nlohmann::json(const nlohmann::json& arguments)>;

    explicit ScriptHandlers(web_address::OriginPolicy policy) : m_policy(std::move(policy)) {}

    void add(const std::string& name, Handler handler) { m_handlers[name] = std::move(handler); }
    void remove(const std::string& name) { m_handlers.erase(name); }
    [[nodiscard]] bool has(const std::string& name) const { return m_handlers.count(name) != 0; }
    // True when the page belongs to one of the trusted origins.
    [[nodiscard]] bool trusts(std::string_view pageAddress) const { return m_policy.allows(pageAddress); }

    // None when the page is not trusted or no handler has that name; a handler that raises
    // answers null.
    [[nodiscard]] std::optional<nlohmann::json> call(std::string_view pageAddress, const std::string& name,
                                                     const nlohmann::json& arguments) const;

private:
    web_address::OriginPolicy m_policy;
    std::map<std::string, Handler> m_handlers;
};

// The one-time code in a received text message: the first run of 4 to 6 digits that stands
// alone (not part of a longer number).
[[nodiscard]] std::optional<std::string> findOneTimeCode(std::string_view message);

} // namespace webview_flow
