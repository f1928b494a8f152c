#include "identity_server_stub/identity_server_stub.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <map>

#include <sodium.h>

#include "identity_server_stub/pin_store.h"
#include "pin_hash.h"

namespace identity_server_stub {
namespace {

using Json = nlohmann::ordered_json;

Json name(const std::string& en)
{
    return Json{{"en", en}};
}

Json button(const std::string& text, const std::string& action)
{
    return Json{{"text", name(text)}, {"action", action}, {"includeInFormElement", "true"}, {"key", "next"}};
}

Json form(const std::string& id, const std::string& title, const std::string& description, Json inputs,
          Json buttons, bool header = false)
{
    return Json{{"formId", id},
                {"formDisplayTitle", name(title)},
                {"formDescription", name(description)},
                {"formDisplayHeader", header},
                {"formInputs", std::move(inputs)},
                {"formDisplayButtons", std::move(buttons)},
                {"backButtonAction", "login"}};
}

// The page a real server sends for a wrong PIN: the form again, with a non-severe error.
Json wrongPinError()
{
    return Json{{"errorCode", "401"},
                {"title", name("Wrong PIN")},
                {"errorMessage", name("The PIN is not right. Please try again.")},
                {"severe", false},
                {"buttons", Json::array({button("Try again", "ok")})}};
}

Json fieldError(const std::string& title, const std::string& message)
{
    return Json{{"title", name(title)}, {"errorMessage", name(message)}, {"buttons", Json::array({button("OK", "ok")})}};
}

Json pinField(const std::string& key, const std::string& label)
{
    return Json{{"key", key},
                {"type", "password"},
                {"name", name(label)},
                {"placeholder", name("4 digits")},
                {"attributes", {{"minLength", 4}, {"maxLength", 4}, {"regex", "^[0-9]{4}$"}, {"allowedChars", "[0-9]"}}},
                {"error", fieldError("Invalid PIN", "The PIN has four digits.")}};
}

Json usernameForm()
{
    return form("login-username", "Sign in", "Enter the e-mail address of your account.",
                Json::array({Json{{"key", "userIdentity"},
                                  {"type", "text"},
                                  {"value", ""},
                                  {"name", name("E-mail")},
                                  {"placeholder", name("name@example.com")},
                                  {"attributes", {{"minLength", 3}, {"regex", "@"}, {"saveInputs", true}}},
                                  {"error", fieldError("Invalid e-mail", "Please enter a valid e-mail address.")}}}),
                Json::array({button("Next", "submit")}), true);
}

Json otpForm()
{
    return form("login-otp", "Verification", "Enter the code we sent to your phone.",
                Json::array({Json{{"key", "otp"},
                                  {"type", "otp"},
                                  {"placeholder", name("One-time code")},
                                  {"attributes",
                                   {{"maxLength", 6},
                                    {"otpExpiry", 300},
                                    {"resendCodeModel",
                                     {{"resend", false},
                                      {"timer", 90},
                                      {"resendButtonText", name("Resend Code")},
                                      {"resendTimerText", name("Resend code in ")}}}}}}}),
                Json::array());
}

Json loginPinForm()
{
    return form("login-pin", "Choose your PIN", "", Json::array({pinField("pin", "PIN")}),
                Json::array({button("Sign in", "submit")}));
}

// The user field holds the user the flow was started for (its "X-VORLEX-OVTUSERID").
Json subsequentForm(const std::string& email)
{
    return form("subsequent-pin", "Welcome back", "Enter your PIN.",
                Json::array({Json{{"key", "user"}, {"type", "username"}, {"name", name("User")}, {"value", email}},
                             pinField("pin", "PIN")}),
                Json::array({button("Sign in", "submit"), button("Forgot PIN?", "forgotPin")}), true);
}

Json changePinForm()
{
    return form("change-pin", "Change Pin", "Enter your current and your new PIN.",
                Json::array({pinField("oldPin", "Current PIN"), pinField("newPin", "New PIN")}),
                Json::array({button("Change", "submit")}));
}

Json changePinDoneForm()
{
    return form("registration-complete", "PIN changed", "Your new PIN is active.", Json::array(),
                Json::array({button("Done", "submit")}));
}

Json removeDeviceForm()
{
    return form("remove-device", "Delete My Account", "This removes the device from your account.",
                Json::array({Json{{"key", "confirm"}, {"type", "symbol"}}}),
                Json::array({button("Remove", "submit"), button("Cancel", "exit")}));
}

// The first sign-in page of the "umlauts" scenario.
Json germanUsernameForm()
{
    Json description = form(
        "login-username", kUmlautTitle,
        "Bitte geben Sie die E-Mail-Adresse Ihres Kontos ein. Fragen? Der Kundendienst in M\u00fcnchen hilft gern.",
        Json::array({Json{{"key", "userIdentity"},
                          {"type", "text"},
                          {"value", ""},
                          {"name", name("E-Mail-Adresse")},
                          {"placeholder", name("name@beispiel.de")},
                          {"attributes", {{"minLength", 3}, {"regex", "@"}, {"saveInputs", true}}},
                          {"error", fieldError("Ung\u00fcltige E-Mail-Adresse", "Bitte pr\u00fcfen Sie Ihre Eingabe.")}}}),
        Json::array({button("Weiter", "submit"), button("Zur\u00fcck", "login")}), true);
    return description;
}

// A session cookie value as Base64 of the session's four-byte number: always "==" at the end.
std::string base64Session(int number)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const auto n = static_cast<std::uint32_t>(number);
    const std::uint32_t high = n >> 8; // the first three bytes
    std::string out;
    for (int shift = 18; shift >= 0; shift -= 6)
        out += kAlphabet[(high >> shift) & 0x3F];
    out += kAlphabet[(n & 0xFF) >> 2];
    out += kAlphabet[(n & 0x03) << 4];
    return out + "==";
}

std::string escapeHtml(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string page(const std::string& action, const Json& description, const std::optional<Json>& error = std::nullopt)
{
    std::string html = "<!DOCTYPE html><html><head><title>Sign in</title></head><body>\n";
    if (error)
        html += "<p id=\"error-msg\">" + escapeHtml(error->dump()) + "</p>\n";
    html += "<form method=\"post\" action=\"" + escapeHtml(action) + "\">\n";
    if (!description.is_null())
        html += "<input type=\"hidden\" id=\"jsonInput\" name=\"jsonInput\" value=\"" + escapeHtml(description.dump())
                + "\">\n";
    html += "</form></body></html>\n";
    return html;
}

} // namespace

struct IdentityServerStub::State
{
    mutable std::mutex mutex;
    std::string scenario = "normal";
    std::string update = "none";
    std::string lastHeaders;
    std::string lastForm;
    std::atomic<int> sessions{0};
    std::string base;
    std::map<std::string, std::string> sessionEmails; // session cookie value -> the user's e-mail
    std::function<void(const std::string&, const std::string&)> onCodeIssued;
    PinStore pins;
    std::string lastSignedIn;  // the account a change-PIN flow's token stands for
    std::string controlToken;  // what a request to the control path must carry
};

namespace {

// The value of the stub's session cookie in a request's cookie header.
std::string sessionOf(const httplib::Request& request)
{
    const std::string cookies = request.get_header_value("Cookie");
    const std::string key = "STUB_SESSION=";
    const auto at = cookies.find(key);
    if (at == std::string::npos)
        return {};
    const auto from = at + key.size();
    return cookies.substr(from, cookies.find(';', from) - from);
}

} // namespace

IdentityServerStub::IdentityServerStub() : m_server(std::make_unique<httplib::Server>()), m_state(std::make_shared<State>())
{
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium cannot start");
    unsigned char random[16];
    randombytes_buf(random, sizeof random);
    char hex[sizeof random * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, random, sizeof random);
    m_state->controlToken = hex; // a fresh one per start
    auto state = m_state;
    const auto record = [state](const httplib::Request& request) {
        std::string headers;
        for (const auto& [key, value] : request.headers)
            headers += key + ": " + value + "\n";
        std::lock_guard lock(state->mutex);
        state->lastHeaders = headers;
    };
    const auto scenario = [state] {
        std::lock_guard lock(state->mutex);
        return state->scenario;
    };
    const auto actionFor = [state](const std::string& flow, const std::string& step) {
        return state->base + "/auth/realms/brixholm/login-actions/" + flow + "/" + step;
    };

    m_server->Get(kAuthorizePath, [=](const httplib::Request& request, httplib::Response& response) {
        record(request);
        const std::string client = request.get_param_value("client_id");
        const std::string current = scenario();
        if (current == "serverError") {
            response.status = 500;
            response.set_content("internal error", "text/plain");
            return;
        }
        const bool german = current == "umlauts";
        const int number = ++state->sessions;
        const std::string session = german ? base64Session(number) : "s" + std::to_string(number);
        {
            std::lock_guard lock(state->mutex);
            state->sessionEmails[session] = request.get_header_value("X-VORLEX-OVTUSERID");
        }
        response.set_header("Set-Cookie", "STUB_SESSION=" + session
                                              + (german ? "; Path=/auth; Max-Age=3600; HttpOnly"
                                                        : "; Path=/auth; Expires=Wed, 21 Oct 2037 07:28:00 GMT; HttpOnly"));
        if (german && (client == kLoginClient || client == kForgotPinClient)) {
            std::string html = page(actionFor("login", "1"), germanUsernameForm());
            html.replace(html.find("<head>"), 6, "<head><meta charset=\"utf-8\">");
            response.set_content(html, "text/html");
            return;
        }
        if (current == "severeError" || current == "unlinked") {
            Json error{{"errorCode", current == "unlinked" ? "513_4041" : "500"},
                       {"title", name("Sign-in failed")},
                       {"errorMessage", name("The server cannot sign you in right now.")},
                       {"severe", true},
                       {"buttons", Json::array()}};
            response.set_content(page(actionFor("none", "none"), nullptr, error), "text/html");
            return;
        }
        Json first;
        std::string flow;
        if (client == kLoginClient || client == kForgotPinClient) {
            first = usernameForm();
            flow = "login";
        } else if (client == kSubsequentLoginClient) {
            first = subsequentForm(request.get_header_value("X-VORLEX-OVTUSERID"));
            flow = "subsequent";
        } else if (client == kChangePinClient) {
            first = changePinForm();
            flow = "changePin";
        } else if (client == kRemoveDeviceClient) {
            first = removeDeviceForm();
            flow = "removeDevice";
        } else {
            response.status = 400;
            response.set_content("unknown client", "text/plain");
            return;
        }
        response.set_content(page(actionFor(flow, "1"), first), "text/html");
    });

    m_server->Post(R"(/auth/realms/brixholm/login-actions/(\w+)/(\w+))",
                   [=](const httplib::Request& request, httplib::Response& response) {
        record(request);
        const std::string flow = request.matches[1];
        const std::string step = request.matches[2];
        const std::string posted = request.get_param_value("jsonInput");
        {
            std::lock_guard lock(state->mutex);
            state->lastForm = posted;
        }
        if (request.get_header_value("Cookie").find("STUB_SESSION=") == std::string::npos) {
            Json error{{"title", name("Session expired")}, {"errorMessage", name("Cookie not found.")},
                       {"severe", true}, {"buttons", Json::array()}};
            response.set_content(page(actionFor("none", "none"), nullptr, error), "text/html");
            return;
        }
        Json sent = Json::parse(posted, nullptr, false);
        if (!sent.is_object() || !sent.contains("formInputs")) {
            response.status = 400;
            return;
        }
        // The post is outside input: a field may lack any member or not be an object at all.
        const auto valueOf = [&](const std::string& key) -> std::string {
            for (const auto& field : sent["formInputs"]) {
                if (!field.is_object())
                    continue;
                const auto name = field.find("key");
                const auto value = field.find("value");
                if (name != field.end() && *name == key && value != field.end() && value->is_string())
                    return value->get<std::string>();
            }
            return {};
        };
        const std::string session = sessionOf(request);
        const auto end = [&] {
            const std::string redirect = state->base + "/app/callback";
            if (flow == "login" || flow == "subsequent") {
                std::function<void(const std::string&, const std::string&)> hook;
                std::string email;
                {
                    std::lock_guard lock(state->mutex);
                    hook = state->onCodeIssued;
                    email = state->sessionEmails[session];
                }
                if (hook)
                    hook(kAuthCode, email);
            }
            if (scenario() == "formPostEnd") {
                std::string html = "<html><body><form method=\"post\" action=\"" + redirect
                                   + "\"><input type=\"hidden\" name=\"code\" value=\"" + kAuthCode
                                   + "\"></form></body></html>";
                response.set_content(html, "text/html");
            } else {
                response.status = 302;
                response.set_header("Location", redirect + "?code=" + kAuthCode + "&session_state=x");
            }
        };
        if (scenario() == "redirectAway" && step == "1") {
            response.status = 302;
            response.set_header("Location", "http://localhost:1/elsewhere");
            return;
        }
        if (flow == "login" && step == "1") {
            const Json& title = sent["formDisplayTitle"];
            const bool intact = title.is_object() && title.contains("en") && title["en"] == kUmlautTitle;
            if (scenario() == "umlauts" && !intact) {
                Json error{{"title", name("Zeichensatz")},
                           {"errorMessage", name("Die Umlaute kamen verst\u00fcmmelt an.")},
                           {"severe", true}, {"buttons", Json::array()}};
                response.set_content(page(actionFor("none", "none"), nullptr, error), "text/html");
                return;
            }
            {
                std::lock_guard lock(state->mutex);
                state->sessionEmails[session] = valueOf("userIdentity");
            }
            response.set_content(page(actionFor("login", "otp"), otpForm()), "text/html");
        } else if (flow == "login" && step == "otp") {
            bool resend = false;
            for (const auto& field : sent["formInputs"]) {
                const auto attributes = field.is_object() ? field.find("attributes") : field.end();
                if (attributes == field.end() || !attributes->is_object())
                    continue;
                const auto model = attributes->find("resendCodeModel");
                if (model != attributes->end() && model->is_object()) {
                    const auto flag = model->find("resend");
                    resend = flag != model->end() && flag->is_boolean() && flag->get<bool>();
                }
            }
            if (resend) {
                response.set_content(page(actionFor("login", "otp"), otpForm()), "text/html");
            } else if (valueOf("otp") == kOtpCode) {
                response.set_content(page(actionFor("login", "pin"), loginPinForm()), "text/html");
            } else {
                Json error{{"title", name("Wrong code")}, {"errorMessage", name("The code is not right.")},
                           {"severe", false}, {"buttons", Json::array({button("Try again", "ok")})}};
                response.set_content(page(actionFor("login", "otp"), otpForm(), error), "text/html");
            }
        } else if ((flow == "login" && step == "pin") || flow == "subsequent") {
            std::string account;
            {
                std::lock_guard lock(state->mutex);
                account = state->sessionEmails[session];
            }
            const std::string pin = valueOf("pin");
            // the first sign-in chooses the PIN; a returning one must give that PIN again
            const bool accepted = pin.size() == 4 && (flow == "login" || state->pins.matches(account, pin));
            if (!accepted) {
                response.set_content(page(actionFor(flow, step),
                                          flow == "subsequent" ? subsequentForm(valueOf("user")) : loginPinForm(),
                                          wrongPinError()),
                                     "text/html");
                return;
            }
            if (flow == "login")
                state->pins.set(account, pin);
            {
                std::lock_guard lock(state->mutex);
                state->lastSignedIn = account;
            }
            end();
        } else if (flow == "changePin" && step == "1") {
            std::string account;
            {
                std::lock_guard lock(state->mutex);
                account = state->lastSignedIn;
            }
            if (!state->pins.matches(account, valueOf("oldPin"))) {
                Json error{{"title", name("Wrong PIN")}, {"errorMessage", name("The current PIN is not right.")},
                           {"severe", false}, {"buttons", Json::array()}};
                response.set_content(page(actionFor("changePin", "1"), changePinForm(), error), "text/html");
                return;
            }
            if (valueOf("newPin").size() != 4) {
                response.set_content(page(actionFor("changePin", "1"), changePinForm(), wrongPinError()), "text/html");
                return;
            }
            state->pins.set(account, valueOf("newPin"));
            response.set_content(page(actionFor("changePin", "done"), changePinDoneForm()), "text/html");
        } else if (flow == "changePin" && step == "done") {
            end();
        } else if (flow == "removeDevice") {
            response.set_content(page(actionFor("removeDevice", "done"),
                                      form("delete-account-success", "Removed", "", Json::array(), Json::array())),
                                 "text/html");
        } else {
            response.status = 404;
        }
    });

    m_server->Get(kSettingsPath, [=](const httplib::Request& request, httplib::Response& response) {
        record(request);
        std::string update;
        {
            std::lock_guard lock(state->mutex);
            update = state->update;
        }
        if (update == "none") {
            response.status = 404;
            return;
        }
        const bool newer = update != "latest";
        Json data{{"windows_version", newer ? "2.0.0" : "1.0.0"},
                  {"windows_link", "https://example.invalid/setup.exe"},
                  {"windows_update_by", update == "expired" ? "2020-01-31T00:00:00Z" : "2099-12-31T00:00:00Z"},
                  {"windows_build_number", newer ? "999999" : "1"},
                  {"macos_update_by", "2099-12-31T00:00:00Z"},
                  {"macos_build_number", "1"}};
        response.set_content(Json{{"message", "ok"}, {"status", "200"}, {"subSystem", 1}, {"data", data}}.dump(),
                             "application/json");
    });

    m_server->Get("/app/callback", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<html><body>Signed in</body></html>", "text/html");
    });

    m_server->Post(kControlPath, [this, state](const httplib::Request& request, httplib::Response& response) {
        // Only whoever started the stub may switch it: a web page in the user's browser
        // can post here too, but it cannot know the token (and its request has an Origin).
        if (request.has_header("Origin")
            || !stand_in::sameSecret(request.get_header_value(kControlTokenHeader), state->controlToken)) {
            response.status = 403;
            response.set_content("forbidden: send the control token in the " + std::string(kControlTokenHeader)
                                     + " header",
                                 "text/plain");
            return;
        }
        if (request.has_param("scenario"))
            setScenario(request.get_param_value("scenario"));
        if (request.has_param("update"))
            setUpdateScenario(request.get_param_value("update"));
        response.set_content("ok", "text/plain");
    });
}

IdentityServerStub::~IdentityServerStub()
{
    stop();
}

int IdentityServerStub::start(int port)
{
    m_port = port == 0 ? m_server->bind_to_any_port("127.0.0.1") : (m_server->bind_to_port("127.0.0.1", port) ? port : -1);
    if (m_port <= 0)
        return -1;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->base = "http://127.0.0.1:" + std::to_string(m_port);
    }
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // this cpp-httplib has no wait_until_ready(); the socket is bound already, so
    // requests queue until the loop runs, and this only shortens the wait for is_running()
    while (!m_server->is_running())
        std::this_thread::yield();
    return m_port;
}

void IdentityServerStub::stop()
{
    if (m_thread.joinable()) {
        m_server->stop();
        m_thread.join();
    }
}

std::string IdentityServerStub::baseUrl() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->base;
}

std::string IdentityServerStub::headlessConfigJson() const
{
    return Json{{"useHeadlessV2", true},
                {"redirectUrl", redirectUrl()},
                {"baseAuthUrl", baseUrl() + kAuthorizePath},
                {"scope", "openid"},
                {"clientIds",
                 {{"login", kLoginClient},
                  {"subsequentLogin", kSubsequentLoginClient},
                  {"removeDevice", kRemoveDeviceClient},
                  {"changePin", kChangePinClient},
                  {"removeUserAuth", "stub-remove-user-auth"},
                  {"forgotPin", kForgotPinClient}}}}
        .dump();
}

void IdentityServerStub::setOnCodeIssued(std::function<void(const std::string&, const std::string&)> hook)
{
    std::lock_guard lock(m_state->mutex);
    m_state->onCodeIssued = std::move(hook);
}

void IdentityServerStub::setScenario(const std::string& scenario)
{
    std::lock_guard lock(m_state->mutex);
    m_state->scenario = scenario;
}

void IdentityServerStub::setUpdateScenario(const std::string& update)
{
    std::lock_guard lock(m_state->mutex);
    m_state->update = update;
}

std::string IdentityServerStub::controlToken() const
{
    return m_state->controlToken; // set once, before any thread runs
}

void IdentityServerStub::usePinFile(const std::string& file)
{
    m_state->pins.useFile(file);
}

std::string IdentityServerStub::lastRequestHeaders() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->lastHeaders;
}

std::string IdentityServerStub::lastPostedForm() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->lastForm;
}

} // namespace identity_server_stub
