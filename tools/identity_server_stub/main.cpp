// Runs the identity-server stub on 127.0.0.1 for the demo:
//   identity_server [port] [scenario] [update-scenario] [--stand-in-ctl <path> [--storage <text>] [--tenant <id>]]
//                   [--control-token-file <path>] [--pin-file <path>]
// Scenarios switch at run time with a POST to /__control?scenario=...&update=... that carries
// this start's control token in the X-Stub-Control-Token header; the token is printed on the
// second line of the output and, with --control-token-file, written to that file (owner-only,
// removed on exit unless a later start has written its own token there meanwhile). --pin-file keeps the PINs of first sign-ins (hashed) across restarts.
// With --stand-in-ctl, every sign-in code the stub hands out is first registered with the
// running stand-in SDK through its control tool, bound to the user named by the flow's e-mail
// address and to the flow's client id, so that the application's sign-in with it succeeds
// for that account and no other.

#include "identity_server_stub/identity_server_stub.h"
#include "identity_server_stub/pin_store.h"

#include "demo_pages/demo_support.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>


namespace {

using identity_server_stub::userIdFor;

std::string capitalised(std::string word)
{
    if (!word.empty() && word[0] >= 'a' && word[0] <= 'z')
        word[0] = static_cast<char>(word[0] - 'a' + 'A');
    return word;
}

// "ann.lee@example.com": given name "Ann", family name "Lee".
std::pair<std::string, std::string> namesFor(const std::string& email)
{
    const std::string local = email.substr(0, email.find('@'));
    const auto dot = local.find('.');
    if (dot == std::string::npos)
        return {capitalised(local), ""};
    return {capitalised(local.substr(0, dot)), capitalised(local.substr(dot + 1))};
}

// Runs the control tool without a shell: the e-mail address comes from a form.
void registerCode(const std::string& tool, const std::string& storage, const std::string& tenant,
                  const identity_server_stub::IssuedSignIn& issued)
{
    const std::string& email = issued.email;
    const auto [given, family] = namesFor(email);
    std::vector<std::string> args{tool};
    if (!storage.empty()) {
        args.push_back("--storage");
        args.push_back(storage);
    }
    args.insert(args.end(), {"issue-auth-code", "tenant=" + tenant, "user=" + userIdFor(email), "email=" + email,
                             "given-name=" + given, "family-name=" + family, "code=" + issued.code,
                             "client=" + issued.client, "access-token=" + issued.accessToken, "kind=sign-in"});
    if (!demo_pages::runQuietly(std::move(args)))
        std::fprintf(stderr, "identity_server: the stand-in SDK did not take the sign-in code\n");
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> positional;
    std::string tool;
    std::string storage;
    std::string tenant = "demobank";
    std::string tokenFile;
    std::string pinFile;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--stand-in-ctl" || arg == "--storage" || arg == "--tenant" || arg == "--control-token-file"
             || arg == "--pin-file")
            && i + 1 < argc) {
            std::string& target = arg == "--stand-in-ctl"         ? tool
                                  : arg == "--storage"            ? storage
                                  : arg == "--tenant"             ? tenant
                                  : arg == "--control-token-file" ? tokenFile
                                                                  : pinFile;
            target = argv[++i];
        } else {
            positional.push_back(arg);
        }
    }
    // blocked before the server's threads start, so that only sigwait below takes them
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    identity_server_stub::IdentityServerStub stub;
    if (!pinFile.empty()) {
        try {
            stub.usePinFile(pinFile);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "identity_server: %s\n", error.what());
            return 1;
        }
    }
    if (positional.size() > 1)
        stub.setScenario(positional[1]);
    if (positional.size() > 2)
        stub.setUpdateScenario(positional[2]);
    if (!tool.empty())
        stub.setOnCodeIssued([tool, storage, tenant](const identity_server_stub::IssuedSignIn& issued) {
            registerCode(tool, storage, tenant, issued);
        });
    const int port = stub.start(!positional.empty() ? std::atoi(positional[0].c_str()) : 0);
    if (port <= 0) {
        std::fprintf(stderr, "identity_server: cannot listen on 127.0.0.1:%s (is another one running?)\n",
                     positional.empty() ? "0" : positional[0].c_str());
        return 1;
    }
    // Written and removed through its folder as it was checked: nobody else may read it.
    std::optional<identity_server_stub::PrivateFile> tokenAt;
    stand_in::FileIdentity tokenWritten;
    if (!tokenFile.empty()) {
        try {
            tokenAt.emplace(identity_server_stub::openPrivateFile(tokenFile));
            tokenWritten = tokenAt->folder.writeFileAtomically(tokenAt->name, stub.controlToken() + "\n");
        } catch (const std::exception& error) {
            std::fprintf(stderr, "identity_server: the control token is not written: %s\n", error.what());
            return 1;
        }
    }
    std::printf("%s\ncontrol token: %s\n", stub.baseUrl().c_str(), stub.controlToken().c_str());
    std::fflush(stdout);
    int received = 0;
    sigwait(&signals, &received);
    stub.stop();
    // only the file this start wrote: one a start after it wrote (a quick stop and start) holds
    // the token of the stub that now runs
    if (tokenAt)
        static_cast<void>(tokenAt->folder.removeFileIfUnchanged(tokenAt->name, tokenWritten));
    return 0;
}
