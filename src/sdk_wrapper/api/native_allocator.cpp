/*
 * Hands out buffers from two alternating slots, so that a growing builder has its old and new
 * buffers side by side until the old one is released.
 */
#include "sdk_wrapper/api/native_allocator.h"

#include <new>

namespace sdk_wrapper::api {

uint8_t* NativeAllocator::allocate(std::size_t size)
{
    // From 0, the first call picks slot 1; a growth picks slot 0, and deallocate then frees slot 1
    // - 0 = 1.
    m_current = 1 - m_current;
    m_lastSize = size;
    auto* buffer = static_cast<uint8_t*>(m_memory.allocate(size));
    if (buffer == nullptr)
        throw std::bad_alloc();
    m_buffers[static_cast<std::size_t>(m_current)] = buffer;
    return buffer;
}

void NativeAllocator::deallocate(uint8_t*, std::size_t)
{
    auto& outgrown = m_buffers[static_cast<std::size_t>(1 - m_current)];
    m_memory.release(outgrown);
    outgrown = nullptr;
}

void NativeAllocator::dispose() noexcept
{
    for (auto& buffer : m_buffers) {
        if (buffer != nullptr)
            m_memory.release(buffer);
        buffer = nullptr;
    }
}

uint8_t* NativeAllocator::takeCurrent() noexcept
{
    auto& current = m_buffers[static_cast<std::size_t>(m_current)];
    uint8_t* buffer = current;
    // m_current stays put, so a second call before the next allocate returns null.
    current = nullptr;
    return buffer;
}

} // namespace sdk_wrapper::api
