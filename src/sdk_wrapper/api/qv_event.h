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

// A finished event in native memory: the event fills the buffer's last `size()` bytes,
// from `offset()` on. The buffer stays with the packer, which frees it on every way out,
// until release() hands it over; a hand-over calls release() only where nothing can
// raise any more, as an argument of the very call that gives the buffer away.
class OutgoingBuffer
{
public:
    OutgoingBuffer(NativeAllocator& allocator, std::size_t offset, std::size_t size) noexcept
        : m_allocator(allocator), m_data(allocator.buffer(allocator.currentSlot())), m_offset(offset), m_size(size)
    {
    }
    OutgoingBuffer(const OutgoingBuffer&) = delete;
    OutgoingBuffer& operator=(const OutgoingBuffer&) = delete;

    const uint8_t* data() const noexcept { return m_data; }
    std::size_t offset() const noexcept { return m_offset; }
    std::size_t size() const noexcept { return m_size; }
    bool released() const noexcept { return m_released; }

    // The buffer, which the caller owns from now on.
    uint8_t* release() noexcept
    {
        m_released = true;
        return m_allocator.takeCurrent();
    }

private:
    NativeAllocator& m_allocator;
    uint8_t* m_data;
    std::size_t m_offset;
    std::size_t m_size;
    bool m_released = false;
};

using HandOver = std::function<void(OutgoingBuffer& buffer)>;

// Packs the event into native memory and calls `handOver` once with the finished buffer,
// without copying it. The builder starts with 1024 bytes and grows by its own rule; no
// other buffer outlives the call. When packing raises, all memory of the call is freed
// and nothing is handed over; when `handOver` raises, the buffer is freed unless it was
// released.
void toReleasedFlatBuffer(const fb_generated::EventT& event, const HandOver& handOver, NativeMemory memory = {});

} // namespace sdk_wrapper::api
