/*
 * Copies the key and IV set at build time into an `ArchiveKey`.
 */
#include "asset_bundler/archive_key.h"

#include "asset_archive_settings.h"

namespace asset_bundler {

ArchiveKey ArchiveKey::fromBuildSettings()
{
    return ArchiveKey{build_settings::kArchiveKey, build_settings::kArchiveIv};
}

} // namespace asset_bundler
