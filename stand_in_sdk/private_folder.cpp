#include "private_folder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sodium.h>

namespace stand_in {

namespace {

constexpr int kTemporaryNameTries = 100;

[[noreturn]] void fail(const std::string& what, int error)
{
    throw std::runtime_error(what + ": " + std::strerror(error));
}

// A name of this folder only: a separator or a dot name would reach past it. Checked in
// every build, not only asserted: callers pass names they took from their own arguments.
void requirePlainName(const std::string& name)
{
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos
        || name.find('\0') != std::string::npos)
        throw std::invalid_argument("not a file name of the folder: " + name);
}

std::string randomSuffix()
{
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string suffix(12, '\0');
    for (char& c : suffix)
        c = kLetters[randombytes_uniform(sizeof kLetters - 1)];
    return suffix;
}

bool writeAll(int fd, const std::string& text)
{
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    return true;
}

// The folder's lock, held while a file of it is replaced or removed: every process that
// opened the folder takes it on a description of its own, so they take turns. A folder whose
// lock cannot be had is still written (the lock only orders the writers that take it).
class FolderLock
{
public:
    explicit FolderLock(int folder) : m_folder(folder)
    {
        while (::flock(m_folder, LOCK_EX) != 0) {
            if (errno != EINTR) {
                m_folder = -1;
                return;
            }
        }
    }
    ~FolderLock()
    {
        if (m_folder >= 0)
            ::flock(m_folder, LOCK_UN);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int m_folder;
};

} // namespace

PrivateFolder::PrivateFolder(std::filesystem::path path, int fd)
    : m_path(std::move(path))
    , m_fd(fd)
{
}

PrivateFolder::PrivateFolder(PrivateFolder&& other) noexcept
    : m_path(std::move(other.m_path))
    , m_fd(std::exchange(other.m_fd, -1))
{
}

PrivateFolder& PrivateFolder::operator=(PrivateFolder&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_path = std::move(other.m_path);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

PrivateFolder::~PrivateFolder()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::optional<std::string> PrivateFolder::readFile(const std::string& name) const
{
    requirePlainName(name);
    const std::string shown = (m_path / name).string();
    // Not blocking: a pipe planted under the name must not hold the reader up.
    const int fd = ::openat(m_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return std::nullopt;
        if (errno == ELOOP)
            throw std::runtime_error(shown + " is a link; it is not followed");
        fail("cannot open " + shown, errno);
    }
    struct stat status{};
    if (::fstat(fd, &status) != 0) {
        const int error = errno;
        ::close(fd);
        fail("cannot examine " + shown, error);
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        throw std::runtime_error(shown + " is not a plain file");
    }
    std::string text;
    char buffer[16 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            fail("cannot read " + shown, error);
        }
        if (n == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

FileIdentity PrivateFolder::writeFileAtomically(const std::string& name, const std::string& text) const
{
    requirePlainName(name);
    const std::string shown = (m_path / name).string();
    // A fresh random name, created exclusively and never through a link: a file or link
    // planted at a guessed name is never followed or reused.
    std::string temporary;
    int fd = -1;
    for (int tries = 0; fd < 0 && tries < kTemporaryNameTries; ++tries) {
        temporary = name + "." + randomSuffix();
        fd = ::openat(m_fd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        fail("cannot write a temporary file beside " + shown, errno);
    const auto abandon = [&](const std::string& what, int error) {
        if (fd >= 0)
            ::close(fd);
        ::unlinkat(m_fd, temporary.c_str(), 0);
        fail(what, error);
    };
    // The creation mode passes through the umask, which may only take more away.
    if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0)
        abandon("cannot make " + (m_path / temporary).string() + " owner-only", errno);
    if (!writeAll(fd, text))
        abandon("cannot write " + (m_path / temporary).string(), errno);
    if (::fsync(fd) != 0)
        abandon("cannot write " + (m_path / temporary).string(), errno);
    struct stat written{};
    if (::fstat(fd, &written) != 0)
        abandon("cannot examine " + (m_path / temporary).string(), errno);
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0)
        abandon("cannot write " + (m_path / temporary).string(), errno);
    {
        const FolderLock lock(m_fd);
        if (::renameat(m_fd, temporary.c_str(), m_fd, name.c_str()) != 0)
            abandon("cannot replace " + shown, errno);
    }
    // The new name lasts only once the folder itself is on the disk.
    if (::fsync(m_fd) != 0)
        fail("replaced " + shown + " but cannot flush its folder", errno);
    return FileIdentity{written.st_dev, written.st_ino};
}

bool PrivateFolder::removeFileIfUnchanged(const std::string& name, const FileIdentity& written) const
{
    requirePlainName(name);
    const FolderLock lock(m_fd);
    struct stat now{};
    if (::fstatat(m_fd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0)
        return false; // gone already
    if (FileIdentity{now.st_dev, now.st_ino} != written)
        return false; // another writer's file now
    return ::unlinkat(m_fd, name.c_str(), 0) == 0;
}

PrivateFolder preparePrivateFolder(const std::filesystem::path& folder)
{
    std::error_code error;
    if (folder.has_parent_path())
        std::filesystem::create_directories(folder.parent_path(), error);
    if (error)
        throw std::runtime_error("cannot create " + folder.parent_path().string() + ": " + error.message());
    // Created owner-only from the start; an existing one is checked as it is found.
    if (::mkdir(folder.c_str(), S_IRWXU) != 0 && errno != EEXIST)
        fail("cannot create the folder " + folder.string(), errno);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        fail("cannot open the folder " + folder.string() + " (a link or no folder is refused)", errno);
    PrivateFolder opened(folder, fd);
    struct stat status{};
    if (::fstat(fd, &status) != 0)
        fail("cannot examine the folder " + folder.string(), errno);
    if (status.st_uid != ::geteuid())
        throw std::runtime_error("the folder " + folder.string() + " belongs to another user (uid "
                                 + std::to_string(status.st_uid) + "); it is not used");
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
        throw std::runtime_error("the folder " + folder.string() + " is open to other users (mode " + mode
                                 + "); it is not used until it is private (chmod 700)");
    }
    return opened;
}

} // namespace stand_in
