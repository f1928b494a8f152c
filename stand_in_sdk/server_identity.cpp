// The identity side: tokens, access-token claims, authorisation codes (a server-driven
// sign-in), the client data of a token login, and the update information.
#include "server.h"

#include <algorithm>

#include "auth_events_generated.h"
#include "core_events_generated.h"
#include "dispatcher.h"
#include "pin_hash.h"
#include "server_replies.h"
#include "server_support.h"
#include "transaction_events_generated.h"

namespace stand_in {

using namespace replies;

std::vector<Outgoing> Server::identityRequest(const Request& request)
{
    switch (static_cast<qv::EventId>(request.eventId)) {
    case qv::EventId::RequestTokenEvent:
    case qv::EventId::ExchangeIamTokenEvent: {
        std::optional<std::string> token;
        if (m_session) {
            if (m_accessToken.empty())
                m_accessToken = randomText(24);
            token = request.eventId == number(qv::EventId::RequestTokenEvent) ? randomText(16) : m_accessToken;
        }
        const int32_t result = m_session ? status::ok : status::loginRequired;
        if (request.eventId == number(qv::EventId::RequestTokenEvent))
            return single(requestTokenResult(result, token));
        return single(exchangeIamTokenResult(result, token));
    }
    case qv::EventId::GetIamAccessTokenClaimsEvent: {
        std::vector<std::pair<std::string, std::string>> claims;
        if (m_session) {
            claims = {
                {"sub", m_session->user},
                {"tenantId", m_session->tenant},
                {"email", m_session->email},
                {"given_name", m_session->givenName},
                {"family_name", m_session->familyName},
            };
        }
        return single(accessTokenClaims(m_session ? status::ok : status::loginRequired, claims));
    }
    case qv::EventId::SetAuthorisationCodeEvent: {
        const auto* event = verifiedRoot<qv::SetAuthorisationCodeEvent>(request);
        int32_t result = status::wrongCredentials;
        // the code decides whose sign-in this is: the account it was issued to, for a
        // server-driven sign-in of this tenant and the client of the flow that brought it;
        // the identity server's access token for that account comes with it (a random one
        // when it named none)
        const auto grant = event != nullptr ? m_authCodes.redeem(str(event->authorisationCode()),
                                                                 str(event->tenantId()), str(event->clientId()), now())
                                            : std::nullopt;
        if (grant) {
            m_session = grant->identity;
            m_accessToken = grant->accessToken;
            result = status::ok;
            rememberSignedInUser(*m_session);
        }
        return single(authorisationCodeResult(result));
    }
    case qv::EventId::ClearIamTokenCacheEvent:
        m_accessToken.clear();
        m_session.reset();
        return single(tokenCacheCleared());
    case qv::EventId::GetOvtClientDataEvent:
        return single(ovtClientData(randomText(32), "stand-in-client", randomText(32), "S256"));
    case qv::EventId::GetUpdateInformationEvent:
        return single(updateInformation(m_state.update.value_or(UpdateInformation{})));
    default:
        return {};
    }
}

// A server-driven sign-in activates the user on this device, as the identity server's
// flow does: the next start lists the user.
void Server::rememberSignedInUser(const Identity& identity)
{
    const auto known = std::find_if(m_state.users.begin(), m_state.users.end(), [&](const StoredUser& stored) {
        return stored.tenant == identity.tenant && stored.user == identity.user;
    });
    if (known == m_state.users.end()) {
        StoredUser stored;
        stored.tenant = identity.tenant;
        stored.user = identity.user;
        stored.email = identity.email;
        stored.givenName = identity.givenName;
        stored.familyName = identity.familyName;
        stored.signedInByCode = true;
        m_state.users.push_back(std::move(stored));
        log("signed in and activated " + identity.tenant + "/" + identity.user);
    }
    latestFirst(identity.tenant, identity.user);
    save();
}

} // namespace stand_in
