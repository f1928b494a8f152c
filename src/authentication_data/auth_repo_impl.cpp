#include "authentication_data/auth_repo_impl.h"

#include <algorithm>

#include <QLoggingCategory>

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

Q_LOGGING_CATEGORY(lcSignIn, "corvane.authentication_data", QtInfoMsg)

// An empty claim names nobody, as a missing one: a user signed in without an address would be
// offered by the next start without a name, and could never sign in again.
std::string requiredClaim(const sdk_handler::TokenClaims& claims, const char* key)
{
    const auto found = claims.find(key);
    if (found == claims.end() || !found->second || found->second->empty())
        throw common::ArgumentError("the claim \"" + std::string(key) + "\" is missing, empty or not a text",
                                    "claims");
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
    // The SDK cannot take back a request it carries out: once it has taken the code, a sign-in
    // that does not end with its user (the user left, the claims could not be read, something
    // raised) is undone instead, and nothing of it is kept.
    const auto left = [] { return makeFailure<EventFailure>(std::string("The user left the sign-in")); };
    bool taken = false;                             // the SDK took the code
    std::optional<sdk_handler::TokenClaims> claims; // the claims read, where they could be
    domain_core::FailurePtr failed;                 // why a sign-in the user did not leave failed
    // the sign-in or start before this one has ended
    const bloc::AsyncMutex::Turn turn = co_await m_sdk.sessionTurns().lock();
    try {
        if (wait.stop_requested())
            co_return left(); // nothing sent
        taken = co_await m_sdk.setAuthCode(std::move(authorisationCode), std::move(clientId), tenantId);
        if (!taken)
            co_return wait.stop_requested() ? left() : makeFailure<EventFailure>(); // nothing to undo
        if (!wait.stop_requested()) {
            claims = co_await m_sdk.getIamAccessTokenClaims();
            User user = UserModel::fromMap(*claims);
            if (!wait.stop_requested()) {
                m_user = user;
                co_return user;
            }
        }
    } catch (...) {
        failed = currentFailure();
        // A hand-over of the code that raised leaves unknown whether the SDK took it: the
        // failure is told as it is. A sign-in the user left is signed in for nobody either way.
        if (!taken && !wait.stop_requested())
            co_return failed;
    }
    co_await undo(std::move(tenantId), std::move(claims), std::move(onDeviceBefore));
    co_return failed && !wait.stop_requested() ? failed : left();
}

std::optional<authentication_domain::DeviceUser> AuthRepoImpl::namedBy(const sdk_handler::TokenClaims& claims)
{
    // the id and the tenant name the user: claims without an e-mail address still do
    const std::string userId = optionalClaim(claims, "sub");
    const std::string tenantId = optionalClaim(claims, "tenantId");
    if (userId.empty() || tenantId.empty())
        return std::nullopt;
    return authentication_domain::DeviceUser{userId, tenantId};
}

bool AuthRepoImpl::onDevice(const std::vector<authentication_domain::DeviceUser>& users,
                            const authentication_domain::DeviceUser& user)
{
    // a user listed without a tenant may be this one: kept, as removing a user is not undone
    return std::any_of(users.begin(), users.end(), [&](const authentication_domain::DeviceUser& listed) {
        return listed.userId == user.userId && (listed.tenantId == user.tenantId || listed.tenantId.empty());
    });
}

QCoro::Task<void> AuthRepoImpl::undo(std::string tenantId, std::optional<sdk_handler::TokenClaims> claims,
                                     std::vector<authentication_domain::DeviceUser> onDeviceBefore)
{
    std::optional<authentication_domain::DeviceUser> user;
    if (claims)
        user = namedBy(*claims);
    if (!user) {
        try {
            const auto read = co_await m_sdk.getIamAccessTokenClaims();
            user = namedBy(read);
        } catch (...) {
            // no token names its user (the SDK may have signed nobody in after all): the
            // tenant's tokens are cleared, and the SDK's user list tells whom it added
        }
    }
    sdk_handler::UserIdModel signedIn{std::nullopt, tenantId};
    if (user)
        signedIn = sdk_handler::UserIdModel{user->userId, user->tenantId};
    try {
        [[maybe_unused]] const bool cleared = co_await m_sdk.clearIamTokenCache(std::move(signedIn));
    } catch (...) {
        // the SDK gave no answer: nothing more to do here (its next start ends the session)
    }
    if (!user) {
        std::vector<sdk_handler::UserIdModel> listed;
        try {
            listed = co_await m_sdk.listUsers();
        } catch (...) {
            qCWarning(lcSignIn).noquote() << "The undone sign-in removes nobody: the SDK's user list could not be read:"
                                          << QString::fromStdString(sdk_wrapper::api::currentExceptionText());
            co_return;
        }
        const auto added = addedBy(listed, tenantId, onDeviceBefore);
        if (added.size() > 1) {
            qCWarning(lcSignIn) << "The undone sign-in removes nobody:" << added.size()
                                << "users the device did not have before are listed for its tenant";
        }
        if (added.size() != 1)
            co_return;
        user = added.front();
    } else if (onDevice(onDeviceBefore, *user)) {
        co_return; // a user who was on the device already: kept
    }
    try {
        [[maybe_unused]] const bool removed = co_await m_sdk.removeUser(user->tenantId, user->userId);
    } catch (...) {
        // the SDK gave no answer: the entry stays (the user list's removal takes it away)
    }
}

std::vector<authentication_domain::DeviceUser>
AuthRepoImpl::addedBy(const std::vector<sdk_handler::UserIdModel>& listed, const std::string& tenantId,
                      const std::vector<authentication_domain::DeviceUser>& onDeviceBefore)
{
    std::vector<authentication_domain::DeviceUser> added;
    for (const auto& model : listed) {
        // a user listed without an id, or under no tenant or another, is none this sign-in added
        if (!model.userId || model.userId->empty() || !model.tenantId || model.tenantId->empty()
            || *model.tenantId != tenantId)
            continue;
        const authentication_domain::DeviceUser user{*model.userId, *model.tenantId};
        if (!onDevice(onDeviceBefore, user) && std::find(added.begin(), added.end(), user) == added.end())
            added.push_back(user);
    }
    return added;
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
