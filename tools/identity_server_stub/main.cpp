// Runs the identity-server stub on 127.0.0.1 for the demo:
//   identity_server [port] [scenario] [update-scenario]
// Scenarios switch at run time with a POST to /__control?scenario=...&update=...

#include "identity_server_stub/identity_server_stub.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

int main(int argc, char** argv)
{
    // blocked before the server's threads start, so that only sigwait below takes them
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    identity_server_stub::IdentityServerStub stub;
    if (argc > 2)
        stub.setScenario(argv[2]);
    if (argc > 3)
        stub.setUpdateScenario(argv[3]);
    const int port = stub.start(argc > 1 ? std::atoi(argv[1]) : 0);
    if (port <= 0) {
        std::fprintf(stderr, "identity_server: cannot listen\n");
        return 1;
    }
    std::printf("%s\n", stub.baseUrl().c_str());
    std::fflush(stdout);
    int received = 0;
    sigwait(&signals, &received);
    stub.stop();
    return 0;
}
