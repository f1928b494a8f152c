#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct zip;

namespace asset_bundler {

// The shared, read-only content of an archive entry. Reads hand out the buffer that the
// archive keeps, not a copy.
using SharedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// A ZIP archive read from memory. The central directory is read when the archive is
// opened; an entry's content is decompressed on its first read and then kept.
class ZipArchive
{
public:
    struct Entry
    {
        std::string name; // the full name, with forward slashes
        bool isFile = false; // false for a folder (a name ending in "/")
    };

    // Throws ArchiveException when the bytes are not a consistent ZIP archive.
    explicit ZipArchive(std::vector<std::uint8_t> bytes);
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // The entries in the order of the central directory.
    const std::vector<Entry>& entries() const noexcept { return m_entries; }

    // The content of the entry at `index` (of entries()). Throws ArchiveException when the
    // entry is damaged: a compressed stream that does not decode, a wrong checksum, or
    // fewer or more bytes than its directory record gives.
    SharedBytes content(std::size_t index);

private:
    std::vector<std::uint8_t> m_bytes; // libzip reads from this buffer; it never moves
    zip* m_archive = nullptr;
    std::vector<Entry> m_entries;
    std::vector<std::uint64_t> m_sizes;
    std::vector<SharedBytes> m_contents; // empty until first read
};

} // namespace asset_bundler
