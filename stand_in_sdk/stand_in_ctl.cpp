// qv-stand-in-ctl: sends one command to a running stand-in SDK over its control socket
// and prints the reply. Arguments are key=value pairs; see --help.

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "control_command.h"
#include "server_state.h"

namespace {

constexpr const char* kDefaultStorage = "%AppData%\\CorvaneAuthenticator";
constexpr int kUsage = 2;
// Only a reply that was received and parsed can give this code; failures before that, and replies
// that are not a JSON object, give kUsage.
constexpr int kRefused = 1;

void usage(std::ostream& out)
{
    // The storage texts are the application's own (Windows-style) settings; the help names
    // the folders they stand for on this system.
    const auto folder = stand_in::storageFolder(kDefaultStorage);
    // The last part, x, is only a placeholder: parent_path removes it again and leaves the base
    // folder to print.
    const auto dataBase = stand_in::storageFolder("%AppData%\\x");
    const auto tempBase = stand_in::storageFolder("%Temp%\\x");
    out << "usage: qv-stand-in-ctl [--storage <text> | --socket <path>] <command> [key=value ...]\n"
           "\n"
           "Drives the stand-in SDK of a running application through the control socket in its\n"
           "state folder, by default\n"
           "  " << (folder ? (*folder / "control.sock").string() : std::string("(no folder)")) << "\n"
           "--storage takes another local-storage setting of the application: \"%AppData%\\<dir>\" is\n"
           "the folder " << (dataBase ? dataBase->parent_path().string() : std::string("?")) << "/<dir>, \"%Temp%\\<dir>\" is "
        << (tempBase ? tempBase->parent_path().string() : std::string("?")) << "/<dir>.\n"
           "--socket, or QV_STAND_IN_CONTROL_SOCKET, names the socket itself.\n"
           "Prints the reply (JSON); exits 0 when the command was carried out, 1 when it was\n"
           "refused, 2 when it could not be sent.\n\ncommands:\n"
        << stand_in::controlCommandHelp();
}

// Accepts an optional minus sign and 1 to 18 digits. The largest 64-bit number has 19 digits, so
// std::stoll cannot overflow on a text accepted here. A lone "-" and an empty text are refused.
bool allDigits(const std::string& text)
{
    std::size_t start = !text.empty() && text[0] == '-' ? 1 : 0;
    if (start >= text.size() || text.size() - start > 18)
        return false;
    for (std::size_t i = start; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    std::string storage = kDefaultStorage;
    std::string socketPath;
    if (const char* setting = std::getenv("QV_STAND_IN_CONTROL_SOCKET"))
        socketPath = setting;
    int index = 1;
    // Options are read only in front of the command; the first argument that is not one ends the
    // loop and becomes the command name.
    for (; index < argc; ++index) {
        const std::string option = argv[index];
        if (option == "--help" || option == "-h") {
            usage(std::cout);
            return 0;
        }
        if ((option == "--storage" || option == "--socket") && index + 1 < argc) {
            (option == "--storage" ? storage : socketPath) = argv[++index];
            // A socket path wins over the storage setting further down, so one from the
            // environment or an earlier --socket has to go for --storage to count. Of the two
            // options, the one given last decides.
            if (option == "--storage")
                socketPath.clear();
            continue;
        }
        break;
    }
    if (index >= argc) {
        usage(std::cerr);
        return kUsage;
    }
    nlohmann::json command{{"command", argv[index]}};
    for (++index; index < argc; ++index) {
        const std::string argument = argv[index];
        // The split is at the first equals sign, so a value may hold more of them: text=a=b gives
        // the key text and the value a=b. An empty value is allowed, an empty key is not.
        const auto equals = argument.find('=');
        if (equals == std::string::npos || equals == 0) {
            std::cerr << "qv-stand-in-ctl: an argument must be key=value: " << argument << "\n";
            return kUsage;
        }
        const std::string key = argument.substr(0, equals);
        const std::string value = argument.substr(equals + 1);
        // A value becomes a JSON number only if the command expects one for this key and the text
        // looks like one. Otherwise it stays a string, and the parser below judges it.
        if (stand_in::controlArgumentIsNumber(command["command"].get<std::string>(), key) && allDigits(value))
            command[key] = std::stoll(value);
        else
            command[key] = value;
    }
    // Refuse locally what the server would refuse, with the same reason.
    try {
        // The parsed command is thrown away; only the exception matters. dump also throws on
        // arguments that are not valid UTF-8, so they are reported here and the later dump of the
        // same object does not meet them.
        stand_in::parseControlCommand(command.dump());
    } catch (const std::exception& error) {
        std::cerr << "qv-stand-in-ctl: " << error.what() << "\n";
        return kUsage;
    }

    if (socketPath.empty()) {
        const auto folder = stand_in::storageFolder(storage);
        if (!folder) {
            std::cerr << "qv-stand-in-ctl: the local-storage text \"" << storage << "\" is refused\n";
            return kUsage;
        }
        socketPath = (*folder / "control.sock").string();
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The terminating zero needs a place too, hence >= and not >. With Linux's 108-byte field the
    // longest path is 107 bytes.
    if (socketPath.size() >= sizeof(address.sun_path)) {
        std::cerr << "qv-stand-in-ctl: the socket path is too long: " << socketPath << "\n";
        return kUsage;
    }
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        std::cerr << "qv-stand-in-ctl: no stand-in SDK listens on " << socketPath << ": " << std::strerror(errno)
                  << "\n";
        return kUsage;
    }
    // The newline ends the command. dump without indentation writes no line breaks and escapes
    // those inside strings, so the command stays on one line.
    const std::string line = command.dump() + "\n";
    std::size_t written = 0;
    while (written < line.size()) {
        // send may take only part of the data, so the loop goes on from what was written.
        // MSG_NOSIGNAL turns a closed peer into an error return; without it SIGPIPE would end the
        // program before the message below.
        const ssize_t n = ::send(fd, line.data() + written, line.size() - written, MSG_NOSIGNAL);
        if (n <= 0) {
            std::cerr << "qv-stand-in-ctl: the command could not be sent\n";
            return kUsage;
        }
        written += static_cast<std::size_t>(n);
    }
    std::string reply;
    char buffer[4096];
    for (;;) {
        // The reply has no length in front: it is read until the other side closes the connection.
        // An interrupted read is repeated; another error ends the loop, and whatever has arrived
        // is judged by the JSON parser.
        const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        reply.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    while (!reply.empty() && reply.back() == '\n')
        reply.pop_back();
    std::cout << reply << "\n";
    try {
        const auto parsed = nlohmann::json::parse(reply);
        // A JSON object without "ok" counts as refused. An empty or cut-off reply, or one that is
        // not an object, throws and ends with kUsage.
        return parsed.value("ok", false) ? 0 : kRefused;
    } catch (const std::exception&) {
        return kUsage;
    }
}
