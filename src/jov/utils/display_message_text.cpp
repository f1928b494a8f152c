/*
 * Turns the loosely written JSON of a display message into typed optional fields. The text passes
 * through three steps: bare keys get quotes, the result is decoded with the nesting bound, and the
 * wanted members are picked out by type. A text that fails to decode becomes an empty object, so
 * the reader then returns fields that are all absent instead of throwing.
 */
#include "jov/utils/display_message_text.h"

#include "jov/utils/debug_log.h"
#include "jov/utils/json_limits.h"

namespace jov {

namespace {

bool isWordChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

} // namespace

std::string formatRawText(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 16);
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"') {
            // copy a quoted text unchanged, escapes included
            out += c;
            ++i;
            while (i < text.size() && text[i] != '"') {
                // An escaped character is copied together with its backslash, so an escaped quote
                // does not end the text.
                if (text[i] == '\\' && i + 1 < text.size())
                    out += text[i++];
                out += text[i++];
            }
            if (i < text.size())
                out += text[i++];
        } else if (isWordChar(c)) {
            size_t end = i;
            while (end < text.size() && isWordChar(text[end]))
                ++end;
            const std::string_view run = text.substr(i, end - i);
            // {nonce: 12} becomes {"nonce": 12}: the run 12 has no colon right behind it and stays
            // bare, as numbers, true and null must.
            if (end < text.size() && text[end] == ':') {
                out += '"';
                out += run;
                out += '"';
            } else {
                out += run;
            }
            i = end;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

nlohmann::json parseFormattedContent(std::string_view text)
{
    try {
        nlohmann::json object = parseJsonLimited(formatRawText(text));
        if (object.is_object())
            return object;
        debugLog("Exception: the display message is not an object");
    } catch (const std::exception&) {
        // The decoder's own message quotes the text, and a display message carries a nonce.
        debugLog("Exception: the display message is not JSON");
    }
    return nlohmann::json::object();
}

DisplayMessageFields DisplayMessageFields::read(std::string_view text)
{
    const nlohmann::json object = parseFormattedContent(text);
    const auto textMember = [&](const char* key) -> std::optional<std::string> {
        const auto it = object.find(key);
        if (it == object.end() || !it->is_string())
            return std::nullopt;
        return it->get<std::string>();
    };
    DisplayMessageFields fields;
    fields.title = textMember("title");
    fields.nonce = textMember("nonce");
    fields.instruction = textMember("instruction");
    const auto timeout = object.find("timeout");
    // A timeout written as 30.0 or as "30" is not an integer and stays absent.
    if (timeout != object.end() && timeout->is_number_integer()) {
        // The integer test holds for unsigned values too. Those above INT64_MAX are clamped, as
        // the cast would otherwise turn them negative.
        if (timeout->is_number_unsigned())
            fields.timeout = static_cast<int64_t>(std::min<uint64_t>(timeout->get<uint64_t>(), INT64_MAX));
        else
            fields.timeout = timeout->get<int64_t>();
    }
    return fields;
}

} // namespace jov
