/*
 * Hashes PINs and compares secrets with libsodium. Each public function starts the library itself,
 * so callers need no set-up and may call in any order. The limits setting matters only while
 * hashing: a check takes them from the stored text, so older hashes still match after a change.
 */
#include "pin_hash.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <sodium.h>

namespace stand_in {

namespace {

struct Limits
{
    unsigned long long operations;
    std::size_t memory;
};

Limits limits()
{
    const char* setting = std::getenv("QV_STAND_IN_PWHASH");
    if (setting != nullptr && std::strcmp(setting, "min") == 0)
        return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
    return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

void initialise()
{
    // A repeated call answers 1, so only a negative result is a failure.
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium cannot start");
}

} // namespace

std::string hashPin(const std::string& pin)
{
    initialise();
    const Limits chosen = limits();
    char hash[crypto_pwhash_STRBYTES] = {};
    if (crypto_pwhash_str_alg(hash, pin.data(), pin.size(), chosen.operations, chosen.memory,
                              crypto_pwhash_ALG_ARGON2ID13)
        != 0)
        throw std::runtime_error("out of memory while hashing a PIN");
    return hash;
}

bool pinMatches(const std::string& hash, const std::string& pin)
{
    initialise();
    // The text must leave room for the terminating zero that the verifier needs, which the
    // zero-filled array supplies.
    if (hash.empty() || hash.size() >= crypto_pwhash_STRBYTES)
        return false;
    char stored[crypto_pwhash_STRBYTES] = {};
    std::memcpy(stored, hash.data(), hash.size());
    return crypto_pwhash_str_verify(stored, pin.data(), pin.size()) == 0;
}

bool sameSecret(std::string_view typed, std::string_view stored)
{
    initialise();
    if (typed.size() != stored.size())
        return false;
    // Two empty texts are equal without a call, since their data pointers may be null.
    return typed.empty() || sodium_memcmp(typed.data(), stored.data(), typed.size()) == 0;
}

} // namespace stand_in
