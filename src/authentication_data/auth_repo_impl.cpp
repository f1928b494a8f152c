#include "authentication_data/auth_repo_impl.h"

#include <algorithm>

#include "authentication_data/user_model.h"
#include "bloc/async_mutex.h"
#include "common/errors.h"
#include "sdk_wrapper/api/failure.h"

namespace authentication_data {

using authentication_domain::ClientData;
using authentication_domain::User;
using domain_core::Either;
using domain_core::EventFailure;
using domain_core::makeFailure;

namespace {

std::string requiredClaim(const sdk_handler::TokenClaims& claims, const char* key)
{
    const auto found = claims.find(key);
    if (found == claims.end() || !found->second)
        throw common::ArgumentError("the claim \"" + std::string(key) + "\" is missing or not a text", "claims");
    return *found->second;
}

std::string optionalClaim(const sdk_handler::TokenClaims& claims, const char* key)
{
    const auto found = claims.find(key);
    return found == claims.end() || !found->second ? std::string() : *found->second;
}

// The text form of what is being handled, for the failure's message.
domain_core::FailurePtr currentFailure()
{
    return makeFailure<EventFailure>(sdk_wrapper::api::currentExceptionText());
}

} // namespace

User UserModel::fromMap(const sdk_handler::TokenClaims& claims)
{
    User user;
    user.userId = requiredClaim(claims, "sub");
    user.tenantId = requiredClaim(claims, "tenantId");
    user.givenName = optionalClaim(claims, "given_name");
    user.familyName = optionalClaim(claims, "family_name");
    user.email = requiredClaim(claims, "email");
    return user;
}

AuthRepoImpl::AuthRepoImpl(sdk_handler::SdkHandlerRepo& sdk) : m_sdk(sdk) {}

QCoro::Task<Either<User>> AuthRepoImpl::login(std::string authorisationCode, std::string clientId,
                                              std::string tenantId, std::stop_token wait,
                                              std::vector<authentication_domain::DeviceUser> onDeviceBefore)
{
    // The SDK cannot take back a request it carries out: once the user has left, what it did is
    // undone instead, and nothing of its answer is kept.
    const auto left = [] { return makeFailure<EventFailure>(std::string("The user left the sign-in")); };
    std::optional<User> leftSignedIn; // the SDK took the code of a sign-in that the user left
    bool leftAccepted = false;
    // the sign-in or start before this one has ended
    const bloc::AsyncMutex::Turn turn = co_await m_sdk.sessionTurns().lock();
    try {
        if (wait.stop_requested())
            co_return left(); // nothing sent
        const bool accepted = co_await m_sdk.setAuthCode(std::move(authorisationCode), std::move(clientId), tenantId);
        if (wait.stop_requested()) {
            leftAccepted = accepted;
        } else {
            if (!accepted)
                co_return makeFailure<EventFailure>();
            const auto claims = co_await m_sdk.getIamAccessTokenClaims();
            User user = UserModel::fromMap(claims);
            if (!wait.stop_requested()) {
                m_user = user;
                co_return user;
            }
            leftAccepted = true;
            leftSignedIn = std::move(user);
        }
    } catch (...) {
        if (!wait.stop_requested())
            co_return currentFailure();
        // the user left a sign-in that failed on its way: whether the SDK took the code is not
        // known, and it is signed in for nobody either way
        leftAccepted = true;
    }
    if (leftAccepted) {
        const auto signedOut = co_await signOutLeft(std::move(tenantId), std::move(leftSignedIn));
        if (signedOut && !onDevice(onDeviceBefore, *signedOut))
            co_await removeLeft(*signedOut); // the sign-in activated the user: undone as well
    }
    co_return left();
}

bool AuthRepoImpl::onDevice(const std::vector<authentication_domain::DeviceUser>& users, const User& user)
{
    // a user listed without a tenant may be this one: kept, as removing a user is not undone
    return std::any_of(users.begin(), users.end(), [&](const authentication_domain::DeviceUser& listed) {
        return listed.userId == user.userId && (listed.tenantId == user.tenantId || listed.tenantId.empty());
    });
}

QCoro::Task<void> AuthRepoImpl::removeLeft(User user)
{
    try {
        [[maybe_unused]] const bool removed = co_await m_sdk.removeUser(user.tenantId, user.userId);
    } catch (...) {
        // the SDK gave no answer: the entry stays (the user list's removal takes it away)
    }
}

QCoro::Task<std::optional<User>> AuthRepoImpl::signOutLeft(std::string tenantId, std::optional<User> user)
{
    sdk_handler::UserIdModel signedIn{std::nullopt, std::move(tenantId)};
    try {
        if (!user) {
            const auto claims = co_await m_sdk.getIamAccessTokenClaims();
            user = UserModel::fromMap(claims);
        }
    } catch (...) {
        // no token names its user (the SDK may have signed nobody in after all): the tenant's
        // tokens are cleared
    }
    if (user)
        signedIn = sdk_handler::UserIdModel{user->userId, user->tenantId};
    try {
        [[maybe_unused]] const bool cleared = co_await m_sdk.clearIamTokenCache(std::move(signedIn));
    } catch (...) {
        // the SDK gave no answer: nothing more to do here (its next start ends the session)
    }
    co_return user;
}

QCoro::Task<Either<bool>> AuthRepoImpl::logout()
{
    try {
        sdk_handler::UserIdModel user;
        if (m_user)
            user = sdk_handler::UserIdModel{m_user->userId, m_user->tenantId};
        auto answer = co_await m_sdk.clearIamTokenCache(user);
        co_return answer;
    } catch (...) {
        co_return currentFailure();
    }
}

QCoro::Task<Either<bool>> AuthRepoImpl::removeUser(std::string userId, std::string tenantId)
{
    try {
        auto answer = co_await m_sdk.removeUser(std::move(tenantId), std::move(userId));
        co_return answer;
    } catch (...) {
        co_return currentFailure();
    }
}

QCoro::Task<Either<ClientData>> AuthRepoImpl::ovtClientData(std::string tenantId)
{
    try {
        const auto answer = co_await m_sdk.getOvtClientData(std::move(tenantId));
        if (!answer)
            co_return makeFailure<EventFailure>();
        co_return ClientData{answer->clientData, answer->ovtClientId};
    } catch (...) {
        co_return currentFailure();
    }
}

} // namespace authentication_data
