#pragma once

#include "bloc/clock.h"
#include "tarsel_data/http_requester.h"
#include "web_address/url.h"

#include <httplib.h>

#include <algorithm>
#include <vector>

namespace tarsel_test {

// Carries the login's requests out with cpp-httplib, as the SDK does: no redirects
// followed, header names in lower case, the request models kept for the checks.
class HttplibRequester : public tarsel_data::HttpRequester
{
public:
    std::vector<tarsel_data::HttpRequestModel> sent;
    // A bank that is slow to answer: each request is carried out only once `delay` has passed
    // on `clock` (while a clock is set).
    bloc::Clock* clock = nullptr;
    std::chrono::milliseconds delay{0};

    QCoro::Task<tarsel_data::HttpResponseModel> createHttpRequest(const tarsel_data::HttpRequestModel& request) override
    {
        sent.push_back(request);
        if (clock && delay.count() > 0) {
            const tarsel_data::HttpRequestModel held = request; // the caller's may be gone by then
            co_await bloc::delay(*clock, delay);
            co_return perform(held);
        }
        co_return perform(request);
    }

    static tarsel_data::HttpResponseModel perform(const tarsel_data::HttpRequestModel& model)
    {
        using namespace tarsel_data;
        const web_address::Url url = web_address::Url::parse(model.url);
        httplib::Client client(*url.scheme + "://" + *url.authority);
        client.set_follow_location(false);
        httplib::Request request;
        request.method = model.method == HttpMethod::get ? "GET" : model.method == HttpMethod::post ? "POST" : "PUT";
        request.path = (url.path.empty() ? "/" : url.path) + (url.query ? "?" + *url.query : "");
        for (const auto& [name, value] : model.headers)
            request.headers.emplace(name, value);
        if (model.body)
            request.body = *model.body;
        httplib::Response response;
        httplib::Error error = httplib::Error::Success;
        HttpResponseModel answer;
        if (!client.send(request, response, error)) {
            answer.status = HttpResponseStatus::serverNotRechable;
            return answer;
        }
        answer.status = HttpResponseStatus::success;
        answer.statusCode = response.status;
        answer.body = response.body;
        std::vector<Header> headers;
        for (const auto& [name, value] : response.headers) {
            std::string lower = name;
            std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
            headers.emplace_back(lower, value);
        }
        answer.headers = headers;
        return answer;
    }
};

} // namespace tarsel_test
