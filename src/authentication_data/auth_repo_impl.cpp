#include "authentication_data/auth_repo_impl.h"

#include "authentication_data/user_model.h"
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
                                              std::string tenantId)
{
    try {
        const bool accepted =
            co_await m_sdk.setAuthCode(std::move(authorisationCode), std::move(clientId), std::move(tenantId));
        if (!accepted)
            co_return makeFailure<EventFailure>();
        const auto claims = co_await m_sdk.getIamAccessTokenClaims();
        User user = UserModel::fromMap(claims);
        m_user = user;
        co_return user;
    } catch (...) {
        co_return currentFailure();
    }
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
