#pragma once

// Builds asset archives in memory for tests, and finds the build's own archive and the
// source tree's assets.

#include "asset_bundler/archive_key.h"
#include "tools/asset_packer/asset_packer.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace test_support {

// A key and IV of the tests' own, unlike the build's.
inline asset_bundler::ArchiveKey testKey()
{
    asset_bundler::ArchiveKey key;
    for (std::uint8_t i = 0; i < 16; ++i) {
        key.key[i] = static_cast<std::uint8_t>(0x10 + i);
        key.iv[i] = static_cast<std::uint8_t>(0xA0 + i);
    }
    return key;
}

inline std::vector<std::uint8_t> bytesOf(const std::string& text)
{
    return {text.begin(), text.end()};
}

// Entry name -> content.
using Files = std::map<std::string, std::string>;

inline std::vector<asset_packer::FileEntry> entries(const Files& files)
{
    std::vector<asset_packer::FileEntry> result;
    for (const auto& [name, content] : files)
        result.push_back({name, bytesOf(content)});
    return result;
}

inline std::vector<std::uint8_t> zipOf(const Files& files)
{
    return asset_packer::buildZip(entries(files));
}

inline std::vector<std::uint8_t> archiveOf(const Files& files,
                                           const asset_bundler::ArchiveKey& key = testKey())
{
    return asset_packer::buildArchive(entries(files), key);
}

// The build folder: the nearest folder above this test program that holds CMakeCache.txt.
inline std::filesystem::path buildRoot()
{
    std::filesystem::path folder = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    while (!std::filesystem::exists(folder / "CMakeCache.txt")) {
        if (folder == folder.root_path())
            throw std::runtime_error("No CMakeCache.txt above the test program");
        folder = folder.parent_path();
    }
    return folder;
}

// The source folder the build was configured from.
inline std::filesystem::path sourceRoot()
{
    std::ifstream cache(buildRoot() / "CMakeCache.txt");
    const std::string prefix = "CMAKE_HOME_DIRECTORY:INTERNAL=";
    for (std::string line; std::getline(cache, line);) {
        if (line.starts_with(prefix))
            return line.substr(prefix.size());
    }
    throw std::runtime_error("CMakeCache.txt does not name the source folder");
}

inline std::vector<std::uint8_t> readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The files that the build packs for one demo configuration ("zelmor", "quorrin").
inline std::vector<asset_packer::Source> demoSources(const std::string& configuration)
{
    const std::filesystem::path assets = sourceRoot() / "assets";
    return {{assets / "pictures", "assets"},
            {assets / "config" / "shared", "assets/wum_sdk_config"},
            {assets / "config" / configuration, "assets/wum_sdk_config"}};
}

// The folder that holds "assets/localize" for a demo configuration packed below `scratch` with
// the build's key, each file of the configuration's own folder first changed by `edit` (handed
// its path below that folder and its text).
inline std::filesystem::path changedDemoAssetRoot(
    const std::string& configuration, const std::filesystem::path& scratch,
    const std::function<void(const std::filesystem::path& file, std::string& text)>& edit)
{
    const auto source = sourceRoot() / "assets" / "config" / configuration;
    const std::filesystem::path copy = scratch / "config";
    std::filesystem::copy(source, copy, std::filesystem::copy_options::recursive);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(copy)) {
        if (!entry.is_regular_file())
            continue;
        std::stringstream read;
        read << std::ifstream(entry.path(), std::ios::binary).rdbuf();
        std::string text = read.str();
        edit(std::filesystem::relative(entry.path(), copy), text);
        std::ofstream(entry.path(), std::ios::binary | std::ios::trunc) << text;
    }
    auto sources = demoSources(configuration);
    sources.back().folder = copy;
    const std::filesystem::path root = scratch / "app";
    std::filesystem::create_directories(root / "assets");
    const auto archive = asset_packer::buildArchive(asset_packer::collectFiles(sources),
                                                    asset_bundler::ArchiveKey::fromBuildSettings());
    std::ofstream(root / "assets" / "localize", std::ios::binary)
        .write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
    return root;
}

// The folder that holds "assets/localize" for a demo configuration: the build's own archive
// (`builtArchive`) when it was packed for `configuration` (`builtConfiguration`), else one
// packed now below `scratch` by the same producer with the build's key.
inline std::filesystem::path demoAssetRoot(const std::string& configuration, const std::string& builtConfiguration,
                                           const std::filesystem::path& builtArchive,
                                           const std::filesystem::path& scratch)
{
    if (configuration == builtConfiguration)
        return builtArchive.parent_path().parent_path();
    const std::filesystem::path root = scratch / "app";
    std::filesystem::create_directories(root / "assets");
    const auto archive = asset_packer::buildArchive(asset_packer::collectFiles(demoSources(configuration)),
                                                    asset_bundler::ArchiveKey::fromBuildSettings());
    std::ofstream(root / "assets" / "localize", std::ios::binary)
        .write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
    return root;
}

} // namespace test_support
