#pragma once

#include <string>

namespace stand_in {

// PINs are kept only as salted Argon2id hashes (libsodium's string form, which carries
// the salt and the limits). The limits come from QV_STAND_IN_PWHASH: "interactive" (the
// default) or "min", the smallest libsodium allows, which keeps tests fast.
std::string hashPin(const std::string& pin);
bool pinMatches(const std::string& hash, const std::string& pin);

} // namespace stand_in
