// The fake bank web login for the demo and manual tests: serves on the loopback interface
// until it is stopped. Usage: fake_bank_server [--port N] [--scenario NAME]
//   [--control-socket PATH [--tenant T]] [--auto-confirm] [--confirm-after-polls N] [--answer-delay-ms N]
//   [--trace]
// Scenarios: choice (default), loader, letter, direct, visa, timeout, missing-config.
// By hand it prints the address it listens on, then "confirm" on standard input confirms the
// pending device request and "nonce" prints its nonce. With --auto-confirm the device confirms by itself at the first status
// check (after N more with --confirm-after-polls N), standard input is not read, each device request's nonce is printed as the phone
// would show it (and nothing else), and the server runs until SIGINT or SIGTERM. A login with no request for five
// minutes has expired (the status checks of a device wait keep it going). With --trace every request is
// written to standard error as it arrives (time, method, address, form body with the PIN and the card
// numbers masked), to see what reached the bank and when.

#include "fake_bank_server.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>

namespace {

// A form body as the trace shows it: the values of the secrets masked, the rest as sent.
std::string masked(const std::string& body)
{
    std::string shown;
    std::istringstream fields(body);
    for (std::string field; std::getline(fields, field, '&');) {
        const std::size_t equals = field.find('=');
        const std::string name = field.substr(0, equals);
        const bool secret = name == "pin" || name.rfind("cardNumber", 0) == 0;
        if (!shown.empty())
            shown += '&';
        shown += secret && equals != std::string::npos && equals + 1 < field.size() ? name + "=***" : field;
    }
    return shown;
}

void trace(const fake_bank::SeenRequest& request)
{
    static std::mutex lines;
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char stamp[16];
    std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d.%03d", utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<int>(millis));
    const std::lock_guard lock(lines);
    std::cerr << "fake bank: " << stamp << " UTC " << request.method << ' ' << request.path << ' '
              << masked(request.body) << std::endl;
}

} // namespace

int main(int argc, char** argv)
{
    fake_bank::Options options;
    int port = 0;
    std::string controlSocket;
    std::string tenant = "demobank";
    bool autoConfirm = false;
    bool confirmAfterGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--auto-confirm") {
            autoConfirm = true;
            continue;
        }
        if (flag == "--trace") {
            options.onRequest = trace;
            continue;
        }
        if (i + 1 >= argc) {
            std::cerr << "option " << flag << " needs a value\n";
            return 2;
        }
        const std::string value = argv[++i];
        if (flag == "--control-socket") {
            controlSocket = value;
        } else if (flag == "--tenant") {
            tenant = value;
        } else if (flag == "--confirm-after-polls") {
            options.confirmAfterPolls = std::atoi(value.c_str());
            confirmAfterGiven = true;
        } else if (flag == "--answer-delay-ms") {
            options.answerDelay = std::chrono::milliseconds(std::atoi(value.c_str()));
        } else if (flag == "--port") {
            port = std::atoi(value.c_str());
        } else if (flag == "--scenario") {
            if (value == "loader")
                options.loader = true;
            else if (value == "letter")
                options.secondFactor = fake_bank::SecondFactor::letter;
            else if (value == "direct")
                options.secondFactor = fake_bank::SecondFactor::none;
            else if (value == "visa")
                options.cardType = "visa";
            else if (value == "timeout")
                options.neverConfirm = true;
            else if (value == "missing-config")
                options.missingConfig = true;
            else if (value != "choice") {
                std::cerr << "unknown scenario " << value << '\n';
                return 2;
            }
        } else {
            std::cerr << "unknown option " << flag << '\n';
            return 2;
        }
    }
    if (!controlSocket.empty())
        options.issueCode = fake_bank::FakeBankServer::controlSocketIssuer(controlSocket, tenant);
    if (autoConfirm) {
        // the demo's phone confirms at the application's first status check: the user
        // tapped Confirm at once (the application asks every 5 s)
        if (!confirmAfterGiven)
            options.confirmAfterPolls = 0;
        options.onDeviceRequest = [](const std::string& nonce) {
            std::cout << "fake bank: the device shows the confirmation code " << nonce << std::endl;
        };
    } else {
        options.neverConfirm = true; // by hand: "confirm" on standard input plays the device
    }
    fake_bank::FakeBankServer server(options);
    // blocked before the serving thread starts, so that only sigwait below takes them
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    if (autoConfirm)
        pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    try {
        server.start(port);
    } catch (const std::exception& error) {
        std::cerr << error.what() << '\n';
        return 1;
    }
    if (autoConfirm) {
        // started for the demo, on the port the run script chose: the script says where it
        // listens and how to log in, so nothing is printed here until a device request comes
        int received = 0;
        sigwait(&stopSignals, &received);
        server.stop();
        return 0;
    }
    std::cout << server.startUrl() << std::endl; // by hand the port may be any free one
    for (std::string line; std::getline(std::cin, line);) {
        if (line == "confirm")
            server.confirmOnDevice();
        else if (line == "nonce")
            std::cout << server.pendingNonce() << std::endl;
        else if (line == "quit")
            break;
    }
    server.stop();
    return 0;
}
