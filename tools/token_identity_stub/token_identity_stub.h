#pragma once

#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace token_identity_stub {

// Serves, on 127.0.0.1:
//   /login, /activate   the sign-in page (user id + one-time code; asks the app for codes through
//                       "listenForCode" and fills the code from the "AutoFillOTPEvent")
//   POST /signin        redirects to <base>/OpenIdRedirectUri#access_token=<token>&code=<code>
//   /index.html         the web dashboard ("biometrics", "changePin", "logout" buttons)
//   /pin                the PIN-change page
// The access token is an unsigned JSON Web Token whose payload names the user ("sub") and the
// tenant ("tenantId"); tokenFor() gives the same text, e.g. to register it with the stand-in SDK.
// HTTPS when a certificate and key file are given, plain HTTP otherwise.
class TokenIdentityStub
{
public:
    explicit TokenIdentityStub(std::string tenantId = "demobank", std::string certFile = {}, std::string keyFile = {});
    ~TokenIdentityStub();

    // Returns the port, or -1.
    int start(int port = 0);
    void stop();
    [[nodiscard]] std::string baseUrl() const;

    [[nodiscard]] static std::string tokenFor(const std::string& tenantId, const std::string& userId);
    // An unsigned token ("alg": "none") with the given payload text.
    [[nodiscard]] static std::string unsignedToken(const std::string& payload);
    // Base64url without padding.
    [[nodiscard]] static std::string base64Url(const std::string& bytes);

private:
    std::string m_tenantId;
    bool m_https = false;
    int m_port = -1;
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
};

} // namespace token_identity_stub
