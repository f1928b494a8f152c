#pragma once

#include <optional>
#include <string>

namespace authentication_domain {

// The signed-in user of the server-driven back end.
struct User
{
    std::string userId;
    std::string tenantId;
    std::string givenName;
    std::string familyName;
    std::string email;

    bool operator==(const User&) const = default;
};

// The server-driven back end's client data (nothing reads it through the use case; the sign-in
// mode asks the SDK repository directly).
struct ClientData
{
    std::optional<std::string> clientData;
    std::optional<std::string> clientId;

    bool operator==(const ClientData&) const = default;
};

struct LoginParams
{
    std::string authorisationCode; // an absent code is passed as the empty text
    std::string clientId;
    std::string tenantId;

    bool operator==(const LoginParams&) const = default;
};

struct RemoveUserParams
{
    std::string userId;
    std::string tenantId;

    bool operator==(const RemoveUserParams&) const = default;
};

struct OvtClientDataParams
{
    std::string tenantId;

    bool operator==(const OvtClientDataParams&) const = default;
};

} // namespace authentication_domain
