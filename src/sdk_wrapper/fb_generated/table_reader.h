#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/errors.h"
#include "sdk_wrapper/fb_generated/enum_info.h"

namespace sdk_wrapper::fb_generated {

// Tables nested deeper than this (a message's responses, a catalogue's sections) are
// refused with a RangeError instead of exhausting the stack on hostile input.
inline constexpr int kMaxNestingDepth = 200;

// What one unpack may produce. Offsets may point at the same table, string or vector any
// number of times, so a small hostile buffer whose vectors share their targets would
// unfold into exponentially many objects, or into gigabytes of copies of one string. Two
// limits, both refused with a RangeError before the copy is made:
// - tables: a builder writes each table once and every table takes at least four bytes,
//   so an unpack that visits more tables than the buffer has bytes can only come from
//   such sharing;
// - copied bytes: the contents of strings and vectors and the elements of string vectors
//   may add up to at most kCopyFactor times the buffer's size. Without sharing every
//   copied byte has a byte of its own in the buffer; the factor leaves room for the
//   strings a builder may legitimately share.
class UnpackBudget
{
public:
    static constexpr int64_t kCopyFactor = 8;

    explicit UnpackBudget(std::span<const uint8_t> bytes)
        : m_limit(static_cast<int64_t>(bytes.size())), m_copyLimit(kCopyFactor * static_cast<int64_t>(bytes.size()))
    {
    }

    void enterTable()
    {
        if (++m_visited > m_limit)
            throw common::RangeError("table count", m_visited, 0, m_limit, "Tables shared too often");
    }

    // Counts `bytes` more copied bytes.
    void copy(int64_t bytes)
    {
        m_copied += bytes;
        if (m_copied > m_copyLimit)
            throw common::RangeError("copied bytes", m_copied, 0, m_copyLimit, "Decoded data larger than its input allows");
    }

private:
    int64_t m_limit;
    int64_t m_visited = 0;
    int64_t m_copyLimit;
    int64_t m_copied = 0;
};

// Bounds-checked little-endian reads from received bytes. Every position is checked
// against the buffer before it is read: 2- to 8-byte reads outside it raise a
// RangeError for "byteOffset", one-byte reads an IndexError "Index out of range".
class ByteReader
{
public:
    explicit ByteReader(std::span<const uint8_t> bytes) : m_bytes(bytes) {}

    std::span<const uint8_t> bytes() const noexcept { return m_bytes; }
    int64_t length() const noexcept { return static_cast<int64_t>(m_bytes.size()); }

    template <typename T>
    T scalar(int64_t position) const
    {
        static_assert(std::is_arithmetic_v<T>);
        if constexpr (sizeof(T) == 1) {
            if (position < 0 || position >= length())
                throw common::IndexError("byteOffset", position, length());
        } else {
            if (position < 0 || position > length() - static_cast<int64_t>(sizeof(T)))
                failRange(position, sizeof(T));
        }
        T value;
        std::memcpy(&value, m_bytes.data() + position, sizeof(T));
        return value; // the schema is little-endian, as is every platform we build for
    }

    // The object that the uint32 reference at `position` points to (forward from it).
    int64_t follow(int64_t position) const { return position + scalar<uint32_t>(position); }

    // The checked UTF-8 text of the string whose length prefix is at `position`.
    std::string_view text(int64_t position) const
    {
        const uint32_t size = scalar<uint32_t>(position);
        const int64_t start = position + 4;
        if (start + int64_t(size) > length())
            checkText(nullptr, size, start);
        const uint8_t* text = m_bytes.data() + start;
        // Most texts are ASCII: one pass, eight bytes at a time; anything else is checked
        // byte by byte out of line.
        if (!isAscii(text, size))
            checkText(text, size, start);
        return std::string_view(reinterpret_cast<const char*>(text), size);
    }
    std::string string(int64_t position) const { return std::string(text(position)); }

    // Checks that `count` elements of `width` bytes fit after a vector's length prefix at
    // `position`, raising the error that reading the first missing element would raise.
    void checkVector(int64_t position, int64_t count, int width) const;

    [[noreturn]] void failRange(int64_t position, std::size_t width) const;

private:
    static bool isAscii(const uint8_t* text, int64_t length)
    {
        uint64_t seen = 0;
        int64_t i = 0;
        for (; i + 8 <= length; i += 8) {
            uint64_t word;
            std::memcpy(&word, text + i, 8);
            seen |= word;
        }
        for (; i < length; ++i)
            seen |= text[i];
        return (seen & 0x8080808080808080ull) == 0;
    }

    // Raises the error for a text that runs past the end or is not well-formed UTF-8.
    void checkText(const uint8_t* text, int64_t size, int64_t start) const;

private:
    std::span<const uint8_t> m_bytes;
};

// One table inside received bytes: the table's position and its vtable, read once.
class TableReader
{
public:
    // The table at `position`; raises a RangeError when the table or its vtable
    // header lies outside the bytes.
    TableReader(std::span<const uint8_t> bytes, int64_t position, int depth = 0);

    // The root table of a finished buffer: the uint32 at byte 0 gives its position.
    static TableReader root(std::span<const uint8_t> bytes)
    {
        const ByteReader reader(bytes);
        return TableReader(bytes, reader.scalar<uint32_t>(0));
    }

    std::span<const uint8_t> bytes() const noexcept { return m_reader.bytes(); }
    int64_t position() const noexcept { return m_position; }

    // The absolute position of a slot's value, or 0 when the slot is absent (a vtable
    // too short to hold it, or an entry of 0).
    int64_t fieldPosition(int slot) const
    {
        const int64_t entry = 4 + 2 * static_cast<int64_t>(slot);
        if (m_vtableSize <= entry)
            return 0;
        const uint16_t offset = m_reader.scalar<uint16_t>(m_vtable + entry);
        return offset == 0 ? 0 : m_position + offset;
    }

    template <typename T>
    T readScalar(int slot, T fallback) const
    {
        const int64_t at = fieldPosition(slot);
        return at == 0 ? fallback : m_reader.scalar<T>(at);
    }

    bool readBool(int slot, bool fallback) const
    {
        const int64_t at = fieldPosition(slot);
        return at == 0 ? fallback : m_reader.scalar<uint8_t>(at) != 0;
    }

    template <typename E>
    E readEnum(int slot, E fallback) const
    {
        const int64_t at = fieldPosition(slot);
        if (at == 0)
            return fallback;
        return fromValue<E>(m_reader.scalar<std::underlying_type_t<E>>(at));
    }

    // Reads a string slot straight into an object form's field, counting its bytes.
    void readString(int slot, std::optional<std::string>& into, UnpackBudget& budget) const
    {
        const int64_t at = fieldPosition(slot);
        if (at == 0) {
            into.reset();
            return;
        }
        const std::string_view text = m_reader.text(m_reader.follow(at));
        budget.copy(static_cast<int64_t>(text.size()));
        into.emplace(text);
    }

    std::optional<std::string> readString(int slot) const
    {
        const int64_t at = fieldPosition(slot);
        if (at == 0)
            return std::nullopt;
        return m_reader.string(m_reader.follow(at));
    }

    // The vector readers count what they copy against `budget` when given one.
    template <typename T>
    std::optional<std::vector<T>> readScalarVector(int slot, UnpackBudget* budget = nullptr) const
    {
        const int64_t at = fieldPosition(slot);
        if (at == 0)
            return std::nullopt;
        const int64_t vector = m_reader.follow(at);
        const uint32_t count = m_reader.scalar<uint32_t>(vector);
        m_reader.checkVector(vector, count, sizeof(T));
        if (budget != nullptr)
            budget->copy(int64_t(count) * int64_t(sizeof(T)));
        std::vector<T> values(count);
        if (count > 0)
            std::memcpy(values.data(), bytes().data() + vector + 4, count * sizeof(T));
        return values;
    }

    template <typename E>
    std::optional<std::vector<E>> readEnumVector(int slot, UnpackBudget* budget = nullptr) const
    {
        using U = std::underlying_type_t<E>;
        const int64_t at = fieldPosition(slot);
        if (at == 0)
            return std::nullopt;
        const int64_t vector = m_reader.follow(at);
        const uint32_t count = m_reader.scalar<uint32_t>(vector);
        m_reader.checkVector(vector, count, sizeof(U));
        if (budget != nullptr)
            budget->copy(int64_t(count) * int64_t(sizeof(E)));
        std::vector<E> values;
        values.reserve(count);
        for (uint32_t i = 0; i < count; ++i)
            values.push_back(fromValue<E>(m_reader.scalar<U>(vector + 4 + int64_t(i) * int64_t(sizeof(U)))));
        return values;
    }

    std::optional<std::vector<std::string>> readStringVector(int slot, UnpackBudget* budget = nullptr) const;

    template <typename View>
    std::optional<View> readTable(int slot) const
    {
        const int64_t at = fieldPosition(slot);
        if (at == 0)
            return std::nullopt;
        return View(child(m_reader.follow(at)));
    }

    template <typename View>
    std::optional<std::vector<View>> readTableVector(int slot) const
    {
        std::optional<std::vector<View>> views;
        forEachTable(slot, [&](const TableReader& element) { views->push_back(View(element)); },
                     [&](uint32_t count) { views.emplace().reserve(count); });
        return views;
    }

    // Unpacks a vector of tables straight into object forms, in vector order.
    template <typename View, typename Object>
    std::optional<std::vector<Object>> unpackTableVector(int slot, UnpackBudget& budget) const
    {
        std::optional<std::vector<Object>> objects;
        forEachTable(slot, [&](const TableReader& element) { View(element).unpackTo(objects->emplace_back(), budget); },
                     [&](uint32_t count) { objects.emplace().reserve(count); });
        return objects;
    }

private:
    TableReader child(int64_t position) const;

    // Calls begin(count) once when the slot is present, then each(element) per element.
    template <typename Each, typename Begin>
    void forEachTable(int slot, Each each, Begin begin) const
    {
        const int64_t at = fieldPosition(slot);
        if (at == 0)
            return;
        const int64_t vector = m_reader.follow(at);
        const uint32_t count = m_reader.scalar<uint32_t>(vector);
        m_reader.checkVector(vector, count, 4);
        begin(count);
        for (uint32_t i = 0; i < count; ++i)
            each(child(m_reader.follow(vector + 4 + 4 * int64_t(i))));
    }

    ByteReader m_reader;
    int64_t m_position;
    int64_t m_vtable;
    uint16_t m_vtableSize;
    int m_depth;
};

} // namespace sdk_wrapper::fb_generated
