/*
 * Keeps one decrypted archive for the process and looks up file entries in it by name.
 * `initFromByteData` has to succeed before `current()` is used; reads then try the name cache
 * first and scan the archive's entries after a miss.
 */
#include "asset_bundler/bundler.h"

#include "asset_bundler/aes_cbc.h"
#include "asset_bundler/archive_errors.h"

#include <iostream>
#include <memory>

namespace asset_bundler {
namespace {

std::unique_ptr<Bundler>& openBundler()
{
    static std::unique_ptr<Bundler> bundler;
    return bundler;
}

} // namespace

Bundler::Bundler(std::span<const std::uint8_t> data, const ArchiveKey& key)
    : m_archive(aesDecrypt(data, key))
{
}

void Bundler::initFromByteData(std::span<const std::uint8_t> data)
{
    // Built before the check, so an exception from decrypting or opening leaves the process-wide
    // slot as it was.
    auto bundler = std::make_unique<Bundler>(data, ArchiveKey::fromBuildSettings());
    if (openBundler())
        throw common::StateError("The asset archive is already open");
    openBundler() = std::move(bundler);
}

bool Bundler::isOpen() noexcept
{
    return openBundler() != nullptr;
}

Bundler& Bundler::current()
{
    if (!openBundler())
        throw common::StateError("The asset archive is not open");
    return *openBundler();
}

SharedBytes Bundler::readAssetBytesSync(const std::string& name)
{
    if (SharedBytes cached = fromCache(name))
        return cached;
    SharedBytes content = find(name);
    // Reached only when `find` returned; a missing or damaged entry throws and leaves nothing in
    // the cache.
    m_cache.emplace(name, content);
    return content;
}

SharedBytes Bundler::readAssetBytes(const std::string& name)
{
    if (SharedBytes cached = fromCache(name))
        return cached;
    return find(name);
}

SharedBytes Bundler::fromCache(const std::string& name) const
{
    const auto found = m_cache.find(name);
    return found == m_cache.end() ? nullptr : found->second;
}

SharedBytes Bundler::find(const std::string& name)
{
    const auto& entries = m_archive.entries();
    for (std::size_t index = 0; index < entries.size(); ++index) {
        // The scan is linear, and the first match wins if the archive holds a name twice.
        if (entries[index].isFile && entries[index].name == name)
            return m_archive.content(index);
    }
    std::cout << "File not found: " << name << std::endl;
    throw FileSystemException("Asset not found");
}

} // namespace asset_bundler
