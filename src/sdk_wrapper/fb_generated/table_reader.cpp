/*
 * Holds the out-of-line half of bounds-checked FlatBuffers decoding: UTF-8 validation, the raising
 * of range errors, table opening and string vectors. A TableReader locates its vtable once in its
 * constructor, and later slot lookups rely on the position and size stored there. Offsets are
 * followed through ByteReader, which checks a position before reading it. Sizes are checked, and
 * charged to the budget if one is given, before memory is reserved or copied.
 */
#include "sdk_wrapper/fb_generated/table_reader.h"

namespace sdk_wrapper::fb_generated {

namespace {

// Returns the position of the first byte that does not continue a well-formed UTF-8
// sequence (overlong forms, surrogates and values above U+10FFFF included), or -1.
int64_t firstInvalidUtf8(const uint8_t* text, int64_t length)
{
    int64_t i = 0;
    while (i < length) {
        // Most texts are ASCII: skip eight such bytes at a time.
        while (i + 8 <= length) {
            uint64_t word;
            std::memcpy(&word, text + i, 8);
            // A set top bit in any of the eight bytes means non-ASCII, so the byte-wise code below
            // takes over from this position.
            if (word & 0x8080808080808080ull)
                break;
            i += 8;
        }
        if (i >= length)
            break;
        const uint8_t lead = text[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        int extra;
        // Bounds for the second byte only; a few lead bytes narrow them, while later bytes may
        // span the full 80 to BF.
        uint8_t low = 0x80;
        uint8_t high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            if (lead == 0xE0)
                low = 0xA0; // no overlong forms
            else if (lead == 0xED)
                high = 0x9F; // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F; // nothing above U+10FFFF
        } else {
            return i;
        }
        // Must precede the continuation reads. For E2 82 at the end of a text, extra is 2 and i +
        // 2 reaches the length, so the lead's position is returned.
        if (i + extra >= length)
            return i; // cut short by the end of the string
        if (text[i + 1] < low || text[i + 1] > high)
            return i + 1;
        for (int k = 2; k <= extra; ++k) {
            if ((text[i + k] & 0xC0) != 0x80)
                return i + k;
        }
        i += extra + 1;
    }
    return -1;
}

} // namespace

void ByteReader::checkText(const uint8_t* text, int64_t size, int64_t start) const
{
    // Has to come first: text() passes a null pointer when the string runs past the buffer, and
    // this throw keeps it from being read.
    if (start + size > length())
        throw common::RangeError("length", size, 0, length() - start);
    // The reported position counts from the start of the string, not of the buffer.
    const int64_t bad = firstInvalidUtf8(text, size);
    if (bad >= 0)
        throw common::FormatException("Invalid UTF-8 byte", bad);
}

void ByteReader::checkVector(int64_t position, int64_t count, int width) const
{
    const int64_t first = position + 4;
    if (first + count * width <= length())
        return;
    // Finds the first element that does not fit. With length 20, position 10, count 3 and width 4,
    // first is 14, 6 bytes remain, one element fits, and the error names 18.
    const int64_t available = length() - first;
    const int64_t missing = available < 0 ? 0 : available / width;
    const int64_t at = first + missing * width;
    if (width == 1)
        throw common::IndexError("byteOffset", at, length());
    failRange(at, static_cast<std::size_t>(width));
}

void ByteReader::failRange(int64_t position, std::size_t width) const
{
    throw common::RangeError("byteOffset", position, 0, length() - static_cast<int64_t>(width));
}

TableReader::TableReader(std::span<const uint8_t> bytes, int64_t position, int depth)
    : m_reader(bytes), m_position(position), m_depth(depth)
{
    // Since child() adds one per level, this also ends a chain of tables that refer back to
    // themselves.
    if (depth > kMaxNestingDepth)
        throw common::RangeError("nesting depth", depth, 0, kMaxNestingDepth, "Tables nested too deeply");
    // The table starts with a signed distance that is subtracted, so the vtable may lie before or
    // after it.
    m_vtable = position - m_reader.scalar<int32_t>(position);
    m_vtableSize = m_reader.scalar<uint16_t>(m_vtable);
}

TableReader TableReader::child(int64_t position) const
{
    return TableReader(bytes(), position, m_depth + 1);
}

std::optional<std::vector<std::string>> TableReader::readStringVector(int slot, UnpackBudget* budget) const
{
    const int64_t at = fieldPosition(slot);
    if (at == 0)
        return std::nullopt;
    const int64_t vector = m_reader.follow(at);
    const uint32_t count = m_reader.scalar<uint32_t>(vector);
    // Bounds the count by the buffer's size before reserve() relies on it.
    m_reader.checkVector(vector, count, 4);
    // Charges the string objects themselves, so empty texts count too.
    if (budget != nullptr)
        budget->copy(int64_t(count) * int64_t(sizeof(std::string)));
    std::vector<std::string> texts;
    texts.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const std::string_view text = m_reader.text(m_reader.follow(vector + 4 + 4 * int64_t(i)));
        if (budget != nullptr)
            budget->copy(static_cast<int64_t>(text.size()));
        texts.emplace_back(text);
    }
    return texts;
}

} // namespace sdk_wrapper::fb_generated
