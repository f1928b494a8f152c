#include "fake_bank_server.h"

#include "demo_pages/demo_support.h"
#include "demo_pages/html_text.h"

#include <httplib.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <map>
#include <sstream>
#include <string_view>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace fake_bank {
namespace {

constexpr const char* kSessionCookie = "BANKSESSION";

// The demo PIN is compared like a real secret: lengths first, then every byte, so the time
// taken does not tell how much of a guess was right.
bool sameSecret(std::string_view typed, std::string_view stored)
{
    if (typed.size() != stored.size())
        return false;
    // Gathers the differing bits of all bytes: '2' against '3' leaves 1, and no later byte can
    // clear it. Only equal texts end at zero.
    unsigned char difference = 0;
    for (std::size_t i = 0; i < typed.size(); ++i)
        difference |= static_cast<unsigned char>(typed[i] ^ stored[i]);
    return difference == 0;
}

std::string base64Url(const std::string& bytes)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    // No padding is written. For the single byte 77 the loop emits 77 >> 2 = 19, T, and keeps 2
    // bits; the rest shifted up by 4 gives 16, Q, so the result is TQ. Old high bits stay in
    // `buffer`, but the mask drops them.
    std::string out;
    unsigned buffer = 0;
    int bits = 0;
    for (const unsigned char c : bytes) {
        buffer = (buffer << 8) | c;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out += kAlphabet[(buffer >> bits) & 0x3F];
        }
    }
    if (bits > 0)
        out += kAlphabet[(buffer << (6 - bits)) & 0x3F];
    return out;
}

// Escapes the title but not the content: callers pass finished markup and must escape any outside
// text in it themselves.
std::string page(const std::string& title, const std::string& content)
{
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + demo_pages::escapeHtml(title) +
           "</title></head>\n<body>\n" + content + "\n</body></html>\n";
}

// The action is escaped here, which its ampersands need; `inner` and `id` go in as they are, so
// neither may carry raw request text.
std::string form(const std::string& action, const std::string& inner = {}, const std::string& id = {})
{
    return "<form method=\"post\"" + (id.empty() ? std::string() : " id=\"" + id + "\"") + " action=\"" +
           demo_pages::escapeHtml(action) + "\">" + inner + "</form>";
}

// The message travels as JSON in a hidden input's value. Escaping the dump keeps its double quotes
// from ending the attribute.
std::string errorRecord(const std::string& id, const std::string& en, const std::string& de)
{
    const nlohmann::json record = {
        {"errorTitle", {{"desktop", {{"en", "Login failed"}, {"de", "Anmeldung fehlgeschlagen"}}}}},
        {"errorMsg", {{"desktop", {{"en", en}, {"de", de}}}}},
        {"errId", id},
    };
    return "<input type=\"hidden\" id=\"errJson\" value=\"" + demo_pages::escapeHtml(record.dump()) + "\">";
}

std::map<std::string, std::string> parseForm(const std::string& body)
{
    std::map<std::string, std::string> fields;
    std::stringstream stream(body);
    std::string piece;
    // Pieces are split before they are decoded, so an encoded & or = inside a value stays part of
    // it. From a=1&b come a with 1 and b with an empty value, and a repeated name keeps its last
    // value.
    while (std::getline(stream, piece, '&')) {
        const std::size_t equals = piece.find('=');
        const std::string name = piece.substr(0, equals);
        const std::string value = equals == std::string::npos ? std::string() : piece.substr(equals + 1);
        fields[httplib::detail::decode_url(name, true)] = httplib::detail::decode_url(value, true);
    }
    return fields;
}

std::string cookieValue(const std::string& header, const std::string& name)
{
    // The last piece of that name wins, as the login sends every cookie it was ever given.
    std::string found;
    std::stringstream stream(header);
    std::string piece;
    // For a=1; BANKSESSION=x; BANKSESSION=y the result is y. The spaces after a semicolon are cut
    // first, because the name must stand at the very start of the piece; without a match the
    // result is empty.
    while (std::getline(stream, piece, ';')) {
        const std::size_t start = piece.find_first_not_of(' ');
        if (start == std::string::npos)
            continue;
        piece = piece.substr(start);
        if (piece.rfind(name + "=", 0) == 0)
            found = piece.substr(name.size() + 1);
    }
    return found;
}

// Whether an Accept-Language asks for German; the bank has no other language than German
// and English.
bool asksForGerman(std::string_view language)
{
    // Looks at the first two letters only: de-CH and DE,en count as German, en,de does not, and an
    // empty or one-letter text is not German.
    return language.size() >= 2 && std::tolower(static_cast<unsigned char>(language[0])) == 'd' &&
           std::tolower(static_cast<unsigned char>(language[1])) == 'e';
}

// How far one login has come. handle sets these fields step by step and reads them to decide which
// step may follow; the three accepted flags are not taken back while the session lives.
struct Session
{
    std::string code;      // the session_code of the form addresses
    std::string tab;
    bool german = false;   // the language of its pages that have no page configuration texts
    std::string username;
    bool pinAccepted = false;
    // The device picked on the choice page. Posts to the waiting step need it, and a cancel or a
    // time-out empties it.
    std::string deviceId;
    std::string nonce;
    std::string reference;
    int polls = 0;
    bool confirmed = false;
    bool nonceAccepted = false;
    bool cardAccepted = false;
    std::chrono::steady_clock::time_point lastUsed; // its start page or its last step
};

// A request as the server saw it, with the session (cookie value) it came in and when.
struct Seen
{
    SeenRequest request;
    std::string session;
    std::chrono::steady_clock::time_point at;
};

// A code a login ended with.
struct Issued
{
    std::string code;
    std::string session;
    std::chrono::steady_clock::time_point at;
};

} // namespace

// Everything the HTTP threads and the public methods share. handle and the public methods that
// touch the sessions, logs, options or clock take the mutex; the helpers here do not lock and
// expect it to be held. The mutex is not recursive, so callbacks run under it must not call a
// method that locks.
struct FakeBankServer::Impl
{
    Options options;
    httplib::Server server;
    std::thread thread;
    int port = 0;
    mutable std::mutex mutex;
    std::map<std::string, Session> sessions; // cookie value -> its login, until it ends or idles out
    std::string lastSession;
    bool startGerman = false; // the language of the latest start page that was asked for one
    // What the server saw and issued: kept while the login they belong to is, and for the idle
    // limit after its last request once it ended.
    std::vector<Seen> seen;
    std::vector<Issued> codes;
    demo_pages::SessionClock now = demo_pages::steadyClock();

    // `execution` names the step the form leads to, and handle picks its branch by it. The session
    // code in the address is what ties the next request to this login, besides the cookie.
    std::string action(const Session& session, const std::string& execution) const
    {
        // relative, so the client has to resolve it against the address of the page
        return "step?session_code=" + session.code + "&execution=" + execution + "&tab_id=" + session.tab;
    }

    std::string devicePage(const Session& session) const
    {
        // The ids 1234 and 5678 in the handlers are the answers the 2fa step accepts, so a new
        // device must be added in both places. Escaping changes the quotes inside the handlers,
        // and an HTML parser restores them.
        std::string entries;
        const auto entry = [&](const std::string& onclick, const std::string& picture, const std::string& title,
                               const std::string& description) {
            entries += "<div class=\"device-list\" onclick=\"" + demo_pages::escapeHtml(onclick) + "\">\n  <img src=\"/img/" +
                       picture + ".svg\">\n  <div class=\"dev-body\"><div class=\"dev-head\"><span>\n    " +
                       demo_pages::escapeHtml(title) + "\n  </span></div><p class=\"dev-desc\"> " + demo_pages::escapeHtml(description) +
                       " </p></div>\n</div>\n";
        };
        // the entries speak the session's language; the handlers, which the app reads, do not change
        const bool de = session.german;
        entry("selectDevice(1234, 'phone-2')", "device", de ? "Annas Telefon" : "Anna's phone",
              de ? "Registriert am 12.03.2025" : "Registered on 12 March 2025");
        entry("selectDevice(5678, 'tablet-1')", "device", "Tablet",
              de ? "Registriert am 02.01.2026" : "Registered on 2 January 2026");
        entry("selectCard()", "card", de ? "Debitkarte" : "Debit card",
              de ? "Maestro oder Visa Debit" : "Maestro or Visa debit");
        entry("selectLetter()", "letter", de ? "Aktivierungsbrief" : "Activation letter",
              de ? "Per Post innerhalb von 5 Tagen" : "Sent by post within 5 days");
        return page("Second factor", form(action(session, "2fa"), "<input type=\"hidden\" name=\"type\" value=\"2fa\">") +
                                         "\n" + entries);
    }

    std::string secondFactorPage(const Session& session) const
    {
        switch (options.secondFactor) {
        case SecondFactor::letter:
            return page("Letter", form(action(session, "letter"), "", "selvard-letter-form"));
        case SecondFactor::none:
            return page("Done", form(action(session, "finish")));
        case SecondFactor::choice:
            break;
        }
        return devicePage(session);
    }

    std::string waitingPage(const Session& session, bool withReference) const
    {
        // A time-out that is not set leaves its input out altogether, so a page without the field
        // differs from one with an empty value. The caller decides about the reference, and asks
        // for it after confirmation.
        std::string inputs;
        if (options.deviceTimeout)
            inputs += "<input type=\"hidden\" name=\"deviceTimeout\" value=\"" + demo_pages::escapeHtml(*options.deviceTimeout) + "\">";
        if (options.transactionTimeout)
            inputs += "<input type=\"hidden\" name=\"transactionTimeout\" value=\"" +
                      demo_pages::escapeHtml(*options.transactionTimeout) + "\">";
        return page("Waiting", form(action(session, "waiting"), inputs) +
                                   (withReference ? "<refId>" + session.reference + "</refId>" : std::string()));
    }

    std::string startPage(const Session& session, const std::string& language) const
    {
        const std::string config = options.pageConfigJson.empty() ? defaultPageConfig(language) : options.pageConfigJson;
        // The form address is login/step here but plain step on later pages. Seen from /login the
        // first resolves to /login/step, and from /login/step the second gives the same path
        // again.
        return page("Login", form("login/" + action(session, "username"), "<input name=\"username\">") +
                                 (options.missingConfig
                                      ? std::string()
                                      : "\n<input type=\"hidden\" class=\"tarselData\" value=\"" + demo_pages::escapeHtml(config) + "\">"));
    }

    // The session of the last request, unless it ended or idled out since.
    Session* lastLogin()
    {
        // An idle login stays in the map until a start page or its own next request clears it, so
        // finding it is not enough. The pointer may be used only while the mutex is held.
        const auto found = sessions.find(lastSession);
        return found == sessions.end() || demo_pages::idleTooLong(found->second.lastUsed, now()) ? nullptr
                                                                                                : &found->second;
    }

    // Clears out the logins idle for the limit, and what was seen and issued of logins that
    // ended the limit ago (requests of no session: the limit after each).
    void dropEnded(std::chrono::steady_clock::time_point at)
    {
        // Must come first: `ended` below takes a login for over when it is no longer in this map.
        std::erase_if(sessions, [&](const auto& open) { return demo_pages::idleTooLong(open.second.lastUsed, at); });
        std::map<std::string, std::chrono::steady_clock::time_point> latest; // session -> its last request
        // The records of one login go together, judged by its last request. With requests at
        // minutes 0 and 4 and its end at 4, none is dropped at minute 6, and all can go from
        // minute 9 on.
        for (const Seen& request : seen)
            latest[request.session] = std::max(latest[request.session], request.at);
        const auto ended = [&](const std::string& session, std::chrono::steady_clock::time_point when) {
            return !sessions.contains(session) &&
                   demo_pages::idleTooLong(session.empty() ? when : latest[session], at);
        };
        // `latest` was filled before this, so the codes below are still measured by requests that
        // are erased here.
        std::erase_if(seen, [&](const Seen& request) { return ended(request.session, request.at); });
        std::erase_if(codes, [&](const Issued& issued) { return ended(issued.session, issued.at); });
    }

    std::string finish(const std::string& id, const Session& session)
    {
        // An issuer that throws does so before anything is recorded; handle then answers 500 and
        // keeps the login, so the step can be repeated.
        const std::string code = options.issueCode ? options.issueCode(session.username) : demo_pages::randomDigits(6);
        codes.push_back({code, id, session.lastUsed});
        const nlohmann::json claims = {{"sub", session.username}, {"activation_code", code}};
        // Three parts joined by dots: a header naming no algorithm, the claims, and a fixed text,
        // as no signature is computed. The code reaches the client inside the claims.
        const std::string token = base64Url(R"({"alg":"none","typ":"JWT"})") + "." + base64Url(claims.dump()) + ".c2ln";
        return "https://app.invalid/callback#access_token=" + token + "&token_type=Bearer&expires_in=300";
    }

    void handle(const httplib::Request& request, httplib::Response& response)
    {
        // The callback and the delay are copied under the lock and used without it, so a slow
        // answer does not hold up other requests, and onRequest may call locking methods such as
        // requests().
        std::chrono::milliseconds delay{0};
        std::function<void(const SeenRequest&)> told;
        {
            const std::lock_guard lock(mutex);
            delay = options.answerDelay;
            told = options.onRequest;
        }
        if (told)
            told({request.method, request.target, request.body, request.get_header_value("Cookie")});
        if (delay.count() > 0)
            std::this_thread::sleep_for(delay);
        const std::lock_guard lock(mutex);
        const auto at = now();
        const bool starts = request.path == "/login" && request.method == "GET";
        // a start page begins a session of its own, whatever cookie came with it
        const std::string id = starts ? demo_pages::randomHex(12) : cookieValue(request.get_header_value("Cookie"), kSessionCookie);
        // Logged before any check, so refused requests appear in requests() too. For a step, the
        // session part is the cookie's value as sent, even when no such login exists.
        seen.push_back({{request.method, request.target, request.body, request.get_header_value("Cookie")}, id, at});
        const auto reply = [&](const std::string& html, int status = 200) {
            response.status = status;
            response.set_content(html, "text/html; charset=utf-8");
        };

        if (starts) {
            // the logins left idle go here, so that abandoned ones do not pile up
            dropEnded(at);
            Session session;
            session.lastUsed = at;
            session.code = demo_pages::randomHex(8);
            session.tab = demo_pages::randomHex(3);
            // The login asks for its start page with the language, then starts afresh without
            // it (and without the cookies) when the user name is sent: that session speaks the
            // language of the start page before it.
            const std::string language = request.get_header_value("Accept-Language");
            if (!language.empty())
                startGerman = asksForGerman(language);
            session.german = startGerman;
            response.set_header("Set-Cookie", std::string(kSessionCookie) + "=" + id + "; Path=/; HttpOnly");
            response.set_header("Set-Cookie", "BANKLANG=" + request.get_header_value("Accept-Language") + "; Path=/");
            reply(startPage(session, request.get_header_value("Accept-Language")));
            sessions[id] = session;
            lastSession = id;
            return;
        }

        auto found = sessions.find(id);
        if (found != sessions.end() && demo_pages::idleTooLong(found->second.lastUsed, at)) {
            sessions.erase(found);
            found = sessions.end();
        }
        const std::string execution = request.get_param_value("execution");
        const bool hasCode = request.has_param("session_code");
        // status checks and time-out reports go out without the session code; every other
        // step must carry the right one
        const bool statusPost = execution == "waiting" && request.method == "POST" &&
                                (request.body.rfind("status=validate", 0) == 0 ||
                                 request.body.find("status=twofaTimeout") != std::string::npos);
        // The rule works both ways: a status post that does carry a session code is refused, just
        // as another step with a missing or wrong one. The trigger and the cancel are ordinary
        // steps here and need the code.
        if (found == sessions.end() || (statusPost ? hasCode : request.get_param_value("session_code") != found->second.code)) {
            reply(page("Expired", form("/login") + errorRecord("SESSION", "Your session has expired.",
                                                              "Ihre Sitzung ist abgelaufen.")),
                  400);
            return;
        }
        Session& session = found->second;
        // Reached by accepted requests only, so a refused one neither keeps the login alive nor
        // makes it the one that pendingNonce and confirmOnDevice act on.
        session.lastUsed = at;
        lastSession = id;
        if (const std::string language = request.get_header_value("Accept-Language"); !language.empty())
            session.german = asksForGerman(language); // a step that names its language is answered in it
        const auto fields = parseForm(request.body);
        const auto field = [&](const std::string& name) {
            const auto it = fields.find(name);
            return it == fields.end() ? std::string() : it->second;
        };

        if (execution == "username") {
            // Stored before it is checked, even when unknown; the PIN step therefore compares the
            // name again.
            session.username = field("username");
            if (session.username == "crash") {
                reply(page("Error", "<p>Internal error</p>"), 500);
            } else if (session.username != options.username) {
                reply(page("Login", form(action(session, "username")) +
                                        errorRecord("USER", "Unknown user name.", "Unbekannter Benutzername.")));
            } else {
                reply(page("PIN", form(action(session, "pin"), "<input type=\"password\" name=\"pin\">")));
            }
        } else if (execution == "pin") {
            if (session.username != options.username || !sameSecret(field("pin"), options.pin)) {
                // A failed login goes out with status 200; the error record tells it apart from
                // progress, and the form leads back to the user name.
                reply(page("Login", form(action(session, "username")) +
                                        errorRecord("PIN", "Wrong PIN.", "Falsche PIN.")));
            } else if (session.pinAccepted = true; options.loader) {
                // pinAccepted is already true here and in the branch below: the init statement of
                // this else-if runs before options.loader is tested.
                reply(page("Loading", form(action(session, "loader"), "", "selvard-loader-form")));
            } else {
                reply(secondFactorPage(session));
            }
        } else if (execution == "loader" && session.pinAccepted && field("loader") == "true") {
            reply(secondFactorPage(session));
        } else if ((execution == "2fa" || fields.count("secret_answer")) && session.pinAccepted) {
            // the app may go back to the choice without a request, so any form takes a choice
            const std::string answer = field("secret_answer");
            if (answer == "letter") {
                reply(page("Letter", form(action(session, "letter"), "", "selvard-letter-form")));
            } else if (answer == "debitCard") {
                reply(page("Card", form(action(session, "card"), "<input name=\"cardNumber\">")));
            } else if (answer == "1234" || answer == "5678") {
                session.deviceId = answer;
                reply(waitingPage(session, false));
            } else {
                reply(page("Device", form(action(session, "2fa")) +
                                         errorRecord("DEVICE", "Unknown device.", "Unbekanntes Gerät.")));
            }
        } else if (execution == "waiting" && request.method == "POST" && !session.deviceId.empty()) {
            const std::string status = field("status");
            if (status == "trigger" && field("deviceId") == session.deviceId && field("type") == "2fa_waiting") {
                // Starts a fresh transaction. Polls and confirmation of an earlier one are reset
                // with the new nonce, so a repeated trigger has to be confirmed again.
                session.nonce = demo_pages::randomDigits(6);
                session.polls = 0;
                session.confirmed = false;
                session.reference = "REF-" + demo_pages::randomHex(4);
                // Runs with the mutex held, so the callback must not call confirmOnDevice,
                // pendingNonce or another locking method of the server.
                if (options.onDeviceRequest)
                    options.onDeviceRequest(session.nonce);
                response.set_header("transaction_status", "CREATE_TRANSACTION_SUCCESS");
                reply(waitingPage(session, false));
            } else if (status == "validate") {
                ++session.polls;
                // With confirmAfterPolls at 2, polls 1 and 2 find nothing and poll 3 confirms.
                // neverConfirm stops just this path; confirmOnDevice still works.
                if (!options.neverConfirm && session.polls > options.confirmAfterPolls)
                    session.confirmed = true;
                response.set_header("transaction_status", session.confirmed ? "TRANSACTION_CONFIRMED"
                                                                             : "TRANSACTION_NOT_FOUND");
                reply(waitingPage(session, session.confirmed));
            } else if (status == "twofaTimeout" || status == "canceltransaction") {
                // Without a device id, further posts to the waiting step fall through to the last
                // branch, and without a nonce confirmOnDevice does nothing.
                session.deviceId.clear();
                session.nonce.clear();
                reply(devicePage(session));
            } else {
                reply(page("Waiting", form(action(session, "waiting")) +
                                          errorRecord("STATUS", "Unknown status.", "Unbekannter Status.")));
            }
        } else if (execution == "waiting" && request.method == "GET" && session.confirmed &&
                   request.get_param_value("refId") == session.reference) {
            response.set_header("formstatus", "nonceScreen");
            reply(page("Nonce", form(action(session, "nonce"), "<input name=\"nonce\">")));
        } else if (execution == "nonce" && session.confirmed) {
            // The typed nonce has to arrive twice, in `nonce` and in `data`. A wrong one leaves
            // the transaction as it is, so it can be tried again.
            if (field("formStatus") == "2fa_validate_nonce" && field("nonce") == session.nonce &&
                field("data") == session.nonce) {
                session.nonceAccepted = true;
                reply(page("Done", form(action(session, "finish"))));
            } else {
                reply(page("Nonce", form(action(session, "nonce")) +
                                        errorRecord("NONCE", "Wrong confirmation code.", "Falscher Bestätigungscode.")));
            }
        } else if (execution == "card" && session.pinAccepted) {
            const std::string number = field("cardNumber");
            const std::string master = field("cardNumberMaster");
            const std::string visa = field("cardNumberVisa");
            // The number is sent twice: in cardNumber and in the field of its card type, while the
            // other type's field stays empty. For visa that is cardNumberVisa filled and
            // cardNumberMaster empty; any other type is checked the other way round.
            const bool rightField = options.cardType == "visa" ? (visa == number && master.empty())
                                                               : (master == number && visa.empty());
            if (field("cardType") == "on" && number == options.cardNumber && rightField) {
                session.cardAccepted = true;
                reply(page("Done", form(action(session, "finish"))));
            } else {
                reply(page("Card", form(action(session, "card")) +
                                       errorRecord("CARD", "Wrong card number.", "Falsche Kartennummer.")));
            }
        } else if (execution == "finish" &&
                   (session.nonceAccepted || session.cardAccepted ||
                    (session.pinAccepted && options.secondFactor == SecondFactor::none))) {
            // The accepted nonce, the accepted card or, with the second factor set to none, the
            // PIN alone led here. finish may throw through the issuer, and then the session is not
            // erased.
            try {
                response.set_header("Location", finish(id, session));
                response.status = 302;
            } catch (const std::exception& e) {
                reply(page("Error", form(action(session, "finish")) +
                                        errorRecord("ISSUE", e.what(), e.what())),
                      500);
                return;
            }
            // `session` refers into this entry and must not be used from here on. A later request
            // with the same cookie gets the expired page.
            sessions.erase(found);
        } else {
            // Catches unknown steps as well as known ones whose conditions are not met. The
            // session stays, and the form leads back to the user name.
            reply(page("Error", form(action(session, "username")) +
                                    errorRecord("STEP", "This step is not possible now.",
                                                "Dieser Schritt ist jetzt nicht möglich.")),
                  400);
        }
    }
};

FakeBankServer::FakeBankServer(Options options) : m_impl(std::make_unique<Impl>())
{
    m_impl->options = std::move(options);
    const auto handler = [this](const httplib::Request& request, httplib::Response& response) {
        m_impl->handle(request, response);
    };
    m_impl->server.set_socket_options(demo_pages::listenAlone);
    m_impl->server.Get(R"(/login.*)", handler);
    m_impl->server.Post(R"(/login.*)", handler);
}

FakeBankServer::~FakeBankServer()
{
    // The listening thread uses m_impl, and destroying a std::thread that is still joinable ends
    // the program, so it is joined first.
    stop();
}

int FakeBankServer::start(int port)
{
    // Port 0 lets the system choose a free one. Both ways give -1 on failure, which the test below
    // turns into an exception before a thread exists.
    m_impl->port = port == 0 ? m_impl->server.bind_to_any_port("127.0.0.1")
                             : (m_impl->server.bind_to_port("127.0.0.1", port) ? port : -1);
    if (m_impl->port <= 0)
        throw std::runtime_error("The fake bank cannot bind its port");
    m_impl->thread = std::thread([this] { m_impl->server.listen_after_bind(); });
    while (!m_impl->server.is_running()) // the socket is bound already; requests queue until then
        std::this_thread::yield();
    return m_impl->port;
}

void FakeBankServer::stop()
{
    // Not joinable means never started or already stopped, so a second call, such as the
    // destructor's, does nothing.
    if (m_impl->thread.joinable()) {
        m_impl->server.stop();
        m_impl->thread.join();
    }
}

std::string FakeBankServer::startUrl() const
{
    return "http://127.0.0.1:" + std::to_string(m_impl->port) + "/login";
}

std::string FakeBankServer::pendingNonce() const
{
    const std::lock_guard lock(m_impl->mutex);
    const Session* session = m_impl->lastLogin();
    return session ? session->nonce : std::string();
}

void FakeBankServer::confirmOnDevice()
{
    const std::lock_guard lock(m_impl->mutex);
    // Needs an open device request; the client learns of the confirmation with its next status
    // poll.
    if (Session* session = m_impl->lastLogin(); session && !session->nonce.empty())
        session->confirmed = true;
}

std::vector<SeenRequest> FakeBankServer::requests() const
{
    const std::lock_guard lock(m_impl->mutex);
    std::vector<SeenRequest> requests;
    for (const Seen& seen : m_impl->seen)
        requests.push_back(seen.request);
    return requests;
}

std::vector<std::string> FakeBankServer::issuedCodes() const
{
    const std::lock_guard lock(m_impl->mutex);
    std::vector<std::string> codes;
    for (const Issued& issued : m_impl->codes)
        codes.push_back(issued.code);
    return codes;
}

void FakeBankServer::setOptions(Options options)
{
    // A request waiting out its delay goes on with the new options afterwards, as it reads them
    // again under the lock.
    const std::lock_guard lock(m_impl->mutex);
    m_impl->options = std::move(options);
}

void FakeBankServer::setClock(demo_pages::SessionClock now)
{
    // Times already stored are not converted, so the new clock should run on the same scale as the
    // one before it.
    const std::lock_guard lock(m_impl->mutex);
    m_impl->now = std::move(now);
}

std::size_t FakeBankServer::openSessions() const
{
    const std::lock_guard lock(m_impl->mutex);
    return m_impl->sessions.size();
}

std::function<std::string(const std::string&)> FakeBankServer::controlSocketIssuer(std::string socketPath,
                                                                                     std::string tenant)
{
    // Makes a connection per call and may block on the answer, with the server's mutex held when
    // finish calls it. Failures are thrown, and handle turns them into a 500 page.
    return [socketPath = std::move(socketPath), tenant = std::move(tenant)](const std::string& user) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            throw std::runtime_error("no socket for the security server");
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The comparison keeps one byte for the closing NUL, which the copy below does not write;
        // the zeroed address provides it.
        if (socketPath.size() >= sizeof(address.sun_path)) {
            ::close(fd);
            throw std::runtime_error("control socket path too long");
        }
        std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
            ::close(fd);
            throw std::runtime_error("the security server's control socket does not answer");
        }
        const std::string request =
            nlohmann::json{{"command", "issue-code"}, {"tenant", tenant}, {"user", user}}.dump() + "\n";
        std::string answer;
        // Reads until a newline, the end of the connection or an error; whatever came is judged by
        // the parse below.
        if (::write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
            char buffer[512];
            for (ssize_t n; answer.find('\n') == std::string::npos && (n = ::read(fd, buffer, sizeof buffer)) > 0;)
                answer.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(fd);
        // Parsing without exceptions gives a discarded value for bad or empty text, and that is
        // not an object. The tests run left to right, so `result` and `code` are not looked up
        // before they are known to exist.
        const auto reply = nlohmann::json::parse(answer, nullptr, false);
        if (!reply.is_object() || reply.value("ok", false) != true || !reply.contains("result") ||
            !reply["result"].contains("code") || !reply["result"]["code"].is_string())
            throw std::runtime_error("the security server issued no code");
        return reply["result"]["code"].get<std::string>();
    };
}

std::string FakeBankServer::defaultPageConfig(std::string_view language)
{
    using nlohmann::ordered_json;
    // Asked for a language, the bank answers in it (German, or else English: it has no
    // French or Italian texts) in every slot, as a bank that localizes on its side would.
    const bool asked = !language.empty();
    const bool german = asksForGerman(language);
    const auto text = [asked, german](const std::string& en, const std::string& de) {
        // For fr the bank was asked but not for German, so all slots carry the English text.
        // Without a language the en and de slots differ, and fr and it fall back to English.
        if (asked) {
            const std::string& one = german ? de : en;
            return ordered_json{{"desktop", {{"en", one}, {"de", one}, {"fr", one}, {"it", one}}},
                                {"mobile", {{"en", one}, {"de", one}}}};
        }
        return ordered_json{{"desktop", {{"en", en}, {"de", de}, {"fr", en}, {"it", en}}},
                            {"mobile", {{"en", en}, {"de", de}}}};
    };
    const auto button = [&](const std::string& en, const std::string& de) {
        return ordered_json::array({ordered_json{{"btnId", "submit"},
                                                 {"btnText", text(en, de)},
                                                 {"btnTextClr", "#FFFFFF"},
                                                 {"btnDisabledBgClr", "#C4D2CE"},
                                                 {"btnEnabledBgClr", "#144B3C"}}});
    };
    const auto input = [&](const std::string& id, const std::string& en, const std::string& de) {
        return ordered_json::array({ordered_json{{"inputId", id}, {"placeholderTxt", text(en, de)}}});
    };
    const auto pageModel = [&](const std::string& titleEn, const std::string& titleDe, const std::string& descEn,
                               const std::string& descDe, const std::string& btnEn, const std::string& btnDe) {
        return ordered_json{{"pageBgClr", "#F5F7F6"},
                            {"formDisplayTitle", text(titleEn, titleDe)},
                            {"formDisplayTitleAlign", "left"},
                            {"formDisplayTitleClr", "#144B3C"},
                            {"formDescription", text(descEn, descDe)},
                            {"formDescriptionClr", "#333"},
                            {"formDescriptionAlign", "left"},
                            {"formDisplayButtons", button(btnEn, btnDe)},
                            {"includeFooter", true}};
    };
    auto username = pageModel("Log in to e-banking", "Im E-Banking anmelden", "Enter your e-banking user name.",
                              "Geben Sie Ihren E-Banking-Benutzernamen ein.", "Next", "Weiter");
    // The input ids here match the field names that handle reads in the username, pin, nonce and
    // card steps.
    username["formInputs"] = input("username", "User name", "Benutzername");
    username["footerTxt"] = text("Forgot your user name?", "Benutzername vergessen?");
    username["footerLink"] = text("https://bank.example/help", "https://bank.example/hilfe");
    username["footerTxtClr"] = "#144B3C";
    username["footerTxtAlign"] = "center";
    auto pin = pageModel("Enter your PIN", "PIN eingeben", "Your e-banking PIN.", "Ihre E-Banking-PIN.", "Log in",
                         "Anmelden");
    pin["formInputs"] = input("pin", "PIN", "PIN");
    // Copied from the username page, so that page's footer must be set before this line; a missing
    // key would be added there as null.
    pin["footerTxt"] = username["footerTxt"];
    pin["footerLink"] = username["footerLink"];
    pin["footerTxtClr"] = "#144B3C";
    auto nonce = pageModel("Confirm the code", "Code bestätigen", "Type the code shown on your device.",
                           "Geben Sie den Code ein, den Ihr Gerät zeigt.", "Confirm", "Bestätigen");
    nonce["formInputs"] = input("nonce", "Code", "Code");
    nonce["footerTxt"] = username["footerTxt"];
    nonce["footerLink"] = username["footerLink"];
    nonce["footerTxtClr"] = "#144B3C"; // without it the footer is transparent
    auto card = pageModel("Debit card", "Debitkarte", "Enter the number of your debit card.",
                          "Geben Sie die Nummer Ihrer Debitkarte ein.", "Continue", "Weiter");
    card["formInputs"] = ordered_json::array(
        {ordered_json{{"inputId", "cardNumber"}, {"placeholderTxt", {{"desktop", "0000 0000 0000 0000"}, {"mobile", ""}}}}});
    auto waiting = pageModel("Confirm on your device", "Auf Ihrem Gerät bestätigen",
                             "We sent a confirmation request to your device.",
                             "Wir haben eine Bestätigungsanfrage an Ihr Gerät gesendet.", "Cancel", "Abbrechen");
    // the device page is drawn on its button colour: light texts, a dark label on the white button
    auto device = pageModel("Choose a second factor", "Zweiten Faktor wählen", "How do you want to confirm?",
                            "Wie möchten Sie bestätigen?", "Back", "Zurück");
    device["formDisplayTitleClr"] = "#FFFFFF";
    device["formDescriptionClr"] = "#E0ECE8";
    // Entry 0 exists because button() builds an array of one. These overrides must follow
    // pageModel, which sets the same keys.
    device["formDisplayButtons"][0]["btnTextClr"] = "#144B3C";
    ordered_json config = {
        {"font", "Inter"},
        {"pages",
         {{"username", username},
          {"pin", pin},
          {"device", device},
          {"verify_waiting", waiting},
          {"cancelTransactionLoader", {{"formDisplayTitle", text("Cancelling...", "Wird abgebrochen...")}}},
          {"card", card},
          {"letter", pageModel("Letter on its way", "Brief unterwegs",
                               "You will receive your activation letter within 5 days.",
                               "Sie erhalten Ihren Aktivierungsbrief innert 5 Tagen.", "Close", "Schliessen")},
          {"activation_success", pageModel("Done", "Fertig", "", "", "OK", "OK")},
          {"nonce", nonce}}},
    };
    return config.dump();
}

} // namespace fake_bank
