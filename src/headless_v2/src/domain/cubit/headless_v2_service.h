#pragma once

#include "headless_v2/src/domain/flow_rules.h"
#include "sdk_handler/domain/sdk_handler_repo.h"
#include "sdk_handler/model/http_models.h"

#include <QCoro/QCoroTask>

#include <optional>
#include <string>

namespace headless_v2 {

// The flow's gateway to the SDK; tests put one in front of the identity-server stub. Each
// operation may raise where the SDK gives up on its request (its answer time-out) or cannot use
// the answer: the flow takes that as a request without an answer.
class HeadlessV2Service
{
public:
    virtual ~HeadlessV2Service() = default;
    // The two texts of the SDK's client-data answer; nothing when the SDK gave none.
    virtual QCoro::Task<std::optional<ClientData>> getClientData() = 0;
    virtual QCoro::Task<std::optional<std::string>> getAccessToken() = 0;
    virtual QCoro::Task<sdk_handler::HttpResponseModel> sendHttpRequest(sdk_handler::HttpRequestModel request) = 0;
};

// The service over the SDK repository.
class SdkHeadlessV2Service : public HeadlessV2Service
{
public:
    SdkHeadlessV2Service(sdk_handler::SdkHandlerRepo& repo, std::string tenantId);

    QCoro::Task<std::optional<ClientData>> getClientData() override;
    // At most three attempts, one after the other, without a pause.
    QCoro::Task<std::optional<std::string>> getAccessToken() override;
    QCoro::Task<sdk_handler::HttpResponseModel> sendHttpRequest(sdk_handler::HttpRequestModel request) override;

private:
    sdk_handler::SdkHandlerRepo& m_repo;
    std::string m_tenantId;
};

} // namespace headless_v2
