#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace demo_pages {

// A login session of a demo server that has had no request for this long is gone: its next
// request gets the server's expired-session answer, and a new login clears it out.
inline constexpr std::chrono::minutes kSessionIdleLimit{5};
// The time the sessions' idle limit is measured in: steady_clock's, or a test's.
using SessionClock = std::function<std::chrono::steady_clock::time_point()>;
[[nodiscard]] inline SessionClock steadyClock()
{
    return [] { return std::chrono::steady_clock::now(); };
}
// Whether a session last used at `lastUsed` has been idle for the limit at `now`.
[[nodiscard]] inline bool idleTooLong(std::chrono::steady_clock::time_point lastUsed,
                                      std::chrono::steady_clock::time_point now)
{
    return now - lastUsed >= kSessionIdleLimit;
}

// `bytes` random bytes from libsodium, as lower-case hex: codes, tokens and session ids of the
// demo servers, which must be as unguessable as a real server's.
[[nodiscard]] std::string randomHex(std::size_t bytes);
// `count` random decimal digits from libsodium: one-time codes and nonces.
[[nodiscard]] std::string randomDigits(std::size_t count);
// The bytes as lower-case hex.
[[nodiscard]] std::string hexOf(const unsigned char* bytes, std::size_t size);

// The options of a demo server's listening socket, for cpp-httplib's set_socket_options: the
// server takes its port again at once after a stop, whatever connections were open then
// (SO_REUSEADDR: what they leave behind does not hold the port for a minute), and only while no
// other server listens there. Not the library's SO_REUSEPORT, which lets a second server share
// the port, take part of the first one's connections, and so never say that the port is taken.
void listenAlone(int socket);

// Runs a program with these arguments (the first is the program's path) without a shell, its
// standard output dropped, and waits for it: what a form posted never becomes a command.
// True when it ran and exited with 0.
[[nodiscard]] bool runQuietly(std::vector<std::string> args);

} // namespace demo_pages
