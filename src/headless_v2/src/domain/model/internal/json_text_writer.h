#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace headless_v2::internal {

// Writes compact JSON straight into a text, as nlohmann-json's dump() without indent and
// with UTF-8 kept does (same escapes; ill-formed UTF-8 replaced by U+FFFD), without
// building a JSON tree first. The caller keeps the structure well-formed.
class JsonTextWriter
{
public:
    explicit JsonTextWriter(std::string& out) : m_out(out) {}

    void beginObject() { open('{'); }
    void endObject() { close('}'); }
    void beginArray() { open('['); }
    void endArray() { close(']'); }
    // The key of the next value in an object.
    void key(std::string_view name);

    void string(std::string_view text);
    void null();
    void boolean(bool value);
    void integer(std::int64_t value);

    // A value or null.
    void value(const std::optional<std::string>& text) { text ? string(*text) : null(); }
    void value(const std::optional<bool>& flag) { flag ? boolean(*flag) : null(); }
    void value(const std::optional<std::int64_t>& number) { number ? integer(*number) : null(); }

private:
    void open(char bracket);
    void close(char bracket);
    void separate();
    void escaped(std::string_view text);

    std::string& m_out;
    bool m_first = true;
};

} // namespace headless_v2::internal
