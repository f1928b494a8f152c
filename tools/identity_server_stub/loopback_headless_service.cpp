/*
 * Stands in for the SDK's service in three coroutines steered by public fields that a test or demo
 * sets beforehand. The client data and the token come from those fields, or raise while their
 * refusal flag is set. A request is recorded, may wait, and then ends in a refusal, a queued
 * answer or a real exchange over a loopback socket, tried in that order.
 */
#include "identity_server_stub/loopback_headless_service.h"

#include "sdk_handler/domain/sdk_event_exception.h"
#include "web_address/web_address.h"

#include <httplib.h>

namespace identity_server_stub {
namespace {

sdk_handler::HttpResponseModel forward(const sdk_handler::HttpRequestModel& request)
{
    sdk_handler::HttpResponseModel answer;
    const auto address = web_address::parseWebAddress(request.url);
    // An unparsable address, another host or any scheme but http gets the same status as a dead
    // server, before a socket is opened.
    if (!address || !address->isLoopback() || address->scheme != "http") {
        answer.status = sdk_handler::HttpResponseStatus::serverNotRechable;
        return answer;
    }
    httplib::Client client(address->host, address->port);
    httplib::Headers headers;
    for (const auto& [name, value] : request.headers.entries())
        headers.emplace(name, value);
    const std::string query = address->query.value_or("");
    // Path /a with query x=1 gives /a?x=1; with an empty or absent query the question mark is
    // dropped too.
    const std::string target = address->path + (query.empty() ? "" : "?" + query);
    const auto result = request.method == sdk_handler::HttpMethod::get
                            ? client.Get(target.c_str(), headers)
                            : client.Post(target.c_str(), headers, request.body.value_or(""),
                                          request.contentType.value_or("").c_str());
    // False only when no response arrived. A 404 or a 302 is a response and goes back through
    // code.
    if (!result) {
        answer.status = sdk_handler::HttpResponseStatus::serverNotRechable;
        return answer;
    }
    answer.code = result->status;
    answer.body = std::vector<std::uint8_t>(result->body.begin(), result->body.end());
    std::vector<sdk_handler::HttpResponseHeader> list;
    // Repeated names, such as two Set-Cookie lines, stay separate entries in both directions.
    for (const auto& [name, value] : result->headers)
        list.emplace_back(name, value);
    answer.headers = list;
    return answer;
}

} // namespace

QCoro::Task<std::optional<headless_v2::ClientData>> LoopbackHeadlessService::getClientData()
{
    if (clientDataRefused)
        throw sdk_handler::SdkEventException("GetOvtClientDataEventT: no answer in time");
    co_return std::optional<headless_v2::ClientData>(clientData);
}

QCoro::Task<std::optional<std::string>> LoopbackHeadlessService::getAccessToken()
{
    ++tokenCalls;
    if (tokenRefused)
        throw sdk_handler::SdkEventException("ExchangeIamTokenEventT: no answer in time");
    co_return std::optional<std::string>(token);
}

QCoro::Task<sdk_handler::HttpResponseModel> LoopbackHeadlessService::sendHttpRequest(sdk_handler::HttpRequestModel request)
{
    requests.push_back(request);
    if (answerClock)
        co_await bloc::delay(*answerClock, answerTime);
    // Read after the wait, so changes made meanwhile count. A refusal leaves the queue of canned
    // answers untouched.
    if (refusedRequests > 0) {
        --refusedRequests;
        throw sdk_handler::SdkEventException("CreateHttpCommonRequestEventT: no answer in time");
    }
    if (!canned.empty()) {
        sdk_handler::HttpResponseModel answer = canned.front();
        canned.pop_front();
        co_return answer;
    }
    co_return forward(request);
}

} // namespace identity_server_stub
