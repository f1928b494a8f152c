/*
 * Calls the SDK and turns its answers into results for the application. A typical operation awaits
 * the request inside a `try`, checks that there is an answer, maps the wire status and builds an
 * entity; a step that yields nothing ends in the operation's default failure. For logins, PIN
 * activations, PIN changes and logout an entity means only that the answer was readable: a known
 * status such as `invalidPin` arrives in one too, so callers have to check it. Logout also orders
 * its user list by the stored latest user.
 */
#include "authentication/auth_repository_impl.h"

#include <QLoggingCategory>

#include "sdk_wrapper/fb_generated/enum_info.h"

namespace authentication {

namespace fb = sdk_wrapper::fb_generated;

// Debug messages of this category stay off unless a logging rule enables them.
Q_LOGGING_CATEGORY(lcAuth, "corvane.authentication", QtInfoMsg)

namespace {

// A status outside the known names (the schema's 53) is treated like no answer.
std::optional<StatusType> mapStatus(fb::StatusType wire, const char* operation)
{
    // Valid numbers run from 0 to 52; 53 or -1 gives no status, and the warning keeps the raw
    // number.
    const auto status = statusFromWire(fb::enumValue(wire));
    if (!status)
        qCWarning(lcAuth) << operation << "answered with the unknown status" << fb::enumValue(wire);
    return status;
}

// Both strings must be present for the table to name a user.
std::optional<UserIdentifier> userOf(const fb::UserIdentifierT& table)
{
    // An absent string rejects the table, while one that is present but empty passes.
    if (!table.tenantId || !table.userId)
        return std::nullopt;
    return UserIdentifier{*table.tenantId, *table.userId};
}

void logFailure(const char* operation)
{
    // The error's text is not logged: it may carry what the request carried.
    qCWarning(lcAuth) << operation << "failed";
}

// A login result as an entity; none when its status or user cannot be read.
std::optional<LoginResultEntity> loginEntity(const fb::LoginResultEventT& answer, bool withCounters)
{
    const auto status = mapStatus(answer.status, "login");
    if (!status)
        return std::nullopt;
    std::optional<UserIdentifier> answered;
    // An answer without a user is accepted and leaves the entity's user unset; a user table
    // lacking one of its ids rejects the whole answer.
    if (answer.userIdentifier) {
        answered = userOf(*answer.userIdentifier);
        if (!answered)
            return std::nullopt;
    }
    // Without counters both fields are 0 whatever the answer holds, so a 0 after a token login
    // does not mean that no attempts are left.
    return LoginResultEntity{*status, answer.otp, answered, withCounters ? answer.remainingAttempts : 0,
                             withCounters ? answer.lockSeconds : 0};
}

// Both PIN activations: the answer's status as the entity, anything else the failure.
template <typename Entity, typename Failure>
QCoro::Task<Result<Entity, Failure>> activationOf(QCoro::Task<sdk_handler::EventRef<fb::LoginResultEventT>> request)
{
    try {
        // An error held by the request's task is rethrown at this `co_await`, so the await has to
        // stay inside the `try`.
        const auto answer = co_await request;
        if (!answer)
            co_return Failure{};
        const auto status = mapStatus(answer->status, "activation");
        if (!status)
            co_return Failure{};
        co_return Entity{*status};
    } catch (...) {
        logFailure("activation");
        co_return Failure{};
    }
}

} // namespace

AuthRepositoryImpl::AuthRepositoryImpl(sdk_handler::SdkHandlerRepo& sdk, std::string preferredTenant)
    : m_sdk(sdk), m_preferredTenant(std::move(preferredTenant))
{
}

QCoro::Task<Result<LoginResultEntity, LoginFailure>> AuthRepositoryImpl::loginWithPin(std::vector<std::string> pin,
                                                                                       UserIdentifier user)
{
    try {
        const auto answer = co_await m_sdk.loginWithPin(std::move(pin), user.tenantId, user.userId);
        if (!answer)
            co_return LoginFailure{};
        auto entity = loginEntity(*answer, true);
        if (!entity)
            co_return LoginFailure{};
        co_return std::move(*entity);
    } catch (...) {
        logFailure("loginWithPin");
        co_return LoginFailure{};
    }
}

QCoro::Task<Result<LoginResultEntity, LoginFailure>> AuthRepositoryImpl::loginWithToken(std::string code,
                                                                                         std::string token,
                                                                                         UserIdentifier user)
{
    try {
        // The user id goes before the tenant id, unlike in the `loginWithPin` request, and the
        // token before the code, unlike in this method's own parameters. All four are strings, so
        // a swap would still compile.
        const auto answer = co_await m_sdk.loginWithToken(user.userId, user.tenantId, std::move(token), std::move(code));
        if (!answer)
            co_return LoginFailure{};
        auto entity = loginEntity(*answer, false);
        if (!entity)
            co_return LoginFailure{};
        co_return std::move(*entity);
    } catch (...) {
        logFailure("loginWithToken");
        co_return LoginFailure{};
    }
}

QCoro::Task<Result<bool, ActivationFailure>> AuthRepositoryImpl::activateWithToken(std::string accessToken,
                                                                                    UserIdentifier user)
{
    try {
        const bool activated = co_await m_sdk.activateWithToken(user.userId, user.tenantId, std::move(accessToken));
        if (activated)
            co_return true;
        co_return ActivationFailure{};
    } catch (const sdk_handler::UpdateNecessaryError&) {
        // This handler has to come before the catch-all, which would turn the error into a plain
        // `failed`.
        co_return ActivationFailure{{StatusType::updateNecessary}};
    } catch (...) {
        logFailure("activateWithToken");
        co_return ActivationFailure{};
    }
}

QCoro::Task<Result<ActivationResultEntity, ActivationFailure>>
AuthRepositoryImpl::activateWithPinFlow(std::string activationCode, bool, std::string pin, UserIdentifier user)
{
    // The caller's flag is unnamed and unused; the request carries `true` either way. The tenant
    // id goes before the user id here.
    return activationOf<ActivationResultEntity, ActivationFailure>(
        m_sdk.activateWithPinFlow(std::move(activationCode), true, std::move(pin), user.tenantId, user.userId));
}

QCoro::Task<Result<AddUserResultEntity, AddUserFailure>>
AuthRepositoryImpl::activateMultiUserWithPinFlow(std::string activationCode, bool, std::string pin, UserIdentifier user)
{
    return activationOf<AddUserResultEntity, AddUserFailure>(m_sdk.activateMultiUserWithPinFlow(
        std::move(activationCode), true, std::move(pin), user.tenantId, user.userId));
}

QCoro::Task<Result<ChangePinResultEntity, ChangePinFailure>>
AuthRepositoryImpl::changePin(std::vector<std::string> currentPin, std::vector<std::string> newPin)
{
    try {
        const auto answer = co_await m_sdk.changePin(std::move(currentPin), std::move(newPin));
        if (!answer)
            co_return ChangePinFailure{};
        const auto status = mapStatus(answer->status, "changePin");
        if (!status)
            co_return ChangePinFailure{};
        co_return ChangePinResultEntity{*status, answer->remainingAttempts};
    } catch (...) {
        logFailure("changePin");
        co_return ChangePinFailure{};
    }
}

QCoro::Task<Result<LogoutResultEntity, LogoutFailure>> AuthRepositoryImpl::logout(AppVersionConfig config)
{
    try {
        const auto answer = co_await m_sdk.logout(config.appName, config.locale, config.majorVersion,
                                                  config.minorVersion, config.buildNumber);
        if (!answer)
            co_return LogoutFailure{};
        const auto status = mapStatus(answer->status, "logout");
        const auto sdkState = sdkStateFromWire(fb::enumValue(answer->sdkState));
        // Either value outside its known range discards the answer, but only an unknown status
        // leaves a warning in the log.
        if (!status || !sdkState)
            co_return LogoutFailure{};
        std::vector<UserIdentifier> users;
        // Users are read only for `ok`; with another known status the entity carries an empty
        // list. For `ok` an absent list is a failure, an empty one is not, and a single user with
        // a missing id turns the whole result into a failure.
        if (*status == StatusType::ok) {
            if (!answer->userIdentifiers)
                co_return LogoutFailure{};
            for (const auto& table : *answer->userIdentifiers) {
                auto user = userOf(table);
                if (!user)
                    co_return LogoutFailure{};
                users.push_back(std::move(*user));
            }
        }
        // Still inside the `try`: an error while fetching the latest user turns the result into a
        // failure, even though the SDK has already answered the logout.
        users = co_await sortUsers(std::move(users));
        co_return LogoutResultEntity{*status, *sdkState, std::move(users)};
    } catch (...) {
        logFailure("logout");
        co_return LogoutFailure{};
    }
}

QCoro::Task<Result<RemoveUserResultEntity, RemoveUserFailure>> AuthRepositoryImpl::removeUser(UserIdentifier user)
{
    try {
        auto removal = m_sdk.removeUser(user.tenantId, user.userId);
        const bool removed = co_await std::move(removal);
        if (removed)
            co_return RemoveUserResultEntity{StatusType::ok};
    } catch (...) {
        logFailure("removeUser");
    }
    // Reached both when the SDK answers false and after an exception; only the exception is
    // logged.
    co_return RemoveUserFailure{};
}

QCoro::Task<bool> AuthRepositoryImpl::sendLoginTransaction(std::string nonce)
{
    auto answer = co_await m_sdk.sendLoginTransaction(std::move(nonce));
    co_return answer;
}

std::vector<UserIdentifier> AuthRepositoryImpl::putLatestUserFirst(const std::vector<UserIdentifier>& users,
                                                                   const std::optional<std::string>& latestUserId,
                                                                   const std::string& preferredTenant)
{
    std::vector<sdk_handler::UserIdModel> models;
    models.reserve(users.size());
    // The two types list their ids in opposite order: `UserIdModel` starts with the user id,
    // `UserIdentifier` with the tenant id.
    for (const auto& user : users)
        models.push_back(sdk_handler::UserIdModel{user.userId, user.tenantId});
    std::vector<UserIdentifier> sorted;
    // An absent latest user is passed as an empty string. The dereferences need both ids in the
    // returned models; the loop above sets both.
    for (const auto& model : sdk_handler::orderedUserList(models, latestUserId.value_or(std::string()), preferredTenant))
        sorted.push_back(UserIdentifier{*model.tenantId, *model.userId});
    return sorted;
}

QCoro::Task<std::vector<UserIdentifier>> AuthRepositoryImpl::sortUsers(std::vector<UserIdentifier> users)
{
    // An empty list needs no order, so the stored latest user is not fetched.
    if (users.empty())
        co_return users;
    const auto latest = co_await m_sdk.getDataEntry(sdk_handler::CorvaneRepo::kLatestUserKey);
    co_return putLatestUserFirst(users, latest, m_preferredTenant);
}

} // namespace authentication
