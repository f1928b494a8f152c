/*
 * Forwards the code of each runtime-error event to a stream; the rest of the event is dropped, and
 * subscribers run later, from the event loop.
 */
#include "sdk_handler/listeners/runtime_error_event_listener.h"

#include "sdk_wrapper/fb_generated/core_events_generated.h"

namespace sdk_handler {

namespace fb = sdk_wrapper::fb_generated;

RuntimeErrorEventListener::RuntimeErrorEventListener() : EventListener({typeid(fb::RuntimeErrorEventT)}) {}

void RuntimeErrorEventListener::onEventReceived(const fb::EventT& event)
{
    if (const auto* error = dynamic_cast<const fb::RuntimeErrorEventT*>(&event))
        m_errorCodes.add(error->errorCode);
}

} // namespace sdk_handler
