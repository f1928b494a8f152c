#pragma once

#include <optional>
#include <string>
#include <vector>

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

// The authorisation codes an identity server issued for this device, as that server would
// keep them: each one bound to the account that signed in (and to the client of the flow,
// when the issuer names it), redeemable once. A code names one account: it is never looked
// up by tenant or client alone.
class AuthCodes
{
public:
    // False, and nothing changes, for an empty code or one that is pending already (for
    // whomever): a code must never stand for two accounts.
    [[nodiscard]] bool issue(const std::string& code, Identity identity, std::string client = {},
                             std::string accessToken = {});

    // A server-driven sign-in: the account of the pending code, when the tenant is the
    // account's and the client is the one the code was issued to (any, when none was
    // named). The code is spent then; a code that does not fit stays as it was.
    [[nodiscard]] std::optional<Grant> redeem(const std::string& code, const std::string& tenant,
                                              const std::string& client);

    // A known user's login by code: only a code issued to exactly this tenant and user.
    [[nodiscard]] bool redeemFor(const std::string& code, const std::string& tenant, const std::string& user);

    void clear() { m_pending.clear(); }

private:
    struct Pending
    {
        std::string code;
        Grant grant;
        std::string client;
    };
    std::vector<Pending>::iterator find(const std::string& code);

    std::vector<Pending> m_pending;
};

} // namespace stand_in
