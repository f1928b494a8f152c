#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace stand_in {

// One HTTP request that the application has the SDK carry out.
struct HttpCall
{
    std::string url;
    int32_t method = 0; // 0 GET, 1 POST, 2 PUT, 3 DELETE
    bool hasBody = false;
    std::string body;
    std::string contentType;
    std::vector<std::pair<std::string, std::string>> headers;
};

// Its outcome in the terms of the result event: status 0 success, 1 server not
// reachable, 2 TLS handshake failed, 3 failed, 4 time-out.
struct HttpOutcome
{
    int32_t status = 3;
    int32_t httpStatus = 0;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers; // names in lower case
};

// Carries the request out with libcurl, without following redirects. Only loopback
// hosts are allowed unless QV_STAND_IN_HTTP_ANY_HOST=1; QV_STAND_IN_HTTP_TIMEOUT_MS sets
// the time-out (default 30000) and QV_STAND_IN_HTTP_CA a CA file for HTTPS. Bodies are
// never logged.
HttpOutcome performHttp(const HttpCall& call);

// Whether the address names http or https on a loopback host (localhost, 127.0.0.0/8, ::1).
bool isLoopbackUrl(const std::string& url);

} // namespace stand_in
