#pragma once

#include <cstddef>
#include <string>

#include <flatbuffers/flatbuffers.h>
#include <nlohmann/json.hpp>

// Small helpers that the server's dialogue files share; nothing outside the server uses them.
namespace stand_in {

// A request's text, empty when the field is absent.
std::string str(const flatbuffers::String* text);
// PIN characters sent one per string, joined; empty when absent.
std::string joined(const flatbuffers::Vector<flatbuffers::Offset<flatbuffers::String>>* characters);

// Hexadecimal text of the given number of random bytes (tokens, nonces, authorisation codes).
std::string randomText(std::size_t bytes);
std::string randomDigits(std::size_t count);

// The control channel's answers: {"ok":true,"result":...} (result left out when null) and
// {"ok":false,"error":...}.
std::string reply(nlohmann::json result);
std::string refusal(const std::string& error);

} // namespace stand_in
