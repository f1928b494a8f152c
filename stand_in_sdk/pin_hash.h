#pragma once

#include <string>
#include <string_view>

namespace stand_in {

// PINs are kept only as salted Argon2id hashes (libsodium's string form, which carries
// the salt and the limits). The limits come from QV_STAND_IN_PWHASH: "interactive" (the
// default) or "min", the smallest libsodium allows, which keeps tests fast.
std::string hashPin(const std::string& pin);
bool pinMatches(const std::string& hash, const std::string& pin);

// Compares two secrets (activation codes, tokens, authorisation codes) in time that does not
// depend on where they differ; texts of different lengths differ, and no byte past the
// shorter one is read.
bool sameSecret(std::string_view typed, std::string_view stored);

} // namespace stand_in
