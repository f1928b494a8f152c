#pragma once

#include "demo_pages/demo_support.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fake_bank {

// A login whose session has had no request for this long is gone: its next step or status
// check gets the expired-session page. The device confirmation keeps its session alive, as
// the login checks the status every few seconds while it waits.
inline constexpr std::chrono::minutes kSessionIdleLimit = demo_pages::kSessionIdleLimit;

// What the bank offers after the PIN.
enum class SecondFactor {
    choice, // device entries, a card entry and a letter entry
    letter, // the PIN answer is already the letter step
    none,   // the PIN answer ends the login
};

// A request as the server saw it.
struct SeenRequest
{
    std::string method;
    std::string path;   // with the query
    std::string body;
    std::string cookie; // the Cookie header
};

struct Options
{
    std::string username = "ANNA";
    std::string pin = "1234";
    std::string cardNumber = "5555444433332222";
    std::string cardType = "master"; // "master" or "visa": the field the number must arrive in
    SecondFactor secondFactor = SecondFactor::choice;
    bool loader = false;         // the PIN answer asks for the loader form first
    bool missingConfig = false;  // the start page has no page configuration element
    int confirmAfterPolls = 2;   // status checks answered TRANSACTION_NOT_FOUND before the confirmation
    bool neverConfirm = false;   // the device never confirms (time-out and cancel scenarios)
    std::optional<std::string> deviceTimeout = std::string("60");
    std::optional<std::string> transactionTimeout = std::string("90");
    std::string pageConfigJson;  // empty: the built-in configuration
    // How long every answer takes, as a distant bank's would (the demo shows the spinner).
    std::chrono::milliseconds answerDelay{0};
    // Told the nonce the "device" shows when a confirmation request reaches it (the demo
    // prints it, as a phone would show it); called on the server's thread.
    std::function<void(const std::string& nonce)> onDeviceRequest;
    // Issues the activation code for a user at the end of the login; empty: a random code.
    std::function<std::string(const std::string& username)> issueCode;
    // Told of every request as it arrives, before the answer delay (the demo's trace); called
    // on the server's threads.
    std::function<void(const SeenRequest& request)> onRequest;
};

// A loopback stand-in for the bank's web login that the branded activation plays through:
// the start page with the page configuration, user name, PIN (and loader), the second-factor
// choice, device confirmation with polling and nonce, letter, card, and the final redirect
// whose token carries the activation code. Sessions are kept by a cookie and a session code
// in the form addresses; a step that arrives without them, or after kSessionIdleLimit without
// a request of its session, gets the expired-session page. What requests() and issuedCodes()
// tell is kept while the login is, and for the idle limit after it ended.
class FakeBankServer
{
public:
    explicit FakeBankServer(Options options = {});
    ~FakeBankServer();
    FakeBankServer(const FakeBankServer&) = delete;
    FakeBankServer& operator=(const FakeBankServer&) = delete;

    // Binds to the loopback interface (port 0: any free port) and serves on a thread of its
    // own; returns the port.
    int start(int port = 0);
    void stop();

    [[nodiscard]] std::string startUrl() const;
    // The nonce the "device" shows for the pending confirmation; empty when none is pending.
    [[nodiscard]] std::string pendingNonce() const;
    // The user confirms on the device (the next status check finds the transaction).
    void confirmOnDevice();
    [[nodiscard]] std::vector<SeenRequest> requests() const;    // oldest first
    [[nodiscard]] std::vector<std::string> issuedCodes() const; // oldest first
    void setOptions(Options options);
    // The time the sessions' idle limit is measured in; steady_clock's by default. For tests;
    // set it before start.
    void setClock(demo_pages::SessionClock now);
    // How many login sessions the server keeps (for tests).
    [[nodiscard]] std::size_t openSessions() const;

    // An issuer that has the simulated security server create the activation code for the
    // user (its control socket's "issue-code" command), so a code from the login activates
    // that user in the application running on the stand-in SDK. Raises when it refuses.
    [[nodiscard]] static std::function<std::string(const std::string&)> controlSocketIssuer(std::string socketPath,
                                                                                           std::string tenant);

    // The built-in page configuration (English and German texts).
    // `language`: the request's Accept-Language; empty: English and German side by side.
    [[nodiscard]] static std::string defaultPageConfig(std::string_view language = {});

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace fake_bank
