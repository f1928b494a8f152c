/*
 * Bridges the login's HTTP layer to the SDK. A request is copied field by field into the SDK's
 * record, awaited, and its answer copied back, so the login code sees only its own types. The two
 * enum mappings are written out case by case, so a value added on either side needs a case here
 * too.
 */
#include "tarsel_data/sdk_http_requester.h"

namespace tarsel_data {

sdk_handler::HttpRequestModel toSdkRequest(const HttpRequestModel& request)
{
    sdk_handler::HttpRequestModel model;
    model.url = request.url;
    switch (request.method) {
    case HttpMethod::get:
        model.method = sdk_handler::HttpMethod::get;
        break;
    case HttpMethod::post:
        model.method = sdk_handler::HttpMethod::post;
        break;
    case HttpMethod::put:
        model.method = sdk_handler::HttpMethod::put;
        break;
    case HttpMethod::del:
        model.method = sdk_handler::HttpMethod::delete_;
        break;
    }
    model.body = request.body;
    model.contentType = request.contentType;
    model.bytes = request.bytes;
    for (const auto& [name, value] : request.headers)
        model.headers.set(name, value);
    model.firstFlag = request.firstFlag;
    model.secondFlag = request.secondFlag;
    return model;
}

HttpResponseModel fromSdkResponse(const sdk_handler::HttpResponseModel& response)
{
    HttpResponseModel model;
    // A status that matches no case leaves `model.status` at whatever the model starts with.
    switch (response.status) {
    case sdk_handler::HttpResponseStatus::success:
        model.status = HttpResponseStatus::success;
        break;
    case sdk_handler::HttpResponseStatus::serverNotRechable:
        model.status = HttpResponseStatus::serverNotRechable;
        break;
    case sdk_handler::HttpResponseStatus::sslHandshakeFailed:
        model.status = HttpResponseStatus::sslHandshakeFailed;
        break;
    case sdk_handler::HttpResponseStatus::failed:
        model.status = HttpResponseStatus::failed;
        break;
    case sdk_handler::HttpResponseStatus::timeout:
        model.status = HttpResponseStatus::timeout;
        break;
    }
    // The HTTP code travels beside the transport status; the login looks at it only after the
    // status says success.
    model.statusCode = response.code;
    // A missing body stays missing and does not become an empty string, because the login parses a
    // page only when there is a body.
    if (response.body)
        model.body = std::string(response.body->begin(), response.body->end());
    if (response.headers)
        model.headers = std::vector<Header>(response.headers->begin(), response.headers->end());
    return model;
}

QCoro::Task<HttpResponseModel> SdkHttpRequester::createHttpRequest(const HttpRequestModel& request)
{
    // The request is copied before the await, so the caller's reference is not read after the
    // coroutine suspends.
    sdk_handler::HttpRequestModel model = toSdkRequest(request);
    const sdk_handler::HttpResponseModel answer = co_await m_sdk.createHttpRequest(std::move(model));
    HttpResponseModel result = fromSdkResponse(answer);
    co_return result;
}

} // namespace tarsel_data
