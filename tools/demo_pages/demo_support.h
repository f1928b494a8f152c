#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace demo_pages {

// `bytes` random bytes from libsodium, as lower-case hex: codes, tokens and session ids of the
// demo servers, which must be as unguessable as a real server's.
[[nodiscard]] std::string randomHex(std::size_t bytes);
// The bytes as lower-case hex.
[[nodiscard]] std::string hexOf(const unsigned char* bytes, std::size_t size);

// Runs a program with these arguments (the first is the program's path) without a shell, its
// standard output dropped, and waits for it: what a form posted never becomes a command.
// True when it ran and exited with 0.
[[nodiscard]] bool runQuietly(std::vector<std::string> args);

} // namespace demo_pages
