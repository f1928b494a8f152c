#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace crash_reporting {

// The error-reporting service's address as the configuration gives it (its "DSN"):
// scheme://publicKey@host[:port][/path]/projectId. Reports of this application go to
// the project's envelope address, authenticated by the public key.
struct Dsn
{
    std::string text; // as configured
    std::string scheme;
    std::string publicKey;
    std::string host;
    std::optional<int> port;
    std::string pathPrefix; // "" or "/path" (no trailing slash)
    std::string projectId;

    // scheme://host[:port][/path]/api/<projectId>/envelope/
    [[nodiscard]] std::string envelopeUrl() const;
    // The value of the X-Sentry-Auth header.
    [[nodiscard]] std::string authHeader(std::string_view client) const;
};

// None for an address that is not a DSN. Reports describe the device and what went wrong,
// so they travel only over https; plain http is accepted for a loopback host alone (a
// service on the same machine).
std::optional<Dsn> parseDsn(std::string_view text);

} // namespace crash_reporting
