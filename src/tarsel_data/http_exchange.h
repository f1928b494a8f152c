#pragma once

#include "tarsel_data/html_reader.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarsel_data {

enum class HttpMethod { get, post, put, del };

// One HTTP request as the SDK carries it out: headers go out in list order; the content
// type travels as a header, never in `contentType`.
struct HttpRequestModel
{
    std::string url;
    HttpMethod method = HttpMethod::get;
    std::optional<std::string> body;
    std::optional<std::string> contentType;
    std::vector<std::uint8_t> bytes;
    std::vector<std::pair<std::string, std::string>> headers;
    bool firstFlag = false;
    bool secondFlag = false;
};

enum class HttpResponseStatus { success, serverNotRechable, sslHandshakeFailed, failed, timeout };

// The SDK's answer: redirects are not followed, headers come as the server sent them.
struct HttpResponseModel
{
    HttpResponseStatus status = HttpResponseStatus::failed;
    int statusCode = 0;
    Body body;
    Headers headers;
};

} // namespace tarsel_data
