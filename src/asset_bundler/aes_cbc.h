#pragma once

#include "asset_bundler/archive_key.h"

#include <cstdint>
#include <span>
#include <vector>

namespace asset_bundler {

// AES-128 in CBC mode with PKCS#7 padding: the whole archive is ciphertext, with no
// header, no length field and no IV in front.

// Throws ArchiveException when the length is 0 or not a multiple of 16, or when the
// padding is invalid (which is what a wrong key or IV nearly always gives).
[[nodiscard]] std::vector<std::uint8_t> aesDecrypt(std::span<const std::uint8_t> ciphertext,
                                                   const ArchiveKey& key);

// The archive producer's side; the ciphertext is 1 to 16 bytes longer than the plaintext.
[[nodiscard]] std::vector<std::uint8_t> aesEncrypt(std::span<const std::uint8_t> plaintext,
                                                   const ArchiveKey& key);

} // namespace asset_bundler
