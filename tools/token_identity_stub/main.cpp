// Runs the token identity stub on 127.0.0.1 for the demo:
//   token_identity_server [port] [tenant] [cert.pem key.pem] [--stand-in-ctl <path> [--storage <text>]]
// Prints its base address, then serves until SIGINT or SIGTERM. With --stand-in-ctl, every
// sign-in code is first registered with the running stand-in SDK through its control tool
// (--storage: the application's local-storage setting, which names the stand-in's folder),
// bound to the user who signed in, so that the application's sign-in with it succeeds for
// that account, once, and for no other.
//   token_identity_server --token <tenant> <user>
// Prints the access token it hands out for that user (to register it with the stand-in SDK).

#include "token_identity_stub/token_identity_stub.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--token") == 0) {
        std::printf("%s\n", token_identity_stub::TokenIdentityStub::tokenFor(argv[2], argv[3]).c_str());
        return 0;
    }
    std::vector<std::string> positional;
    std::string tool;
    std::string storage;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--stand-in-ctl" || arg == "--storage") && i + 1 < argc)
            (arg == "--stand-in-ctl" ? tool : storage) = argv[++i];
        else
            positional.push_back(arg);
    }
    const auto at = [&positional](std::size_t index) {
        return index < positional.size() ? positional[index] : std::string();
    };
    // blocked before the server's threads start, so that only sigwait below takes them
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    const bool https = positional.size() > 3;
    token_identity_stub::TokenIdentityStub stub(positional.size() > 1 ? at(1) : "demobank", https ? at(2) : "",
                                                https ? at(3) : "");
    if (!tool.empty()) {
        std::vector<std::string> options;
        if (!storage.empty())
            options = {"--storage", storage};
        stub.setOnCodeIssued([tool, options](const token_identity_stub::IssuedCode& issued) {
            if (!token_identity_stub::registerWithStandIn(tool, options, issued))
                std::fprintf(stderr, "token_identity_server: the stand-in SDK did not take the sign-in code\n");
        });
    }
    if (stub.start(std::atoi(at(0).c_str())) <= 0) {
        std::fprintf(stderr, "token_identity_server: cannot listen\n");
        return 1;
    }
    std::printf("%s\n", stub.baseUrl().c_str());
    std::fflush(stdout);
    int received = 0;
    sigwait(&signals, &received);
    stub.stop();
    return 0;
}
