#include "token_identity_stub/token_identity_stub.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>

namespace token_identity_stub {

namespace {

const char* kStyle = "<style>body{font-family:sans-serif;background:#f4f6f8;margin:0}main{max-width:420px;margin:80px auto;"
                     "background:#fff;padding:32px;border-radius:12px;box-shadow:0 2px 12px #0002}h1{color:#17324d}"
                     "input,button{font-size:18px;padding:10px;width:100%;margin:8px 0;box-sizing:border-box}"
                     "button{background:#17324d;color:#fff;border:0;border-radius:6px}</style>";

} // namespace

std::string TokenIdentityStub::base64Url(const std::string& bytes)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    unsigned buffer = 0;
    int bits = 0;
    for (unsigned char c : bytes) {
        buffer = (buffer << 8) | c;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out.push_back(kAlphabet[(buffer >> bits) & 0x3f]);
        }
    }
    if (bits > 0)
        out.push_back(kAlphabet[(buffer << (6 - bits)) & 0x3f]);
    return out;
}

namespace {

std::string signInPage(const std::string& title)
{
    return std::string("<!doctype html><html><head><title>Sign in</title>") + kStyle + "</head><body><main><h1>"
        + title
        + "</h1><form method='post' action='/signin'>"
          "<label>User id</label><input name='user' value='10004'>"
          "<label>One-time code</label><input id='otp' name='otp' autocomplete='one-time-code'>"
          "<button id='go'>Sign in</button></form></main><script>"
          "var known = new URLSearchParams(location.search).get('user');"
          "if (known) document.getElementsByName('user')[0].value = known;"
          "window.addEventListener('AutoFillOTPEvent', function(e){ document.getElementById('otp').value = e.detail.otp; });"
          "function ask(){ window.appHandlers.callHandler('listenForCode', {status: true}); }"
          "if (window.appHandlers) ask(); else window.addEventListener('appHandlersReady', ask);"
          "</script></body></html>";
}

std::string dashboardPage()
{
    return std::string("<!doctype html><html><head><title>Dashboard</title>") + kStyle
        + "</head><body><main><h1>Welcome to your dashboard</h1><p id='who'></p>"
          "<button onclick=\"appHandlers.callHandler('biometrics', {enabled: true})\">Enable biometrics</button>"
          "<button onclick=\"appHandlers.callHandler('changePin')\">Change PIN</button>"
          "<button onclick=\"appHandlers.callHandler('logout')\">Log out</button></main><script>"
          "document.getElementById('who').textContent = 'Signed in as ' + new URLSearchParams(location.search).get('userId');"
          "</script></body></html>";
}

bool digitsOnly(const std::string& text)
{
    return !text.empty() && text.size() <= 32
        && text.find_first_not_of("0123456789") == std::string::npos;
}

} // namespace

TokenIdentityStub::TokenIdentityStub(std::string tenantId, std::string certFile, std::string keyFile)
    : m_tenantId(std::move(tenantId))
{
    if (!certFile.empty() && !keyFile.empty()) {
        m_server = std::make_unique<httplib::SSLServer>(certFile.c_str(), keyFile.c_str());
        m_https = true;
    } else {
        m_server = std::make_unique<httplib::Server>();
    }
    auto& s = *m_server;
    s.Get("/login", [](const httplib::Request&, httplib::Response& r) {
        r.set_content(signInPage("Demo Bank sign-in"), "text/html");
    });
    s.Get("/activate", [](const httplib::Request&, httplib::Response& r) {
        r.set_content(signInPage("Activate this device"), "text/html");
    });
    s.Post("/signin", [this](const httplib::Request& request, httplib::Response& r) {
        const std::string user = request.get_param_value("user");
        if (!digitsOnly(user)) {
            r.status = 400;
            r.set_content("unknown user", "text/plain");
            return;
        }
        static std::atomic<int> counter{0};
        const std::string code = "code-" + std::to_string(++counter);
        r.set_redirect(baseUrl() + "/OpenIdRedirectUri#access_token=" + tokenFor(m_tenantId, user) + "&code=" + code, 302);
    });
    s.Get("/index.html", [](const httplib::Request&, httplib::Response& r) {
        r.set_content(dashboardPage(), "text/html");
    });
    s.Get("/pin", [](const httplib::Request&, httplib::Response& r) {
        r.set_content(std::string("<!doctype html><title>Change PIN</title>") + kStyle + "<main><h1>Change PIN</h1></main>",
                      "text/html");
    });
}

TokenIdentityStub::~TokenIdentityStub()
{
    stop();
}

int TokenIdentityStub::start(int port)
{
    if (!m_server->is_valid())
        return -1;
    if (port > 0)
        m_port = m_server->bind_to_port("127.0.0.1", port) ? port : -1;
    else
        m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0)
        return -1;
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    return m_port;
}

void TokenIdentityStub::stop()
{
    if (m_thread.joinable()) {
        m_server->stop();
        m_thread.join();
    }
}

std::string TokenIdentityStub::baseUrl() const
{
    return std::string(m_https ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port);
}

std::string TokenIdentityStub::tokenFor(const std::string& tenantId, const std::string& userId)
{
    const nlohmann::json payload{{"sub", userId}, {"tenantId", tenantId}};
    return unsignedToken(payload.dump());
}

std::string TokenIdentityStub::unsignedToken(const std::string& payload)
{
    return base64Url(R"({"alg":"none","typ":"JWT"})") + "." + base64Url(payload) + ".";
}

} // namespace token_identity_stub
