#pragma once

#include "bloc/clock.h"
#include "headless_v2/src/domain/cubit/headless_v2_service.h"

#include <deque>
#include <vector>

namespace identity_server_stub {

// Carries a headless flow's requests straight to a loopback server (the stub), as the
// SDK would: no redirect is followed, nothing but loopback is reached. Answers queued
// in `canned` are given first; every request is recorded. For tests and the demo.
class LoopbackHeadlessService : public headless_v2::HeadlessV2Service
{
public:
    QCoro::Task<std::optional<headless_v2::ClientData>> getClientData() override;
    QCoro::Task<std::optional<std::string>> getAccessToken() override;
    QCoro::Task<sdk_handler::HttpResponseModel> sendHttpRequest(sdk_handler::HttpRequestModel request) override;

    std::optional<headless_v2::ClientData> clientData = headless_v2::ClientData{"CLIENT-DATA", "CLIENT-ID"};
    std::optional<std::string> token;
    int tokenCalls = 0;
    // The SDK's refusals: as it raises when it gives up on a request (its answer time-out) or
    // cannot use the answer. The next `refusedRequests` requests raise (each is recorded), and
    // so do the client data and the access token while their flag is set.
    int refusedRequests = 0;
    bool clientDataRefused = false;
    bool tokenRefused = false;
    std::vector<sdk_handler::HttpRequestModel> requests;
    std::deque<sdk_handler::HttpResponseModel> canned;
    // When set, every request is answered only after this wait on the clock (a request that
    // is still on its way when the page closes).
    bloc::Clock* answerClock = nullptr;
    std::chrono::milliseconds answerTime{0};
};

} // namespace identity_server_stub
