#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include <flatbuffers/flatbuffers.h>

#include "sdk_wrapper/fb_generated/enum_info.h"

namespace sdk_wrapper::fb_generated {

// The FlatBuffers builder that every object form packs into. It writes every scalar,
// also when it equals its default, ends every table with exactly as many vtable
// entries as the table type has slots (trailing absent slots included) and shares
// identical vtables within one buffer.
class Builder : public flatbuffers::FlatBufferBuilder
{
public:
    explicit Builder(std::size_t initialSize = 1024, flatbuffers::Allocator* allocator = nullptr)
        : flatbuffers::FlatBufferBuilder(initialSize, allocator, false)
    {
        ForceDefaults(true);
    }

    uint32_t createString(const std::string& text) { return CreateString(text.data(), text.size()).o; }

    template <typename T>
    uint32_t createScalarVector(const std::vector<T>& values)
    {
        return CreateVector(values.data(), values.size()).o;
    }

    template <typename E>
    uint32_t createEnumVector(const std::vector<E>& constants)
    {
        using U = std::underlying_type_t<E>;
        StartVector(constants.size(), sizeof(U));
        for (auto it = constants.rbegin(); it != constants.rend(); ++it)
            PushElement(static_cast<U>(*it));
        return EndVector(constants.size());
    }

    uint32_t createStringVector(const std::vector<std::string>& texts);

    // Packs every element in list order, then writes the vector of their offsets.
    template <typename T>
    uint32_t createTableVector(const std::vector<T>& objects)
    {
        std::vector<flatbuffers::Offset<void>> offsets;
        offsets.reserve(objects.size());
        for (const auto& object : objects)
            offsets.emplace_back(object.pack(*this));
        return CreateVector(offsets).o;
    }

    uint32_t startTable() { return StartTable(); }

    template <typename T>
    void addScalar(int slot, T value)
    {
        if constexpr (std::is_same_v<T, bool>)
            AddElement<uint8_t>(slotOffset(slot), value ? 1 : 0, 0);
        else
            AddElement<T>(slotOffset(slot), value, 0);
    }

    template <typename E>
    void addEnum(int slot, E constant)
    {
        AddElement<std::underlying_type_t<E>>(slotOffset(slot), enumValue(constant), 0);
    }

    void addOffset(int slot, uint32_t offset) { AddOffset(slotOffset(slot), flatbuffers::Offset<void>(offset)); }

    // Ends the table with a vtable of exactly `slotCount` entries.
    uint32_t endTable(uint32_t start, int slotCount)
    {
        if (slotCount > 0) {
            const auto last = slotOffset(slotCount - 1);
            if (last > max_voffset_)
                max_voffset_ = last;
        }
        return EndTable(start);
    }

    // Finishes the buffer with the given root table: no file identifier, no size prefix.
    void finishEvent(uint32_t root) { Finish(flatbuffers::Offset<void>(root)); }

private:
    static flatbuffers::voffset_t slotOffset(int slot)
    {
        return static_cast<flatbuffers::voffset_t>(flatbuffers::FieldIndexToOffset(static_cast<flatbuffers::voffset_t>(slot)));
    }
};

} // namespace sdk_wrapper::fb_generated
