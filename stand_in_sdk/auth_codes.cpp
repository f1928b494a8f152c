/*
 * Keeps the pending codes in a vector in order of issue and gives each one up at most once.
 * Issuing and both ways of redeeming first drop what has expired, so the lookup that follows sees
 * live codes only. The control command is turned into an issued code here too, with its fields
 * checked before the store is touched.
 */
#include "auth_codes.h"

#include <algorithm>

#include "pin_hash.h"

namespace stand_in {

void AuthCodes::forgetExpired(int64_t now)
{
    // The comparison is strict, so a code issued at 1000 expires at 1600, still works at 1600 and
    // is dropped at 1601.
    std::erase_if(m_pending, [now](const Pending& pending) { return pending.expires < now; });
}

std::vector<AuthCodes::Pending>::iterator AuthCodes::find(const std::string& code)
{
    if (code.empty())
        return m_pending.end();
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
        if (sameSecret(code, it->issued.code))
            return it;
    }
    return m_pending.end();
}

bool AuthCodes::issue(IssuedCode issued, int64_t now)
{
    forgetExpired(now);
    const bool serverDriven = issued.kind == SignInKind::serverDriven;
    // The middle test catches both misfits at once: a server-driven code without a client (true ==
    // true) and a token login's code with one (false == false).
    if (issued.code.empty() || serverDriven == issued.client.empty() || find(issued.code) != m_pending.end())
        return false;
    // Runs after the checks, so a refused code never pushes out a pending one. With 64 pending,
    // the front one goes and the size stays 64.
    if (m_pending.size() >= kMostPending)
        m_pending.erase(m_pending.begin());
    m_pending.push_back({std::move(issued), now + kLifetimeSeconds});
    return true;
}

std::optional<Grant> AuthCodes::redeem(const std::string& code, const std::string& tenant, const std::string& client,
                                       int64_t now)
{
    forgetExpired(now);
    const auto found = find(code);
    if (found == m_pending.end())
        return std::nullopt;
    const IssuedCode& issued = found->issued;
    if (issued.kind != SignInKind::serverDriven || issued.identity.tenant != tenant || issued.client != client)
        return std::nullopt;
    // Copied out before the erase, because `issued` refers into the element that the erase
    // destroys.
    Grant grant{issued.identity, issued.accessToken};
    m_pending.erase(found); // an authorisation code is good once
    return grant;
}

bool AuthCodes::redeemFor(const std::string& code, const std::string& tenant, const std::string& user, int64_t now)
{
    forgetExpired(now);
    const auto found = find(code);
    if (found == m_pending.end())
        return false;
    const IssuedCode& issued = found->issued;
    if (issued.kind != SignInKind::tokenLogin || issued.identity.tenant != tenant || issued.identity.user != user)
        return false;
    m_pending.erase(found); // an authorisation code is good once
    return true;
}

AuthCodeOutcome issueAuthCode(AuthCodes& codes, const ControlCommand& command, const std::string& freshCode,
                              int64_t now)
{
    IssuedCode issued;
    issued.code = command.text("code", freshCode);
    issued.client = command.text("client");
    issued.identity = Identity{command.text("tenant"), command.text("user"), command.text("email"),
                               command.text("given-name"), command.text("family-name")};
    issued.accessToken = command.text("access-token");
    const std::string kind = command.text("kind");
    if (kind == "sign-in")
        issued.kind = SignInKind::serverDriven;
    else if (kind == "token-login")
        issued.kind = SignInKind::tokenLogin;
    else
        return {"\"kind\" must be sign-in or token-login", {}};
    if (issued.identity.tenant.empty() || issued.identity.user.empty() || issued.code.empty())
        return {"the tenant, the user and the code must not be empty", {}};
    if (issued.kind == SignInKind::serverDriven && issued.client.empty())
        return {"a server-driven sign-in's code names the client of its flow", {}};
    if (issued.kind == SignInKind::tokenLogin && command.has("client"))
        return {"a token login names no client: its code takes none", {}};
    // Kept aside because `issued` is moved from in the next call, while the outcome still has to
    // name the code.
    std::string code = issued.code;
    if (!codes.issue(std::move(issued), now))
        return {"this code is pending already: a code stands for one account", {}};
    return {{}, code};
}

} // namespace stand_in
