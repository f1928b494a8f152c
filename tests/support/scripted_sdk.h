#pragma once

// The SDK handle and repository over a scripted transport, for tests of the layers above.

#include <memory>

#include "sdk_handler/corvane_api.h"
#include "sdk_handler/corvane_repo.h"
#include "sdk_wrapper/fb_generated/enum_info.h"
#include "support/scripted_wrapper.h"

namespace test_support {

inline sdk_wrapper::fb_generated::EventId eventId(int32_t value)
{
    return sdk_wrapper::fb_generated::fromValue<sdk_wrapper::fb_generated::EventId>(value);
}

struct ScriptedSdk
{
    explicit ScriptedSdk(std::chrono::milliseconds answerTimeout = sdk_handler::CorvaneRepo::kAnswerTimeout)
    {
        auto owned = std::make_unique<ScriptedWrapper>();
        sdk = owned.get();
        api = std::make_unique<sdk_handler::CorvaneApi>(std::move(owned));
        repo = std::make_unique<sdk_handler::CorvaneRepo>(*api, answerTimeout);
    }

    // The repository and the transport go first; the requests they end finish on the loop.
    ~ScriptedSdk()
    {
        repo.reset();
        api.reset();
        drainEvents();
    }
    ScriptedSdk(const ScriptedSdk&) = delete;
    ScriptedSdk& operator=(const ScriptedSdk&) = delete;

    int count(int32_t id) const
    {
        const auto ids = sdk->sentIds();
        return static_cast<int>(std::count(ids.begin(), ids.end(), id));
    }

    ScriptedWrapper* sdk; // owned by api
    std::unique_ptr<sdk_handler::CorvaneApi> api;
    std::unique_ptr<sdk_handler::CorvaneRepo> repo;
};

} // namespace test_support
