// Runs the token identity stub on 127.0.0.1 for the demo:
//   token_identity_server [port] [tenant] [cert.pem key.pem]
// Prints its base address, then serves until SIGINT or SIGTERM.
//   token_identity_server --token <tenant> <user>
// Prints the access token it hands out for that user (to register it with the stand-in SDK).

#include "token_identity_stub/token_identity_stub.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--token") == 0) {
        std::printf("%s\n", token_identity_stub::TokenIdentityStub::tokenFor(argv[2], argv[3]).c_str());
        return 0;
    }
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    token_identity_stub::TokenIdentityStub stub(argc > 2 ? argv[2] : "demobank", argc > 4 ? argv[3] : "",
                                                argc > 4 ? argv[4] : "");
    if (stub.start(argc > 1 ? std::atoi(argv[1]) : 0) <= 0) {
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
