// The fake bank web login for the demo and manual tests: serves on the loopback interface
// until it is stopped. Usage: fake_bank_server [--port N] [--scenario NAME]
// Scenarios: choice (default), loader, letter, direct, visa, timeout, missing-config.
// "confirm" on standard input confirms the pending device request; "nonce" prints its nonce.

#include "fake_bank_server.h"

#include <cstdlib>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    fake_bank::Options options;
    int port = 0;
    std::string controlSocket;
    std::string tenant = "demobank";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        const std::string value = argv[i + 1];
        if (flag == "--control-socket") {
            controlSocket = value;
        } else if (flag == "--tenant") {
            tenant = value;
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
    options.neverConfirm = true; // by hand: "confirm" on standard input plays the device
    fake_bank::FakeBankServer server(options);
    server.start(port);
    std::cout << server.startUrl() << std::endl;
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
