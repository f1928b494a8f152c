#pragma once

#include "asset_bundler/bundler.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace app {

// The one reader of the encrypted asset archive for the rest of the application:
// configuration and SDK files by their path below "assets/wum_sdk_config", pictures by
// their full entry name. Texts are the files' bytes as they are, one char per byte.
class StorageService
{
public:
    static constexpr const char* kConfigFolder = "assets/wum_sdk_config";
    static constexpr const char* kAssetBundle = "assets/localize";

    // Loads "assets/localize" below the application's asset folder and opens it as the
    // process-wide archive. Called once, first thing at start. Throws
    // asset_bundler::FileSystemException when the file cannot be read and
    // asset_bundler::ArchiveException, naming the file, when it cannot be opened.
    static void initializeAssetsBundle(const std::filesystem::path& assetRoot);
    // The bytes of "assets/localize" below `assetRoot`.
    [[nodiscard]] static std::vector<std::uint8_t> loadAssetBundle(const std::filesystem::path& assetRoot);

    // Reads the process-wide archive (a StateError at the first read if it is not open).
    StorageService() = default;
    // Reads `bundler`, which must outlive this service.
    explicit StorageService(asset_bundler::Bundler& bundler) : m_bundler(&bundler) {}

    // "assets/wum_sdk_config/" + path: the entry a configuration path names.
    [[nodiscard]] static std::string configEntryName(const std::string& path);

    // The content of the entry configEntryName(path), not cached by name. A missing
    // entry prints "File not found: <entry>" and throws FileSystemException("Asset not found").
    [[nodiscard]] asset_bundler::SharedBytes readAssetAsBytes(const std::string& path) const;
    [[nodiscard]] std::string readAssetAsString(const std::string& path) const;
    // The content of the entry named exactly `name` (no folder put in front), cached by
    // name: screens read their pictures this way on every build.
    [[nodiscard]] std::string getAssestFromBundle(const std::string& name) const;

private:
    asset_bundler::Bundler& bundler() const;

    asset_bundler::Bundler* m_bundler = nullptr;
};

} // namespace app
