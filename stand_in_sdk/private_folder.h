#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <sys/types.h>

namespace stand_in {

// Which file a name stood for when it was written: a file written later under the same name
// (by another run of the same program) is another one.
struct FileIdentity
{
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// A folder opened once and found private to this user. Every later file operation goes
// through its descriptor and names a file in it, never walks the path again: a folder
// swapped for another one or for a link after the check is neither read nor written.
class PrivateFolder
{
public:
    PrivateFolder(PrivateFolder&& other) noexcept;
    PrivateFolder& operator=(PrivateFolder&& other) noexcept;
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    ~PrivateFolder();

    // The path it was opened by, for messages only.
    const std::filesystem::path& path() const { return m_path; }
    int descriptor() const { return m_fd; }

    // The whole content of the file `name` (one part, no separator) of this folder, or
    // nothing when there is none. A link or anything but a plain file is refused. Raises
    // std::runtime_error with the reason.
    std::optional<std::string> readFile(const std::string& name) const;

    // Writes the file `name` whole or not at all: a temporary file of a fresh random name,
    // created exclusively and owner-only, written, flushed, renamed over `name`, then the
    // folder flushed. Raises std::runtime_error on failure and leaves no temporary behind.
    // Answers the file it wrote, for removeFileIfUnchanged.
    FileIdentity writeFileAtomically(const std::string& name, const std::string& text) const;

    // Removes the file `name` only while it is still the one written as `written`: a file that
    // another writer has put in its place since (a later run that took over) stays, and so
    // does nothing. Writers and removers of the folder's files take turns through a lock on
    // the folder, so the file cannot be replaced between the check and the removal. True
    // when it was removed.
    bool removeFileIfUnchanged(const std::string& name, const FileIdentity& written) const;

private:
    friend PrivateFolder preparePrivateFolder(const std::filesystem::path& folder);
    PrivateFolder(std::filesystem::path path, int fd);

    std::filesystem::path m_path;
    int m_fd = -1;
};

// Opens the folder that holds a state and makes sure it is private: a missing one is
// created owner-only (its parents as they come); one that is a link, belongs to another
// user or lets group or others in is refused (checked on the opened folder). Raises
// std::runtime_error with the reason. Write and read through the folder it returns.
PrivateFolder preparePrivateFolder(const std::filesystem::path& folder);

} // namespace stand_in
