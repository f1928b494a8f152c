#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "sdk_wrapper/api/native_allocator.h"
#include "sdk_wrapper/fb_generated/event.h"

namespace sdk_wrapper::api {

// The events that answer a request sent on the SDK's asynchronous road (possibly none),
// in order without meaning. They are the schema's own, valid for the rest of the run.
struct AsyncEventInfo
{
    std::span<const fb_generated::EventId> answerIds;
};

// The request's entry in the table of expected answers; none for a request that goes
// by the synchronous road.
std::optional<AsyncEventInfo> asyncEventInfo(const fb_generated::EventT& event);

// Receives a finished event: the native buffer (which the receiver now owns), the
// event's offset in it and the event's size. The event fills the buffer's last `size`
// bytes.
using HandOver = std::function<void(uint8_t* buffer, std::size_t offset, std::size_t size)>;

// Packs the event into native memory and calls `handOver` once with the finished buffer,
// without copying it. The builder starts with 1024 bytes and grows by its own rule; no
// other buffer outlives the call. When packing raises, all memory of the call is freed
// and nothing is handed over; when `handOver` raises, the buffer stays handed over.
void toReleasedFlatBuffer(const fb_generated::EventT& event, const HandOver& handOver, NativeMemory memory = {});

} // namespace sdk_wrapper::api
