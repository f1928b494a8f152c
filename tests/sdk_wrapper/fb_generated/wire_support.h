#pragma once

// Helpers for wire tests of the event schema: packing object forms into finished
// buffers and reading the raw layout back without the generated readers.

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "sdk_wrapper/fb_generated/runtime.h"

namespace wire {

// Packs any object form (event or nested table) as the root of a finished buffer.
template <typename Object>
std::vector<uint8_t> finished(const Object& object)
{
    sdk_wrapper::fb_generated::Builder builder;
    builder.finishEvent(object.pack(builder));
    const auto* data = builder.GetBufferPointer();
    return {data, data + builder.GetSize()};
}

inline uint32_t u32(std::span<const uint8_t> bytes, std::size_t at)
{
    uint32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

inline uint16_t u16(std::span<const uint8_t> bytes, std::size_t at)
{
    uint16_t v;
    std::memcpy(&v, bytes.data() + at, 2);
    return v;
}

// Position of the root table and of its vtable.
inline std::size_t rootTable(std::span<const uint8_t> bytes) { return u32(bytes, 0); }

inline std::size_t vtableOf(std::span<const uint8_t> bytes, std::size_t table)
{
    int32_t soffset;
    std::memcpy(&soffset, bytes.data() + table, 4);
    return static_cast<std::size_t>(static_cast<int64_t>(table) - soffset);
}

// Number of slot entries in the vtable of the table at `table`.
inline int vtableEntries(std::span<const uint8_t> bytes, std::size_t table)
{
    return (u16(bytes, vtableOf(bytes, table)) - 4) / 2;
}

// The vtable entry of a slot: the slot's offset inside its table, 0 when absent.
inline uint16_t slotEntry(std::span<const uint8_t> bytes, std::size_t table, int slot)
{
    return u16(bytes, vtableOf(bytes, table) + 4 + 2 * slot);
}

inline int rootVtableEntries(std::span<const uint8_t> bytes) { return vtableEntries(bytes, rootTable(bytes)); }

// The slots that the table at `table` (the root table when not given) has written.
inline std::vector<int> presentSlots(std::span<const uint8_t> bytes, std::size_t table)
{
    std::vector<int> present; // not "slots": Qt defines that word as a macro
    for (int slot = 0; slot < vtableEntries(bytes, table); ++slot) {
        if (slotEntry(bytes, table, slot) != 0)
            present.push_back(slot);
    }
    return present;
}

inline std::vector<int> presentSlots(std::span<const uint8_t> bytes) { return presentSlots(bytes, rootTable(bytes)); }

} // namespace wire
