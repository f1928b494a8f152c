/*
 * Turns folders of files into the bytes of an encrypted ZIP archive. collectFiles reads the files
 * into memory under their entry names, buildZip writes them to an in-memory archive with libzip,
 * and buildArchive hands those bytes to aesEncrypt; nothing here writes to disk. Sorted names and
 * one fixed time stamp keep the order and the dates of the entries the same from run to run. A
 * file that cannot be opened and a libzip error both end as a PackError.
 */
#include "tools/asset_packer/asset_packer.h"

#include "asset_bundler/aes_cbc.h"

#include <zip.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

namespace asset_packer {
namespace {

// 2024-01-01 00:00:00 UTC: the time stamp of every entry.
constexpr time_t kEntryTime = 1704067200;

std::vector<std::uint8_t> readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw PackError("Cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool isHidden(const std::filesystem::path& relative)
{
    // Every part of the path counts, not just the file name: css/.cache/a.css is hidden because of
    // its folder. The path must be relative, or a dotted folder above the source would hide
    // everything.
    return std::any_of(relative.begin(), relative.end(),
                       [](const std::filesystem::path& part) { return part.string().starts_with("."); });
}

std::string zipError(zip_t* archive)
{
    return zip_strerror(archive);
}

} // namespace

std::vector<FileEntry> collectFiles(const std::vector<Source>& sources)
{
    // The map sorts by entry name, which makes the result independent of the order the folders are
    // walked in, and its unique keys reveal name clashes across all sources.
    std::map<std::string, std::filesystem::path> found; // entry name -> file
    for (const Source& source : sources) {
        if (!std::filesystem::is_directory(source.folder))
            throw PackError("Not a folder: " + source.folder.string());
        for (const auto& item : std::filesystem::recursive_directory_iterator(source.folder)) {
            if (!item.is_regular_file())
                continue;
            const std::filesystem::path relative = item.path().lexically_relative(source.folder);
            if (isHidden(relative))
                continue;
            const std::string name =
                source.prefix.empty() ? relative.generic_string() : source.prefix + "/" + relative.generic_string();
            const auto [existing, added] = found.emplace(name, item.path());
            if (!added)
                throw PackError("Two files for the entry " + name + ": " + existing->second.string() + " and "
                                + item.path().string());
        }
    }
    std::vector<FileEntry> files;
    for (const auto& [name, path] : found)
        files.push_back(FileEntry{name, readFile(path)});
    return files;
}

std::vector<std::uint8_t> buildZip(const std::vector<FileEntry>& files)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!buffer)
        throw PackError(std::string("Cannot create a ZIP buffer: ") + zip_error_strerror(&error));
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (!archive) {
        zip_source_free(buffer);
        throw PackError(std::string("Cannot create a ZIP archive: ") + zip_error_strerror(&error));
    }
    zip_error_fini(&error);
    zip_source_keep(buffer); // read the bytes back after zip_close

    // Throws in every case, so code after a call to it never sees the failed value. The text is
    // built first because zip_discard destroys the archive that holds the error; the free then
    // drops the reference zip_source_keep took.
    auto fail = [&](const std::string& what) {
        const std::string text = what + ": " + zipError(archive);
        zip_discard(archive);
        zip_source_free(buffer);
        throw PackError(text);
    };

    std::set<std::string> folders;
    for (const FileEntry& file : files) {
        // For a/b/c.txt the loop finds the slashes at 1 and 3 and adds a/ and then a/b/. The set
        // keeps a second file in the same folder from adding them again.
        for (std::size_t slash = file.name.find('/'); slash != std::string::npos;
             slash = file.name.find('/', slash + 1)) {
            const std::string folder = file.name.substr(0, slash + 1);
            if (!folders.insert(folder).second)
                continue;
            const zip_int64_t index = zip_dir_add(archive, folder.c_str(), ZIP_FL_ENC_UTF_8);
            if (index < 0 || zip_file_set_mtime(archive, static_cast<zip_uint64_t>(index), kEntryTime, 0) != 0)
                fail("Cannot add the folder " + folder);
        }
        // With the last argument 0 libzip does not take over the bytes, and it reads them as late
        // as zip_close, so `files` must stay unchanged until then.
        zip_source_t* content = zip_source_buffer(archive, file.content.data(), file.content.size(), 0);
        if (!content)
            fail("Cannot add " + file.name);
        const zip_int64_t index = zip_file_add(archive, file.name.c_str(), content, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(content);
            fail("Cannot add " + file.name);
        }
        if (zip_file_set_mtime(archive, static_cast<zip_uint64_t>(index), kEntryTime, 0) != 0)
            fail("Cannot date " + file.name);
    }
    if (zip_close(archive) != 0)
        fail("Cannot write the ZIP archive");

    std::vector<std::uint8_t> bytes;
    if (zip_source_open(buffer) == 0) {
        zip_source_seek(buffer, 0, SEEK_END);
        const zip_int64_t size = zip_source_tell(buffer);
        zip_source_seek(buffer, 0, SEEK_SET);
        if (size > 0) {
            bytes.resize(static_cast<std::size_t>(size));
            if (zip_source_read(buffer, bytes.data(), bytes.size()) != size)
                bytes.clear();
        }
        zip_source_close(buffer);
    }
    zip_source_free(buffer);
    if (bytes.empty())
        throw PackError("Cannot read back the ZIP archive");
    return bytes;
}

std::vector<std::uint8_t> buildArchive(const std::vector<FileEntry>& files, const asset_bundler::ArchiveKey& key)
{
    const std::vector<std::uint8_t> zip = buildZip(files);
    return asset_bundler::aesEncrypt(zip, key);
}

std::array<std::uint8_t, 16> bytesFromHex(const std::string& hex)
{
    if (hex.size() != 32)
        throw PackError("Expected 32 hexadecimal digits, got " + std::to_string(hex.size()) + " characters");
    std::array<std::uint8_t, 16> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::string pair = hex.substr(2 * i, 2);
        // stoul alone would also take a sign or a space, as in +1, so both characters are checked
        // first. The pair 4f gives 4 * 16 + 15 = 79.
        if (!std::isxdigit(static_cast<unsigned char>(pair[0])) || !std::isxdigit(static_cast<unsigned char>(pair[1])))
            throw PackError("Not a hexadecimal digit in " + pair);
        bytes[i] = static_cast<std::uint8_t>(std::stoul(pair, nullptr, 16));
    }
    return bytes;
}

} // namespace asset_packer
