/*
 * Serves the control socket with a thread of its own, which accepts one connection at a time,
 * checks the peer, reads a line and parses it. A parsed command is queued to the engine together
 * with the connection, and the queued task answers and closes it; connections that fail earlier
 * are closed on the listening thread. A pipe ends that thread: both of its polls watch the read
 * end next to their socket.
 */
#include "control_channel.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "control_command.h"
#include "engine.h"
#include "server.h"

namespace stand_in {

namespace {

constexpr std::size_t kLongestCommand = 64 * 1024;
// Limits each wait for more bytes, not the command as a whole.
constexpr int kReadTimeoutMs = 5000;

std::string refusal(const std::string& error)
{
    // By default dump() throws on text that is not valid UTF-8; with `replace`, an error message
    // holding such bytes still gives a reply.
    return nlohmann::json{{"ok", false}, {"error", error}}.dump(-1, ' ', false,
                                                               nlohmann::json::error_handler_t::replace);
}

void writeAll(int fd, const std::string& text)
{
    std::size_t written = 0;
    while (written < text.size()) {
        // MSG_NOSIGNAL turns a peer that has hung up into an error return instead of a SIGPIPE,
        // which by default would end the process. send() may also take only part of the text,
        // hence the loop.
        const ssize_t n = ::send(fd, text.data() + written, text.size() - written, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        written += static_cast<std::size_t>(n);
    }
}

} // namespace

// The destructor does not run when a constructor throws, so each failure below closes what was
// opened up to that point. The path reads `name` before it is moved from, which relies on m_path
// being declared ahead of m_name.
ControlChannel::ControlChannel(Engine& engine, const PrivateFolder& folder, std::string name)
    : m_engine(engine)
    , m_path(folder.path() / name)
    , m_name(std::move(name))
{
    const std::string path = m_path.string();
    // A duplicate, so the channel can still reach the folder after the PrivateFolder has closed
    // its own descriptor.
    m_folder = ::fcntl(folder.descriptor(), F_DUPFD_CLOEXEC, 0);
    if (m_folder < 0)
        throw std::runtime_error(std::string("cannot keep the state folder open: ") + std::strerror(errno));
    // bind() takes a path only: the folder's descriptor is named through /proc, so the
    // socket is made in the folder that was checked even if its path now leads elsewhere
    // (and a long folder path fits the address).
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string bound = "/proc/self/fd/" + std::to_string(m_folder) + "/" + m_name;
    // `>=` leaves room for the terminating zero. With Linux's 108-byte sun_path and descriptor 7,
    // the prefix takes 16 characters, so a name may have up to 91.
    if (bound.size() >= sizeof(address.sun_path)) {
        ::close(m_folder);
        throw std::runtime_error("the socket name " + m_name + " is too long");
    }
    std::memcpy(address.sun_path, bound.c_str(), bound.size() + 1);

    // A socket left by an earlier run is replaced; anything else of that name is not.
    struct stat existing{};
    // A symbolic link is judged as itself, not by its target, so a link to a socket is refused as
    // well.
    if (::fstatat(m_folder, m_name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISSOCK(existing.st_mode)) {
            ::close(m_folder);
            throw std::runtime_error(path + " exists and is not a socket");
        }
        ::unlinkat(m_folder, m_name.c_str(), 0);
    }
    m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listener < 0) {
        // Saved first, since close() may overwrite errno.
        const std::string reason = std::strerror(errno);
        ::close(m_folder);
        throw std::runtime_error("no socket: " + reason);
    }
    // The umask makes bind() create the socket without access for group and others from the start.
    // It applies to the whole process, so it is put back straight after.
    const mode_t previous = ::umask(0177);
    const int bindResult = ::bind(m_listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    ::umask(previous);
    if (bindResult != 0 || ::fchmodat(m_folder, m_name.c_str(), S_IRUSR | S_IWUSR, 0) != 0
        || ::listen(m_listener, 8) != 0) {
        const std::string reason = std::strerror(errno);
        // Only a socket that this call created is removed.
        if (bindResult == 0)
            ::unlinkat(m_folder, m_name.c_str(), 0);
        ::close(m_listener);
        ::close(m_folder);
        throw std::runtime_error("cannot listen on " + path + ": " + reason);
    }
    if (::pipe2(m_wake, O_CLOEXEC) != 0) {
        const std::string reason = std::strerror(errno);
        ::unlinkat(m_folder, m_name.c_str(), 0);
        ::close(m_listener);
        ::close(m_folder);
        throw std::runtime_error("no pipe: " + reason);
    }
    // Started last, because run() uses the listener and the pipe at once.
    m_thread = std::thread([this] { run(); });
}

ControlChannel::~ControlChannel()
{
    const char stop = 's';
    // Nobody reads this byte, so the pipe stays readable: serve() gives up its connection on it,
    // and run() then sees it too and returns. The join has to come before the closes, as the
    // thread uses these descriptors until it ends.
    static_cast<void>(::write(m_wake[1], &stop, 1));
    if (m_thread.joinable())
        m_thread.join();
    ::close(m_listener);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
    ::unlinkat(m_folder, m_name.c_str(), 0);
    ::close(m_folder);
}

void ControlChannel::run()
{
    for (;;) {
        pollfd watched[2] = {{m_listener, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if ((watched[1].revents & POLLIN) != 0)
            return;
        if ((watched[0].revents & POLLIN) == 0)
            continue;
        const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        serve(connection);
    }
}

void ControlChannel::serve(int connection)
{
    // Only processes of this user may drive the server.
    ucred peer{};
    socklen_t length = sizeof(peer);
    if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::getuid()) {
        writeAll(connection, refusal("the control channel serves only its own user") + "\n");
        ::close(connection);
        return;
    }
    std::string line;
    char buffer[4096];
    for (;;) {
        pollfd watched[2] = {{connection, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        const int ready = ::poll(watched, 2, kReadTimeoutMs);
        // A timeout, a failed poll or a stop closes the connection without a reply.
        if (ready <= 0 || (watched[1].revents & POLLIN) != 0) {
            ::close(connection);
            return;
        }
        const ssize_t n = ::recv(connection, buffer, sizeof(buffer), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        line.append(buffer, static_cast<std::size_t>(n));
        // The size is checked after appending, so a line can reach 65536 + 4096 = 69632 bytes
        // before reading stops. What was read is then parsed, with or without a newline.
        if (line.find('\n') != std::string::npos || line.size() > kLongestCommand)
            break;
    }
    const auto end = line.find('\n');
    // Anything after the first newline is dropped.
    if (end != std::string::npos)
        line.resize(end);
    ControlCommand command;
    try {
        command = parseControlCommand(line);
    } catch (const std::exception& error) {
        writeAll(connection, refusal(error.what()) + "\n");
        ::close(connection);
        return;
    }
    // The worker answers and closes the connection; this thread never waits for it, so
    // the worker may close the channel at any time.
    Engine* engine = &m_engine;
    // The task captures copies and no `this`, so it can run after the channel is destroyed; the
    // engine has to outlive it.
    engine->enqueueTask([engine, connection, command] {
        std::string answer;
        try {
            answer = engine->server().control(command);
        } catch (const std::exception& error) {
            answer = refusal(error.what());
        }
        writeAll(connection, answer + "\n");
        ::close(connection);
    });
}

} // namespace stand_in
