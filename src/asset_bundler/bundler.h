#pragma once

#include "asset_bundler/archive_key.h"
#include "asset_bundler/zip_archive.h"

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>

namespace asset_bundler {

// The decrypted asset archive, open for the whole run, and the reads of single files
// out of it. Names are matched exactly: same characters and case, no trimming, no
// tolerance for a leading slash or backslashes; folders are never returned.
class Bundler
{
public:
    // Decrypts `data` (exactly these bytes) and opens the plaintext as a ZIP archive.
    // Throws ArchiveException when it is not a multiple of 16 bytes long, has an
    // invalid padding or is not a ZIP archive.
    Bundler(std::span<const std::uint8_t> data, const ArchiveKey& key);

    // Opens the process-wide archive with the build's key and IV. Called once at start,
    // before any service exists; a second call is a StateError.
    static void initFromByteData(std::span<const std::uint8_t> data);
    static bool isOpen() noexcept;
    // The process-wide archive; a StateError before initFromByteData has succeeded.
    static Bundler& current();

    // The content of the file entry `name`, from the cache or the archive; what it
    // finds is cached. Reading pictures while screens build relies on the cache.
    SharedBytes readAssetBytesSync(const std::string& name);
    // The same lookup without storing in the cache.
    SharedBytes readAssetBytes(const std::string& name);
    // The cached content of `name`, or null.
    SharedBytes fromCache(const std::string& name) const;

    const ZipArchive& archive() const noexcept { return m_archive; }

private:
    // Prints "File not found: <name>" and throws FileSystemException("Asset not found")
    // when no file entry has the name.
    SharedBytes find(const std::string& name);

    ZipArchive m_archive;
    std::unordered_map<std::string, SharedBytes> m_cache;
};

} // namespace asset_bundler
