#pragma once

#include "tarsel_data/http_exchange.h"

#include <QCoro/QCoroTask>

namespace tarsel_data {

// The one operation of the SDK access layer the login needs: carry out an HTTP request
// without following redirects. May raise (an SDK exchange that failed); the repository
// turns that into a failure.
class HttpRequester
{
public:
    virtual ~HttpRequester() = default;
    [[nodiscard]] virtual QCoro::Task<HttpResponseModel> createHttpRequest(const HttpRequestModel& request) = 0;
};

} // namespace tarsel_data
