#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "control_command.h"

namespace stand_in {

// Who an identity server's sign-in was for: the account the access-token claims name.
struct Identity
{
    std::string tenant;
    std::string user;
    std::string email;
    std::string givenName;
    std::string familyName;
};

// A redeemed code: whose sign-in it was, and the access token the identity server issued
// with it (empty when it named none).
struct Grant
{
    Identity identity;
    std::string accessToken;
};

// The sign-in a code ends; each takes only codes issued for it.
enum class SignInKind
{
    serverDriven, // the set-authorisation-code request of a server-driven flow, from the flow's client
    tokenLogin,   // a known user's token login by code, which names no client
};

// A code as its issuer hands it over.
struct IssuedCode
{
    std::string code;
    SignInKind kind = SignInKind::serverDriven;
    std::string client; // the flow's client id: required for serverDriven, none for tokenLogin
    Identity identity;
    std::string accessToken;
};

// The authorisation codes an identity server issued for this device, as that server would
// keep them: each one bound to the account that signed in, to the kind of sign-in it ends
// (and, for the server-driven one, to the client of its flow), redeemable once and only for
// kLifetimeSeconds. A code names one account: it is never looked up by tenant or client alone.
// Times are the stand-in's clock (seconds), which the caller passes in.
class AuthCodes
{
public:
    static constexpr int64_t kLifetimeSeconds = 600;
    // Codes of abandoned sign-ins pile up only this far: a new code then pushes out the
    // oldest, which is the one least likely to be redeemed still (the sign-in going on now
    // must never fail for an abandoned one).
    static constexpr std::size_t kMostPending = 64;

    // False, and nothing changes, for an empty code, one that is pending already (for
    // whomever: a code must never stand for two accounts), a server-driven code without
    // its client or a token login's code with one.
    [[nodiscard]] bool issue(IssuedCode issued, int64_t now);

    // A server-driven sign-in: the account of the pending code, when the code was issued
    // for this kind of sign-in, the tenant is the account's and the client the one the code
    // was issued to. The code is spent then; a code that does not fit stays as it was.
    [[nodiscard]] std::optional<Grant> redeem(const std::string& code, const std::string& tenant,
                                              const std::string& client, int64_t now);

    // A known user's token login by code: only a token login's code, issued to exactly this
    // tenant and user.
    [[nodiscard]] bool redeemFor(const std::string& code, const std::string& tenant, const std::string& user,
                                 int64_t now);

    [[nodiscard]] std::size_t pending() const { return m_pending.size(); }
    void clear() { m_pending.clear(); }

private:
    struct Pending
    {
        IssuedCode issued;
        int64_t expires = 0; // the last second it is good
    };
    void forgetExpired(int64_t now);
    std::vector<Pending>::iterator find(const std::string& code);

    std::vector<Pending> m_pending; // oldest first
};

// What "issue-auth-code" did: the pending code's value, or a refusal fit to show the sender
// (and nothing changed).
struct AuthCodeOutcome
{
    std::string refusal;
    std::string code;
};

// Carries out the control command "issue-auth-code" on `codes` at `now`; `freshCode` is the
// code to issue when the command names none.
AuthCodeOutcome issueAuthCode(AuthCodes& codes, const ControlCommand& command, const std::string& freshCode,
                              int64_t now);

} // namespace stand_in
