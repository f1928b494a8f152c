/*
 * Turns a port message into a decoded event in two steps: fromPortMessage copies four words into a
 * record, and convertToFbGeneratedEvent reads the buffer they describe. A record converts once,
 * since conversion clears its address; a second attempt returns a failure value, whereas a
 * malformed message raises.
 */
#include "sdk_wrapper/api/native_result.h"

#include <span>

#include "sdk_wrapper/fb_generated/bridge_events_generated.h"
#include "sdk_wrapper/fb_generated/unpacker_generated.h"

namespace sdk_wrapper::api {

namespace fb = sdk_wrapper::fb_generated;

NativeResult NativeResult::fromPortMessage(const PortMessage& message)
{
    if (const auto* text = std::get_if<std::string>(&message))
        throw common::StateError(*text);
    const auto& words = std::get<std::vector<uint64_t>>(message);
    if (words.size() < 4)
        throw common::RangeError::withMessage("unexpected message size received from native port");
    return NativeResult{static_cast<int64_t>(words[0]), words[1], words[2], words[3]};
}

EventResult convertToFbGeneratedEvent(NativeResult& result)
{
    if (result.address == 0) {
        return Failure::of(
            common::StateError("Buffer pointer is NULL - the result has already been converted and freed."));
    }
    // The clearing sits in a destructor so that it happens on return and on exception alike; bytes
    // holds its own pointer and stays usable until then.
    struct ForgetAddress
    {
        NativeResult& result;
        ~ForgetAddress() { result.address = 0; }
    } forget{result};

    // The SDK vouches for the buffer: `size` readable bytes from address + offset.
    const auto* start = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(result.address + result.offset));
    const std::span<const uint8_t> bytes(start, static_cast<std::size_t>(result.size));
    try {
        return EventPtr(fb::decodeEvent(result.eventId, bytes));
    } catch (const common::RangeError&) { // an IndexError too
        // For other ids the table's range error goes on to the caller; for the echo event it leads
        // to the view below, over the same bytes.
        if (result.eventId != static_cast<int64_t>(fb::EventId::DevEchoEvent))
            throw;
    }
    return EventPtr(std::make_shared<fb::DevEchoEventT>(fb::DevEchoEvent::fromBytes(bytes).unpack()));
}

bool hasEventClass(int64_t eventId) noexcept
{
    return eventId == static_cast<int64_t>(fb::EventId::DevEchoEvent) || fb::hasEventClass(eventId);
}

} // namespace sdk_wrapper::api
