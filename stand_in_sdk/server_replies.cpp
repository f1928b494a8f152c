#include "server_replies.h"

#include <algorithm>

#include "auth_events_generated.h"
#include "data_events_generated.h"
#include "transaction_events_generated.h"

namespace stand_in::replies {

namespace {

flatbuffers::Offset<qv::UserIdentifier> identifier(flatbuffers::FlatBufferBuilder& builder, const std::string& tenant,
                                                   const std::string& user)
{
    return qv::CreateUserIdentifier(builder, builder.CreateString(tenant), builder.CreateString(user));
}

flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<qv::UserIdentifier>>>
identifiers(flatbuffers::FlatBufferBuilder& builder, const UserList& users)
{
    std::vector<flatbuffers::Offset<qv::UserIdentifier>> list;
    for (const auto& [tenant, user] : users)
        list.push_back(identifier(builder, tenant, user));
    return builder.CreateVector(list);
}

Outgoing finished(flatbuffers::FlatBufferBuilder& builder, flatbuffers::Offset<void> root, qv::EventId id)
{
    return eventMessage(finishEvent(builder, root, number(id)));
}

template <typename Builder>
Outgoing statusOnly(qv::EventId id, int32_t statusNumber)
{
    flatbuffers::FlatBufferBuilder builder(128);
    builder.ForceDefaults(true);
    Builder result(builder);
    result.add_eventid(id);
    result.add_status(static_cast<qv::StatusType>(statusNumber));
    return finished(builder, result.Finish().Union(), id);
}

template <typename Builder>
Outgoing tokenResult(qv::EventId id, int32_t statusNumber, const std::optional<std::string>& token)
{
    flatbuffers::FlatBufferBuilder builder(512);
    builder.ForceDefaults(true);
    flatbuffers::Offset<flatbuffers::String> text;
    if (token)
        text = builder.CreateString(*token);
    Builder event(builder);
    event.add_eventid(id);
    event.add_status(static_cast<qv::StatusType>(statusNumber));
    if (!text.IsNull())
        event.add_token(text);
    return finished(builder, event.Finish().Union(), id);
}

} // namespace

std::vector<Outgoing> single(Outgoing message)
{
    std::vector<Outgoing> messages;
    messages.push_back(std::move(message));
    return messages;
}

Outgoing startResult(bool restart, int32_t sdkState, int32_t statusNumber, const UserList& users)
{
    flatbuffers::FlatBufferBuilder builder(256);
    builder.ForceDefaults(true);
    const auto list = identifiers(builder, users);
    const qv::EventId id = restart ? qv::EventId::RestartResultEvent : qv::EventId::StartResultEvent;
    if (restart) {
        qv::RestartResultEventBuilder result(builder);
        result.add_eventid(id);
        result.add_sdkState(static_cast<qv::SdkState>(sdkState));
        result.add_userIdentifiers(list);
        result.add_status(static_cast<qv::StatusType>(statusNumber));
        return finished(builder, result.Finish().Union(), id);
    }
    qv::StartResultEventBuilder result(builder);
    result.add_eventid(id);
    result.add_sdkState(static_cast<qv::SdkState>(sdkState));
    result.add_userIdentifiers(list);
    result.add_status(static_cast<qv::StatusType>(statusNumber));
    return finished(builder, result.Finish().Union(), id);
}

Outgoing loginResult(int32_t statusNumber, const std::string& tenant, const std::string& user, int32_t remaining,
                     int32_t lockSeconds, bool locked, const std::string& otp)
{
    flatbuffers::FlatBufferBuilder builder(256);
    builder.ForceDefaults(true);
    const auto who = identifier(builder, tenant, user);
    const auto password = otp.empty() ? flatbuffers::Offset<flatbuffers::String>() : builder.CreateString(otp);
    qv::LoginResultEventBuilder result(builder);
    if (!otp.empty())
        result.add_otp(password);
    result.add_eventid(qv::EventId::LoginResultEvent);
    result.add_status(static_cast<qv::StatusType>(statusNumber));
    result.add_userIdentifier(who);
    result.add_remainingAttempts(remaining);
    result.add_lockSeconds(lockSeconds);
    result.add_retryCounter(static_cast<uint32_t>(std::max(remaining, 0)));
    result.add_locked(locked);
    result.add_retryDelay(lockSeconds);
    return finished(builder, result.Finish().Union(), qv::EventId::LoginResultEvent);
}

Outgoing activationResult(int32_t statusNumber)
{
    flatbuffers::FlatBufferBuilder builder(64);
    builder.ForceDefaults(true);
    qv::ActivationResultEventBuilder event(builder);
    event.add_eventid(qv::EventId::ActivationResultEvent);
    event.add_activationStatus(static_cast<qv::StatusType>(statusNumber));
    return finished(builder, event.Finish().Union(), qv::EventId::ActivationResultEvent);
}

Outgoing changePinResult(int32_t statusNumber, int32_t remaining)
{
    flatbuffers::FlatBufferBuilder builder(64);
    builder.ForceDefaults(true);
    qv::ChangePinResultEventBuilder event(builder);
    event.add_eventid(qv::EventId::ChangePinResultEvent);
    event.add_status(static_cast<qv::StatusType>(statusNumber));
    event.add_remainingAttempts(remaining);
    event.add_retryCounter(static_cast<uint32_t>(std::max(remaining, 0)));
    event.add_locked(statusNumber == status::lockedUser);
    return finished(builder, event.Finish().Union(), qv::EventId::ChangePinResultEvent);
}

Outgoing deleteUserResult(int32_t statusNumber, const UserList& users)
{
    flatbuffers::FlatBufferBuilder builder(256);
    builder.ForceDefaults(true);
    const auto list = identifiers(builder, users);
    qv::DeleteUserResultEventBuilder result(builder);
    result.add_eventid(qv::EventId::DeleteUserResultEvent);
    result.add_status(static_cast<qv::StatusType>(statusNumber));
    result.add_sdkState(static_cast<qv::SdkState>(users.empty() ? 0 : 1));
    result.add_userIdentifiers(list);
    return finished(builder, result.Finish().Union(), qv::EventId::DeleteUserResultEvent);
}

Outgoing startLogin(const UserList& users)
{
    flatbuffers::FlatBufferBuilder builder(256);
    builder.ForceDefaults(true);
    const auto list = identifiers(builder, users);
    qv::StartLoginEventBuilder event(builder);
    event.add_eventid(qv::EventId::StartLoginEvent);
    event.add_userIdentifiers(list);
    return finished(builder, event.Finish().Union(), qv::EventId::StartLoginEvent);
}

Outgoing userListResult(int32_t statusNumber, const UserList& users)
{
    flatbuffers::FlatBufferBuilder builder(256);
    builder.ForceDefaults(true);
    const auto list = identifiers(builder, users);
    qv::GetZelmorUserListResultEventBuilder result(builder);
    result.add_eventid(qv::EventId::GetZelmorUserListResultEvent);
    result.add_status(static_cast<qv::StatusType>(statusNumber));
    result.add_userIdentifiers(list);
    return finished(builder, result.Finish().Union(), qv::EventId::GetZelmorUserListResultEvent);
}

Outgoing getDataEntryResult(const std::string* value)
{
    flatbuffers::FlatBufferBuilder builder(256);
    builder.ForceDefaults(true);
    flatbuffers::Offset<flatbuffers::String> text;
    if (value != nullptr)
        text = builder.CreateString(*value);
    qv::GetDataEntryResultEventBuilder event(builder);
    event.add_eventid(qv::EventId::GetDataEntryResultEvent);
    event.add_status(static_cast<qv::DataModelRequestStatus>(value != nullptr ? 0 : 1));
    if (!text.IsNull())
        event.add_value(text);
    return finished(builder, event.Finish().Union(), qv::EventId::GetDataEntryResultEvent);
}

Outgoing setDataEntryResult(int32_t result)
{
    flatbuffers::FlatBufferBuilder builder(256);
    builder.ForceDefaults(true);
    qv::SetDataEntryResultEventBuilder event(builder);
    event.add_eventid(qv::EventId::SetDataEntryResultEvent);
    event.add_status(static_cast<qv::DataModelRequestStatus>(result));
    return finished(builder, event.Finish().Union(), qv::EventId::SetDataEntryResultEvent);
}

Outgoing getPropertyResult(const StoredProperty* found)
{
    flatbuffers::FlatBufferBuilder builder(256);
    builder.ForceDefaults(true);
    flatbuffers::Offset<flatbuffers::Vector<uint8_t>> value;
    if (found != nullptr)
        value = builder.CreateVector(reinterpret_cast<const uint8_t*>(found->value.data()), found->value.size());
    qv::GetPropertyResultEventBuilder event(builder);
    event.add_eventid(qv::EventId::GetPropertyResultEvent);
    event.add_status(static_cast<qv::StatusType>(found != nullptr ? status::ok : status::propertyNotExists));
    if (found != nullptr) {
        event.add_propertyValue(value);
        event.add_propertyType(static_cast<qv::PropertyType>(found->type));
    }
    return finished(builder, event.Finish().Union(), qv::EventId::GetPropertyResultEvent);
}

Outgoing setPropertyResult(int32_t statusNumber)
{
    flatbuffers::FlatBufferBuilder builder(256);
    builder.ForceDefaults(true);
    qv::SetPropertyResultEventBuilder event(builder);
    event.add_eventid(qv::EventId::SetPropertyResultEvent);
    event.add_status(static_cast<qv::StatusType>(statusNumber));
    return finished(builder, event.Finish().Union(), qv::EventId::SetPropertyResultEvent);
}

Outgoing banner(int32_t type, int64_t timer)
{
    flatbuffers::FlatBufferBuilder builder(64);
    builder.ForceDefaults(true);
    qv::TriggerBannerEventBuilder event(builder);
    event.add_eventid(qv::EventId::TriggerBannerEvent);
    event.add_bannerType(static_cast<qv::BannerType>(type));
    event.add_timer(static_cast<int32_t>(timer));
    return finished(builder, event.Finish().Union(), qv::EventId::TriggerBannerEvent);
}

Outgoing displayMessage(const std::string& text)
{
    flatbuffers::FlatBufferBuilder builder(512 + text.size());
    builder.ForceDefaults(true);
    const auto information = builder.CreateString(text);
    qv::DisplayMessageEventBuilder event(builder);
    event.add_eventid(qv::EventId::DisplayMessageEvent);
    event.add_messageInformation(information);
    return finished(builder, event.Finish().Union(), qv::EventId::DisplayMessageEvent);
}

Outgoing confirmationRequest(const std::string& text, int32_t timerValue)
{
    flatbuffers::FlatBufferBuilder builder(512 + text.size());
    builder.ForceDefaults(true);
    const auto information = builder.CreateString(text);
    qv::DisplayConfirmationRequestEventBuilder event(builder);
    event.add_eventid(qv::EventId::DisplayConfirmationRequestEvent);
    event.add_timerValue(timerValue);
    event.add_transactionInformation(information);
    return finished(builder, event.Finish().Union(), qv::EventId::DisplayConfirmationRequestEvent);
}

Outgoing displayConfirmationResult(int32_t statusNumber)
{
    return statusOnly<qv::DisplayConfirmationResultEventBuilder>(qv::EventId::DisplayConfirmationResultEvent,
                                                                 statusNumber);
}

Outgoing transactionEnd(int32_t statusNumber)
{
    return statusOnly<qv::TransactionEndEventBuilder>(qv::EventId::TransactionEndEvent, statusNumber);
}

Outgoing requestTokenResult(int32_t statusNumber, const std::optional<std::string>& token)
{
    return tokenResult<qv::RequestTokenResultEventBuilder>(qv::EventId::RequestTokenResultEvent, statusNumber, token);
}

Outgoing exchangeIamTokenResult(int32_t statusNumber, const std::optional<std::string>& token)
{
    return tokenResult<qv::ExchangeIamTokenResultEventBuilder>(qv::EventId::ExchangeIamTokenResultEvent, statusNumber,
                                                               token);
}

Outgoing accessTokenClaims(int32_t statusNumber, const std::vector<std::pair<std::string, std::string>>& claims)
{
    flatbuffers::FlatBufferBuilder builder(512);
    builder.ForceDefaults(true);
    std::vector<flatbuffers::Offset<qv::LoginTokenClaim>> list;
    for (const auto& [key, value] : claims)
        list.push_back(qv::CreateLoginTokenClaim(builder, builder.CreateString(key), builder.CreateString(value)));
    const auto vector = builder.CreateVector(list);
    qv::GetIamAccessTokenClaimsResultEventBuilder event(builder);
    event.add_eventid(qv::EventId::GetIamAccessTokenClaimsResultEvent);
    event.add_claims(vector);
    event.add_status(static_cast<qv::StatusType>(statusNumber));
    return finished(builder, event.Finish().Union(), qv::EventId::GetIamAccessTokenClaimsResultEvent);
}

Outgoing authorisationCodeResult(int32_t statusNumber)
{
    flatbuffers::FlatBufferBuilder builder(512);
    builder.ForceDefaults(true);
    qv::SetAuthorisationCodeResultEventBuilder event(builder);
    event.add_eventid(qv::EventId::SetAuthorisationCodeResultEvent);
    event.add_status(static_cast<qv::StatusType>(statusNumber));
    return finished(builder, event.Finish().Union(), qv::EventId::SetAuthorisationCodeResultEvent);
}

Outgoing tokenCacheCleared()
{
    flatbuffers::FlatBufferBuilder builder(512);
    builder.ForceDefaults(true);
    qv::ClearIamTokenCacheResultEventBuilder event(builder);
    event.add_eventid(qv::EventId::ClearIamTokenCacheResultEvent);
    return finished(builder, event.Finish().Union(), qv::EventId::ClearIamTokenCacheResultEvent);
}

Outgoing ovtClientData(const std::string& clientData, const std::string& clientId, const std::string& challenge,
                       const std::string& method)
{
    flatbuffers::FlatBufferBuilder builder(512);
    builder.ForceDefaults(true);
    const auto data = builder.CreateString(clientData);
    const auto id = builder.CreateString(clientId);
    const auto codeChallenge = builder.CreateString(challenge);
    const auto codeMethod = builder.CreateString(method);
    qv::GetOvtClientDataResultEventBuilder event(builder);
    event.add_eventid(qv::EventId::GetOvtClientDataResultEvent);
    event.add_clientData(data);
    event.add_ovtClientId(id);
    event.add_codeChallange(codeChallenge);
    event.add_codeChallangeMethod(codeMethod);
    event.add_status(qv::StatusType::ok);
    return finished(builder, event.Finish().Union(), qv::EventId::GetOvtClientDataResultEvent);
}

Outgoing updateInformation(const UpdateInformation& update)
{
    flatbuffers::FlatBufferBuilder builder(512);
    builder.ForceDefaults(true);
    flatbuffers::Offset<flatbuffers::String> updateUrl;
    flatbuffers::Offset<flatbuffers::String> infoUrl;
    flatbuffers::Offset<flatbuffers::Vector<uint8_t>> digest;
    if (!update.updateUrl.empty())
        updateUrl = builder.CreateString(update.updateUrl);
    if (!update.infoUrl.empty())
        infoUrl = builder.CreateString(update.infoUrl);
    if (!update.digest.empty())
        digest = builder.CreateVector(reinterpret_cast<const uint8_t*>(update.digest.data()), update.digest.size());
    qv::UpdateInformationEventBuilder event(builder);
    event.add_eventid(qv::EventId::UpdateInformationEvent);
    event.add_status(static_cast<qv::StatusType>(update.status));
    if (!updateUrl.IsNull())
        event.add_updateUrl(updateUrl);
    if (!infoUrl.IsNull())
        event.add_infoUrl(infoUrl);
    event.add_updateType(static_cast<qv::UpdateType>(update.updateType));
    if (!digest.IsNull())
        event.add_digest(digest);
    event.add_expiresInSeconds(update.expiresInSeconds);
    return finished(builder, event.Finish().Union(), qv::EventId::UpdateInformationEvent);
}

Outgoing httpResult(const HttpOutcome& outcome)
{
    flatbuffers::FlatBufferBuilder builder(1024 + outcome.body.size());
    builder.ForceDefaults(true);
    const auto body = builder.CreateVector(reinterpret_cast<const uint8_t*>(outcome.body.data()), outcome.body.size());
    std::vector<flatbuffers::Offset<qv::HttpHeader>> headers;
    for (const auto& [name, value] : outcome.headers)
        headers.push_back(qv::CreateHttpHeader(builder, builder.CreateString(name), builder.CreateString(value)));
    const auto headerList = builder.CreateVector(headers);
    qv::CreateHttpCommonRequestResultEventBuilder result(builder);
    result.add_eventid(qv::EventId::CreateHttpCommonRequestResultEvent);
    result.add_status(static_cast<qv::CreateHttpCommonRequestStatus>(outcome.status));
    result.add_httpStatus(outcome.httpStatus);
    result.add_responseContent(body);
    result.add_responseHeaders(headerList);
    return finished(builder, result.Finish().Union(), qv::EventId::CreateHttpCommonRequestResultEvent);
}

Outgoing connectionEvent(int32_t state)
{
    flatbuffers::FlatBufferBuilder builder(64);
    builder.ForceDefaults(true);
    qv::ServerConnectionEventBuilder event(builder);
    event.add_eventid(qv::EventId::ServerConnectionEvent);
    event.add_connectionStatus(static_cast<qv::ConnectionState>(state));
    return finished(builder, event.Finish().Union(), qv::EventId::ServerConnectionEvent);
}

Outgoing runtimeError(const std::string& message, uint32_t code)
{
    flatbuffers::FlatBufferBuilder builder(256);
    builder.ForceDefaults(true);
    const auto text = builder.CreateString(message);
    qv::RuntimeErrorEventBuilder event(builder);
    event.add_eventid(qv::EventId::RuntimeErrorEvent);
    event.add_message(text);
    event.add_errorCode(code);
    return finished(builder, event.Finish().Union(), qv::EventId::RuntimeErrorEvent);
}

} // namespace stand_in::replies
