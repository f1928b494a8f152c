#pragma once

#include <string>

#include "token_identity_stub/token_identity_stub.h"

namespace webview_flow {

// Unsigned JSON Web Tokens for tests: the flow reads the payload only.
inline std::string testBase64Url(const std::string& bytes)
{
    return token_identity_stub::TokenIdentityStub::base64Url(bytes);
}

inline std::string testTokenWithPayload(const std::string& payload)
{
    return token_identity_stub::TokenIdentityStub::unsignedToken(payload);
}

inline std::string testTokenFor(const std::string& tenantId, const std::string& userId)
{
    return token_identity_stub::TokenIdentityStub::tokenFor(tenantId, userId);
}

} // namespace webview_flow
