#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
}

namespace token_identity_stub {

// A sign-in's authorisation code, as an identity server keeps it: bound to the account that
// signed in, handed out with that account's access token.
struct IssuedCode
{
    std::string tenant;
    std::string user;
    std::string code;
    std::string accessToken;
};

// Registers an issued code with a running stand-in SDK through its control tool, run without
// a shell (the user id comes from a form): `tool <toolOptions...> issue-auth-code
// kind=token-login tenant=... user=... code=... access-token=...`. The stand-in then takes the
// code once, within ten minutes, for a token login of that tenant and user only. False when
// the tool did not take it.
[[nodiscard]] bool registerWithStandIn(const std::string& tool, const std::vector<std::string>& toolOptions,
                                       const IssuedCode& issued);

// Serves, on 127.0.0.1:
//   /login, /activate   the sign-in page (user id + one-time code; asks the app for codes through
//                       "listenForCode" and fills the code from the "AutoFillOTPEvent")
//   POST /signin        redirects to <base>/OpenIdRedirectUri#access_token=<token>&code=<code>;
//                       the code is fresh and random (128 bits, hex), handed to the code hook
//                       first, bound to the user who signed in
//   /index.html         the web dashboard ("biometrics", "changePin", "logout" buttons)
//   /pin                the PIN-change page (current PIN, new PIN twice), opened with the app's
//                       request token in "token", and served with a random token of its own
//                       ("page-token"); it posts to POST /pin and shows the answer in place, so
//                       going back in the view's history returns to the dashboard. Once the
//                       signed-in user's PIN changes are locked, it says so instead of asking.
//   POST /pin           changes the PIN of the user who signed in last here; answers
//                       {"ok": bool, "message": text, "locked": bool}: 200, or 400 (new PIN not
//                       4 digits or the two differ), 401 (no request token), 403 (wrong current
//                       PIN, or not from a page of this stub: see below), 409 (nobody signed
//                       in), 423 (locked). The request token is not checked further: the stub
//                       cannot ask the SDK's server whose it is.
// Both posts are taken only from the stub's own pages: with the stub's own origin in their
// "Origin" header (which a browser always sends with a post; a post without one is refused),
// and the PIN change with the token of one of the latest change-PIN pages served. Five wrong
// current PINs in a row lock the user's PIN changes until the stub starts again; each post
// counts before its PIN is checked, so posts sent all at once get no more checks.
// The access token is an unsigned JSON Web Token whose payload names the user ("sub") and the
// tenant ("tenantId"); tokenFor() gives the same text, e.g. to register it with the stand-in SDK.
// HTTPS when a certificate and key file are given, plain HTTP otherwise.
class TokenIdentityStub
{
public:
    // Every user's PIN until it is changed here; changed PINs are kept only as salted hashes,
    // in memory (a new start of the stub starts again from this one).
    static constexpr const char* kStartPin = "1357";
    static constexpr int kWrongPinsToLock = 5;
    // The tokens of this many change-PIN pages served last are good (a page left open that
    // long asks to be opened again).
    static constexpr std::size_t kMostPageTokens = 16;

    explicit TokenIdentityStub(std::string tenantId = "demobank", std::string certFile = {}, std::string keyFile = {});
    ~TokenIdentityStub();

    // Returns the port, or -1.
    int start(int port = 0);
    void stop();
    [[nodiscard]] std::string baseUrl() const;

    // Called on the server's thread with every code before its redirect is sent, e.g. to
    // register it with the stand-in SDK (registerWithStandIn). Set it before start().
    void setOnCodeIssued(std::function<void(const IssuedCode&)> hook);

    [[nodiscard]] static std::string tokenFor(const std::string& tenantId, const std::string& userId);
    // An unsigned token ("alg": "none") with the given payload text.
    [[nodiscard]] static std::string unsignedToken(const std::string& payload);
    // Base64url without padding.
    [[nodiscard]] static std::string base64Url(const std::string& bytes);

private:
    [[nodiscard]] bool pinMatches(const std::string& user, const std::string& pin) const;
    [[nodiscard]] bool fromOwnPage(const httplib::Request& request) const;
    [[nodiscard]] bool servedPageToken(const std::string& token) const;
    [[nodiscard]] std::string ownOrigin() const;

    std::string m_tenantId;
    mutable std::mutex m_mutex;
    std::string m_signedIn;                        // the user of the last sign-in
    std::map<std::string, std::string> m_pinHashes; // user -> Argon2id text of a changed PIN
    std::map<std::string, int> m_wrongPins;         // user -> wrong current PINs in a row
    std::deque<std::string> m_pageTokens;           // of the change-PIN pages served last, oldest first
    std::function<void(const IssuedCode&)> m_onCodeIssued;
    bool m_https = false;
    int m_port = -1;
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
};

} // namespace token_identity_stub
