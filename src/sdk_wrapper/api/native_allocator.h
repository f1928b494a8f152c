#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <flatbuffers/allocator.h>

namespace sdk_wrapper::api {

// Where outgoing buffers come from. The SDK frees what it is handed with free, so the
// application uses malloc and free; tests put counting functions in their place.
struct NativeMemory
{
    void* (*allocate)(std::size_t size) = &std::malloc;
    void (*release)(void* buffer) = &std::free;
};

// The FlatBuffers builder's memory, in native buffers that can be handed to the SDK as
// they are. It owns at most two buffers: the builder's current one and, while the builder
// grows, the one being outgrown. Allocations alternate between two slots, the first going
// to slot 1.
class NativeAllocator final : public flatbuffers::Allocator
{
public:
    explicit NativeAllocator(NativeMemory memory = {}) : m_memory(memory) {}
    ~NativeAllocator() override { dispose(); }

    NativeAllocator(const NativeAllocator&) = delete;
    NativeAllocator& operator=(const NativeAllocator&) = delete;

    uint8_t* allocate(std::size_t size) override;

    // Frees the buffer of the slot that is not current. The builder calls it right after
    // copying its contents into the buffer just allocated; the pointer it names is that
    // outgrown buffer, which is why it is not looked at.
    void deallocate(uint8_t* buffer, std::size_t size) override;

    // Frees every buffer still in a slot, slot 0 first.
    void dispose() noexcept;

    // Takes the current buffer out of the allocator, which will not free it.
    uint8_t* takeCurrent() noexcept;

    int currentSlot() const noexcept { return m_current; }
    std::size_t lastSize() const noexcept { return m_lastSize; }
    uint8_t* buffer(int slot) const noexcept { return m_buffers[static_cast<std::size_t>(slot)]; }

private:
    NativeMemory m_memory;
    std::array<uint8_t*, 2> m_buffers{};
    int m_current = 0;
    std::size_t m_lastSize = 0;
};

} // namespace sdk_wrapper::api
