/*
 * Gives the demo servers random text, a socket option and a way to run a program. randomHex and
 * randomDigits start libsodium themselves, so callers need no set-up first. A libsodium that
 * cannot start throws, while a program that cannot run just gives false.
 */
#include "demo_pages/demo_support.h"

#include <sodium.h>

#include <stdexcept>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace demo_pages {

namespace {

void startSodium()
{
    if (sodium_init() < 0) // safe to call again, and from several threads
        throw std::runtime_error("libsodium cannot start");
}

} // namespace

void listenAlone(int socket)
{
    const int yes = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
}

std::string randomHex(std::size_t bytes)
{
    startSodium();
    std::vector<unsigned char> random(bytes);
    randombytes_buf(random.data(), random.size());
    return hexOf(random.data(), random.size());
}

std::string randomDigits(std::size_t count)
{
    startSodium();
    std::string digits;
    for (std::size_t i = 0; i < count; ++i)
        digits += static_cast<char>('0' + randombytes_uniform(10));
    return digits;
}

std::string hexOf(const unsigned char* bytes, std::size_t size)
{
    // sodium_bin2hex also writes a closing NUL, so two bytes need room for 5 characters; the
    // pop_back leaves 4.
    std::string hex(size * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), bytes, size);
    hex.pop_back();
    return hex;
}

bool runQuietly(std::vector<std::string> args)
{
    if (args.empty())
        return false;
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const int devnull = ::open("/dev/null", O_WRONLY);
        if (devnull >= 0)
            dup2(devnull, STDOUT_FILENO);
        execv(argv[0], argv.data());
        // Reached when execv failed; _exit ends the child without running the parent's exit
        // handlers or flushing its copied buffers.
        _exit(127);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace demo_pages
