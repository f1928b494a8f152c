/*
 * Builds JSON text by appending each token to the caller's string, with one flag, m_first,
 * deciding whether a comma is due before the next token. Opening a container or writing a key sets
 * the flag, while a finished value or closed container clears it, so callers must emit tokens in
 * document order, with a key before each object value. Strings pass through an escaper that checks
 * UTF-8 as it copies.
 */
#include "headless_v2/src/domain/model/internal/json_text_writer.h"

namespace headless_v2::internal {
namespace {

// Length of a well-formed UTF-8 sequence at `i`, 0 when ill-formed.
std::size_t sequenceLength(std::string_view text, std::size_t i)
{
    const auto b0 = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    // The range for the second byte narrows after some lead bytes: below it, 0xE0 and 0xF0 would
    // start overlong forms; above it, 0xED would give surrogates and 0xF4 values past U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        if (b0 == 0xE0)
            low = 0xA0;
        if (b0 == 0xED)
            high = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        if (b0 == 0xF0)
            low = 0x90;
        if (b0 == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (i + length > text.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF))
            return 0;
    }
    return length;
}

} // namespace

void JsonTextWriter::open(char bracket)
{
    separate();
    m_out += bracket;
    m_first = true;
}

void JsonTextWriter::close(char bracket)
{
    m_out += bracket;
    // The closed container counts as a finished element, so a sibling after it gets a comma even
    // when the container was empty.
    m_first = false;
}

void JsonTextWriter::separate()
{
    if (!m_first)
        m_out += ',';
    m_first = false;
}

void JsonTextWriter::key(std::string_view name)
{
    separate();
    escaped(name);
    m_out += ':';
    m_first = true; // the value that follows takes no comma
}

void JsonTextWriter::string(std::string_view text)
{
    separate();
    escaped(text);
}

void JsonTextWriter::null()
{
    separate();
    m_out += "null";
}

void JsonTextWriter::boolean(bool value)
{
    separate();
    m_out += value ? "true" : "false";
}

void JsonTextWriter::integer(std::int64_t value)
{
    separate();
    m_out += std::to_string(value);
}

void JsonTextWriter::escaped(std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    m_out += '"';
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const std::size_t length = sequenceLength(text, i);
            if (length == 0) {
                m_out += "\xEF\xBF\xBD";
            } else {
                m_out.append(text.substr(i, length));
                // The loop's own increment covers the last byte. An ill-formed byte advances by
                // one alone, so the byte after it is tested as a new start.
                i += length - 1;
            }
            continue;
        }
        switch (c) {
        case '"': m_out += "\\\""; break;
        case '\\': m_out += "\\\\"; break;
        case '\b': m_out += "\\b"; break;
        case '\f': m_out += "\\f"; break;
        case '\n': m_out += "\\n"; break;
        case '\r': m_out += "\\r"; break;
        case '\t': m_out += "\\t"; break;
        default:
            if (c < 0x20) {
                m_out += "\\u00";
                m_out += kHex[c >> 4];
                m_out += kHex[c & 0xF];
            } else {
                m_out += static_cast<char>(c);
            }
        }
    }
    m_out += '"';
}

} // namespace headless_v2::internal
