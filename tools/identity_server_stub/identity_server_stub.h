#pragma once

#include "demo_pages/demo_support.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace identity_server_stub {

// Paths the stub serves (the server address is the test's or the demo's setting).
inline constexpr const char* kAuthorizePath = "/auth/realms/brixholm/protocol/openid-connect/auth";
inline constexpr const char* kSettingsPath = "/auth/realms/brixholm/v4_realm/appsettings";
inline constexpr const char* kControlPath = "/__control";
// A request to the control path carries the stub's control token in this header.
inline constexpr const char* kControlTokenHeader = "X-Stub-Control-Token";

// The client ids the stub knows, one per flow, and the answers its forms want.
inline constexpr const char* kLoginClient = "stub-login";
inline constexpr const char* kSubsequentLoginClient = "stub-subsequent-login";
inline constexpr const char* kRemoveDeviceClient = "stub-remove-device";
inline constexpr const char* kChangePinClient = "stub-change-pin";
inline constexpr const char* kForgotPinClient = "stub-forgot-pin";
inline constexpr const char* kOtpCode = "123456";
inline constexpr const char* kPin = "1357"; // of an account that has not signed in here
inline constexpr int kWrongPinsToLock = 5;
// A flow whose session has had no post for this long is gone: its next post gets "Page expired".
inline constexpr std::chrono::minutes kSessionIdleLimit = demo_pages::kSessionIdleLimit;
inline constexpr const char* kUmlautTitle = "Willkommen zur\u00fcck";

// Scenarios of the flows:
//   "normal"        every flow as it should go; a flow ends with a 302 carrying its code
//   "formPostEnd"   the sign-in ends with a page whose form is posted to the redirect URI
//   "serverError"   the authorize request is answered with 500
//   "severeError"   the first page carries a severe error description
//   "unlinked"      the first page carries the device-unlinked error (code "513_4041")
//   "redirectAway"  the first post is answered with a 302 to another server
//   "umlauts"       the sign-in's first page is German, in UTF-8 (kUmlautTitle), and its
//                   session cookie a Base64 value with "==" padding; the post must bring
//                   the German texts back intact, else the page answers with an error
// and of the settings document: "none" (404), "latest", "available", "expired".
// The first sign-in of an account (e-mail address) chooses its PIN after the one-time code; a
// first sign-in of an account that has one (by the time its PIN comes), a returning sign-in and
// a PIN change must give it again, or they get the form back with a "Wrong PIN" error; only the
// forgotten-PIN flow, after its code, chooses a new one. Five wrong PINs in a row lock the
// account until the stub starts again, however many come at once. The server keeps each flow's
// step: a post for any other step than the page it sent last, a second post while it answers
// one, and a post after kSessionIdleLimit without one are refused ("Page expired"). Every flow
// ends with a fresh random code, bound to the account and the client of the flow; a sign-in
// also gives an access token for the account, and a PIN change acts for the account whose
// token its "token" header carries (without a known one, for no account that signed in here).
// What the end of a sign-in hands to the device's SDK: the code, the account that signed in
// (its e-mail address), the client id of the flow and the access token that stands for the
// account from then on (the account actions send it back as their "token" header).
struct IssuedSignIn
{
    std::string code;
    std::string email;
    std::string client;
    std::string accessToken;
};

// The stand-in SDK's user for an account (its e-mail address): the same address is the same
// user at every sign-in and after every restart, and two addresses are never one user.
[[nodiscard]] std::string userIdFor(const std::string& email);

class IdentityServerStub
{
public:
    IdentityServerStub();
    ~IdentityServerStub();

    // Listens on 127.0.0.1; port 0 picks a free one. Returns the port.
    int start(int port = 0);
    void stop();
    [[nodiscard]] std::string baseUrl() const;
    // The redirect URI the stub's clients are registered with.
    [[nodiscard]] std::string redirectUrl() const { return baseUrl() + "/app/callback"; }

    // The text of a "headless_v2_config.json" for this stub: its redirect URI, authorize
    // endpoint and the client ids above.
    [[nodiscard]] std::string headlessConfigJson() const;

    // Called (from the server's thread) before a sign-in flow (first, returning or forgotten
    // PIN) ends with its code; the demo registers the code with the stand-in SDK here, for
    // that account and client only, with the access token. Set it before start.
    void setOnCodeIssued(std::function<void(const IssuedSignIn&)> hook);

    // The random token of this start that a POST to the control path must carry in the
    // kControlTokenHeader header (a request with an Origin header is refused anyway).
    [[nodiscard]] std::string controlToken() const;
    // Keeps the PINs chosen at first sign-ins (as salted hashes) in this file across
    // restarts; without it they live as long as the stub. Raises std::runtime_error for a
    // file that is no PIN file of the stub. Call before start.
    void usePinFile(const std::string& file);

    // The time the sessions' idle limit is measured in; steady_clock's by default. For tests;
    // set it before start.
    void setClock(demo_pages::SessionClock now);
    // Called on the server's thread just before a PIN is checked against its hash (the slow
    // step), e.g. for a test to count the checks or hold them. Set it before start.
    void setOnPinCheck(std::function<void()> hook);

    void setScenario(const std::string& name);
    void setUpdateScenario(const std::string& name);
    // The headers of the last request, for tests ("name: value" lines).
    [[nodiscard]] std::string lastRequestHeaders() const;
    // The last form JSON posted.
    [[nodiscard]] std::string lastPostedForm() const;
    // The code the last flow that ended was ended with (for tests).
    [[nodiscard]] std::string lastIssuedCode() const;

private:
    struct State;
    std::unique_ptr<httplib::Server> m_server;
    std::shared_ptr<State> m_state;
    std::thread m_thread;
    int m_port = 0;
};

} // namespace identity_server_stub
