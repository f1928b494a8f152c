#include "identity_server_stub/identity_server_stub.h"

#include "demo_pages/demo_support.h"
#include "demo_pages/html_text.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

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

// `back` is the action of the screen's back arrow on this form.
Json form(const std::string& id, const std::string& title, const std::string& description, Json inputs,
          Json buttons, const std::string& back, bool header = false)
{
    return Json{{"formId", id},
                {"formDisplayTitle", name(title)},
                {"formDescription", name(description)},
                {"formDisplayHeader", header},
                {"formInputs", std::move(inputs)},
                {"formDisplayButtons", std::move(buttons)},
                {"backButtonAction", back}};
}

// Back on a page of a sign-in starts that sign-in afresh; in a forgotten-PIN flow, which the
// returning sign-in opened, it goes back there.
std::string signInBack(const std::string& flow)
{
    return flow == "forgotPin" ? "subsequentLogin" : "login";
}

// The logo layout draws no back arrow of the form's own: only the first sign-in's first page
// stands under it. The forgotten-PIN flow opens over "Welcome back", so its first page comes
// in the title-bar layout, whose arrow leads back there.
bool underTheLogo(const std::string& flow)
{
    return flow != "forgotPin";
}

// Why a PIN was refused: the title and first sentence of the page's error.
struct PinRefusal
{
    std::string title = "Wrong PIN";
    std::string reason = "The PIN is not right.";
};

// A first sign-in that chose a PIN for an address that got one while it was on its way.
const PinRefusal kPinChosenMeanwhile{
    "PIN chosen already",
    "This address got its PIN while you were signing in, and it is not the PIN you typed. Enter that PIN."};

// The page a real server sends for a wrong PIN: the form again, with a non-severe error
// that says how many tries are left, or that this one locked the account.
Json wrongPinError(int triesLeft, const PinRefusal& refusal)
{
    const std::string message =
        refusal.reason + " "
        + (triesLeft > 0 ? std::to_string(triesLeft)
                               + (triesLeft == 1 ? " more wrong PIN locks" : " more wrong PINs lock") + " the account."
                         : "After " + std::to_string(kWrongPinsToLock)
                               + " wrong PINs the account is locked until the identity server restarts.");
    return Json{{"errorCode", "401"},
                {"title", name(refusal.title)},
                {"errorMessage", name(message)},
                {"severe", false},
                {"buttons", Json::array({button("Try again", "ok")})}};
}

Json lockedError()
{
    return Json{{"errorCode", "423"},
                {"title", name("Account locked")},
                {"errorMessage", name("After " + std::to_string(kWrongPinsToLock)
                                      + " wrong PINs the account is locked until the identity server restarts.")},
                {"severe", false},
                {"buttons", Json::array({button("OK", "ok")})}};
}

// A new PIN that the form's own check should have kept back.
Json invalidPinError()
{
    return Json{{"title", name("Invalid PIN")},
                {"errorMessage", name("The PIN has four digits.")},
                {"severe", false},
                {"buttons", Json::array({button("OK", "ok")})}};
}

// A post for another step than the one the session is on: nothing to go on with.
Json expiredError()
{
    return Json{{"title", name("Page expired")},
                {"errorMessage", name("This page has expired. Please start again.")},
                {"severe", true},
                {"buttons", Json::array()}};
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

Json usernameForm(const std::string& flow)
{
    // in the title bar, the forgotten PIN's first page says which way the user took
    const bool forgotten = flow == "forgotPin";
    return form("login-username", forgotten ? "Forgot PIN" : "Sign in",
                forgotten ? "Enter the e-mail address of your account. We send you a code to choose a new PIN."
                          : "Enter the e-mail address of your account.",
                Json::array({Json{{"key", "userIdentity"},
                                  {"type", "text"},
                                  {"value", ""},
                                  {"name", name("E-mail")},
                                  {"placeholder", name("name@example.com")},
                                  {"attributes", {{"minLength", 3}, {"regex", "@"}, {"saveInputs", true}}},
                                  {"error", fieldError("Invalid e-mail", "Please enter a valid e-mail address.")}}}),
                Json::array({button("Next", "submit")}), signInBack(flow), underTheLogo(flow));
}

Json otpForm(const std::string& flow)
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
                Json::array(), signInBack(flow));
}

Json loginPinForm(const std::string& flow)
{
    return form("login-pin", "Choose your PIN", "", Json::array({pinField("pin", "PIN")}),
                Json::array({button("Sign in", "submit")}), signInBack(flow));
}

// The user field holds the account the flow is for: the returning sign-in's
// "X-VORLEX-OVTUSERID", or the known account of a first sign-in after its code. Back
// starts the flow afresh (the returning sign-in has nowhere else to go). Only the returning
// sign-in's own start stands under the logo: in a first sign-in the title bar's arrow leads
// back to its e-mail page.
Json subsequentForm(const std::string& email, const std::string& back = "ok")
{
    return form("subsequent-pin", "Welcome back", "Enter your PIN.",
                Json::array({Json{{"key", "user"}, {"type", "username"}, {"name", name("User")}, {"value", email}},
                             pinField("pin", "PIN")}),
                Json::array({button("Sign in", "submit"), button("Forgot PIN?", "forgotPin")}), back, back == "ok");
}

// The account actions run in a sheet over the signed-in page: back leaves them.
Json changePinForm()
{
    return form("change-pin", "Change Pin", "Enter your current and your new PIN.",
                Json::array({pinField("oldPin", "Current PIN"), pinField("newPin", "New PIN")}),
                Json::array({button("Change", "submit")}), "exit");
}

// The PIN has changed already: leaving the page finishes the flow as "Done" does.
Json changePinDoneForm()
{
    return form("registration-complete", "PIN changed", "Your new PIN is active.", Json::array(),
                Json::array({button("Done", "submit")}), "submit");
}

Json removeDeviceForm()
{
    return form("remove-device", "Delete My Account", "This removes the device from your account.",
                Json::array({Json{{"key", "confirm"}, {"type", "symbol"}}}),
                Json::array({button("Remove", "submit"), button("Cancel", "exit")}), "exit");
}

// The first sign-in page of the "umlauts" scenario.
Json germanUsernameForm(const std::string& flow)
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
        Json::array({button("Weiter", "submit"), button("Zur\u00fcck", "login")}), signInBack(flow), underTheLogo(flow));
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

std::string page(const std::string& action, const Json& description, const std::optional<Json>& error = std::nullopt)
{
    std::string html = "<!DOCTYPE html><html><head><title>Sign in</title></head><body>\n";
    if (error)
        html += "<p id=\"error-msg\">" + demo_pages::escapeHtml(error->dump()) + "</p>\n";
    html += "<form method=\"post\" action=\"" + demo_pages::escapeHtml(action) + "\">\n";
    if (!description.is_null())
        html += "<input type=\"hidden\" id=\"jsonInput\" name=\"jsonInput\" value=\"" + demo_pages::escapeHtml(description.dump())
                + "\">\n";
    html += "</form></body></html>\n";
    return html;
}

} // namespace

// One flow of one device, from its authorize request to its end, or until it has had no post
// for kSessionIdleLimit. The server keeps which step comes next: a post for any other step is
// refused, so no step (the one-time code above all) can be skipped by posting to a later
// address; and it takes one post at a time, so no step (the last above all) is done twice.
struct Session
{
    std::string flow;     // "login", "forgotPin", "subsequent", "changePin", "removeDevice"
    std::string client;   // the client id the flow was started with
    std::string expected; // the step whose form the device was sent last
    std::string account;  // the e-mail address the flow is for, once known
    bool returning = false; // a first sign-in of a known account: its PIN step checks the PIN
    std::chrono::steady_clock::time_point lastUsed; // its authorize request or its last post
    bool busy = false; // a post of it is being answered
};

struct IdentityServerStub::State
{
    mutable std::mutex mutex;
    std::string scenario = "normal";
    std::string update = "none";
    std::string lastHeaders;
    std::string lastForm;
    std::atomic<int> sessions{0};
    std::string base;
    std::map<std::string, Session> open; // session cookie value -> its flow, until the flow ends or idles
    std::function<void(const IssuedSignIn&)> onCodeIssued;
    PinStore pins;
    std::map<std::string, int> wrongPins; // account -> wrong PINs in a row since the start, and those in their check
    std::map<std::string, std::string> tokens; // access token of a sign-in -> its account
    std::string lastCode;      // the code the last flow ended with
    std::string controlToken;  // what a request to the control path must carry
    demo_pages::SessionClock now = demo_pages::steadyClock();
    std::function<void()> onPinCheck;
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

// "u" and the first 128 bits of the address's SHA-256, in hex: no state to keep, the same at
// every start, and no second address with the same user is within anyone's reach (a 32-bit
// hash had one within seconds, whose codes then opened the first address's account).
std::string userIdFor(const std::string& email)
{
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(email.data()), email.size());
    return "u" + demo_pages::hexOf(digest.data(), 16);
}

IdentityServerStub::IdentityServerStub() : m_server(std::make_unique<httplib::Server>()), m_state(std::make_shared<State>())
{
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium cannot start");
    m_state->controlToken = demo_pages::randomHex(16); // a fresh one per start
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
        Session flow;
        flow.client = client;
        flow.expected = "1";
        Json first;
        if (client == kLoginClient || client == kForgotPinClient) {
            flow.flow = client == kLoginClient ? "login" : "forgotPin";
            first = current == "umlauts" ? germanUsernameForm(flow.flow) : usernameForm(flow.flow);
        } else if (client == kSubsequentLoginClient) {
            flow.flow = "subsequent";
            flow.account = request.get_header_value("X-VORLEX-OVTUSERID");
            // The only address that comes unparsed (a form's come as JSON, so UTF-8): one
            // that is not UTF-8 fits no page and no PIN file, so it never starts a flow.
            if (!isUtf8(flow.account)) {
                response.status = 400;
                response.set_content("unknown account", "text/plain");
                return;
            }
            first = subsequentForm(flow.account);
        } else if (client == kChangePinClient) {
            // for the account whose access token the device sends; without a known token,
            // for none that signed in here (the stub's fixed PIN, as an account set up
            // elsewhere)
            flow.flow = "changePin";
            std::lock_guard lock(state->mutex);
            const auto owner = state->tokens.find(request.get_header_value("token"));
            if (owner != state->tokens.end())
                flow.account = owner->second;
            first = changePinForm();
        } else if (client == kRemoveDeviceClient) {
            flow.flow = "removeDevice";
            first = removeDeviceForm();
        } else {
            response.status = 400;
            response.set_content("unknown client", "text/plain");
            return;
        }
        const bool german = current == "umlauts";
        const int number = ++state->sessions;
        const std::string session = german ? base64Session(number) : "s" + std::to_string(number);
        const std::string action = actionFor(flow.flow, "1");
        {
            std::lock_guard lock(state->mutex);
            flow.lastUsed = state->now();
            // the flows left idle go here, so that the sessions of abandoned ones do not pile up
            std::erase_if(state->open, [&](const auto& open) {
                return !open.second.busy && demo_pages::idleTooLong(open.second.lastUsed, flow.lastUsed);
            });
            state->open[session] = std::move(flow);
        }
        response.set_header("Set-Cookie", "STUB_SESSION=" + session
                                              + (german ? "; Path=/auth; Max-Age=3600; HttpOnly"
                                                        : "; Path=/auth; Expires=Wed, 21 Oct 2037 07:28:00 GMT; HttpOnly"));
        if (german && (client == kLoginClient || client == kForgotPinClient)) {
            std::string html = page(action, first);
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
        response.set_content(page(action, first), "text/html");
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
        const std::string session = sessionOf(request);
        // Only the step the session is on (the posted address chooses nothing), of a session
        // that is neither idle for too long nor answering another post: the session is taken
        // for this post under the lock and given back when the answer is made.
        Session current;
        {
            std::lock_guard lock(state->mutex);
            const auto found = state->open.find(session);
            if (found != state->open.end() && !found->second.busy) {
                if (demo_pages::idleTooLong(found->second.lastUsed, state->now())) {
                    state->open.erase(found);
                } else if (found->second.flow == flow && found->second.expected == step) {
                    found->second.busy = true;
                    current = found->second;
                }
            }
        }
        if (!current.busy) {
            response.set_content(page(actionFor("none", "none"), nullptr, expiredError()), "text/html");
            return;
        }
        // Gives the session back when this post is answered, as the steps below left it (unless
        // it ended), fresh from then.
        struct GiveBack
        {
            State& state;
            const std::string& session;
            ~GiveBack()
            {
                std::lock_guard lock(state.mutex);
                const auto found = state.open.find(session);
                if (found != state.open.end()) {
                    found->second.busy = false;
                    found->second.lastUsed = state.now();
                }
            }
        } const giveBack{*state, session};
        Json sent = Json::parse(posted, nullptr, false);
        if (!sent.is_object() || !sent.contains("formInputs")) {
            response.status = 400;
            return;
        }
        // The post is outside input: a field may lack any member or not be an object at all.
        const auto valueOf = [&](const std::string& key) -> std::string {
            if (!sent["formInputs"].is_array())
                return {};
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
        const auto advance = [&](const std::string& next, Session changed) {
            changed.expected = next;
            std::lock_guard lock(state->mutex);
            state->open[session] = std::move(changed);
        };
        const auto send = [&](const std::string& next, const Json& description,
                              const std::optional<Json>& error = std::nullopt) {
            response.set_content(page(actionFor(flow, next), description, error), "text/html");
        };
        // The flow's end: a fresh random code, bound to the account and the flow's client; a
        // sign-in's code is handed to the device's SDK first (the hook), with an access token
        // that stands for the account from then on. The session ends with it, so no post can
        // end it a second time.
        const auto end = [&] {
            const bool signIn = current.flow == "login" || current.flow == "forgotPin" || current.flow == "subsequent";
            IssuedSignIn issued{demo_pages::randomHex(16), current.account, current.client, signIn ? demo_pages::randomHex(16) : ""};
            std::function<void(const IssuedSignIn&)> hook;
            {
                std::lock_guard lock(state->mutex);
                state->open.erase(session);
                state->lastCode = issued.code;
                if (signIn) {
                    state->tokens[issued.accessToken] = current.account;
                    hook = state->onCodeIssued;
                }
            }
            if (hook)
                hook(issued);
            const std::string& code = issued.code;
            const std::string redirect = state->base + "/app/callback";
            if (scenario() == "formPostEnd") {
                std::string html = "<html><body><form method=\"post\" action=\"" + redirect
                                   + "\"><input type=\"hidden\" name=\"code\" value=\"" + code
                                   + "\"></form></body></html>";
                response.set_content(html, "text/html");
            } else {
                response.status = 302;
                response.set_header("Location", redirect + "?code=" + code + "&session_state=x");
            }
        };
        // Checks a PIN of an account that has one; five wrong ones in a row lock the
        // account until the stub starts again. Sends the form back with the error when
        // the PIN is refused.
        const auto pinAccepted = [&](const std::string& account, const std::string& pin, const Json& again,
                                     const PinRefusal& refusal = {}) {
            // Counted as wrong before the (slow) check and forgotten when it is right: of PINs
            // sent together, as of PINs sent one by one, no more than five are ever checked.
            int wrong = 0;
            {
                std::lock_guard lock(state->mutex);
                int& count = state->wrongPins[account];
                if (count < kWrongPinsToLock)
                    wrong = ++count;
            }
            if (wrong == 0) {
                send(step, again, lockedError());
                return false;
            }
            if (state->onPinCheck)
                state->onPinCheck();
            if (state->pins.matches(account, pin)) {
                std::lock_guard lock(state->mutex);
                state->wrongPins.erase(account);
                return true;
            }
            send(step, again, wrongPinError(kWrongPinsToLock - wrong, refusal));
            return false;
        };
        const auto locked = [&](const std::string& account) {
            std::lock_guard lock(state->mutex);
            const auto found = state->wrongPins.find(account);
            return found != state->wrongPins.end() && found->second >= kWrongPinsToLock;
        };
        if (scenario() == "redirectAway" && step == "1") {
            response.status = 302;
            response.set_header("Location", "http://localhost:1/elsewhere");
            return;
        }
        if ((flow == "login" || flow == "forgotPin") && step == "1") {
            const Json& title = sent["formDisplayTitle"];
            const bool intact = title.is_object() && title.contains("en") && title["en"] == kUmlautTitle;
            if (scenario() == "umlauts" && !intact) {
                Json error{{"title", name("Zeichensatz")},
                           {"errorMessage", name("Die Umlaute kamen verst\u00fcmmelt an.")},
                           {"severe", true}, {"buttons", Json::array()}};
                response.set_content(page(actionFor("none", "none"), nullptr, error), "text/html");
                return;
            }
            current.account = valueOf("userIdentity");
            advance("otp", current);
            send("otp", otpForm(flow));
        } else if ((flow == "login" || flow == "forgotPin") && step == "otp") {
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
                send("otp", otpForm(flow));
            } else if (valueOf("otp") == kOtpCode) {
                // a known account signs in with its PIN; only a forgotten PIN chooses anew
                current.returning = flow == "login" && state->pins.known(current.account);
                advance("pin", current);
                send("pin", current.returning ? subsequentForm(current.account, "login") : loginPinForm(flow));
            } else {
                Json error{{"title", name("Wrong code")}, {"errorMessage", name("The code is not right.")},
                           {"severe", false}, {"buttons", Json::array({button("Try again", "ok")})}};
                send("otp", otpForm(flow), error);
            }
        } else if ((flow == "login" || flow == "forgotPin") && step == "pin") {
            const std::string pin = valueOf("pin");
            if (current.returning) {
                if (pinAccepted(current.account, pin, subsequentForm(current.account, "login")))
                    end();
                return;
            }
            if (locked(current.account)) {
                send("pin", loginPinForm(flow), lockedError());
                return;
            }
            if (pin.size() != 4) {
                send("pin", loginPinForm(flow), invalidPinError());
                return;
            }
            if (flow == "forgotPin") {
                state->pins.set(current.account, pin);
                end();
                return;
            }
            // Whether the address is new is decided now, as its PIN is kept, not at the code:
            // another device's first sign-in may have given it a PIN since.
            if (state->pins.setFirst(current.account, pin)) {
                end();
                return;
            }
            // It did: what was typed here is an entry of that PIN, and the page asks for it.
            current.returning = true;
            advance("pin", current);
            if (pinAccepted(current.account, pin, subsequentForm(current.account, "login"), kPinChosenMeanwhile))
                end();
        } else if (flow == "subsequent") {
            if (pinAccepted(current.account, valueOf("pin"), subsequentForm(current.account)))
                end();
        } else if (flow == "changePin" && step == "1") {
            if (!pinAccepted(current.account, valueOf("oldPin"), changePinForm()))
                return;
            if (valueOf("newPin").size() != 4) {
                send("1", changePinForm(), invalidPinError());
                return;
            }
            state->pins.set(current.account, valueOf("newPin"));
            advance("done", current);
            send("done", changePinDoneForm());
        } else if (flow == "changePin" && step == "done") {
            end();
        } else if (flow == "removeDevice") {
            {
                std::lock_guard lock(state->mutex);
                state->open.erase(session);
            }
            send("done", form("delete-account-success", "Removed", "", Json::array(), Json::array(), "exit"));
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
    m_server->set_socket_options(demo_pages::listenAlone); // again at once after a stop, never beside another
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

void IdentityServerStub::setOnCodeIssued(std::function<void(const IssuedSignIn&)> hook)
{
    std::lock_guard lock(m_state->mutex);
    m_state->onCodeIssued = std::move(hook);
}

void IdentityServerStub::setClock(demo_pages::SessionClock now)
{
    std::lock_guard lock(m_state->mutex);
    m_state->now = std::move(now);
}

void IdentityServerStub::setOnPinCheck(std::function<void()> hook)
{
    std::lock_guard lock(m_state->mutex);
    m_state->onPinCheck = std::move(hook);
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

std::string IdentityServerStub::lastIssuedCode() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->lastCode;
}

std::string IdentityServerStub::lastPostedForm() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->lastForm;
}

} // namespace identity_server_stub
