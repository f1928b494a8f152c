#pragma once

// Buffers written by hand with the builder's primitives, for layouts that no object
// form produces: absent slot 0, short vtables, out-of-range numbers, shared subtrees.

#include <cstdint>
#include <span>
#include <vector>

#include "sdk_wrapper/fb_generated/runtime.h"

namespace handmade {

using sdk_wrapper::fb_generated::Builder;

inline std::vector<uint8_t> finish(Builder& builder, uint32_t root)
{
    builder.finishEvent(root);
    const auto* data = builder.GetBufferPointer();
    return {data, data + builder.GetSize()};
}

// A table without any field, with a vtable of `slotCount` entries (all 0).
inline uint32_t emptyTable(Builder& builder, int slotCount)
{
    return builder.endTable(builder.startTable(), slotCount);
}

// A table of `slotCount` slots whose only field is the number `value` at `slot`.
template <typename T>
uint32_t tableWith(Builder& builder, int slotCount, int slot, T value)
{
    const uint32_t start = builder.startTable();
    builder.addScalar<T>(slot, value);
    return builder.endTable(start, slotCount);
}

// A table of `slotCount` slots whose only field is a reference at `slot`.
inline uint32_t tableWithOffset(Builder& builder, int slotCount, int slot, uint32_t child)
{
    const uint32_t start = builder.startTable();
    builder.addOffset(slot, child);
    return builder.endTable(start, slotCount);
}

// A vector of references to the given tables, in order.
inline uint32_t tableVector(Builder& builder, const std::vector<uint32_t>& tables)
{
    std::vector<flatbuffers::Offset<void>> offsets;
    for (const uint32_t table : tables)
        offsets.emplace_back(table);
    return builder.CreateVector(offsets).o;
}

// A vector of signed bytes.
inline uint32_t byteVector(Builder& builder, const std::vector<int8_t>& values)
{
    return builder.CreateVector(values).o;
}

} // namespace handmade
