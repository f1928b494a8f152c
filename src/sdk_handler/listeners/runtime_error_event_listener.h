/*
 * Offers runtime-error codes as a stream without replay, so a code that arrives before a
 * subscription is lost to it.
 */
#pragma once

#include <cstdint>

#include "sdk_handler/event_listener.h"
#include "sdk_handler/event_stream.h"

namespace sdk_handler {

// The SDK's runtime-error codes.
class RuntimeErrorEventListener final : public EventListener
{
public:
    RuntimeErrorEventListener();

    void onEventReceived(const sdk_wrapper::fb_generated::EventT& event) override;

    // The stream is a member, so the reference lives no longer than the listener.
    EventStream<uint32_t>& errorCodeStream() noexcept { return m_errorCodes; }

private:
    EventStream<uint32_t> m_errorCodes;
};

} // namespace sdk_handler
