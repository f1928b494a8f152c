/*
 * Unpacks a ZIP archive, from a file or from memory, into a private folder using libzip. Both
 * entry points wrap their input in a source, let openChecked open it, and pass the handle to
 * extract. That first has plan check the whole directory against the limits and the naming and
 * type rules, so a refusal there leaves nothing on disk. Only then are the entries written, and
 * each is held to the size its record declared.
 */
#include "app_update/installer/zip_extract.h"

#include "common/errors.h"

#include <zip.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace app_update {
namespace {

struct ZipCloser
{
    // zip_discard closes the archive without writing anything back.
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileCloser
{
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;

struct PlannedEntry
{
    zip_uint64_t index;
    std::string name;
    bool folder;
    unsigned mode; // owner bits only
    std::uint64_t size;
};

common::Exception refused(const std::string& why)
{
    return common::Exception("the update archive was refused: " + why);
}

std::vector<PlannedEntry> plan(zip_t* archive, const ZipExtractLimits& limits)
{
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    // The count is signed and negative on error, so that is tested before the cast, which would
    // turn it into a huge number.
    if (count < 0 || static_cast<std::uint64_t>(count) > limits.maxEntries)
        throw refused("too many entries");
    std::vector<PlannedEntry> entries;
    std::uint64_t total = 0;
    for (zip_uint64_t index = 0; index < static_cast<zip_uint64_t>(count); ++index) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        // libzip marks in `valid` which fields it filled in; name and size are used below, so both
        // must be present. ZIP_FL_ENC_RAW returns the name's bytes as stored, without conversion.
        if (zip_stat_index(archive, index, ZIP_FL_ENC_RAW, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME)
            || !(stat.valid & ZIP_STAT_SIZE))
            throw refused("entry " + std::to_string(index) + " cannot be read");
        const std::string name = stat.name;
        if (!splitRelativeName(name))
            throw refused("the entry name \"" + name + "\" leaves the folder");
        if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE)
            throw refused("the entry \"" + name + "\" is encrypted");

        // The name alone tells a folder from a file, by its closing separator. The front and back
        // calls are fine because splitRelativeName has refused an empty name.
        const bool folder = name.back() == '/' || name.back() == '\\';
        unsigned mode = folder ? 0700 : 0600;
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) == 0
            && system == ZIP_OPSYS_UNIX && (attributes >> 16) != 0) {
            // Archives made on Unix keep the file mode in the upper 16 bits. 0x81ED0000 gives
            // octal 100755: a regular file with the owner's execute bit, so it is created with
            // 0700. A symbolic link, octal 120777, has another type and is refused.
            const unsigned unixMode = attributes >> 16;
            const unsigned type = unixMode & S_IFMT;
            if (type != S_IFREG && type != S_IFDIR)
                throw refused("the entry \"" + name + "\" is not a plain file or folder");
            if ((type == S_IFDIR) != folder)
                throw refused("the entry \"" + name + "\" has a type its name contradicts");
            if (!folder && (unixMode & S_IXUSR))
                mode = 0700;
        }
        total += stat.size;
        // The single size is tested as well because the sum can wrap: a total of 10 plus a
        // declared size of 2^64 - 1 gives 9, which would pass on its own.
        if (stat.size > limits.maxTotalBytes || total > limits.maxTotalBytes)
            throw refused("it unpacks to more than " + std::to_string(limits.maxTotalBytes) + " bytes");
        entries.push_back(PlannedEntry{index, name, folder, mode, stat.size});
    }
    return entries;
}

void writeAll(int fd, const std::uint8_t* data, std::size_t size, const std::string& name)
{
    // A partial write advances the pointer and goes on with the rest; EINTR repeats the same call.
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throw common::Exception("cannot write " + name + ": " + std::strerror(errno));
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

void extract(zip_t* archive, const PrivateFolder& into, const ZipExtractLimits& limits)
{
    // plan runs once, before the first pass of the loop, and its list lives until the loop ends.
    for (const PlannedEntry& entry : plan(archive, limits)) {
        if (entry.folder) {
            into.createFolder(entry.name);
            continue;
        }
        // Creation is exclusive, so a second entry with the same name makes this throw, whereas a
        // repeated folder entry is accepted.
        const UniqueFd out = into.createFile(entry.name, entry.mode);
        std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(archive, entry.index, 0));
        if (!file)
            throw refused("the entry \"" + entry.name + "\" cannot be opened");
        std::uint8_t chunk[16384];
        std::uint64_t written = 0;
        for (;;) {
            const zip_int64_t read = zip_fread(file.get(), chunk, sizeof chunk);
            if (read < 0)
                throw refused("the entry \"" + entry.name + "\" is damaged");
            if (read == 0)
                break;
            written += static_cast<std::uint64_t>(read);
            // Checked before the chunk is written, so the bytes on disk stay within the declared
            // sizes that plan added up.
            if (written > entry.size) // never more than the record declared, whatever the stream says
                throw refused("the entry \"" + entry.name + "\" is longer than its record");
            writeAll(out.get(), chunk, static_cast<std::size_t>(read), entry.name);
        }
        if (written != entry.size)
            throw refused("the entry \"" + entry.name + "\" is shorter than its record");
    }
}

// Takes over both arguments: the error is finished on either path, and the source belongs to the
// archive once opening succeeds. When it fails the source is still the caller's to free, which is
// done here.
ZipHandle openChecked(zip_source_t* source, zip_error_t* error)
{
    ZipHandle archive(zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, error));
    if (!archive) {
        zip_source_free(source);
        // Copied into a string first, because the text can belong to the error object that the
        // next line finishes.
        const std::string text = zip_error_strerror(error);
        zip_error_fini(error);
        throw refused("it is not a ZIP archive (" + text + ")");
    }
    zip_error_fini(error);
    return archive;
}

} // namespace

void extractZipFile(const std::filesystem::path& archive, const PrivateFolder& into, const ZipExtractLimits& limits)
{
    zip_error_t error;
    zip_error_init(&error);
    // Start 0 and length -1 select the whole file.
    zip_source_t* source = zip_source_file_create(archive.c_str(), 0, -1, &error);
    if (!source) {
        zip_error_fini(&error);
        throw refused("it cannot be read");
    }
    const ZipHandle handle = openChecked(source, &error);
    extract(handle.get(), into, limits);
}

void extractZipBytes(std::span<const std::uint8_t> archive, const PrivateFolder& into, const ZipExtractLimits& limits)
{
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer. It reads from the caller's memory, which must
    // stay unchanged until this function returns.
    zip_source_t* source = zip_source_buffer_create(archive.data(), archive.size(), 0, &error);
    if (!source) {
        zip_error_fini(&error);
        throw refused("it cannot be read");
    }
    const ZipHandle handle = openChecked(source, &error);
    extract(handle.get(), into, limits);
}

} // namespace app_update
