#pragma once

#include "asset_bundler/archive_key.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

// The producer of the encrypted asset archive: zips the files of a few folders under
// the entry names the application reads, and encrypts the result.
namespace asset_packer {

class PackError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Every file below `folder` becomes the entry `prefix` + "/" + its path below the folder.
struct Source
{
    std::filesystem::path folder;
    std::string prefix;
};

struct FileEntry
{
    std::string name;
    std::vector<std::uint8_t> content;
};

// The regular files of the sources, sorted by entry name. Hidden files (a name starting
// with ".") are left out. Throws PackError on a missing folder or on two files that
// would get the same entry name.
[[nodiscard]] std::vector<FileEntry> collectFiles(const std::vector<Source>& sources);

// A ZIP archive of the files, each file preceded by entries for the folders above it
// (as common ZIP tools write them); deflated, with a fixed time stamp so that the same
// files give the same bytes.
[[nodiscard]] std::vector<std::uint8_t> buildZip(const std::vector<FileEntry>& files);

// buildZip, then AES-128-CBC with PKCS#7 padding.
[[nodiscard]] std::vector<std::uint8_t> buildArchive(const std::vector<FileEntry>& files,
                                                     const asset_bundler::ArchiveKey& key);

// 32 hexadecimal digits to 16 bytes; throws PackError otherwise.
[[nodiscard]] std::array<std::uint8_t, 16> bytesFromHex(const std::string& hex);

} // namespace asset_packer
