#pragma once

#include <array>
#include <cstdint>

namespace asset_bundler {

// The AES-128 key and the CBC IV of the asset archive.
struct ArchiveKey
{
    std::array<std::uint8_t, 16> key{};
    std::array<std::uint8_t, 16> iv{};

    // The key and IV that the build was configured with (CORVANE_ASSET_KEY and
    // CORVANE_ASSET_IV); the archive producer of the same build uses the same two.
    static ArchiveKey fromBuildSettings();

    bool operator==(const ArchiveKey&) const = default;
};

} // namespace asset_bundler
