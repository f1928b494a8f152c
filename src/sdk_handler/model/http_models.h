#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sdk_wrapper/fb_generated/data_events_generated.h"

namespace sdk_handler {

enum class HttpMethod
{
    get,
    post,
    put,
    delete_,
};

sdk_wrapper::fb_generated::CreateHttpCommonRequestHttpMethod toEventParam(HttpMethod method);
// "HttpMethod.get" ... "HttpMethod.delete".
std::string toString(HttpMethod method);

// Header names and values in insertion order; a name set twice keeps its first place and
// takes the later value.
class HttpHeaders
{
public:
    HttpHeaders() = default;
    HttpHeaders(std::initializer_list<std::pair<std::string, std::string>> entries);

    void set(const std::string& name, const std::string& value);
    const std::vector<std::pair<std::string, std::string>>& entries() const noexcept { return m_entries; }

    bool operator==(const HttpHeaders&) const = default;

private:
    std::vector<std::pair<std::string, std::string>> m_entries;
};

// An HTTP request that the SDK carries out for the application.
struct HttpRequestModel
{
    std::string url;
    HttpMethod method = HttpMethod::get;
    std::optional<std::string> body;
    std::optional<std::string> contentType;
    // Handed to the SDK unchanged (the callers' fixed request marker).
    std::vector<uint8_t> bytes;
    HttpHeaders headers;
    // Every caller sets both to false; the request event does not carry them.
    bool firstFlag = false;
    bool secondFlag = false;

    // The request event: URL, method, body, content type, the bytes, one header table per
    // header in order, and both of its flags false.
    sdk_wrapper::fb_generated::CreateHttpCommonRequestEventT toEvent() const;

    bool operator==(const HttpRequestModel&) const = default;
};

enum class HttpResponseStatus
{
    success,
    serverNotRechable,
    sslHandshakeFailed,
    failed,
    timeout,
};

HttpResponseStatus httpResponseStatusFromEventParam(sdk_wrapper::fb_generated::CreateHttpCommonRequestStatus status);
// "HttpResponseStatus.timeout".
std::string toString(HttpResponseStatus status);

using HttpResponseHeader = std::pair<std::optional<std::string>, std::optional<std::string>>;

// The SDK's answer to an HTTP request. An HTTP-level failure is an answer like any other:
// callers look at the status and the code.
struct HttpResponseModel
{
    HttpResponseStatus status = HttpResponseStatus::success;
    int32_t code = 0;
    std::optional<std::vector<uint8_t>> body;
    // Absent when the SDK sent no header list.
    std::optional<std::vector<HttpResponseHeader>> headers;

    static HttpResponseModel fromEvent(const sdk_wrapper::fb_generated::CreateHttpCommonRequestResultEventT& event);

    // The value of the first header with this name, compared without regard to case.
    std::optional<std::string> header(const std::string& name) const;

    // Whether a server answered: with an HTTP status, and neither unreachable nor given up on.
    // A request that failed without a status (a refused TLS handshake, a reset connection) got
    // no answer, whatever its status says: it is a connection failure, never an HTTP error 0.
    [[nodiscard]] bool answered() const
    {
        return code > 0 && status != HttpResponseStatus::serverNotRechable && status != HttpResponseStatus::timeout;
    }

    bool operator==(const HttpResponseModel&) const = default;
};

} // namespace sdk_handler
