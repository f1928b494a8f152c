/*
 * Runs a local web server that plays an identity server for an app: it serves sign-in, dashboard
 * and PIN-change pages and answers their posts. The constructor only wires the routes; start()
 * binds the port and listens on a thread of its own, and stop() joins it. A sign-in records its
 * user, builds an access token and a random code, passes both to the hook and then redirects with
 * them. The PIN change later acts for that recorded user. Handlers share the signed-in user,
 * changed PINs, wrong-PIN counts and page tokens, so they touch these under one mutex and keep
 * slow hashing outside it.
 */
#include "token_identity_stub/token_identity_stub.h"

#include "demo_pages/demo_support.h"
#include "demo_pages/html_text.h"

#include <string_view>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <sodium.h>

#include <stdexcept>


#include "pin_hash.h"

namespace token_identity_stub {

namespace {

const char* kStyle = "<style>body{font-family:sans-serif;background:#f4f6f8;margin:0}main{max-width:420px;margin:40px auto;"
                     "background:#fff;padding:32px;border-radius:12px;box-shadow:0 2px 12px #0002}h1{color:#17324d}"
                     "input,button{font-size:18px;padding:10px;width:100%;margin:8px 0;box-sizing:border-box}"
                     "button{background:#17324d;color:#fff;border:0;border-radius:6px}"
                     "button.secondary{background:#fff;color:#17324d;border:1px solid #17324d}"
                     "button:disabled{opacity:.6}"
                     "label{display:block;margin-top:8px}.ok{color:#1b6e3a}.error{color:#a11}</style>";

} // namespace

// Collects input bytes in a bit buffer and takes six bits at a time from the top. The one byte
// 0x4D gives 010011 (19, "T"), then its last two bits filled up to 010000 (16, "Q"), so the result
// is "TQ". Empty input gives an empty string.
std::string TokenIdentityStub::base64Url(const std::string& bytes)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    unsigned buffer = 0;
    int bits = 0;
    for (unsigned char c : bytes) {
        // Bits already written are not cleared: they move up and drop off the unsigned value, and
        // the 0x3f mask hides those still there.
        buffer = (buffer << 8) | c;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out.push_back(kAlphabet[(buffer >> bits) & 0x3f]);
        }
    }
    // Two or four bits are left when the length is not a multiple of three; zeros fill them up on
    // the right to six.
    if (bits > 0)
        out.push_back(kAlphabet[(buffer << (6 - bits)) & 0x3f]);
    return out;
}

namespace {

// The title goes into the markup unescaped, so pass fixed text only. A "user" query parameter
// replaces the prefilled user id. The script asks for a code at once if the app's handlers are
// already there, and otherwise waits for their ready event, so either load order works.
std::string signInPage(const std::string& title)
{
    return std::string("<!doctype html><html><head><title>Sign in</title>") + kStyle + "</head><body><main><h1>"
        + title
        + "</h1><form method='post' action='/signin'>"
          "<label>User id</label><input name='user' value='10004'>"
          "<label>One-time code</label><input id='otp' name='otp' autocomplete='one-time-code' autofocus>"
          "<button id='go'>Sign in</button></form></main><script>"
          "var known = new URLSearchParams(location.search).get('user');"
          "if (known) document.getElementsByName('user')[0].value = known;"
          "window.addEventListener('AutoFillOTPEvent', function(e){ document.getElementById('otp').value = e.detail.otp; });"
          "function ask(){ window.appHandlers.callHandler('listenForCode', {status: true}); }"
          "if (window.appHandlers) ask(); else window.addEventListener('appHandlersReady', ask);"
          "</script></body></html>";
}

// The user id shown comes from the page's own query and is set through textContent, so markup in
// it stays plain text.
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
    // The empty check is needed because find_first_not_of finds nothing wrong in an empty string.
    // A missing form field also reads as empty and is refused here.
    return !text.empty() && text.size() <= 32
        && text.find_first_not_of("0123456789") == std::string::npos;
}

// The web dashboard opened the page: going back in the view's history leads to it.
const char* kBackButton = "<button type='button' id='back' class='secondary' onclick='history.back()'>"
                          "Back to the dashboard</button>";

// What the PIN-change answers and its page say once a user's PIN changes are locked.
std::string lockText()
{
    return "After " + std::to_string(TokenIdentityStub::kWrongPinsToLock)
        + " wrong PINs, PIN changes are locked until the identity server restarts.";
}

// With a limit of 5, the third wrong PIN leaves 2 ("2 more wrong PINs lock"), the fourth leaves 1
// and takes the singular, and the fifth leaves 0 and gives the lock text.
std::string wrongPinText(int triesLeft)
{
    if (triesLeft <= 0)
        return "The current PIN is not right. " + lockText();
    return "The current PIN is not right. " + std::to_string(triesLeft)
        + (triesLeft == 1 ? " more wrong PIN locks" : " more wrong PINs lock") + " PIN changes.";
}

// `pageToken` is this page's own: a post without it is none of its.
std::string changePinPage(const std::string& token, const std::string& pageToken)
{
    auto pinInput = [](const char* name, const char* label, const char* autocomplete) {
        // The name is compared as a string_view because == on two char pointers would compare
        // addresses, not text.
        return std::string("<label for='") + name + "'>" + label + "</label><input type='password' id='" + name
            + "' name='" + name + "' inputmode='numeric' maxlength='4' autocomplete='" + autocomplete + "'"
            + (std::string_view(name) == "current" ? " autofocus>" : ">"); // typing starts in the first field
    };
    // The token comes from the request's query, hence the escaping. The script wraps the form data
    // in URLSearchParams so that it is sent URL-encoded, as the handler's get_param_value reads
    // it; bare FormData would go out as multipart. Refusals such as 403 still reach the "then"
    // branch and show their message; "catch" is for a failed connection or an answer that is not
    // JSON.
    return std::string("<!doctype html><html><head><title>Change PIN</title>") + kStyle
        + "</head><body><main><h1>Change PIN</h1><form id='form'>"
        + "<input type='hidden' name='token' value='" + demo_pages::escapeHtml(token) + "'>"
        + "<input type='hidden' name='page-token' value='" + demo_pages::escapeHtml(pageToken) + "'>"
        + pinInput("current", "Current PIN", "current-password") + pinInput("new", "New PIN", "new-password")
        + pinInput("confirm", "New PIN again", "new-password")
        + "<button id='change'>Change PIN</button></form><p id='answer' role='status'></p>" + kBackButton
        + "</main><script>"
          // One post at a time: a press while one is on its way (the rest of a double click)
          // sends nothing, so that it cannot count as a second wrong PIN. The answer empties the
          // form in place, so the button stays off for a double-click interval after it too:
          // the rest of a double click never sends the emptied form over the answer.
          "var form = document.getElementById('form'); var change = document.getElementById('change');"
          "var sending = false;"
          "function done(){ setTimeout(function(){ sending = false; change.disabled = false; }, 500); }"
          "form.addEventListener('submit', function(e){ e.preventDefault();"
          " if (sending) return;"
          " sending = true; change.disabled = true;"
          " var answer = document.getElementById('answer');"
          " fetch('/pin', {method: 'POST', body: new URLSearchParams(new FormData(form))})"
          "  .then(function(r){ return r.json(); })"
          "  .then(function(a){ done(); answer.textContent = a.message; answer.className = a.ok ? 'ok' : 'error';"
          "   ['current', 'new', 'confirm'].forEach(function(n){ form.elements[n].value = ''; });"
          "   if (a.ok || a.locked) { form.hidden = true; document.getElementById('back').focus(); }"
          "   else form.elements.current.focus(); })"
          "  .catch(function(){ done(); answer.textContent = 'The PIN could not be changed. Try again.';"
          "   answer.className = 'error'; form.elements.current.focus(); });"
          "});"
          "</script></body></html>";
}

// The change-PIN page when it cannot ask for PINs: why, and the way back.
std::string changePinRefusedPage(const std::string& reason)
{
    // The focus script stands after the button, since the element must exist when the script runs.
    return std::string("<!doctype html><html><head><title>Change PIN</title>") + kStyle
        + "</head><body><main><h1>Change PIN</h1><p class='error' role='status'>" + demo_pages::escapeHtml(reason)
        + "</p>" + kBackButton + "<script>document.getElementById('back').focus();</script></main></body></html>";
}

} // namespace

bool registerWithStandIn(const std::string& tool, const std::vector<std::string>& toolOptions,
                         const IssuedCode& issued)
{
    std::vector<std::string> args{tool};
    // The tool's own options go before the subcommand. Each value is one whole argument, so spaces
    // in it cannot split it.
    args.insert(args.end(), toolOptions.begin(), toolOptions.end());
    args.insert(args.end(), {"issue-auth-code", "kind=token-login", "tenant=" + issued.tenant, "user=" + issued.user,
                             "code=" + issued.code, "access-token=" + issued.accessToken});
    return demo_pages::runQuietly(std::move(args));
}

// The handlers capture `this`, so the object has to stay in place while the server runs; its mutex
// member already rules out copying and moving.
TokenIdentityStub::TokenIdentityStub(std::string tenantId, std::string certFile, std::string keyFile)
    : m_tenantId(std::move(tenantId))
{
    // sodium_init returns 1 when the library is already set up, so only a negative result is a
    // failure and several stubs can live in one process.
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium cannot start");
    // HTTPS needs both files; with just one of them the server speaks plain HTTP. m_https keeps
    // the choice for the URLs built later.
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
        // another site's page must not sign someone in behind the user's back: the PIN
        // change acts for whoever signed in last
        if (!fromOwnPage(request)) {
            r.status = 403;
            r.set_content("forbidden: not from this server's page", "text/plain");
            return;
        }
        const std::string user = request.get_param_value("user");
        if (!digitsOnly(user)) {
            r.status = 400;
            r.set_content("unknown user", "text/plain");
            return;
        }
        {
            // Requests run on several server threads, so the write needs the lock. The scope ends
            // before the hook is called, which may take long.
            std::lock_guard lock(m_mutex);
            m_signedIn = user;
        }
        // A code that one sign-in could guess from another would open someone else's
        // account: each is random, and the stand-in takes it only for this user, once.
        const IssuedCode issued{m_tenantId, user, demo_pages::randomHex(16), tokenFor(m_tenantId, user)};
        // The hook finishes before the redirect is set, so a code is registered by the time the
        // app can use it.
        if (m_onCodeIssued)
            m_onCodeIssued(issued);
        // The values follow "#", a part of the address that browsers do not send to a server. Hex
        // and base64url text with dots needs no escaping there.
        r.set_redirect(baseUrl() + "/OpenIdRedirectUri#access_token=" + issued.accessToken + "&code=" + issued.code,
                       302);
    });
    s.Get("/index.html", [](const httplib::Request&, httplib::Response& r) {
        r.set_content(dashboardPage(), "text/html");
    });
    s.Get("/pin", [this](const httplib::Request& request, httplib::Response& r) {
        const std::string token = request.get_param_value("token");
        if (token.empty()) {
            r.status = 401;
            r.set_content(changePinRefusedPage("Open this page from the dashboard."), "text/html");
            return;
        }
        std::string pageToken;
        {
            std::lock_guard lock(m_mutex);
            // With nobody signed in the name is empty and has no count, so the page is served and
            // the post answers 409 instead.
            const auto wrong = m_wrongPins.find(m_signedIn);
            if (wrong != m_wrongPins.end() && wrong->second >= kWrongPinsToLock) {
                r.set_content(changePinRefusedPage(lockText()), "text/html");
                return;
            }
            // The token is made only after the lock check, so a locked user's visits do not push
            // the tokens of usable pages out of the queue.
            pageToken = demo_pages::randomHex(16);
            // Dropping the oldest first keeps the queue at 16 or fewer: the 17th page served ends
            // the first one's token.
            if (m_pageTokens.size() >= kMostPageTokens)
                m_pageTokens.pop_front();
            m_pageTokens.push_back(pageToken);
        }
        r.set_content(changePinPage(token, pageToken), "text/html");
    });
    // The cheap checks come first and cost no try: a stale page, a malformed new PIN or a mismatch
    // leaves the wrong-PIN count as it was. Only a post that passes them all is counted.
    s.Post("/pin", [this](const httplib::Request& request, httplib::Response& r) {
        const auto answer = [&r](int status, const std::string& message, bool locked = false) {
            r.status = status;
            r.set_content(nlohmann::json{{"ok", status == 200}, {"message", message}, {"locked", locked}}.dump(),
                          "application/json");
        };
        if (!fromOwnPage(request))
            return answer(403, "This request did not come from the PIN page.");
        if (request.get_param_value("token").empty())
            return answer(401, "The request token is missing.");
        if (!servedPageToken(request.get_param_value("page-token")))
            return answer(403, "This page has expired. Open it again from the dashboard.");
        std::string user;
        {
            std::lock_guard lock(m_mutex);
            // The name is copied once, so the whole change acts for one user even if someone else
            // signs in meanwhile.
            user = m_signedIn;
        }
        if (user.empty())
            return answer(409, "Nobody is signed in.");
        const std::string fresh = request.get_param_value("new");
        // digitsOnly alone would let through 1 to 32 digits, so the length is checked too.
        if (fresh.size() != 4 || !digitsOnly(fresh))
            return answer(400, "The new PIN must have 4 digits.");
        if (request.get_param_value("confirm") != fresh)
            return answer(400, "The new PINs do not match.");
        // the attempt counts before the (slow) check, so that posts sent all at once get no
        // more checks than one after the other
        int wrong = 0;
        {
            std::lock_guard lock(m_mutex);
            // A user without an entry starts at 0. Test and increment share one lock, so posts
            // sent together get 1, 2, 3, 4 and 5, and the next one is answered 423 without a
            // check, even if its PIN is right.
            int& count = m_wrongPins[user];
            if (count >= kWrongPinsToLock)
                return answer(423, lockText(), true);
            wrong = ++count;
        }
        // On the fifth wrong PIN the tries left are 5 - 5 = 0 and "locked" is true, which makes
        // the page hide its form.
        if (!pinMatches(user, request.get_param_value("current")))
            return answer(403, wrongPinText(kWrongPinsToLock - wrong), wrong >= kWrongPinsToLock);
        const std::string hash = stand_in::hashPin(fresh); // slow on purpose: outside the lock
        {
            std::lock_guard lock(m_mutex);
            m_wrongPins.erase(user); // the right PIN ends a row of wrong ones
            m_pinHashes[user] = hash;
        }
        answer(200, "Your PIN has been changed.");
    });
}

// A browser sends the origin of the page with every post; the stub's own pages have its own.
// A post without one comes from no page at all, and nothing but the stub's pages posts here:
// it is refused too.
bool TokenIdentityStub::fromOwnPage(const httplib::Request& request) const
{
    // The texts must be equal: a page opened under another name for this machine, such as
    // localhost, has a different origin and is refused.
    return request.has_header("Origin") && request.get_header_value("Origin") == ownOrigin();
}

// The comparison stands left of ||, so it runs even after a match; the other way round, a match
// would skip the rest. A match does not use the token up, so one page can post again after a wrong
// PIN.
bool TokenIdentityStub::servedPageToken(const std::string& token) const
{
    std::lock_guard lock(m_mutex);
    bool served = false;
    for (const auto& pageToken : m_pageTokens)
        served = stand_in::sameSecret(token, pageToken) || served; // each compared, in constant time
    return served;
}

std::string TokenIdentityStub::ownOrigin() const
{
    const bool defaultPort = m_port == (m_https ? 443 : 80);
    return std::string(m_https ? "https" : "http") + "://127.0.0.1"
        + (defaultPort ? std::string() : ":" + std::to_string(m_port));
}

bool TokenIdentityStub::pinMatches(const std::string& user, const std::string& pin) const
{
    std::string hash;
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_pinHashes.find(user);
        if (found == m_pinHashes.end())
            return stand_in::sameSecret(pin, kStartPin);
        // The hash is copied out so that the slow check below runs without the lock and other
        // requests need not wait for it.
        hash = found->second;
    }
    // The namespace is needed: the bare name would find this method, which also takes two strings,
    // and call it without end.
    return stand_in::pinMatches(hash, pin);
}

void TokenIdentityStub::setOnCodeIssued(std::function<void(const IssuedCode&)> hook)
{
    m_onCodeIssued = std::move(hook);
}

// Stops first, because destroying a std::thread that is still joinable ends the program.
TokenIdentityStub::~TokenIdentityStub()
{
    stop();
}

// Call stop() before starting again: assigning to a thread that is still joinable ends the
// program. A port of 0 or less lets the system choose a free one.
int TokenIdentityStub::start(int port)
{
    // An HTTPS server is not valid when its certificate or key could not be loaded.
    if (!m_server->is_valid())
        return -1;
    m_server->set_socket_options(demo_pages::listenAlone); // again at once after a stop, never beside another
    if (port > 0)
        m_port = m_server->bind_to_port("127.0.0.1", port) ? port : -1;
    else
        m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0)
        return -1;
    // listen_after_bind blocks until stop(), hence the thread. The port is bound and m_port set
    // before it starts, so handlers read the port without a lock and clients can connect as soon
    // as start() returns.
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    return m_port;
}

// Does nothing if the server never started or has already been stopped. Do not call it from the
// code hook: the join would wait for the very request that is running the hook.
void TokenIdentityStub::stop()
{
    if (m_thread.joinable()) {
        m_server->stop();
        m_thread.join();
    }
}

// Good only after a successful start(); until then the port in it is -1.
std::string TokenIdentityStub::baseUrl() const
{
    return std::string(m_https ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port);
}

// The payload holds no time or random part, so the same tenant and user give the same token each
// time, and it can be registered before anyone signs in.
std::string TokenIdentityStub::tokenFor(const std::string& tenantId, const std::string& userId)
{
    const nlohmann::json payload{{"sub", userId}, {"tenantId", tenantId}};
    return unsignedToken(payload.dump());
}

std::string TokenIdentityStub::unsignedToken(const std::string& payload)
{
    // The last dot stays although nothing follows it: a token has three parts, and here the
    // signature is empty.
    return base64Url(R"({"alg":"none","typ":"JWT"})") + "." + base64Url(payload) + ".";
}

} // namespace token_identity_stub
