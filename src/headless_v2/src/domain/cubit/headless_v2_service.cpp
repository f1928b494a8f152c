/*
 * Carries the flow's requests to the SDK repository as coroutines and turns its client-data answer
 * into the flow's own type. A missing client-data answer or token comes back as nothing.
 * Exceptions pass on to the awaiting caller, except that the token request catches standard ones
 * and tries again.
 */
#include "headless_v2/src/domain/cubit/headless_v2_service.h"

#include <QDebug>

#include <QLoggingCategory>

namespace {
// off unless a logging rule switches it on (QT_LOGGING_RULES="corvane.headless_v2.debug=true")
Q_LOGGING_CATEGORY(lcForms, "corvane.headless_v2", QtInfoMsg)
} // namespace

namespace headless_v2 {

// The repository is held by reference, so it must outlive the service and its running tasks.
SdkHeadlessV2Service::SdkHeadlessV2Service(sdk_handler::SdkHandlerRepo& repo, std::string tenantId)
    : m_repo(repo), m_tenantId(std::move(tenantId))
{
}

QCoro::Task<std::optional<ClientData>> SdkHeadlessV2Service::getClientData()
{
    // named tasks: GCC 12 destroys temporaries of an awaited expression twice
    auto request = m_repo.getOvtClientData(m_tenantId);
    const auto answer = co_await std::move(request);
    if (!answer)
        co_return std::nullopt;
    co_return ClientData{answer->clientData, answer->ovtClientId};
}

QCoro::Task<std::optional<std::string>> SdkHeadlessV2Service::getAccessToken()
{
    // A missing token uses up an attempt just as an exception does, and after the third the caller
    // gets nothing either way.
    for (int attempt = 0; attempt < 3; ++attempt) {
        try {
            auto token = co_await m_repo.getAccessToken();
            if (token)
                co_return std::optional<std::string>(*token);
        } catch (const std::exception& error) {
            qCDebug(lcForms).noquote() << "Exception on getAccessToken: " << error.what();
        }
    }
    co_return std::nullopt;
}

QCoro::Task<sdk_handler::HttpResponseModel> SdkHeadlessV2Service::sendHttpRequest(sdk_handler::HttpRequestModel request)
{
    auto sending = m_repo.createHttpRequest(std::move(request));
    auto response = co_await std::move(sending);
    co_return response;
}

} // namespace headless_v2
