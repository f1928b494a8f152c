#pragma once

#include <vector>

#include "sdk_handler/event_listener.h"
#include "sdk_handler/event_stream.h"
#include "sdk_handler/model/user_id_model.h"

namespace sdk_handler {

// Login prompts and login results for the app-init state holder. After a user-deletion
// prompt or the locked-device runtime error the next login prompt, login result or
// activation prompt is swallowed and only re-arms the listener; any other runtime error
// re-arms it at once. One instance serves the whole run.
class AuthEventListener final : public EventListener
{
public:
    static constexpr uint32_t kLockedDeviceErrorCode = 500000030;

    AuthEventListener();

    void onEventReceived(const sdk_wrapper::fb_generated::EventT& event) override;

    bool isArmed() const noexcept { return m_armed; }

    // The users of each login prompt, in the SDK's order.
    EventStream<std::vector<UserIdModel>>& loginRequestStream() noexcept { return m_loginRequests; }
    EventStream<Signal>& loginResultStream() noexcept { return m_loginResults; }

private:
    bool m_armed = true;
    EventStream<std::vector<UserIdModel>> m_loginRequests;
    EventStream<Signal> m_loginResults;
};

} // namespace sdk_handler
