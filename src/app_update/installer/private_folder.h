#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app_update {

// The parts of a relative name ("updater/windows.exe"), or none when it could leave the
// folder it is meant for: empty, absolute, a "." or ".." part, an empty part, a NUL.
// Backslashes count as separators, as archives made on Windows use them.
std::optional<std::vector<std::string>> splitRelativeName(std::string_view name);

// An open file descriptor, closed with its owner.
class UniqueFd
{
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : m_fd(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    ~UniqueFd();
    int get() const noexcept { return m_fd; }
    int release() noexcept;
    explicit operator bool() const noexcept { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// A folder that only this user can enter (mode 0700), made fresh under a parent, so that
// nothing another process prepared can be mistaken for a download or an unpacked file.
// Everything below it is created exclusively and never through a link.
class PrivateFolder
{
public:
    // Throws common::Exception when the folder cannot be made.
    static PrivateFolder create(const std::filesystem::path& parent, std::string_view prefix);

    PrivateFolder(PrivateFolder&&) noexcept = default;
    PrivateFolder& operator=(PrivateFolder&&) noexcept = default;

    const std::filesystem::path& path() const noexcept { return m_path; }

    // Creates the file `relative` (with its folders, each 0700) for writing. Throws
    // common::Exception when the name could leave the folder or anything exists there.
    UniqueFd createFile(std::string_view relative, unsigned mode = 0600) const;
    // Creates the folder `relative` (with its parents); an existing folder is kept.
    void createFolder(std::string_view relative) const;
    // Renames the file `from` to `to`, both below this folder, through the folder itself:
    // a folder swapped for another after it was made is not reached. Throws
    // common::Exception when a name could leave the folder or the rename fails.
    void renameFile(std::string_view from, std::string_view to) const;
    // Creates a fresh, empty subfolder `relative`: one that exists already is refused.
    PrivateFolder createFreshSubfolder(std::string_view relative) const;

    // Removes the folder with everything in it.
    void removeAll() const noexcept;

private:
    PrivateFolder(std::filesystem::path path, UniqueFd fd) : m_path(std::move(path)), m_fd(std::move(fd)) {}
    UniqueFd openParent(const std::vector<std::string>& parts, bool createParents) const;

    std::filesystem::path m_path;
    UniqueFd m_fd; // the folder itself, so later steps never look its path up again
};

} // namespace app_update
