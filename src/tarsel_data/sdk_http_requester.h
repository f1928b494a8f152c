#pragma once

#include "sdk_handler/domain/sdk_handler_repo.h"
#include "tarsel_data/http_requester.h"

namespace tarsel_data {

// The login's HTTP requests carried out by the SDK (CreateHttpCommonRequestEvent): the
// request and answer records of the SDK access layer, converted field by field.
class SdkHttpRequester : public HttpRequester
{
public:
    explicit SdkHttpRequester(sdk_handler::SdkHandlerRepo& sdk) : m_sdk(sdk) {}

    QCoro::Task<HttpResponseModel> createHttpRequest(const HttpRequestModel& request) override;

private:
    sdk_handler::SdkHandlerRepo& m_sdk;
};

[[nodiscard]] sdk_handler::HttpRequestModel toSdkRequest(const HttpRequestModel& request);
[[nodiscard]] HttpResponseModel fromSdkResponse(const sdk_handler::HttpResponseModel& response);

} // namespace tarsel_data
