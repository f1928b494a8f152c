/*
 * Translates HTTP requests and responses between the application's models and the SDK's event
 * tables. A request model is copied field by field into an event, and a result event is folded
 * back into a response model. The enum mappings are arrays indexed by the enumerator's number, so
 * the order of their entries must follow the enum declarations. Header names are compared exactly
 * when a request is built but without regard to case when a response is searched.
 */
#include "sdk_handler/model/http_models.h"

#include <algorithm>
#include <array>

#include "sdk_wrapper/fb_generated/enum_info.h"

namespace sdk_handler {

namespace fb = sdk_wrapper::fb_generated;

namespace {

// The form of std::equal with both ends gives false for different lengths and does not read past
// the shorter text. The cast to unsigned char is needed because tolower is undefined for negative
// values, which a plain char may hold.
bool equalIgnoringCase(const std::string& a, const std::string& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

} // namespace

fb::CreateHttpCommonRequestHttpMethod toEventParam(HttpMethod method)
{
    static constexpr std::array kMethods{fb::CreateHttpCommonRequestHttpMethod::GET,
                                         fb::CreateHttpCommonRequestHttpMethod::POST,
                                         fb::CreateHttpCommonRequestHttpMethod::PUT,
                                         fb::CreateHttpCommonRequestHttpMethod::DELETE};
    // A number beyond the table makes at() throw std::out_of_range, where plain indexing would
    // read outside the array.
    return kMethods.at(static_cast<std::size_t>(method));
}

std::string toString(HttpMethod method)
{
    static const std::array<std::string, 4> kNames{"HttpMethod.get", "HttpMethod.post", "HttpMethod.put",
                                                   "HttpMethod.delete"};
    return kNames.at(static_cast<std::size_t>(method));
}

HttpHeaders::HttpHeaders(std::initializer_list<std::pair<std::string, std::string>> entries)
{
    // Going through set() means a name listed twice yields one entry with the later value.
    for (const auto& [name, value] : entries)
        set(name, value);
}

void HttpHeaders::set(const std::string& name, const std::string& value)
{
    // The match is case-sensitive, so "Accept" and "accept" become two entries. A replaced value
    // keeps the position of the first one.
    const auto found = std::find_if(m_entries.begin(), m_entries.end(), [&](const auto& e) { return e.first == name; });
    if (found != m_entries.end())
        found->second = value;
    else
        m_entries.emplace_back(name, value);
}

fb::CreateHttpCommonRequestEventT HttpRequestModel::toEvent() const
{
    fb::CreateHttpCommonRequestEventT event;
    event.fullUrl = url;
    event.httpMethod = toEventParam(method);
    event.content = body;
    event.contentType = contentType;
    event.extraData = bytes;
    std::vector<fb::HttpHeaderT> headerTables;
    for (const auto& [name, value] : headers.entries()) {
        fb::HttpHeaderT header;
        header.tag = name;
        header.value = value;
        headerTables.push_back(std::move(header));
    }
    // Assigned even when the model has no headers; the event then carries an empty list.
    event.httpHeaders = std::move(headerTables);
    // Both switches are the same for every request, whatever the model holds.
    event.followRedirect = false;
    event.useSystemCertificates = false;
    return event;
}

HttpResponseStatus httpResponseStatusFromEventParam(fb::CreateHttpCommonRequestStatus status)
{
    static constexpr std::array kStatuses{HttpResponseStatus::success, HttpResponseStatus::serverNotRechable,
                                          HttpResponseStatus::sslHandshakeFailed, HttpResponseStatus::failed,
                                          HttpResponseStatus::timeout};
    // The schema's reader admits only 0 to 4; at() guards a value made some other way.
    return kStatuses.at(static_cast<std::size_t>(fb::enumValue(status)));
}

std::string toString(HttpResponseStatus status)
{
    static const std::array<std::string, 5> kNames{
        "HttpResponseStatus.success", "HttpResponseStatus.serverNotRechable", "HttpResponseStatus.sslHandshakeFailed",
        "HttpResponseStatus.failed", "HttpResponseStatus.timeout"};
    return kNames.at(static_cast<std::size_t>(status));
}

HttpResponseModel HttpResponseModel::fromEvent(const fb::CreateHttpCommonRequestResultEventT& event)
{
    HttpResponseModel response;
    response.status = httpResponseStatusFromEventParam(event.status);
    response.code = event.httpStatus;
    response.body = event.responseContent;
    // A missing list leaves the model's headers unset, which stays distinct from a list that
    // arrived empty.
    if (event.responseHeaders) {
        std::vector<HttpResponseHeader> headers;
        headers.reserve(event.responseHeaders->size());
        for (const auto& header : *event.responseHeaders)
            headers.emplace_back(header.tag, header.value);
        response.headers = std::move(headers);
    }
    return response;
}

std::optional<std::string> HttpResponseModel::header(const std::string& name) const
{
    if (!headers)
        return std::nullopt;
    for (const auto& [headerName, value] : *headers) {
        // An entry without a name is passed over. With repeated names the first match wins, so
        // later values are reached only through the list itself; "content-type" finds
        // "Content-Type".
        if (headerName && equalIgnoringCase(*headerName, name))
            return value;
    }
    return std::nullopt;
}

} // namespace sdk_handler
