#include "sdk_wrapper/api/qv_event.h"

#include <cassert>

#include "sdk_wrapper/fb_generated/builder.h"
#include "sdk_wrapper/fb_generated/unpacker_generated.h"

namespace sdk_wrapper::api {

namespace fb = sdk_wrapper::fb_generated;

namespace {

constexpr std::size_t kInitialBufferSize = 1024;

} // namespace

std::optional<AsyncEventInfo> asyncEventInfo(const fb::EventT& event)
{
    const auto* answers = fb::expectedAnswers(event.eventid);
    if (answers == nullptr)
        return std::nullopt;
    return AsyncEventInfo{std::span<const fb::EventId>(*answers)};
}

void toReleasedFlatBuffer(const fb::EventT& event, const HandOver& handOver, NativeMemory memory)
{
    NativeAllocator allocator(memory); // frees whatever is still in it on every way out
    std::size_t size = 0;
    std::size_t offset = 0;
    {
        fb::Builder builder(kInitialBufferSize, &allocator);
        builder.finishEvent(event.pack(builder));
        // Finish has aligned the filled end of the buffer to the largest alignment used.
        size = builder.GetSize();
        std::size_t reserved = 0;
        [[maybe_unused]] uint8_t* released = builder.ReleaseRaw(reserved, offset);
        assert(released == allocator.buffer(allocator.currentSlot()));
        assert(reserved == allocator.lastSize());
    }
    OutgoingBuffer buffer(allocator, allocator.lastSize() - size, size);
    handOver(buffer);
}

} // namespace sdk_wrapper::api
