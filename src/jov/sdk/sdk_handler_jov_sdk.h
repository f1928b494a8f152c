#pragma once

#include <map>
#include <memory>

#include "jov/bloc/jov_sdk.h"

namespace sdk_handler {
class CorvaneApi;
class SdkHandlerRepo;
} // namespace sdk_handler

namespace jov {

// The transaction holder's view of the SDK access layer: each registered listener of
// the holder gets its own SDK transaction listener on the SDK handle, whose four
// streams it forwards; the two requests go through the SDK repository.
class SdkHandlerJovSdk final : public JovSdk
{
public:
    SdkHandlerJovSdk(sdk_handler::CorvaneApi& api, sdk_handler::SdkHandlerRepo& repo);
    ~SdkHandlerJovSdk() override;

    void addListener(JovEventStreams& listener) override;
    void removeListener(JovEventStreams& listener) override;
    void startTransaction(JovBannerType banner) override;
    void triggerDisplayConfirmation(const DisplayConfirmationRequestModel& request) override;

private:
    struct Registration;

    sdk_handler::CorvaneApi& m_api;
    sdk_handler::SdkHandlerRepo& m_repo;
    std::map<JovEventStreams*, std::unique_ptr<Registration>> m_registrations;
};

} // namespace jov
