/*
 * Opens a ZIP archive over an owned memory buffer through libzip and serves entry contents by
 * index. The constructor fills the entry, size and content lists in step, so one index fits all
 * three. `content` reads an entry on first use, checks it against the recorded size and keeps it
 * for later calls.
 */
#include "asset_bundler/zip_archive.h"

#include "asset_bundler/archive_errors.h"

#include <zip.h>

#include <algorithm>
#include <cassert>

namespace asset_bundler {
namespace {

std::string errorText(zip_error_t* error)
{
    const char* text = zip_error_strerror(error);
    return text ? text : "unknown error";
}

struct ZipFileCloser
{
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// A declared size is only a hint for the first allocation: the bytes read decide.
constexpr std::uint64_t kMaxReserve = 16u << 20;

} // namespace

ZipArchive::ZipArchive(std::vector<std::uint8_t> bytes) : m_bytes(std::move(bytes))
{
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer: `m_bytes` keeps ownership and has to outlive
    // `m_archive`.
    zip_source_t* source = zip_source_buffer_create(m_bytes.data(), m_bytes.size(), 0, &error);
    if (!source) {
        const std::string text = errorText(&error);
        zip_error_fini(&error);
        throw ArchiveException::opening(text);
    }
    m_archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!m_archive) {
        // Only a successful open takes over the source, so after a failure it must be released
        // here.
        zip_source_free(source);
        const std::string text = errorText(&error);
        zip_error_fini(&error);
        throw ArchiveException::opening("the decrypted data is not a ZIP archive (" + text + ")");
    }
    zip_error_fini(&error);

    const zip_int64_t count = zip_get_num_entries(m_archive, 0);
    for (zip_int64_t index = 0; index < count; ++index) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(m_archive, static_cast<zip_uint64_t>(index), ZIP_FL_ENC_RAW, &stat) != 0
            || !(stat.valid & ZIP_STAT_NAME)) {
            const std::string text = zip_strerror(m_archive);
            // The destructor does not run when the constructor throws, so the handle is released
            // here; the error text is copied first because it belongs to the archive.
            zip_discard(m_archive);
            m_archive = nullptr;
            throw ArchiveException::opening("the directory record of entry " + std::to_string(index)
                                            + " cannot be read (" + text + ")");
        }
        std::string name = stat.name;
        const bool isFolder = !name.empty() && name.back() == '/';
        m_entries.push_back(Entry{std::move(name), !isFolder});
        // A record without a size counts as 0, so such an entry can be read only if it is empty.
        m_sizes.push_back((stat.valid & ZIP_STAT_SIZE) ? stat.size : 0);
    }
    m_contents.resize(m_entries.size());
}

ZipArchive::~ZipArchive()
{
    if (m_archive)
        zip_discard(m_archive); // read-only: nothing to write back
}

SharedBytes ZipArchive::content(std::size_t index)
{
    assert(index < m_entries.size());
    if (m_contents[index])
        return m_contents[index];

    const std::string& name = m_entries[index].name;
    std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(m_archive, index, 0));
    if (!file)
        throw ArchiveException::reading(name, zip_strerror(m_archive));

    auto bytes = std::make_shared<std::vector<std::uint8_t>>();
    // A declared 1 GiB reserves just 16 MiB; a declared 20000 bytes reserves 20000.
    bytes->reserve(static_cast<std::size_t>(std::min(m_sizes[index], kMaxReserve)));
    std::uint8_t chunk[16384];
    for (;;) {
        const zip_int64_t read = zip_fread(file.get(), chunk, sizeof chunk);
        if (read < 0)
            throw ArchiveException::reading(name, std::string("the entry is damaged (")
                                                      + zip_file_strerror(file.get()) + ")");
        // The loop runs on to this zero-length read even when the declared count is reached,
        // because libzip compares the checksum at the end of the entry.
        if (read == 0)
            break;
        bytes->insert(bytes->end(), chunk, chunk + read);
        if (bytes->size() > m_sizes[index])
            break; // more than declared; reported below
    }
    if (bytes->size() != m_sizes[index])
        throw ArchiveException::reading(name, "the entry is damaged (" + std::to_string(bytes->size())
                                                  + " bytes where its record gives "
                                                  + std::to_string(m_sizes[index]) + ")");
    // Stored only after the checks, so a failed read leaves the slot empty and the next call tries
    // again.
    m_contents[index] = std::move(bytes);
    return m_contents[index];
}

} // namespace asset_bundler
