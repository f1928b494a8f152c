#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <vector>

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

// A user registered on the device, by the SDK's ids.
struct DeviceUser
{
    std::string userId;
    std::string tenantId;

    bool operator==(const DeviceUser&) const = default;
};

struct LoginParams
{
    std::string authorisationCode; // an absent code is passed as the empty text
    std::string clientId;
    std::string tenantId;
    // The user's wait for the sign-in (the end of the identity server's flow that brought the
    // code): once it is stopped, the user has left it, and the sign-in keeps nothing and leaves
    // the SDK signed in for nobody (AuthRepository::login). Not one of the values sent.
    std::stop_token wait;
    // The users on the device when the sign-in began (as its last start listed them). A sign-in
    // the user left, or that failed after the SDK took its code, removes again a user the SDK
    // activated for it who is not among them, so that the device is left as it was found. Not
    // one of the values sent.
    std::vector<DeviceUser> onDevice;

    // the values sent to the SDK
    bool operator==(const LoginParams& other) const
    {
        return authorisationCode == other.authorisationCode && clientId == other.clientId
               && tenantId == other.tenantId;
    }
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
