#pragma once

#include "app_update/installer/private_folder.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace app_update {

struct ZipExtractLimits
{
    std::uint64_t maxTotalBytes = std::uint64_t{4} << 30;
    std::uint64_t maxEntries = 65536;
};

// Unpacks a downloaded ZIP archive into `into`, a fresh private folder. Every entry is
// checked before anything is written: a name that could leave the folder (absolute, "..",
// a drive-less backslash path), a link, a device or an encrypted entry refuses the whole
// archive. Files are created exclusively, so a repeated name is refused too. Throws
// common::Exception with the reason; what was written before a damaged entry is found
// stays for the caller to remove with the folder.
void extractZipFile(const std::filesystem::path& archive, const PrivateFolder& into,
                    const ZipExtractLimits& limits = {});
void extractZipBytes(std::span<const std::uint8_t> archive, const PrivateFolder& into,
                     const ZipExtractLimits& limits = {});

} // namespace app_update
