#include "sdk_handler/listeners/auth_event_listener.h"

#include "sdk_wrapper/fb_generated/auth_events_generated.h"
#include "sdk_wrapper/fb_generated/core_events_generated.h"

namespace sdk_handler {

namespace fb = sdk_wrapper::fb_generated;

AuthEventListener::AuthEventListener()
    : EventListener({typeid(fb::RuntimeErrorEventT), typeid(fb::StartLoginEventT),
                     typeid(fb::StartSetUserIdToDeleteEventT), typeid(fb::StartActivationUserIdAndCodeOnlyEventT),
                     typeid(fb::LoginResultEventT)})
{
}

void AuthEventListener::onEventReceived(const fb::EventT& event)
{
    if (const auto* error = dynamic_cast<const fb::RuntimeErrorEventT*>(&event)) {
        m_armed = error->errorCode != kLockedDeviceErrorCode;
        return;
    }
    if (dynamic_cast<const fb::StartSetUserIdToDeleteEventT*>(&event)) {
        m_armed = false;
        return;
    }
    const bool wasArmed = std::exchange(m_armed, true);
    if (!wasArmed)
        return; // swallowed: the prompt belongs to the dialogue that disarmed the listener
    if (const auto* prompt = dynamic_cast<const fb::StartLoginEventT*>(&event)) {
        std::vector<UserIdModel> users;
        // An absent list reads as an empty one: a prompt without users still asks for a login.
        if (prompt->userIdentifiers) {
            for (const auto& identifier : *prompt->userIdentifiers)
                users.push_back(UserIdModel::fromIdentifier(identifier));
        }
        m_loginRequests.add(users);
    } else if (dynamic_cast<const fb::LoginResultEventT*>(&event)) {
        m_loginResults.add(Signal{});
    }
}

} // namespace sdk_handler
