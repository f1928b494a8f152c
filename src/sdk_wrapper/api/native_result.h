#pragma once

#include <cstdint>

#include "sdk_wrapper/api/failure.h"
#include "sdk_wrapper/api/native_port.h"

namespace sdk_wrapper::api {

// One answer message of a port: which event, how long, where the SDK's buffer is and
// where in it the event starts.
struct NativeResult
{
    int64_t eventId = 0;
    uint64_t size = 0;
    uint64_t address = 0; // 0 when there is no buffer, and after conversion
    uint64_t offset = 0;

    // A text message raises a StateError carrying the text; fewer than four words a
    // RangeError. Words beyond the fourth are ignored.
    static NativeResult fromPortMessage(const PortMessage& message);
};

// Decodes the event in the SDK's buffer in place, through the decoder table; the echo
// event, which is not in the table, is decoded by its own view. A missing buffer is a
// failure; the decoder's errors are raised. The buffer is read only during this call
// and never written or freed, and the record's address is 0 afterwards, so it is never
// decoded twice.
EventResult convertToFbGeneratedEvent(NativeResult& result);

// Whether convertToFbGeneratedEvent has a decoder for the event id: one of the table with
// an event class, or the echo event.
bool hasEventClass(int64_t eventId) noexcept;

} // namespace sdk_wrapper::api
