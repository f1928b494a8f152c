/*
 * Creates, renames and opens entries below a private folder by walking from its open descriptor,
 * one name part at a time. Public methods first pass their relative name through
 * splitRelativeName, then let openParent descend to the folder that holds the last part, and act
 * on that part with an "at" system call. Since each step starts from a descriptor and refuses
 * links, replacing a folder on the path does not redirect the work. UniqueFd closes each
 * descriptor on every way out, exceptions included.
 */
#include "app_update/installer/private_folder.h"

#include "common/errors.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace app_update {
namespace {

common::Exception failure(const std::string& what, int error)
{
    return common::Exception(what + ": " + std::strerror(error));
}

// O_NOFOLLOW guards only the last component of a path, so `name` has to be a single part.
UniqueFd openFolderAt(int parent, const std::string& name)
{
    return UniqueFd(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

} // namespace

std::optional<std::vector<std::string>> splitRelativeName(std::string_view name)
{
    if (name.empty() || name.front() == '/' || name.front() == '\\'
        || name.find('\0') != std::string_view::npos)
        return std::nullopt;
    std::vector<std::string> parts;
    std::string part;
    auto finishPart = [&]() {
        if (part.empty() || part == "." || part == "..")
            return false;
        parts.push_back(std::move(part));
        // A moved-from string has no specified content, so it is cleared before the next part is
        // collected.
        part.clear();
        return true;
    };
    for (const char c : name) {
        if (c == '/' || c == '\\') {
            if (!finishPart())
                return std::nullopt;
        } else {
            part.push_back(c);
        }
    }
    // The part is empty here when the name ends in a separator, which is allowed: "data/" gives
    // one part, "data". In "a//b" the empty part lies in the middle and finishPart refuses it.
    if (!part.empty() && !finishPart())
        return std::nullopt;
    if (part.empty() && parts.empty())
        return std::nullopt;
    return parts;
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept
{
    // Without this test a self-move would close the very descriptor it is about to keep.
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = other.release();
    }
    return *this;
}

UniqueFd::~UniqueFd()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int UniqueFd::release() noexcept
{
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

PrivateFolder PrivateFolder::create(const std::filesystem::path& parent, std::string_view prefix)
{
    // mkdtemp writes the chosen letters over the X's in this buffer, so afterwards `pattern` is
    // the real path of the folder.
    std::string pattern = (parent / (std::string(prefix) + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) // mkdtemp makes the folder with mode 0700
        throw failure("cannot create a private folder in " + parent.string(), errno);
    UniqueFd fd(::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        // rmdir can change errno, so the reason is saved first.
        const int error = errno;
        ::rmdir(pattern.c_str());
        throw failure("cannot open " + pattern, error);
    }
    return PrivateFolder(pattern, std::move(fd));
}

UniqueFd PrivateFolder::openParent(const std::vector<std::string>& parts, bool createParents) const
{
    // Works on a duplicate, because `current` is closed at each step down and m_fd must stay open
    // for later calls.
    UniqueFd current(::dup(m_fd.get()));
    if (!current)
        throw failure("cannot open " + m_path.string(), errno);
    // Stops before the last part: for "a/b/c" it opens a and b, and the caller deals with c. A
    // single part gives the private folder itself.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        // An existing entry is accepted at this point, but if it is a file or a link the open that
        // follows fails.
        if (createParents && ::mkdirat(current.get(), parts[i].c_str(), 0700) != 0 && errno != EEXIST)
            throw failure("cannot create the folder " + parts[i], errno);
        UniqueFd next = openFolderAt(current.get(), parts[i]);
        if (!next)
            throw failure("cannot open the folder " + parts[i], errno);
        current = std::move(next);
    }
    return current;
}

UniqueFd PrivateFolder::createFile(std::string_view relative, unsigned mode) const
{
    const auto parts = splitRelativeName(relative);
    if (!parts)
        throw common::Exception("refused the file name " + std::string(relative));
    const UniqueFd parent = openParent(*parts, true);
    // O_EXCL makes an existing entry an error instead of overwriting it, and the mask drops group
    // and other rights, so 0755 becomes 0700.
    UniqueFd file(::openat(parent.get(), parts->back().c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode & 0700));
    if (!file)
        throw failure("cannot create " + std::string(relative), errno);
    return file;
}

void PrivateFolder::createFolder(std::string_view relative) const
{
    auto parts = splitRelativeName(relative);
    if (!parts)
        throw common::Exception("refused the folder name " + std::string(relative));
    // For "a/b" the list becomes a, b and ".", and openParent makes the first two. The dot is
    // added after the name check, which would refuse it.
    parts->push_back("."); // every real part is then a parent to create
    (void)openParent(*parts, true);
}

void PrivateFolder::renameFile(std::string_view from, std::string_view to) const
{
    const auto fromParts = splitRelativeName(from);
    const auto toParts = splitRelativeName(to);
    if (!fromParts || !toParts)
        throw common::Exception("refused the file name " + std::string(fromParts ? to : from));
    // Parents are not created here, so the target's folder has to exist; a file already at the
    // target name is replaced.
    const UniqueFd fromParent = openParent(*fromParts, false);
    const UniqueFd toParent = openParent(*toParts, false);
    if (::renameat(fromParent.get(), fromParts->back().c_str(), toParent.get(), toParts->back().c_str()) != 0)
        throw failure("cannot rename " + std::string(from) + " to " + std::string(to), errno);
}

PrivateFolder PrivateFolder::createFreshSubfolder(std::string_view relative) const
{
    const auto parts = splitRelativeName(relative);
    if (!parts)
        throw common::Exception("refused the folder name " + std::string(relative));
    const UniqueFd parent = openParent(*parts, true);
    // Unlike in openParent, EEXIST is an error here, since an existing folder could hold files
    // already.
    if (::mkdirat(parent.get(), parts->back().c_str(), 0700) != 0)
        throw failure("cannot create the fresh folder " + std::string(relative), errno);
    UniqueFd fd = openFolderAt(parent.get(), parts->back());
    if (!fd)
        throw failure("cannot open " + std::string(relative), errno);
    // Built from the parts, not the given text, so a backslash in the name becomes a real folder
    // level, as it did on disk.
    std::filesystem::path path = m_path;
    for (const auto& part : *parts)
        path /= part;
    return PrivateFolder(std::move(path), std::move(fd));
}

void PrivateFolder::removeAll() const noexcept
{
    // Errors are dropped because callers clean up here after another failure; some content may
    // then remain.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

} // namespace app_update
