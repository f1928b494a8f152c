#pragma once

#include <qcoro/qcorotask.h>

#include <stop_token>

#include "authentication_domain/entities.h"
#include "domain_core/failure.h"

namespace authentication_domain {

using domain_core::Either;

// Sign-in, logout and user removal of the server-driven back end. Nothing raised leaves these
// operations: every error is a domain_core::EventFailure carrying its text.
class AuthRepository
{
public:
    virtual ~AuthRepository() = default;

    // Hands the authorisation code to the SDK and reads the signed-in user from the token's
    // claims; a refused code is an EventFailure without a message. It runs for the user's
    // `wait`: once that is stopped (the user left the wait), nothing more of the sign-in is
    // sent and nothing of it is kept, and the result is a failure that nobody reads. A sign-in
    // whose code the SDK took but that does not end with its user (left, or failed on its way:
    // claims without an e-mail address, a claims request that fails or times out) is undone:
    // the SDK is left signed in for nobody (what it signed in is cleared as the logout clears
    // it), and a user it activated on the device who is not among `onDevice` (the users there
    // when the sign-in began) is removed again. A hand-over of the code that fails leaves
    // unknown whether the SDK took it: undone only where the user left.
    virtual QCoro::Task<Either<User>> login(std::string authorisationCode, std::string clientId,
                                            std::string tenantId, std::stop_token wait,
                                            std::vector<DeviceUser> onDevice) = 0;
    // Clears the SDK's cached tokens of the signed-in user.
    virtual QCoro::Task<Either<bool>> logout() = 0;
    virtual QCoro::Task<Either<bool>> removeUser(std::string userId, std::string tenantId) = 0;
    virtual QCoro::Task<Either<ClientData>> ovtClientData(std::string tenantId) = 0;
};

} // namespace authentication_domain
