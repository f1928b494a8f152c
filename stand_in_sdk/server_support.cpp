/*
 * Turns request fields into standard strings, draws random text from libsodium and builds the JSON
 * answers of the control channel. The functions share no state.
 */
#include "server_support.h"

#include <sodium.h>

namespace stand_in {

std::string str(const flatbuffers::String* text)
{
    return text != nullptr ? text->str() : std::string();
}

std::string joined(const flatbuffers::Vector<flatbuffers::Offset<flatbuffers::String>>* characters)
{
    std::string result;
    if (characters != nullptr) {
        for (const auto* character : *characters)
            result += str(character);
    }
    return result;
}

std::string randomText(std::size_t bytes)
{
    std::string raw(bytes, '\0');
    randombytes_buf(raw.data(), raw.size());
    // sodium_bin2hex writes two digits for each byte and then a terminating zero, so the buffer
    // needs one more place, which pop_back then drops: 8 bytes fill 17 places and give 16
    // characters.
    std::string hex(bytes * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
    hex.pop_back();
    return hex;
}

std::string randomDigits(std::size_t count)
{
    std::string digits;
    for (std::size_t i = 0; i < count; ++i)
        digits += static_cast<char>('0' + randombytes_uniform(10));
    return digits;
}

std::string reply(nlohmann::json result)
{
    nlohmann::json answer{{"ok", true}};
    if (!result.is_null())
        answer["result"] = std::move(result);
    // The replace handler swaps invalid UTF-8 for U+FFFD; with the default handler dump would
    // throw instead of giving an answer.
    return answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string refusal(const std::string& error)
{
    return nlohmann::json{{"ok", false}, {"error", error}}.dump(-1, ' ', false,
                                                                 nlohmann::json::error_handler_t::replace);
}

} // namespace stand_in
