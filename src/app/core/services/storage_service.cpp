/*
 * Loads the asset archive from disk, opens it process-wide and serves its entries as bytes or
 * text. The static half comes first: the file is read whole into memory and handed to the Bundler.
 * The reading half goes through bundler(), so a service built without its own instance depends on
 * that opening having happened before its first read.
 */
#include "app/core/services/storage_service.h"

#include "asset_bundler/archive_errors.h"

#include <fstream>
#include <iterator>

namespace app {
namespace {

std::string textOf(const asset_bundler::SharedBytes& bytes)
{
    return std::string(bytes->begin(), bytes->end());
}

} // namespace

std::vector<std::uint8_t> StorageService::loadAssetBundle(const std::filesystem::path& assetRoot)
{
    const std::filesystem::path file = assetRoot / kAssetBundle;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw asset_bundler::FileSystemException("Cannot open the asset archive", file.string());
    // Stream-buffer iterators copy the raw bytes, white space included; an empty file gives an
    // empty vector, not an error.
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad())
        throw asset_bundler::FileSystemException("Cannot read the asset archive", file.string());
    return bytes;
}

void StorageService::initializeAssetsBundle(const std::filesystem::path& assetRoot)
{
    const std::vector<std::uint8_t> bytes = loadAssetBundle(assetRoot);
    try {
        asset_bundler::Bundler::initFromByteData(bytes);
    } catch (const asset_bundler::ArchiveException& error) {
        // The bundler was given bytes alone, so the error is rebuilt with the same reason plus the
        // file's path.
        throw asset_bundler::ArchiveException::opening(error.reason(), (assetRoot / kAssetBundle).string());
    }
}

std::string StorageService::configEntryName(const std::string& path)
{
    return std::string(kConfigFolder) + "/" + path;
}

asset_bundler::Bundler& StorageService::bundler() const
{
    // Chosen anew at each read, so a default-built service may exist before the archive is opened.
    return m_bundler ? *m_bundler : asset_bundler::Bundler::current();
}

asset_bundler::SharedBytes StorageService::readAssetAsBytes(const std::string& path) const
{
    return bundler().readAssetBytes(configEntryName(path));
}

std::string StorageService::readAssetAsString(const std::string& path) const
{
    return textOf(readAssetAsBytes(path));
}

std::string StorageService::getAssestFromBundle(const std::string& name) const
{
    return textOf(bundler().readAssetBytesSync(name));
}

} // namespace app
