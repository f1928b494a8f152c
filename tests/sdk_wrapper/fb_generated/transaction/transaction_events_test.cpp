// Wire checks of the transaction, push, PIN and token prompt, token and IAM, REST
// endpoint, OTP and data encryption events.

#include <cstring>
#include <set>

#include <gtest/gtest.h>

#include "common/errors.h"
#include "event_checks.h"
#include "sdk_wrapper/fb_generated/transaction_events_generated.h"
#include "sdk_wrapper/fb_generated/wire_support.h"

namespace {

using namespace sdk_wrapper::fb_generated;
using namespace event_checks;

// Makes a reader for one field. The lambda captures nothing, so it converts to the function
// pointer in StoredScalar. Widening to int64_t keeps the field's signedness: the same four bytes
// read -1 from an int32_t and 4294967295 from a uint32_t. The cast inside as() throws if the
// decoded event is of another type.
#define FIELD(Type, name) [](const EventT& e) -> int64_t { return as<Type>(e).name; }

// Serves as slot text and is compared character by character; these tests do not parse it.
constexpr const char* kTransactionText = R"({"metadata":{"version":2},"data":{"amount":"12.50 EUR"}})";
// The bit pattern shows a wrong signedness at once, since it reads as -1 when signed and as
// 4294967295 when unsigned.
constexpr uint32_t kAllBits = 0xFFFFFFFFu;

// Slot counts, default writes and roads as the slot tables and the table of expected
// answers state them.
const std::vector<EventCase> kTransactionEvents = {
    {EventId::StartDisplayMessageEvent, 2, {0}, std::vector{EventId::DisplayMessageEvent}},
    {EventId::StartTransactionEvent, 2, {0}, std::vector<EventId>{}},
    {EventId::ProvidePinEvent, 4, {0, 2}, std::vector{EventId::ProvidePinResultEvent}},
    {EventId::DisplayConfirmationEvent, 4, {0, 2}, std::vector{EventId::DisplayConfirmationResultEvent}},
    {EventId::SetPushTokenEvent, 3, {0}, std::nullopt},
    {EventId::SetPushTokenResultEvent, 7, {0, 2, 3, 4, 5}, std::nullopt},
    {EventId::TriggerBannerEvent, 6, {0, 2, 4, 5}, std::nullopt},
    {EventId::TransactionPinRequiredRequestEvent, 3, {0, 2}, std::nullopt},
    {EventId::ProvidePinResultEvent, 7, {0, 2, 3, 4, 5, 6}, std::nullopt},
    {EventId::DisplayConfirmationRequestEvent, 4, {0, 2}, std::nullopt},
    {EventId::DisplayConfirmationResultEvent, 7, {0, 2, 3, 4, 5}, std::nullopt},
    {EventId::TransactionEndEvent, 7, {0, 2, 3, 4, 5}, std::nullopt},
    {EventId::DisplayMessageEvent, 4, {0, 3}, std::nullopt},
    {EventId::PushReceivedEvent, 4, {0, 3}, std::nullopt},
    {EventId::RequestTokenEvent, 3, {0}, std::nullopt},
    {EventId::RequestTokenResultEvent, 7, {0, 2, 4, 5, 6}, std::nullopt},
    {EventId::DecryptDataEvent, 3, {0}, std::nullopt},
    {EventId::DecryptDataResultEvent, 8, {0, 2, 4, 5, 6, 7}, std::nullopt},
    {EventId::TransactionTokenRequiredRequestEvent, 3, {0, 2}, std::nullopt},
    {EventId::ProvideTokenEvent, 4, {0, 2}, std::nullopt},
    {EventId::ProvideTokenResultEvent, 6, {0, 2, 3, 4, 5}, std::nullopt},
    {EventId::ConfigureRestEndpointEvent, 3, {0}, std::nullopt},
    {EventId::GetIamAccessTokenEvent, 5, {0}, std::nullopt},
    {EventId::GetIamAccessTokenResultEvent, 4, {0, 2}, std::nullopt},
    {EventId::GetIamAuthorizationCodeEvent, 5, {0}, std::nullopt},
    {EventId::GetIamAuthorizationCodeResultEvent, 4, {0, 2}, std::nullopt},
    {EventId::ClearIamTokenCacheEvent, 4, {0, 3}, std::nullopt},
    {EventId::ClearIamTokenCacheResultEvent, 2, {0}, std::nullopt},
    {EventId::LoginTokenClaimsAvailableEvent, 3, {0}, std::nullopt},
    {EventId::GetIamAccessTokenClaimsEvent, 2, {0}, std::nullopt},
    {EventId::GetIamAccessTokenClaimsResultEvent, 7, {0, 3, 4, 5, 6}, std::nullopt},
    {EventId::GetOvtClientDataEvent, 3, {0}, std::nullopt},
    {EventId::GetOvtClientDataResultEvent, 10, {0, 6, 7, 8, 9}, std::nullopt},
    {EventId::SetAuthorisationCodeEvent, 6, {0, 3}, std::nullopt},
    {EventId::SetAuthorisationCodeResultEvent, 7, {0, 2, 3, 4, 5}, std::nullopt},
    {EventId::ExchangeIamTokenEvent, 4, {0, 3}, std::nullopt},
    {EventId::ExchangeIamTokenResultEvent, 8, {0, 2, 4, 5, 6}, std::nullopt},
    {EventId::GenerateOtpEvent, 5, {0}, std::nullopt},
    {EventId::GenerateOtpResultEvent, 9, {0, 2, 4, 5, 6, 7, 8}, std::nullopt},
    {EventId::GenerateSecureSequenceEvent, 5, {0}, std::nullopt},
    {EventId::GenerateSecureSequenceResultEvent, 9, {0, 2, 4, 5, 6, 7, 8}, std::nullopt},
    {EventId::EncryptDataForServerEvent, 4, {0}, std::nullopt},
    {EventId::EncryptDataForServerResultEvent, 5, {0}, std::nullopt},
};

// Every field set; each payload slot with the raw value the table puts there.
const std::vector<FilledCase> kTransactionFilled = {
    filled<TriggerBannerEventT>(
        [](auto& e) {
            // The raw list below expects this enumerator as the number 2 in slot 2, so renumbering
            // the enumeration fails here even if packing and decoding still agree.
            e.bannerType = BannerType::transaction;
            e.payload = "banner";
            // A negative value checks that the slot is signed.
            e.timer = -1;
            e.execute = true;
        },
        {{2, i32(2)}, {3, text("banner")}, {4, i32(-1)}, {5, flag(true)}}),
    filled<StartDisplayMessageEventT>([](auto&) {}, {}),
    filled<StartTransactionEventT>([](auto&) {}, {}),
    filled<DisplayConfirmationRequestEventT>(
        [](auto& e) {
            // The number and the text take slots 2 and 3. Slots 0 and 1 are left out of the list,
            // as the shared test checks them itself.
            e.timerValue = 120;
            e.transactionInformation = kTransactionText;
        },
        {{2, i32(120)}, {3, text(kTransactionText)}}),
    filled<DisplayConfirmationEventT>(
        [](auto& e) {
            // Stored as 1. The list also uses timeout, stored as 2, and accept appears further
            // down as 0, so the three numbers of this enumeration are pinned.
            e.confirmationType = ConfirmationType::cancel;
            e.transactionInformation = kTransactionText;
        },
        {{2, i32(1)}, {3, text(kTransactionText)}}),
    filled<DisplayConfirmationResultEventT>(
        [](auto& e) {
            // 53 is the highest status that the enumeration rows below accept; they refuse 54.
            e.status = StatusType::v53;
            // Expected as an unsigned value in slot 3, so a signed field type would not match this
            // row.
            e.errorCode = kAllBits;
            e.errorOccurred = true;
            // A negative report id has its upper four bytes set as well, so a slot of 32 bits
            // could not hold it.
            e.reportId = -7;
            e.errorDescription = "declined";
        },
        {{2, i32(53)}, {3, u32(kAllBits)}, {4, flag(true)}, {5, i64(-7)}, {6, text("declined")}}),
    filled<TransactionEndEventT>(
        [](auto& e) {
            e.status = StatusType::noTokenDataAvailable;
            e.errorCode = 500000031;
            e.errorOccurred = true;
            // The lowest 64-bit value has just its top bit set. A write cut to four bytes would
            // leave 0.
            e.reportId = INT64_MIN;
            e.errorDescription = "connection lost";
        },
        {{2, i32(47)}, {3, u32(500000031)}, {4, flag(true)}, {5, i64(INT64_MIN)}, {6, text("connection lost")}}),
    filled<DisplayMessageEventT>(
        [](auto& e) {
            // Single quotes and bare keys are not valid JSON, which does no harm here because the
            // slot carries the text as it is.
            e.messageInformation = "{title: 'Code', nonce: '123456', timeout: 60}";
            e.messageType = MessageType::v2;
        },
        {{2, text("{title: 'Code', nonce: '123456', timeout: 60}")}, {3, i32(2)}}),
    filled<SetPushTokenEventT>([](auto& e) { e.pushToken = "push-token"; }, {{2, text("push-token")}}),
    filled<SetPushTokenResultEventT>(
        [](auto& e) {
            // This event has the same slot order as the confirmation result, the transaction end
            // and the authorisation code result, which the shared layout test relies on.
            e.status = StatusType::invalidToken;
            e.errorCode = 3;
            e.errorOccurred = true;
            e.reportId = 4;
            e.errorDescription = "bad token";
        },
        {{2, i32(44)}, {3, u32(3)}, {4, flag(true)}, {5, i64(4)}, {6, text("bad token")}}),
    filled<PushReceivedEventT>(
        [](auto& e) {
            e.payload = "{\"push\":1}";
            // A bool takes one byte in its slot, and the raw check compares that byte with 1.
            e.appIsInBackground = true;
        },
        {{2, text("{\"push\":1}")}, {3, flag(true)}}),
    filled<TransactionPinRequiredRequestEventT>([](auto& e) { e.timerValue = -1; }, {{2, i32(-1)}}),
    filled<TransactionTokenRequiredRequestEventT>([](auto& e) { e.timerValue = 90; }, {{2, i32(90)}}),
    filled<ProvidePinEventT>(
        [](auto& e) {
            // Stored as 2, the highest number accepted for this enumeration.
            e.confirmationType = ConfirmationType::timeout;
            e.pin = "4711";
        },
        {{2, i32(2)}, {3, text("4711")}}),
    filled<ProvideTokenEventT>(
        [](auto& e) {
            e.confirmationType = ConfirmationType::cancel;
            e.token = "token-text";
        },
        {{2, i32(1)}, {3, text("token-text")}}),
    filled<ProvidePinResultEventT>(
        [](auto& e) {
            e.status = StatusType::invalidPin;
            // The retry counter takes slot 3 and moves the error fields up by one: errorCode is in
            // slot 4 here, but in slot 3 of the token result below.
            e.retryCounter = 2;
            e.errorCode = kAllBits;
            e.errorOccurred = true;
            e.reportId = 99;
        },
        {{2, i32(5)}, {3, i32(2)}, {4, u32(kAllBits)}, {5, flag(true)}, {6, i64(99)}}),
    filled<ProvideTokenResultEventT>(
        [](auto& e) {
            e.status = StatusType::invalidToken;
            e.errorCode = kAllBits;
            e.errorOccurred = true;
            // The last slot of this event is 5. Unlike several other results it has no error
            // description.
            e.reportId = 98;
        },
        {{2, i32(44)}, {3, u32(kAllBits)}, {4, flag(true)}, {5, i64(98)}}),
    filled<RequestTokenEventT>([](auto& e) { e.audience = "amp-rvrfhb-btahclvo"; },
                               {{2, text("amp-rvrfhb-btahclvo")}}),
    filled<RequestTokenResultEventT>(
        [](auto& e) {
            e.status = StatusType::failed;
            // The token sits between the status and the error code, so the error fields begin at
            // slot 4.
            e.token = "eyJhbGciOi.payload.sig";
            e.errorCode = 12;
            e.errorOccurred = true;
            e.reportId = 13;
        },
        {{2, i32(39)}, {3, text("eyJhbGciOi.payload.sig")}, {4, u32(12)}, {5, flag(true)}, {6, i64(13)}}),
    filled<ExchangeIamTokenEventT>(
        [](auto& e) {
            e.audience = "IDPLogin";
            // Set to true so that the raw byte differs from the default; the stored false is
            // covered by the application-form rows below.
            e.forceUpdate = true;
        },
        {{2, text("IDPLogin")}, {3, flag(true)}}),
    filled<ExchangeIamTokenResultEventT>(
        [](auto& e) {
            e.status = StatusType::cannotAcquireTokenData;
            e.token = "iam-token";
            e.errorCode = 14;
            e.errorOccurred = true;
            e.reportId = 15;
            // Slot 7 is what this result has beyond RequestTokenResultEvent. The slots before it
            // line up, and a later test reads the shorter table as this type.
            e.errorDescription = "no token";
        },
        {{2, i32(49)}, {3, text("iam-token")}, {4, u32(14)}, {5, flag(true)}, {6, i64(15)}, {7, text("no token")}}),
    filled<LoginTokenClaimsAvailableEventT>(
        [](auto& e) { e.claims = std::vector<LoginTokenClaimT>{{"sub", "user-1"}, {"email", "a@b.test"}}; },
        {{2, NestedList{0, {"sub", "email"}}}}),
    filled<GetIamAccessTokenClaimsEventT>([](auto&) {}, {}),
    filled<GetIamAccessTokenClaimsResultEventT>(
        [](auto& e) {
            // The raw list looks at slot 1 of the claims, their values, while the login claims
            // case above looks at slot 0, their keys. Between them both parts of a claim are
            // pinned to their slots.
            e.claims = std::vector<LoginTokenClaimT>{{"tenantId", "tenant-1"}, {"given_name", "Ada"}};
            // The claims come first in this table, so the status is in slot 3 rather than slot 2.
            e.status = StatusType::accessDenied;
            e.errorCode = 16;
            e.errorOccurred = true;
            e.reportId = 17;
        },
        {{2, NestedList{1, {"tenant-1", "Ada"}}}, {3, i32(35)}, {4, u32(16)}, {5, flag(true)}, {6, i64(17)}}),
    filled<GetOvtClientDataEventT>([](auto& e) { e.tenantId = "tenant-1"; }, {{2, text("tenant-1")}}),
    filled<GetOvtClientDataResultEventT>(
        [](auto& e) {
            // The four texts differ from one another, so two swapped slots would fail the raw
            // check. They fill slots 2 to 5 and push the status to slot 6.
            e.clientData = "client-data";
            e.ovtClientId = "ovt-client";
            e.codeChallange = "challenge";
            e.codeChallangeMethod = "S256";
            e.status = StatusType::internalError;
            e.errorCode = 18;
            e.errorOccurred = true;
            e.reportId = 19;
        },
        {{2, text("client-data")},
         {3, text("ovt-client")},
         {4, text("challenge")},
         {5, text("S256")},
         {6, i32(11)},
         {7, u32(18)},
         {8, flag(true)},
         {9, i64(19)}}),
    filled<SetAuthorisationCodeEventT>(
        [](auto& e) {
            e.tenantId = "tenant-1";
            // The mode stands between two texts, in slot 3, and 3 is also the highest mode
            // accepted.
            e.authenticationMode = AuthenticationMode::v3;
            e.authorisationCode = "auth-code";
            e.clientId = "client-id";
        },
        {{2, text("tenant-1")}, {3, i32(3)}, {4, text("auth-code")}, {5, text("client-id")}}),
    filled<SetAuthorisationCodeResultEventT>(
        [](auto& e) {
            // Expected as 51 in slot 2. The rest of the table follows the order of the other
            // results that end in a description.
            e.status = StatusType::cannotAcquireAccessTokenForAuthorizationCode;
            e.errorCode = 20;
            e.errorOccurred = true;
            e.reportId = 21;
            e.errorDescription = "rejected";
        },
        {{2, i32(51)}, {3, u32(20)}, {4, flag(true)}, {5, i64(21)}, {6, text("rejected")}}),
    filled<ConfigureRestEndpointEventT>(
        [](auto& e) {
            // The first endpoint has its four fields set and the second leaves two of them null,
            // so the list holds a full and a partial element. The raw check reads the address in
            // slot 1, and the equality checks cover the remaining fields.
            e.restEndpoints = std::vector<RestEndpointDataT>{
                {RestEndpointIdentifier::v4, "https://a.test", std::vector<uint8_t>{1, 2}, "tenant-a"},
                {RestEndpointIdentifier::v0, "https://b.test", std::nullopt, std::nullopt}};
        },
        {{2, NestedList{1, {"https://a.test", "https://b.test"}}}}),
    filled<GetIamAccessTokenEventT>(
        [](auto& e) {
            // Three different texts in a row make an exchange of slots 2, 3 and 4 visible.
            e.audience = "audience";
            e.scope = "openid";
            e.clientId = "client";
        },
        {{2, text("audience")}, {3, text("openid")}, {4, text("client")}}),
    filled<GetIamAccessTokenResultEventT>(
        [](auto& e) {
            e.status = StatusType::serverCancel;
            // The authorization code result keeps its identifier in the same slot 3 under another
            // name, which a later test uses.
            e.accessTokenIdentifier = "at-1";
        },
        {{2, i32(52)}, {3, text("at-1")}}),
    filled<GetIamAuthorizationCodeEventT>(
        [](auto& e) {
            // Holds the same texts as the access token request above, because the two events share
            // one slot table.
            e.audience = "audience";
            e.scope = "openid";
            e.clientId = "client";
        },
        {{2, text("audience")}, {3, text("openid")}, {4, text("client")}}),
    filled<GetIamAuthorizationCodeResultEventT>(
        [](auto& e) {
            e.status = StatusType::cannotAcquireAuthorizationCode;
            e.authCodeIdentifier = "ac-1";
        },
        {{2, i32(50)}, {3, text("ac-1")}}),
    filled<ClearIamTokenCacheEventT>(
        [](auto& e) {
            // The slot leads to a nested table, and the raw check reads the user name from slot 1
            // of it.
            e.user = UserIdentifierT{"tenant-1", "user-1"};
            e.clearBehavior = ClearIamTokenCacheClearbehavior::v2;
        },
        {{2, Nested{1, "user-1"}}, {3, i32(2)}}),
    filled<ClearIamTokenCacheResultEventT>([](auto&) {}, {}),
    filled<DecryptDataEventT>([](auto& e) { e.encryptedData = std::vector<uint8_t>{0x00, 0xFF, 0x80}; },
                              {{2, bytes({0x00, 0xFF, 0x80})}}),
    filled<DecryptDataResultEventT>(
        [](auto& e) {
            e.status = StatusType::invalidKeyLength;
            // The zero at the end must survive, which holds only if the length comes from the
            // count and not from a terminator.
            e.decryptedData = std::vector<uint8_t>{'p', 'l', 0};
            // The largest unsigned 64-bit value fills the slot completely and would read as -1
            // from a signed field.
            e.openSslErrorCode = UINT64_MAX;
            e.errorCode = 22;
            e.errorOccurred = true;
            // The counterpart to INT64_MIN above: each bit but the top one is set.
            e.reportId = INT64_MAX;
        },
        {{2, i32(16)},
         {3, bytes({'p', 'l', 0})},
         {4, u64(UINT64_MAX)},
         {5, u32(22)},
         {6, flag(true)},
         {7, i64(INT64_MAX)}}),
    filled<GenerateOtpEventT>(
        [](auto& e) {
            e.inputData = std::vector<uint8_t>{9, 8};
            e.pin = "123456";
            // The raw list reads slot 0 of this nested table, the tenant. The secure-sequence case
            // reads slot 1, the user, so the two cases cover both slots.
            e.userIdentifier = UserIdentifierT{"tenant-1", "user-1"};
        },
        {{2, bytes({9, 8})}, {3, text("123456")}, {4, Nested{0, "tenant-1"}}}),
    filled<GenerateOtpResultEventT>(
        [](auto& e) {
            e.status = StatusType::pinBlocked;
            e.otp = "987654";
            e.errorCode = 23;
            e.errorOccurred = true;
            e.reportId = 24;
            // Here the counter is negative and the delay positive; the secure-sequence result has
            // it the other way round, so both fields are checked as signed.
            e.retryCounter = -1;
            e.retryDelay = 30;
        },
        {{2, i32(34)}, {3, text("987654")}, {4, u32(23)}, {5, flag(true)}, {6, i64(24)}, {7, i32(-1)}, {8, i32(30)}}),
    filled<GenerateSecureSequenceEventT>(
        [](auto& e) {
            // A vector of a single byte has a count of 1, so the count cannot be mistaken for the
            // element, 7.
            e.inputData = std::vector<uint8_t>{7};
            e.pin = "123456";
            e.userIdentifier = UserIdentifierT{"tenant-2", "user-2"};
        },
        {{2, bytes({7})}, {3, text("123456")}, {4, Nested{1, "user-2"}}}),
    filled<GenerateSecureSequenceResultEventT>(
        [](auto& e) {
            e.status = StatusType::temporaryLocked;
            // These bytes are not valid UTF-8. A later test decodes them as the OTP result, where
            // slot 3 is text, and expects a FormatException, so keep the first byte invalid.
            e.secureSequence = std::vector<uint8_t>{0xFF, 0xAD};
            e.errorCode = 25;
            e.errorOccurred = true;
            e.reportId = 26;
            e.retryCounter = 3;
            e.retryDelay = -1;
        },
        {{2, i32(27)},
         {3, bytes({0xFF, 0xAD})},
         {4, u32(25)},
         {5, flag(true)},
         {6, i64(26)},
         {7, i32(3)},
         {8, i32(-1)}}),
    filled<EncryptDataForServerEventT>(
        [](auto& e) {
            // The slot carries this text unchanged; the raw check compares the encoded form
            // itself.
            e.publicKeyBase64 = "TUlJQklqQU5C";
            e.plaintext = "plain text";
        },
        {{2, text("TUlJQklqQU5C")}, {3, text("plain text")}}),
    filled<EncryptDataForServerResultEventT>(
        [](auto& e) {
            e.encKeyOuterBase64 = "b3V0ZXI=";
            e.encKeyInnerBase64 = "aW5uZXI=";
            // Deliberately not base64: packing and decoding must carry the text without trying to
            // interpret it.
            e.encryptedContentBase64 = "not base64 at all";
        },
        {{2, text("b3V0ZXI=")}, {3, text("aW5uZXI=")}, {4, text("not base64 at all")}}),
};

// Runs the three schema tests on each listed event. The test names come from the events, and
// GoogleTest refuses duplicate names, so an event may be listed only once.
INSTANTIATE_TEST_SUITE_P(TransactionEvents, EventSchema, ::testing::ValuesIn(kTransactionEvents), caseName);
// Runs the four object-form tests on each filled case. Naming a case calls its maker, so makers
// must work without any test set-up.
INSTANTIATE_TEST_SUITE_P(TransactionEvents, FilledEvent, ::testing::ValuesIn(kTransactionFilled), filledName);

// Guards the two lists against drifting apart: an event added to one must be added to the other,
// and both counts below must be raised.
TEST(TransactionEvents, FamilyListsEachOfItsFortyThreeEventTypesOnce)
{
    // The set drops duplicates, so 43 rows and 43 ids together mean that no id occurs twice.
    std::set<EventId> ids;
    for (const auto& c : kTransactionEvents)
        ids.insert(c.id);
    EXPECT_EQ(kTransactionEvents.size(), 43u);
    EXPECT_EQ(ids.size(), 43u);

    // The ids come from built objects, not from a written list, so a case made with the wrong
    // object type shows up as a missing id.
    std::set<EventId> filledIds;
    for (const auto& c : kTransactionFilled)
        filledIds.insert(c.make()->eventid);
    EXPECT_EQ(filledIds, ids);
}

TEST(TransactionEvents, IdWithoutEventClassRaisesNotImplemented)
{
    // A readable table with no fields set, so the failure can come only from the id and not from
    // damaged bytes.
    const auto bytes = handBuilt(2, [](Builder&) {});
    try {
        // Goes to decodeEvent directly with the bare number, since the point is an id that no
        // class answers to.
        decodeEvent(0, bytes);
        FAIL() << "id 0 has no event class";
    } catch (const common::Exception& error) {
        EXPECT_EQ(error.message(), "Event class for ID kTransactionTimeout is not implemented");
    }
}

// Types belong in one group only if their slots agree in kind, width and meaning of the bits,
// because repacking through another type must give identical bytes.
TEST(TransactionEvents, EventsSharingOneSlotTableReadEachOthersBytes)
{
    // Two groups of four and five groups of two give 16 + 16 + 5 * 4 = 52 decodes. The OTP and
    // secure-sequence results are left out, as slot 3 is text in one and bytes in the other.
    const std::vector<std::vector<EventId>> groups = {
        {EventId::StartDisplayMessageEvent, EventId::StartTransactionEvent, EventId::GetIamAccessTokenClaimsEvent,
         EventId::ClearIamTokenCacheResultEvent},
        {EventId::DisplayConfirmationResultEvent, EventId::TransactionEndEvent, EventId::SetPushTokenResultEvent,
         EventId::SetAuthorisationCodeResultEvent},
        {EventId::TransactionPinRequiredRequestEvent, EventId::TransactionTokenRequiredRequestEvent},
        {EventId::ProvidePinEvent, EventId::ProvideTokenEvent},
        {EventId::GetIamAccessTokenEvent, EventId::GetIamAuthorizationCodeEvent},
        {EventId::GetIamAccessTokenResultEvent, EventId::GetIamAuthorizationCodeResultEvent},
        {EventId::GenerateOtpEvent, EventId::GenerateSecureSequenceEvent},
    };
    // The objects come from the filled list, so each slot of the shared tables is present while it
    // is read as another type.
    for (const auto& group : groups)
        expectOneLayout(kTransactionFilled, group);
}

TEST(TransactionEvents, FieldsThatDifferPerEventKeepTheirOwnSlotMeaning)
{
    // The same slot under another name.
    const auto pin = filledObject(kTransactionFilled, EventId::ProvidePinEvent);
    // The PIN 4711 lies in slot 3, which the token event reads as its token. The confirmation type
    // in slot 2 has the same enumeration in both.
    const auto asToken = decode(EventId::ProvideTokenEvent, pack(*pin));
    EXPECT_EQ(as<ProvideTokenEventT>(*asToken).token, std::optional<std::string>("4711"));

    const auto accessToken = filledObject(kTransactionFilled, EventId::GetIamAccessTokenResultEvent);
    // Slot 3 again: the access token identifier at-1 comes back as the authorization code
    // identifier.
    const auto asCode = decode(EventId::GetIamAuthorizationCodeResultEvent, pack(*accessToken));
    EXPECT_EQ(as<GetIamAuthorizationCodeResultEventT>(*asCode).authCodeIdentifier, std::optional<std::string>("at-1"));

    // Slot 3 is text in the OTP result and bytes in the secure-sequence result.
    const auto otp = filledObject(kTransactionFilled, EventId::GenerateOtpResultEvent);
    // This works because strings and byte vectors share one form, a count followed by the bytes.
    // The count is 6 for 987654 and does not include the string's terminator, so six digits come
    // back.
    const auto asSequence = decode(EventId::GenerateSecureSequenceResultEvent, pack(*otp));
    EXPECT_EQ(as<GenerateSecureSequenceResultEventT>(*asSequence).secureSequence,
              (std::vector<uint8_t>{'9', '8', '7', '6', '5', '4'}));
    // The reverse direction does not work for any bytes: text is checked as UTF-8 while decoding,
    // and the filled sequence starts with 0xFF.
    const auto sequence = filledObject(kTransactionFilled, EventId::GenerateSecureSequenceResultEvent);
    EXPECT_THROW(decode(EventId::GenerateOtpResultEvent, pack(*sequence)), common::FormatException)
        << "0xFF begins no UTF-8 sequence";

    // The exchange result has one slot more; a table that ends before it reads it as null.
    const auto requested = filledObject(kTransactionFilled, EventId::RequestTokenResultEvent);
    // The request result has 7 slots and the exchange result 8. Slots 2 to 6 hold the same fields,
    // so token and report id carry over, and slot 7 lies past the end of the vtable.
    const auto exchanged = decode(EventId::ExchangeIamTokenResultEvent, pack(*requested));
    const auto& result = as<ExchangeIamTokenResultEventT>(*exchanged);
    EXPECT_EQ(result.token, std::optional<std::string>("eyJhbGciOi.payload.sig"));
    EXPECT_EQ(result.reportId, 13);
    EXPECT_EQ(result.errorDescription, std::nullopt);
}

// Four-byte values come back bit for bit. A bool is different: any non-zero byte reads as true and
// is packed as 1, so 0x80 in slot 5 of the banner reads 1 and is stored as 1.
TEST(TransactionEvents, StoredScalarsReadAtTheirSignednessAndPackBackUnchanged)
{
    // The columns are event, slot, width in bytes, stored bits, reader, value read and bits packed
    // again. Signed fields expect -1 and unsigned ones 4294967295 from the same stored bits. The
    // bool rows use bytes other than 1 to show that the whole byte counts, not just its lowest
    // bit.
    const StoredScalar rows[] = {
        {EventId::TriggerBannerEvent, 4, 4, kAllBits, FIELD(TriggerBannerEventT, timer), -1, kAllBits},
        {EventId::TriggerBannerEvent, 5, 1, 0x80, FIELD(TriggerBannerEventT, execute), 1, 1},
        {EventId::DisplayConfirmationRequestEvent, 2, 4, kAllBits, FIELD(DisplayConfirmationRequestEventT, timerValue),
         -1, kAllBits},
        {EventId::DisplayConfirmationResultEvent, 3, 4, kAllBits, FIELD(DisplayConfirmationResultEventT, errorCode),
         4294967295, kAllBits},
        {EventId::TransactionEndEvent, 3, 4, kAllBits, FIELD(TransactionEndEventT, errorCode), 4294967295, kAllBits},
        {EventId::TransactionEndEvent, 4, 1, 0xFF, FIELD(TransactionEndEventT, errorOccurred), 1, 1},
        {EventId::SetPushTokenResultEvent, 3, 4, kAllBits, FIELD(SetPushTokenResultEventT, errorCode), 4294967295,
         kAllBits},
        {EventId::PushReceivedEvent, 3, 1, 0x10, FIELD(PushReceivedEventT, appIsInBackground), 1, 1},
        {EventId::TransactionPinRequiredRequestEvent, 2, 4, kAllBits,
         FIELD(TransactionPinRequiredRequestEventT, timerValue), -1, kAllBits},
        {EventId::TransactionTokenRequiredRequestEvent, 2, 4, kAllBits,
         FIELD(TransactionTokenRequiredRequestEventT, timerValue), -1, kAllBits},
        {EventId::ProvidePinResultEvent, 3, 4, kAllBits, FIELD(ProvidePinResultEventT, retryCounter), -1, kAllBits},
        {EventId::ProvidePinResultEvent, 4, 4, kAllBits, FIELD(ProvidePinResultEventT, errorCode), 4294967295,
         kAllBits},
        {EventId::ProvidePinResultEvent, 5, 1, 0x02, FIELD(ProvidePinResultEventT, errorOccurred), 1, 1},
        {EventId::ProvideTokenResultEvent, 3, 4, kAllBits, FIELD(ProvideTokenResultEventT, errorCode), 4294967295,
         kAllBits},
        {EventId::RequestTokenResultEvent, 4, 4, kAllBits, FIELD(RequestTokenResultEventT, errorCode), 4294967295,
         kAllBits},
        {EventId::ExchangeIamTokenEvent, 3, 1, 0x7F, FIELD(ExchangeIamTokenEventT, forceUpdate), 1, 1},
        {EventId::ExchangeIamTokenResultEvent, 4, 4, kAllBits, FIELD(ExchangeIamTokenResultEventT, errorCode),
         4294967295, kAllBits},
        {EventId::ExchangeIamTokenResultEvent, 5, 1, 0x40, FIELD(ExchangeIamTokenResultEventT, errorOccurred), 1, 1},
        {EventId::GetIamAccessTokenClaimsResultEvent, 4, 4, kAllBits,
         FIELD(GetIamAccessTokenClaimsResultEventT, errorCode), 4294967295, kAllBits},
        {EventId::GetOvtClientDataResultEvent, 7, 4, kAllBits, FIELD(GetOvtClientDataResultEventT, errorCode),
         4294967295, kAllBits},
        {EventId::GetOvtClientDataResultEvent, 8, 1, 0x03, FIELD(GetOvtClientDataResultEventT, errorOccurred), 1, 1},
        {EventId::SetAuthorisationCodeResultEvent, 3, 4, kAllBits, FIELD(SetAuthorisationCodeResultEventT, errorCode),
         4294967295, kAllBits},
        {EventId::DecryptDataResultEvent, 5, 4, kAllBits, FIELD(DecryptDataResultEventT, errorCode), 4294967295,
         kAllBits},
        {EventId::DecryptDataResultEvent, 6, 1, 0xFE, FIELD(DecryptDataResultEventT, errorOccurred), 1, 1},
        {EventId::GenerateOtpResultEvent, 4, 4, kAllBits, FIELD(GenerateOtpResultEventT, errorCode), 4294967295,
         kAllBits},
        {EventId::GenerateOtpResultEvent, 7, 4, kAllBits, FIELD(GenerateOtpResultEventT, retryCounter), -1, kAllBits},
        {EventId::GenerateOtpResultEvent, 8, 4, kAllBits, FIELD(GenerateOtpResultEventT, retryDelay), -1, kAllBits},
        {EventId::GenerateSecureSequenceResultEvent, 5, 1, 0x20,
         FIELD(GenerateSecureSequenceResultEventT, errorOccurred), 1, 1},
    };
    // Each row builds its own buffer and sets its own trace, so a failing row names its event and
    // slot and the others still run.
    for (const auto& row : rows)
        expectStoredScalar(row);
}

// The rows probe the upper edge of several enumerations: 53 is accepted as a status and 54
// refused, and 2 is accepted as a message type and 3 refused. The same enumeration is repeated for
// different events, because each event reads its slot on its own.
TEST(TransactionEvents, EnumerationSlotsAcceptTheirSetAndRefuseAnyOtherNumber)
{
    // An empty text means that the value decodes. Otherwise the whole message is compared, so
    // rewording it breaks these rows. The -1 rows show that the number is reported as signed, and
    // the last row puts 9999 into slot 0, where the event id itself is checked.
    const StoredEnum rows[] = {
        {EventId::TriggerBannerEvent, 2, 1, ""},
        {EventId::TriggerBannerEvent, 2, 3, "Invalid value 3 for bit flag enum BannerType"},
        {EventId::TriggerBannerEvent, 2, -1, "Invalid value -1 for bit flag enum BannerType"},
        {EventId::DisplayConfirmationEvent, 2, 2, ""},
        {EventId::DisplayConfirmationEvent, 2, 3, "Invalid value 3 for bit flag enum ConfirmationType"},
        {EventId::ProvidePinEvent, 2, 3, "Invalid value 3 for bit flag enum ConfirmationType"},
        {EventId::ProvideTokenEvent, 2, 3, "Invalid value 3 for bit flag enum ConfirmationType"},
        {EventId::DisplayMessageEvent, 3, 2, ""},
        {EventId::DisplayMessageEvent, 3, 3, "Invalid value 3 for bit flag enum MessageType"},
        {EventId::TransactionEndEvent, 2, 53, ""},
        {EventId::TransactionEndEvent, 2, 54, "Invalid value 54 for bit flag enum StatusType"},
        {EventId::DisplayConfirmationResultEvent, 2, -1, "Invalid value -1 for bit flag enum StatusType"},
        {EventId::ProvidePinResultEvent, 2, 54, "Invalid value 54 for bit flag enum StatusType"},
        {EventId::GetIamAccessTokenClaimsResultEvent, 3, 54, "Invalid value 54 for bit flag enum StatusType"},
        {EventId::GetOvtClientDataResultEvent, 6, 54, "Invalid value 54 for bit flag enum StatusType"},
        {EventId::SetAuthorisationCodeEvent, 3, 3, ""},
        {EventId::SetAuthorisationCodeEvent, 3, 4, "Invalid value 4 for bit flag enum AuthenticationMode"},
        {EventId::ClearIamTokenCacheEvent, 3, 2, ""},
        {EventId::ClearIamTokenCacheEvent, 3, 3, "Invalid value 3 for bit flag enum ClearIamTokenCacheClearbehavior"},
        {EventId::GetIamAuthorizationCodeResultEvent, 2, 54, "Invalid value 54 for bit flag enum StatusType"},
        {EventId::DecryptDataResultEvent, 2, 54, "Invalid value 54 for bit flag enum StatusType"},
        {EventId::GenerateSecureSequenceResultEvent, 2, 54, "Invalid value 54 for bit flag enum StatusType"},
        {EventId::TriggerBannerEvent, 0, 9999, "Invalid value 9999 for bit flag enum EventId"},
    };
    // Accepted rows are also packed again and must keep their number in the same slot.
    for (const auto& row : rows)
        expectStoredEnum(row);
}

// Null and empty are different states on the wire: a null field has no vtable entry, while an
// empty one has an entry that leads to a count of 0 or to a table with no fields.
TEST(TransactionEvents, EmptyValuesStayPresentAndEmpty)
{
    // The rows cover strings, byte vectors, vectors of tables and nested tables. The last column
    // is true for the nested tables, the trace context in slot 1 and the two user identifiers,
    // because those have a vtable to inspect instead of a count.
    const EmptyField rows[] = {
        {maker<StartTransactionEventT>([](auto& e) { e.traceContext = TraceContextT{}; }), 1, true},
        {maker<TriggerBannerEventT>([](auto& e) { e.payload = ""; }), 3, false},
        {maker<DisplayConfirmationRequestEventT>([](auto& e) { e.transactionInformation = ""; }), 3, false},
        {maker<DisplayMessageEventT>([](auto& e) { e.messageInformation = ""; }), 2, false},
        {maker<ProvidePinEventT>([](auto& e) { e.pin = ""; }), 3, false},
        {maker<ProvideTokenEventT>([](auto& e) { e.token = ""; }), 3, false},
        {maker<RequestTokenResultEventT>([](auto& e) { e.token = ""; }), 3, false},
        {maker<ExchangeIamTokenResultEventT>([](auto& e) { e.errorDescription = ""; }), 7, false},
        {maker<LoginTokenClaimsAvailableEventT>([](auto& e) { e.claims = std::vector<LoginTokenClaimT>{}; }), 2, false},
        {maker<GetIamAccessTokenClaimsResultEventT>([](auto& e) { e.claims = std::vector<LoginTokenClaimT>{}; }), 2,
         false},
        {maker<GetOvtClientDataResultEventT>([](auto& e) { e.ovtClientId = ""; }), 3, false},
        {maker<SetAuthorisationCodeEventT>([](auto& e) { e.authorisationCode = ""; }), 4, false},
        {maker<ConfigureRestEndpointEventT>([](auto& e) { e.restEndpoints = std::vector<RestEndpointDataT>{}; }), 2,
         false},
        {maker<GetIamAccessTokenResultEventT>([](auto& e) { e.accessTokenIdentifier = ""; }), 3, false},
        {maker<ClearIamTokenCacheEventT>([](auto& e) { e.user = UserIdentifierT{}; }), 2, true},
        {maker<DecryptDataEventT>([](auto& e) { e.encryptedData = std::vector<uint8_t>{}; }), 2, false},
        {maker<DecryptDataResultEventT>([](auto& e) { e.decryptedData = std::vector<uint8_t>{}; }), 3, false},
        {maker<GenerateOtpEventT>([](auto& e) { e.inputData = std::vector<uint8_t>{}; }), 2, false},
        {maker<GenerateOtpEventT>([](auto& e) { e.userIdentifier = UserIdentifierT{}; }), 4, true},
        {maker<GenerateOtpResultEventT>([](auto& e) { e.otp = ""; }), 3, false},
        {maker<GenerateSecureSequenceResultEventT>([](auto& e) { e.secureSequence = std::vector<uint8_t>{}; }), 3,
         false},
        {maker<EncryptDataForServerResultEventT>([](auto& e) { e.encryptedContentBase64 = ""; }), 4, false},
    };
    // After the raw check each row is decoded and compared with its object, so an empty value that
    // came back as null would fail as well.
    for (const auto& row : rows)
        expectEmptyField(row);
}

// Unlike the filled cases, these objects carry no trace context, so slot 1 is missing from every
// list of present slots.
TEST(TransactionEvents, RequestsAsTheApplicationBuildsThemHoldOnlyTheirSetSlots)
{
    // The second column is the exact list of present slots. The third checks raw values where they
    // add something, and an empty one means that presence alone is compared.
    const SentForm rows[] = {
        {maker<StartDisplayMessageEventT>([](auto&) {}), {0}, {}},
        {maker<StartTransactionEventT>([](auto&) {}), {0}, {}},
        {maker<DisplayConfirmationEventT>([](auto& e) {
             // Stored as 0, yet slot 2 is expected to be present: scalars are written even when
             // they equal their default.
             e.confirmationType = ConfirmationType::accept;
             e.transactionInformation = kTransactionText;
         }),
         {0, 2, 3},
         {{2, i32(0)}, {3, text(kTransactionText)}}},
        {maker<RequestTokenEventT>([](auto& e) { e.audience = "amp-rvrfhb-btahclvo"; }), {0, 2}, {}},
        {maker<ExchangeIamTokenEventT>([](auto& e) {
             e.audience = "IDPLogin";
             // A false flag still takes its slot, for the same reason, so slot 3 is listed and
             // holds the byte 0.
             e.forceUpdate = false;
         }),
         {0, 2, 3},
         {{3, flag(false)}}},
        {maker<GetIamAccessTokenClaimsEventT>([](auto&) {}), {0}, {}},
        {maker<GetOvtClientDataEventT>([](auto& e) { e.tenantId = "tenant-1"; }), {0, 2}, {}},
        {maker<GetOvtClientDataEventT>([](auto&) {}), {0}, {}},
        {maker<SetAuthorisationCodeEventT>([](auto& e) {
             e.tenantId = "tenant-1";
             // Mode 0 is written out like other scalars. The row after this one shows it again:
             // with nothing set, slot 3 is present beside slot 0.
             e.authenticationMode = AuthenticationMode::v0;
             // An empty code is sent as an empty string, so slot 4 is present. Leaving the field
             // null would drop the slot from the list.
             e.authorisationCode = "";
             e.clientId = "client-id";
         }),
         {0, 2, 3, 4, 5},
         {{3, i32(0)}, {4, text("")}}},
        {maker<SetAuthorisationCodeEventT>([](auto&) {}), {0, 3}, {}},
        // Nobody signed in: the user table is there, with both strings absent.
        {maker<ClearIamTokenCacheEventT>([](auto& e) {
             e.user = UserIdentifierT{};
             // The behaviour is 0 here and is still written, which the raw check on slot 3
             // confirms.
             e.clearBehavior = ClearIamTokenCacheClearbehavior::v0;
         }),
         {0, 2, 3},
         {{3, i32(0)}}},
    };
    for (const auto& row : rows)
        expectSentForm(row);
}

// A claim list is a plain sequence, not a map: repeated keys stay, and so do claims that lack a
// key, a value or both.
TEST(TransactionEvents, ClaimListsKeepOrderDuplicatesAndMissingParts)
{
    // Five claims: a complete one, one without a key, one without a value, a second claim with the
    // key of the first, and one with neither part. The last is a table with no slots set, but it
    // still counts as an element.
    const std::vector<LoginTokenClaimT> claims = {
        {"sub", "first"},  {std::nullopt, "no key"},     {"email", std::nullopt},
        {"sub", "second"}, {std::nullopt, std::nullopt}};
    // Both events keep their claims in slot 2, so the same expectations can be applied to the two
    // of them.
    GetIamAccessTokenClaimsResultEventT result;
    result.claims = claims;
    LoginTokenClaimsAvailableEventT pushed;
    pushed.claims = claims;

    // The casts give both pointers the common base type, which the braced list needs to deduce a
    // single element type.
    for (const EventT* event : {static_cast<const EventT*>(&result), static_cast<const EventT*>(&pushed)}) {
        SCOPED_TRACE(std::string(event->className()));
        const auto bytes = pack(*event);
        // Reads the list column by column. This pass takes slot 0 of each element, the key, and a
        // nullopt stands for a slot that is absent.
        expectRaw(bytes, 2, NestedList{0, {"sub", std::nullopt, "email", "sub", std::nullopt}});
        // The second pass takes slot 1, the value. Comparing by index also proves the order, since
        // first and second belong to elements 0 and 3.
        expectRaw(bytes, 2, NestedList{1, {"first", "no key", std::nullopt, "second", std::nullopt}});
        EXPECT_TRUE(decode(event->eventid, bytes)->equals(*event));
    }
}

TEST(TransactionEvents, RestEndpointListKeepsOrderAndChecksEachIdentifier)
{
    ConfigureRestEndpointEventT event;
    // The first and last endpoints differ only in their bytes, empty in one and null in the other,
    // so a decoder that confused the two states would break the equality check below.
    event.restEndpoints = std::vector<RestEndpointDataT>{
        {RestEndpointIdentifier::v3, "https://c.test", std::vector<uint8_t>{}, "t3"},
        {RestEndpointIdentifier::v0, std::nullopt, std::vector<uint8_t>{0xFF}, std::nullopt},
        {RestEndpointIdentifier::v3, "https://c.test", std::nullopt, "t3"}};
    const auto bytes = pack(event);
    // The raw check reads the tenant from slot 3 of each element; the middle one has none.
    expectRaw(bytes, 2, NestedList{3, {"t3", std::nullopt, "t3"}});
    const auto decoded = decode(EventId::ConfigureRestEndpointEvent, bytes);
    EXPECT_TRUE(decoded->equals(event));
    // Reads the list once more through the reader class, without an object form in between.
    const auto view = ConfigureRestEndpointEvent::fromBytes(bytes).restEndpoints();
    // Both assertions stop the test before an empty optional is dereferenced or a missing element
    // is indexed.
    ASSERT_TRUE(view.has_value());
    ASSERT_EQ(view->size(), 3u);
    EXPECT_EQ((*view)[0].restEndpointIdentifier(), RestEndpointIdentifier::v3);
    EXPECT_EQ((*view)[1].serviceUrl(), std::nullopt);

    // An element's identifier is checked like an event's own slot: absent reads 0, 5 is refused.
    for (const auto& [stored, error] : std::vector<std::pair<std::optional<int32_t>, std::string>>{
             {std::nullopt, ""}, {5, "Invalid value 5 for bit flag enum RestEndpointIdentifier"}}) {
        // Built step by step because children must be finished before the table that refers to
        // them is opened: first the element, then the vector, then the root table. handBuilt opens
        // the root table at once, so it does not fit here.
        Builder builder;
        const uint32_t elementStart = builder.startTable();
        // Without a value slot 0 stays unwritten, though the element's vtable still has its four
        // entries.
        if (stored)
            builder.addScalar<int32_t>(0, *stored);
        const uint32_t element = builder.endTable(elementStart, 4);
        // A vector with one table offset. The bare position is taken out of the typed offset,
        // because addOffset is given a plain number.
        const uint32_t vector = builder.CreateVector(std::vector<flatbuffers::Offset<void>>{element}).o;
        const uint32_t start = builder.startTable();
        builder.addOffset(2, vector);
        builder.finishEvent(builder.endTable(start, 3));
        // The bytes are copied out because the builder and its buffer go away at the end of this
        // round.
        const std::vector<uint8_t> handMade(builder.GetBufferPointer(), builder.GetBufferPointer() + builder.GetSize());
        if (error.empty()) {
            const auto read = decode(EventId::ConfigureRestEndpointEvent, handMade);
            // Refers into the decoded event, so read must stay alive as long as endpoints is used.
            const auto& endpoints = *as<ConfigureRestEndpointEventT>(*read).restEndpoints;
            ASSERT_EQ(endpoints.size(), 1u);
            // The element had no field written, so it must equal a default-constructed one, with 0
            // as its identifier.
            EXPECT_EQ(endpoints[0], RestEndpointDataT{});
        } else {
            try {
                // The list has to be decoded for the identifier to be checked, and the bad element
                // makes the decoding of the whole event fail.
                decode(EventId::ConfigureRestEndpointEvent, handMade);
                ADD_FAILURE() << "decoded identifier 5";
            } catch (const common::StateError& e) {
                EXPECT_EQ(e.message(), error);
            }
        }
    }
}

// Damages just the count of a byte vector. The table around it stays valid, so decoding gets as
// far as the vector before it runs out of bytes.
TEST(TransactionEvents, ByteVectorRunningPastTheBufferFailsAtTheFirstMissingByte)
{
    DecryptDataEventT event;
    event.encryptedData = std::vector<uint8_t>(16, 0x11);
    auto bytes = pack(event);
    // The slot holds an offset counted from its own position, so adding the two gives the position
    // of the vector's count.
    const std::size_t vector = rootField(bytes, 2) + wire::u32(bytes, rootField(bytes, 2));
    // Far more than the 16 bytes stored, and more than the whole small buffer holds.
    const uint32_t tooLong = 1000;
    // Overwrites the four-byte count in place; the size of the buffer does not change.
    std::memcpy(bytes.data() + vector, &tooLong, 4);
    try {
        decode(EventId::DecryptDataEvent, bytes);
        FAIL() << "read past the buffer";
    } catch (const common::IndexError& error) {
        EXPECT_EQ(error.message(), "Index out of range");
        // The reported index is the first position past the end, not the end that the count
        // claims. This pins reading that goes byte by byte and stops at the first one missing.
        EXPECT_EQ(error.index(), static_cast<int64_t>(bytes.size()));
    }
}

} // namespace
