// Opens fuzzed bytes as the asset archive and reads every file in it.
// The first byte chooses the road: even, the rest is the encrypted archive as shipped
// (decrypted with the build's key); odd, the rest is the plaintext, which is encrypted
// first so that the ZIP reader gets to see it.

#include "asset_bundler/aes_cbc.h"
#include "asset_bundler/archive_errors.h"
#include "asset_bundler/bundler.h"

#include <cstdint>
#include <memory>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const auto key = asset_bundler::ArchiveKey::fromBuildSettings();
    const std::span<const std::uint8_t> rest(data + 1, size - 1);
    try {
        std::unique_ptr<asset_bundler::Bundler> bundler;
        if (data[0] & 1)
            bundler = std::make_unique<asset_bundler::Bundler>(asset_bundler::aesEncrypt(rest, key), key);
        else
            bundler = std::make_unique<asset_bundler::Bundler>(rest, key);

        for (const auto& entry : bundler->archive().entries()) {
            if (!entry.isFile)
                continue;
            try {
                const auto first = bundler->readAssetBytes(entry.name);
                const auto cached = bundler->readAssetBytesSync(entry.name);
                if (first != cached)
                    __builtin_trap(); // an entry keeps its content after the first read
            } catch (const asset_bundler::ArchiveException&) {
                // a damaged entry fails alone
            }
        }
    } catch (const asset_bundler::ArchiveException&) {
        // not an archive
    }
    return 0;
}
