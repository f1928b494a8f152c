#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "web_address/web_address.h"

namespace webview_flow {

// The application's script handlers of one web view, by name. A call is answered only when the
// document that makes it belongs to one of the trusted origins: any other page (an advert, a
// page reached through a link) gets no answer, and its call runs nothing.
class ScriptHandlers
{
public:
    // Takes the list of arguments the page passed; its answer goes back to the page.
    using Handler = std::function<nlohmann::json(const nlohmann::json& arguments)>;

    explicit ScriptHandlers(web_address::OriginPolicy policy) : m_policy(std::move(policy)) {}

    void add(const std::string& name, Handler handler) { m_handlers[name] = std::move(handler); }
    void remove(const std::string& name) { m_handlers.erase(name); }
    [[nodiscard]] bool has(const std::string& name) const { return m_handlers.count(name) != 0; }

    // `callerOrigin` is the calling document's own origin (its location.origin, "null" for an
    // opaque one) as that document read it when it called, never an address kept by the web
    // view, which may name a page that is not, or no longer, the one that calls. None when
    // that origin is not trusted or no handler has that name; a handler that raises answers
    // null.
    [[nodiscard]] std::optional<nlohmann::json> call(std::string_view callerOrigin, const std::string& name,
                                                     const nlohmann::json& arguments) const;

private:
    web_address::OriginPolicy m_policy;
    std::map<std::string, Handler> m_handlers;
};

// The origins of `trustedAddresses` that an OriginPolicy of them trusts, as a document's
// location.origin writes them: "scheme://host", and ":port" where it is not the scheme's
// default. The policy reads a host with a closing "." as the same host, so that form is
// given too.
[[nodiscard]] std::vector<std::string> documentOrigins(const std::vector<std::string>& trustedAddresses);

// `source` wrapped so that it runs only in a document whose location.origin is one of
// `origins`, judged in that document when the script runs (a page's scripts can neither
// redefine a window's location nor its origin). The script's value is true when `source`
// ran, else false.
[[nodiscard]] std::string scriptForOrigins(std::string_view source, const std::vector<std::string>& origins);

// The one-time code in a received text message: the first run of 4 to 6 digits that stands
// alone (not part of a longer number).
[[nodiscard]] std::optional<std::string> findOneTimeCode(std::string_view message);

} // namespace webview_flow
