#include "auth_codes.h"

#include "pin_hash.h"

namespace stand_in {

std::vector<AuthCodes::Pending>::iterator AuthCodes::find(const std::string& code)
{
    if (code.empty())
        return m_pending.end();
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
        if (sameSecret(code, it->code))
            return it;
    }
    return m_pending.end();
}

bool AuthCodes::issue(const std::string& code, Identity identity, std::string client, std::string accessToken)
{
    if (code.empty() || find(code) != m_pending.end())
        return false;
    m_pending.push_back({code, Grant{std::move(identity), std::move(accessToken)}, std::move(client)});
    return true;
}

std::optional<Grant> AuthCodes::redeem(const std::string& code, const std::string& tenant, const std::string& client)
{
    const auto found = find(code);
    if (found == m_pending.end() || found->grant.identity.tenant != tenant
        || (!found->client.empty() && found->client != client))
        return std::nullopt;
    Grant grant = std::move(found->grant);
    m_pending.erase(found); // an authorisation code is good once
    return grant;
}

bool AuthCodes::redeemFor(const std::string& code, const std::string& tenant, const std::string& user)
{
    const auto found = find(code);
    if (found == m_pending.end() || found->grant.identity.tenant != tenant || found->grant.identity.user != user)
        return false;
    m_pending.erase(found); // an authorisation code is good once
    return true;
}

} // namespace stand_in
