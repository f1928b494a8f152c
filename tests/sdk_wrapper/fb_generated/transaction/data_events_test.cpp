// Wire checks of the property, data-entry, HTTP request, update, information, device
// and licence-text events.

#include <set>

#include <gtest/gtest.h>

#include "common/errors.h"
#include "event_checks.h"
#include "sdk_wrapper/fb_generated/data_events_generated.h"
#include "sdk_wrapper/fb_generated/wire_support.h"

namespace {

using namespace sdk_wrapper::fb_generated;
using namespace event_checks;

// Checks one family of events against tables of expected wire contents: which slots an event
// fills, what raw value each setter leaves in its slot, and how unusual stored numbers are read.
// The rows are plain data handed to the shared checkers of event_checks.h, either through
// parameterised suites or through loops in the tests below. Later tests build on the same two
// tables, kDataEvents and kDataFilled, so a new event type needs a row in both. FIELD supplies a
// getter that widens a member to int64_t, which keeps an unsigned 4294967295 distinct from a
// signed -1.
#define FIELD(Type, name) [](const EventT& e) -> int64_t { return as<Type>(e).name; }

// One bit pattern with two readings: 4294967295 from an unsigned 32-bit slot and -1 from a signed
// one. The scalar rows use it to tell the two apart.
constexpr uint32_t kAllBits = 0xFFFFFFFFu;
constexpr const char* kFormType = "application/x-www-form-urlencoded";
// Must stay above kDataFilled, whose initialiser reads it. Namespace-scope objects in one source
// file are initialised in order of definition, so a later definition would still be empty at that
// point.
const std::vector<uint8_t> kExtraData = {'Q', 'v', 'E', 'x', 't', 'r', 'a', '8'};

std::vector<uint8_t> digestBytes()
{
    // The size is fixed first and the bytes then run from 0xE0 to 0xFF, since 0xE0 + 31 is 255. No
    // value wraps, all differ and all have the top bit set, so a shifted, reordered or
    // sign-damaged copy would not compare equal.
    std::vector<uint8_t> digest(32);
    for (std::size_t i = 0; i < digest.size(); ++i)
        digest[i] = static_cast<uint8_t>(0xE0 + i);
    return digest;
}

// A row gives the event id, the slot count and the slots filled when nothing has been set. Scalars
// and enums are written at their defaults while absent strings, byte vectors and tables are not:
// GetPropertyEvent has 4 slots and fills 0 and 3, the event id and the owner, but not slot 2, the
// key. Slot 1 appears in no row. Adding a field changes the count and, for a scalar, the list too.
const std::vector<EventCase> kDataEvents = {
    {EventId::GetInformationEvent, 2, {0}, std::nullopt},
    {EventId::GetUpdateInformationEvent, 2, {0}, std::nullopt},
    {EventId::UpdateEvent, 2, {0}, std::nullopt},
    {EventId::GetPropertyEvent, 4, {0, 3}, std::nullopt},
    {EventId::SetPropertyEvent, 8, {0, 4, 5, 6, 7}, std::nullopt},
    {EventId::GetPropertyResultEvent, 11, {0, 2, 4, 5, 6, 7, 8, 9}, std::nullopt},
    {EventId::SetPropertyResultEvent, 9, {0, 2, 3, 4, 5, 6, 7}, std::nullopt},
    {EventId::GetInformationResultEvent, 16, {0}, std::nullopt},
    {EventId::UpdateInformationEvent, 11, {0, 2, 5, 7, 8, 9, 10}, std::nullopt},
    {EventId::UpdateResultEvent, 6, {0, 2, 3, 4, 5}, std::nullopt},
    {EventId::OpenInfoUrlEvent, 2, {0}, std::nullopt},
    {EventId::OpenInfoUrlResultEvent, 6, {0, 2, 3, 4, 5}, std::nullopt},
    {EventId::GetDataEntryEvent, 3, {0}, std::nullopt},
    {EventId::GetDataEntryResultEvent, 4, {0, 2}, std::nullopt},
    {EventId::SetDataEntryEvent, 4, {0}, std::nullopt},
    {EventId::SetDataEntryResultEvent, 3, {0, 2}, std::nullopt},
    {EventId::SetDeviceNameEvent, 3, {0}, std::nullopt},
    {EventId::SetDeviceNameResultEvent, 7, {0, 2, 3, 4, 5}, std::nullopt},
    {EventId::GetDeviceInformationEvent, 3, {0}, std::nullopt},
    {EventId::GetDeviceInformationResultEvent, 4, {0}, std::nullopt},
    {EventId::CreateHttpCommonRequestEvent, 14, {0, 3, 12, 13}, std::nullopt},
    {EventId::CreateHttpCommonRequestResultEvent, 8, {0, 2, 3}, std::nullopt},
    {EventId::ExecuteUpdateResultEvent, 6, {0, 2, 3, 4, 5}, std::nullopt},
    {EventId::RequestLicensesEvent, 2, {0}, std::nullopt},
    {EventId::RequestLicensesResultEvent, 3, {0}, std::nullopt},
};

// A case pairs a setter with the raw values expected in the packed slots, so a mistake made alike
// in packing and unpacking still shows up. Nested{3, "1.2.345"} looks at slot 3 of a child table,
// and NestedList{0, ...} at slot 0 of each list element. Neighbouring fields of the same kind
// mostly get different values, so that swapped slots are noticed. Events without fields of their
// own have an empty setter and nothing to expect.
const std::vector<FilledCase> kDataFilled = {
    filled<GetInformationEventT>([](auto&) {}, {}),
    filled<GetUpdateInformationEventT>([](auto&) {}, {}),
    filled<UpdateEventT>([](auto&) {}, {}),
    filled<GetPropertyEventT>(
        [](auto& e) {
            e.propertyKey = "QV.DeviceName";
            // Enum members are expected as signed 32-bit numbers, so v2 has to appear as 2 in slot
            // 3.
            e.propertyOwner = PropertyOwnerType::v2;
        },
        {{2, text("QV.DeviceName")}, {3, i32(2)}}),
    filled<SetPropertyEventT>(
        [](auto& e) {
            e.propertyKey = "QV.fcmQrCodeNonce";
            e.propertyValue = std::vector<uint8_t>{'b', 'G', '9', 'n'};
            // The one negative enumerator used here. It must be stored as -1 in 32 bits; a
            // narrower or unsigned slot would not give that value back.
            e.propertyType = PropertyType::vMinus1;
            e.propertyOwner = PropertyOwnerType::v1;
            e.propertyTtl = kAllBits;
            // Only the top bit is set, which a signed reading would turn negative. The expected
            // value is therefore stated as unsigned.
            e.propertyFlags = 0x80000000u;
        },
        {{2, text("QV.fcmQrCodeNonce")},
         {3, bytes({'b', 'G', '9', 'n'})},
         {4, i32(-1)},
         {5, i32(1)},
         {6, u32(kAllBits)},
         {7, u32(0x80000000u)}}),
    filled<GetPropertyResultEventT>(
        [](auto& e) {
            e.status = StatusType::propertyNotExists;
            // The value is raw bytes, not text: 0xC3 and 0xA4 lie outside ASCII and must come
            // through unaltered.
            e.propertyValue = std::vector<uint8_t>{'P', 'C', 0xC3, 0xA4};
            e.propertyType = PropertyType::v4;
            // The small numbers count up from 1 so that the three neighbouring unsigned slots 5, 6
            // and 7 cannot be exchanged unnoticed.
            e.propertyTtl = 1;
            e.propertyFlags = 2;
            e.errorCode = 3;
            e.errorOccurred = true;
            // Negative on purpose: the report id is a signed 64-bit slot, unlike the unsigned
            // error code two slots before it.
            e.reportId = -4;
            e.errorDescription = "missing";
        },
        {{2, i32(15)},
         {3, bytes({'P', 'C', 0xC3, 0xA4})},
         {4, i32(4)},
         {5, u32(1)},
         {6, u32(2)},
         {7, u32(3)},
         {8, flag(true)},
         {9, i64(-4)},
         {10, text("missing")}}),
    filled<SetPropertyResultEventT>(
        [](auto& e) {
            e.status = StatusType::readOnly;
            // Three unsigned codes sit side by side in slots 3, 4 and 5. The values 5, 6 and 7
            // tell the subsystem, its own error code and the general error code apart.
            e.setPropertyResultSubSystem = 5;
            e.setPropertyResultErrorCode = 6;
            e.errorCode = 7;
            e.errorOccurred = true;
            e.reportId = 8;
            e.errorDescription = "read only";
        },
        {{2, i32(26)}, {3, u32(5)}, {4, u32(6)}, {5, u32(7)}, {6, flag(true)}, {7, i64(8)}, {8, text("read only")}}),
    filled<GetInformationResultEventT>(
        [](auto& e) {
            e.sdkVersion = "5.1.0";
            e.serialNumber = "SN-1";
            e.locale = "de_CH";
            // Only the last field of the child table is compared on the wire, slot 3 with the text
            // form. Reaching it depends on the three numbers keeping slots 0 to 2.
            e.version = VersionT{1, 2, 345, "1.2.345"};
            e.appName = "Authenticator";
            // The byte vectors in this event are filled with their own slot number, here 7 and
            // below 13, 14 and 15, so a value in the wrong slot names the slot it came from.
            e.bytes7 = std::vector<uint8_t>{7};
            e.tokenIssuerServiceUrl = "https://issuer.test";
            e.addressBookServiceUrl = "https://book.test";
            e.messageRouterUrl = "https://router.test";
            e.loggedInUser = UserIdentifierT{"tenant-1", "user-1"};
            // The aggregate is filled by position, so the order of these four values has to follow
            // the member order. The redirect address is last and is looked up in child slot 3.
            e.iamConfigurationData =
                IamConfigurationDataT{"client", "https://iam.test", std::vector<uint8_t>{1, 2, 3}, "app://redirect"};
            e.bytes13 = std::vector<uint8_t>{13};
            e.bytes14 = std::vector<uint8_t>{14, 14};
            // The trailing vectors differ in length as well as content: one byte in slot 13, two
            // in slot 14, three in slot 15.
            e.bytes15 = std::vector<uint8_t>{15, 15, 15};
        },
        {{2, text("5.1.0")},
         {3, text("SN-1")},
         {4, text("de_CH")},
         {5, Nested{3, "1.2.345"}},
         {6, text("Authenticator")},
         {7, bytes({7})},
         {8, text("https://issuer.test")},
         {9, text("https://book.test")},
         {10, text("https://router.test")},
         {11, Nested{1, "user-1"}},
         {12, Nested{3, "app://redirect"}},
         {13, bytes({13})},
         {14, bytes({14, 14})},
         {15, bytes({15, 15, 15})}}),
    filled<UpdateInformationEventT>(
        [](auto& e) {
            e.status = StatusType::updateNecessary;
            // The percent sequence has to stay as written; a decoded space would no longer match
            // the expected text.
            e.updateUrl = "https://download.test/updater%20windows.zip";
            e.infoUrl = "https://info.test";
            e.updateType = UpdateType::v1;
            e.digest = digestBytes();
            // Half of the unsigned range, 2147483648. Read as signed it would be a negative
            // lifetime.
            e.expiresInSeconds = 0x80000000u;
            e.errorCode = kAllBits;
            e.errorOccurred = true;
            e.reportId = 9;
        },
        {{2, i32(8)},
         {3, text("https://download.test/updater%20windows.zip")},
         {4, text("https://info.test")},
         {5, i32(1)},
         {6, bytes(digestBytes())},
         {7, u32(0x80000000u)},
         {8, u32(kAllBits)},
         {9, flag(true)},
         {10, i64(9)}}),
    filled<UpdateResultEventT>(
        [](auto& e) {
            // The highest status that the enumeration rows below accept; 8 is refused there.
            e.updateStatus = UpdateStatus::v7;
            e.errorCode = 10;
            e.errorOccurred = true;
            e.reportId = 11;
        },
        {{2, i32(7)}, {3, u32(10)}, {4, flag(true)}, {5, i64(11)}}),
    filled<OpenInfoUrlEventT>([](auto&) {}, {}),
    filled<OpenInfoUrlResultEventT>(
        [](auto& e) {
            // This event calls its slot 2 field status where the two update results say
            // updateStatus, but the type and the slot are the same.
            e.status = UpdateStatus::v3;
            e.errorCode = 12;
            e.errorOccurred = true;
            e.reportId = 13;
        },
        {{2, i32(3)}, {3, u32(12)}, {4, flag(true)}, {5, i64(13)}}),
    filled<GetDataEntryEventT>([](auto& e) { e.key = "latestUser"; }, {{2, text("latestUser")}}),
    filled<GetDataEntryResultEventT>(
        [](auto& e) {
            e.status = DataModelRequestStatus::v3;
            // The value is JSON held as a plain string. It is compared character for character, so
            // quotes and braces must not be escaped or reformatted on the way.
            e.value = "{\"user-1\":\"Laptop\"}";
        },
        {{2, i32(3)}, {3, text("{\"user-1\":\"Laptop\"}")}}),
    filled<SetDataEntryEventT>(
        [](auto& e) {
            e.key = "UserPref_user-1";
            e.value = "{\"isBiometricEnabled\":false}";
        },
        {{2, text("UserPref_user-1")}, {3, text("{\"isBiometricEnabled\":false}")}}),
    filled<SetDataEntryResultEventT>([](auto& e) { e.status = DataModelRequestStatus::v2; }, {{2, i32(2)}}),
    filled<SetDeviceNameEventT>([](auto& e) { e.deviceName = "Büro-PC"; }, {{2, text("Büro-PC")}}),
    filled<SetDeviceNameResultEventT>(
        [](auto& e) {
            // Slots 2 to 5 follow the pattern of the update results, but slot 2 uses StatusType
            // and slot 6 adds a description, which is why this event is not in the shared-layout
            // groups below.
            e.status = StatusType::textTooLong;
            e.errorCode = 14;
            e.errorOccurred = true;
            e.reportId = 15;
            e.errorDescription = "too long";
        },
        {{2, i32(18)}, {3, u32(14)}, {4, flag(true)}, {5, i64(15)}, {6, text("too long")}}),
    filled<GetDeviceInformationEventT>([](auto& e) { e.userIdentifier = UserIdentifierT{"tenant-1", "user-1"}; },
                                       {{2, Nested{0, "tenant-1"}}}),
    filled<GetDeviceInformationResultEventT>(
        [](auto& e) {
            e.deviceId = "device-1";
            e.deviceName = "Laptop";
        },
        {{2, text("device-1")}, {3, text("Laptop")}}),
    filled<CreateHttpCommonRequestEventT>(
        [](auto& e) {
            e.fullUrl = "https://login.test/auth?step=1";
            // Expected as 3 in slot 3, with GET as 0 and POST as 1 in the sent forms further down.
            // The numbers are wire values, so reordering the enumerators would change the meaning
            // of a request.
            e.httpMethod = CreateHttpCommonRequestHttpMethod::DELETE;
            e.content = "a=1&b=2";
            e.contentType = kFormType;
            e.userName = "name";
            e.password = "secret";
            e.extraData = kExtraData;
            // Two headers are enough to show their order. The expected list reads slot 0 of both
            // entries, the header names; the values in slot 1 are covered by the response case.
            e.httpHeaders = std::vector<HttpHeaderT>{{"cookie", "s=1"}, {"Accept", "text/html"}};
            e.cookieIdentifier = "cookie-id";
            e.accessTokenIdentifier = "token-id";
            e.followRedirect = true;
            // Both flags are true here because false is the default and would not show that the
            // setter reached slots 12 and 13.
            e.useSystemCertificates = true;
        },
        {{2, text("https://login.test/auth?step=1")},
         {3, i32(3)},
         {4, text("a=1&b=2")},
         {5, text(kFormType)},
         {6, text("name")},
         {7, text("secret")},
         {8, bytes(kExtraData)},
         {9, NestedList{0, {"cookie", "Accept"}}},
         {10, text("cookie-id")},
         {11, text("token-id")},
         {12, flag(true)},
         {13, flag(true)}}),
    filled<CreateHttpCommonRequestResultEventT>(
        [](auto& e) {
            e.status = CreateHttpCommonRequestStatus::timeout;
            // Stored as a signed 32-bit number, in contrast to the unsigned error codes of the
            // other results.
            e.httpStatus = 302;
            e.responseContent = std::vector<uint8_t>{'<', 'p', '>'};
            // This time slot 1 of the entries is compared, so names and values of a header are
            // each checked once across request and response.
            e.responseHeaders = std::vector<HttpHeaderT>{{"location", "app://done?code=1"}, {"set-cookie", "s=2"}};
            e.cookieIdentifier = "cookie-id";
            e.accessTokenIdentifier = "token-id";
        },
        {{2, i32(4)},
         {3, i32(302)},
         {4, bytes({'<', 'p', '>'})},
         {5, NestedList{1, {"app://done?code=1", "s=2"}}},
         {6, text("cookie-id")},
         {7, text("token-id")}}),
    filled<ExecuteUpdateResultEventT>(
        [](auto& e) {
            e.updateStatus = UpdateStatus::v5;
            e.errorCode = 16;
            e.errorOccurred = true;
            e.reportId = 17;
        },
        {{2, i32(5)}, {3, u32(16)}, {4, flag(true)}, {5, i64(17)}}),
    filled<RequestLicensesEventT>([](auto&) {}, {}),
    filled<RequestLicensesResultEventT>(
        [](auto& e) { e.Licenses = std::vector<LicenseT>{{"zlib", "zlib licence"}, {"openssl", "Apache-2.0"}}; },
        {{2, NestedList{0, {"zlib", "openssl"}}}}),
};

// The suites come from event_checks.h and run once per row, with the last argument naming the
// instance after its row.
INSTANTIATE_TEST_SUITE_P(DataEvents, EventSchema, ::testing::ValuesIn(kDataEvents), caseName);
INSTANTIATE_TEST_SUITE_P(DataEvents, FilledEvent, ::testing::ValuesIn(kDataFilled), filledName);

TEST(DataEvents, FamilyListsEachOfItsTwentyFiveEventTypesOnce)
{
    std::set<EventId> ids;
    // A set drops repeats, so a vector of 25 rows together with a set of 25 ids proves that no id
    // is listed twice.
    for (const auto& c : kDataEvents)
        ids.insert(c.id);
    EXPECT_EQ(kDataEvents.size(), 25u);
    EXPECT_EQ(ids.size(), 25u);

    // The ids are read from the events the makers produce, not from a second hand-written list.
    // Comparing sets shows that the filled cases cover exactly the listed event types.
    std::set<EventId> filledIds;
    for (const auto& c : kDataFilled)
        filledIds.insert(c.make()->eventid);
    EXPECT_EQ(filledIds, ids);
}

TEST(DataEvents, ExecuteUpdateRequestHasNoEventClass)
{
    // Two slots and no field are enough, because the id alone has to make decoding fail.
    const auto bytes = handBuilt(2, [](Builder&) {});
    try {
        decodeEvent(152, bytes);
        // Reached only if decoding did not throw; without it a call that returned normally would
        // pass the test silently.
        FAIL() << "id 152 has no event class";
    } catch (const common::Exception& error) {
        // The text carries the enumerator name, so renaming it changes the message. An exception
        // of another type is not caught here and makes the test fail.
        EXPECT_EQ(error.message(), "Event class for ID kExecuteUpdate is not implemented");
    }
}

TEST(DataEvents, EventsSharingOneSlotTableReadEachOthersBytes)
{
    // The first group holds events with two slots and no fields of their own. The second holds
    // results with a status, an unsigned error code, a flag and a 64-bit report id in slots 2 to
    // 5. Changing a field in one member breaks its group, even if that event still round-trips by
    // itself.
    const std::vector<std::vector<EventId>> groups = {
        {EventId::GetInformationEvent, EventId::GetUpdateInformationEvent, EventId::UpdateEvent,
         EventId::OpenInfoUrlEvent, EventId::RequestLicensesEvent},
        {EventId::UpdateResultEvent, EventId::ExecuteUpdateResultEvent, EventId::OpenInfoUrlResultEvent},
    };
    for (const auto& group : groups)
        expectOneLayout(kDataFilled, group);
}

TEST(DataEvents, StoredScalarsReadAtTheirSignednessAndPackBackUnchanged)
{
    // The columns are event, slot, width in bytes, stored bits, getter, expected reading and the
    // bits after packing again. All bits in httpStatus read as -1, while in an error code they
    // read as 4294967295; both pack back to the same bits. Flags are the exception to packing back
    // unchanged: a stored 0x80 reads as true and is written again as 1.
    const StoredScalar rows[] = {
        {EventId::SetPropertyEvent, 6, 4, kAllBits, FIELD(SetPropertyEventT, propertyTtl), 4294967295, kAllBits},
        {EventId::SetPropertyEvent, 7, 4, kAllBits, FIELD(SetPropertyEventT, propertyFlags), 4294967295, kAllBits},
        {EventId::GetPropertyResultEvent, 5, 4, kAllBits, FIELD(GetPropertyResultEventT, propertyTtl), 4294967295,
         kAllBits},
        {EventId::GetPropertyResultEvent, 6, 4, kAllBits, FIELD(GetPropertyResultEventT, propertyFlags), 4294967295,
         kAllBits},
        {EventId::GetPropertyResultEvent, 7, 4, kAllBits, FIELD(GetPropertyResultEventT, errorCode), 4294967295,
         kAllBits},
        {EventId::GetPropertyResultEvent, 8, 1, 0x80, FIELD(GetPropertyResultEventT, errorOccurred), 1, 1},
        {EventId::SetPropertyResultEvent, 3, 4, kAllBits, FIELD(SetPropertyResultEventT, setPropertyResultSubSystem),
         4294967295, kAllBits},
        {EventId::SetPropertyResultEvent, 4, 4, kAllBits, FIELD(SetPropertyResultEventT, setPropertyResultErrorCode),
         4294967295, kAllBits},
        {EventId::SetPropertyResultEvent, 5, 4, kAllBits, FIELD(SetPropertyResultEventT, errorCode), 4294967295,
         kAllBits},
        {EventId::SetPropertyResultEvent, 6, 1, 0x02, FIELD(SetPropertyResultEventT, errorOccurred), 1, 1},
        {EventId::CreateHttpCommonRequestEvent, 12, 1, 0x02, FIELD(CreateHttpCommonRequestEventT, followRedirect), 1,
         1},
        {EventId::CreateHttpCommonRequestEvent, 13, 1, 0xFF,
         FIELD(CreateHttpCommonRequestEventT, useSystemCertificates), 1, 1},
        {EventId::CreateHttpCommonRequestResultEvent, 3, 4, kAllBits,
         FIELD(CreateHttpCommonRequestResultEventT, httpStatus), -1, kAllBits},
        {EventId::UpdateInformationEvent, 7, 4, 0x80000000u, FIELD(UpdateInformationEventT, expiresInSeconds),
         2147483648, 0x80000000u},
        {EventId::UpdateInformationEvent, 8, 4, kAllBits, FIELD(UpdateInformationEventT, errorCode), 4294967295,
         kAllBits},
        {EventId::UpdateInformationEvent, 9, 1, 0x09, FIELD(UpdateInformationEventT, errorOccurred), 1, 1},
        {EventId::UpdateResultEvent, 3, 4, kAllBits, FIELD(UpdateResultEventT, errorCode), 4294967295, kAllBits},
        {EventId::ExecuteUpdateResultEvent, 3, 4, kAllBits, FIELD(ExecuteUpdateResultEventT, errorCode), 4294967295,
         kAllBits},
        {EventId::OpenInfoUrlResultEvent, 3, 4, kAllBits, FIELD(OpenInfoUrlResultEventT, errorCode), 4294967295,
         kAllBits},
        {EventId::OpenInfoUrlResultEvent, 4, 1, 0x04, FIELD(OpenInfoUrlResultEventT, errorOccurred), 1, 1},
        {EventId::SetDeviceNameResultEvent, 3, 4, kAllBits, FIELD(SetDeviceNameResultEventT, errorCode), 4294967295,
         kAllBits},
        {EventId::SetDeviceNameResultEvent, 4, 1, 0x40, FIELD(SetDeviceNameResultEventT, errorOccurred), 1, 1},
    };
    for (const auto& row : rows)
        expectStoredScalar(row);
}

TEST(DataEvents, EnumerationSlotsAcceptTheirSetAndRefuseAnyOtherNumber)
{
    // The rows probe the edges of each set. PropertyType takes -1 but refuses -2 and 5, and
    // UpdateStatus takes 7 but refuses 8. A row with a message expects decoding to be refused with
    // exactly that text, which contains the number and the enum name. The last row targets slot 0,
    // so the stored event id is validated like other enums. Extending an enum moves these edges
    // and the rows with them.
    const StoredEnum rows[] = {
        {EventId::GetPropertyEvent, 3, 2, ""},
        {EventId::GetPropertyEvent, 3, 3, "Invalid value 3 for bit flag enum PropertyOwnerType"},
        {EventId::SetPropertyEvent, 4, -1, ""},
        {EventId::SetPropertyEvent, 4, -2, "Invalid value -2 for bit flag enum PropertyType"},
        {EventId::SetPropertyEvent, 4, 5, "Invalid value 5 for bit flag enum PropertyType"},
        {EventId::SetPropertyEvent, 5, 3, "Invalid value 3 for bit flag enum PropertyOwnerType"},
        {EventId::GetPropertyResultEvent, 4, -1, ""},
        {EventId::GetPropertyResultEvent, 2, 54, "Invalid value 54 for bit flag enum StatusType"},
        {EventId::SetPropertyResultEvent, 2, 54, "Invalid value 54 for bit flag enum StatusType"},
        {EventId::GetDataEntryResultEvent, 2, 3, ""},
        {EventId::GetDataEntryResultEvent, 2, 4, "Invalid value 4 for bit flag enum DataModelRequestStatus"},
        {EventId::SetDataEntryResultEvent, 2, -1, "Invalid value -1 for bit flag enum DataModelRequestStatus"},
        {EventId::CreateHttpCommonRequestEvent, 3, 4,
         "Invalid value 4 for bit flag enum CreateHttpCommonRequestHttpMethod"},
        {EventId::CreateHttpCommonRequestResultEvent, 2, 4, ""},
        {EventId::CreateHttpCommonRequestResultEvent, 2, 5,
         "Invalid value 5 for bit flag enum CreateHttpCommonRequestStatus"},
        {EventId::UpdateInformationEvent, 2, 54, "Invalid value 54 for bit flag enum StatusType"},
        {EventId::UpdateInformationEvent, 5, 2, "Invalid value 2 for bit flag enum UpdateType"},
        {EventId::UpdateResultEvent, 2, 8, "Invalid value 8 for bit flag enum UpdateStatus"},
        {EventId::ExecuteUpdateResultEvent, 2, 7, ""},
        {EventId::OpenInfoUrlResultEvent, 2, 8, "Invalid value 8 for bit flag enum UpdateStatus"},
        {EventId::SetDeviceNameResultEvent, 2, 54, "Invalid value 54 for bit flag enum StatusType"},
        {EventId::GetDeviceInformationEvent, 0, 279, "Invalid value 279 for bit flag enum EventId"},
    };
    for (const auto& row : rows)
        expectStoredEnum(row);
}

TEST(DataEvents, EmptyValuesStayPresentAndEmpty)
{
    // Assigning an empty value engages the optional, so the named slot has to be filled, whereas
    // an unset field would leave it out. The second column is that slot. The one row marked true
    // is loggedInUser, whose value is a child table with no fields; the others are strings, byte
    // vectors or lists.
    const EmptyField rows[] = {
        {maker<GetPropertyEventT>([](auto& e) { e.propertyKey = ""; }), 2, false},
        {maker<SetPropertyEventT>([](auto& e) { e.propertyValue = std::vector<uint8_t>{}; }), 3, false},
        {maker<GetPropertyResultEventT>([](auto& e) { e.propertyValue = std::vector<uint8_t>{}; }), 3, false},
        {maker<SetPropertyResultEventT>([](auto& e) { e.errorDescription = ""; }), 8, false},
        {maker<GetDataEntryEventT>([](auto& e) { e.key = ""; }), 2, false},
        {maker<GetDataEntryResultEventT>([](auto& e) { e.value = ""; }), 3, false},
        {maker<SetDataEntryEventT>([](auto& e) { e.value = ""; }), 3, false},
        {maker<CreateHttpCommonRequestEventT>([](auto& e) { e.content = ""; }), 4, false},
        {maker<CreateHttpCommonRequestEventT>([](auto& e) { e.extraData = std::vector<uint8_t>{}; }), 8, false},
        {maker<CreateHttpCommonRequestEventT>([](auto& e) { e.httpHeaders = std::vector<HttpHeaderT>{}; }), 9, false},
        {maker<CreateHttpCommonRequestResultEventT>([](auto& e) { e.responseContent = std::vector<uint8_t>{}; }), 4,
         false},
        {maker<CreateHttpCommonRequestResultEventT>([](auto& e) { e.responseHeaders = std::vector<HttpHeaderT>{}; }),
         5, false},
        {maker<UpdateInformationEventT>([](auto& e) { e.updateUrl = ""; }), 3, false},
        {maker<UpdateInformationEventT>([](auto& e) { e.digest = std::vector<uint8_t>{}; }), 6, false},
        {maker<GetInformationResultEventT>([](auto& e) { e.loggedInUser = UserIdentifierT{}; }), 11, true},
        {maker<GetInformationResultEventT>([](auto& e) { e.bytes15 = std::vector<uint8_t>{}; }), 15, false},
        {maker<SetDeviceNameEventT>([](auto& e) { e.deviceName = ""; }), 2, false},
        {maker<GetDeviceInformationResultEventT>([](auto& e) { e.deviceId = ""; }), 2, false},
        {maker<RequestLicensesResultEventT>([](auto& e) { e.Licenses = std::vector<LicenseT>{}; }), 2, false},
    };
    for (const auto& row : rows)
        expectEmptyField(row);
}

TEST(DataEvents, RequestsAsTheApplicationBuildsThemHoldOnlyTheirSetSlots)
{
    // Lambdas below capture this by reference, which works because the makers are used up inside
    // this test while the vector is still alive.
    const std::vector<uint8_t> nameBytes = {'L', 'a', 'p', 't', 'o', 'p'};
    // A row holds a maker, the complete list of filled slots and a few raw values to compare.
    // Since the list is complete, an extra slot fails as well as a missing one. In the first
    // SetPropertyEvent row the owner, lifetime and flags are never set, yet slots 5, 6 and 7 are
    // expected with zeros.
    const SentForm rows[] = {
        {maker<GetUpdateInformationEventT>([](auto&) {}), {0}, {}},
        {maker<GetPropertyEventT>([](auto& e) {
             e.propertyKey = "QV.DeviceName";
             e.propertyOwner = PropertyOwnerType::v0;
         }),
         {0, 2, 3},
         {{3, i32(0)}}},
        {maker<SetPropertyEventT>([&](auto& e) {
             e.propertyKey = "QV.DeviceName";
             e.propertyValue = nameBytes;
             e.propertyType = PropertyType::v3;
         }),
         {0, 2, 3, 4, 5, 6, 7},
         {{3, bytes(nameBytes)}, {4, i32(3)}, {5, i32(0)}, {6, u32(0)}, {7, u32(0)}}},
        // A null value leaves slot 3 out; the scalars are written all the same.
        {maker<SetPropertyEventT>([](auto& e) { e.propertyKey = "QV.fcmQrCodeNonce"; }), {0, 2, 4, 5, 6, 7}, {}},
        {maker<GetDataEntryEventT>([](auto& e) { e.key = "latestUser"; }), {0, 2}, {}},
        {maker<GetDataEntryEventT>([](auto&) {}), {0}, {}},
        {maker<SetDataEntryEventT>([](auto& e) {
             e.key = "latestUser";
             e.value = "user-1";
         }),
         {0, 2, 3},
         {}},
        {maker<CreateHttpCommonRequestEventT>([](auto& e) {
             e.fullUrl = "https://login.test/start";
             e.httpMethod = CreateHttpCommonRequestHttpMethod::GET;
             e.extraData = kExtraData;
             // The list is empty but engaged, so slot 9 is filled although no header is sent; a
             // request that never touched the field would lack it.
             e.httpHeaders = std::vector<HttpHeaderT>{};
         }),
         {0, 2, 3, 8, 9, 12, 13},
         {{3, i32(0)}, {8, bytes(kExtraData)}, {12, flag(false)}, {13, flag(false)}}},
        {maker<CreateHttpCommonRequestEventT>([](auto& e) {
             e.fullUrl = "https://login.test/form";
             e.httpMethod = CreateHttpCommonRequestHttpMethod::POST;
             e.content = "user=a";
             e.contentType = kFormType;
             // User name and password stay unset, so slots 6 and 7 are missing from the expected
             // list between 5 and 8.
             e.extraData = kExtraData;
             e.httpHeaders = std::vector<HttpHeaderT>{{"cookie", "s=1"}};
         }),
         {0, 2, 3, 4, 5, 8, 9, 12, 13},
         {{3, i32(1)}, {5, text(kFormType)}}},
    };
    for (const auto& row : rows)
        expectSentForm(row);
}

TEST(DataEvents, HeaderListsTravelAsKeyValuePairsInTheirOrder)
{
    // Names repeat and differ in letter case; nothing is merged, sorted or folded.
    const std::vector<HttpHeaderT> headers = {
        {"set-cookie", "a=1"}, {"Location", "https://x.test"}, {"set-cookie", "b=2"},
        {"location", ""},      {"X-Empty", std::nullopt}};
    // Both directions get the same list, so a difference between the request and response packing
    // of headers would show up here.
    CreateHttpCommonRequestEventT request;
    request.httpHeaders = headers;
    CreateHttpCommonRequestResultEventT response;
    response.responseHeaders = headers;

    // The same header list sits in slot 9 of the request and slot 5 of the response, so the slot
    // travels with the event pointer.
    for (const auto& [event, slot] : std::vector<std::pair<const EventT*, int>>{{&request, 9}, {&response, 5}}) {
        SCOPED_TRACE(std::string(event->className()));
        const auto bytes = pack(*event);
        expectRaw(bytes, slot, NestedList{0, {"set-cookie", "Location", "set-cookie", "location", "X-Empty"}});
        // The last two values differ on purpose: the fourth is an empty string that is present,
        // the fifth is absent. They must not collapse into one another.
        expectRaw(bytes, slot, NestedList{1, {"a=1", "https://x.test", "b=2", "", std::nullopt}});
        EXPECT_TRUE(decode(event->eventid, bytes)->equals(*event));
    }

    const auto bytes = pack(response);
    // Reads the list through the table accessors without unpacking the event, a path that the
    // comparison in the loop does not check directly.
    const auto views = CreateHttpCommonRequestResultEvent::fromBytes(bytes).responseHeaders();
    ASSERT_TRUE(views.has_value());
    // Stops the test on a length mismatch, since the loop below indexes the views by the size of
    // the original list.
    ASSERT_EQ(views->size(), headers.size());
    for (std::size_t i = 0; i < headers.size(); ++i) {
        EXPECT_EQ((*views)[i].tag(), headers[i].tag);
        EXPECT_EQ((*views)[i].value(), headers[i].value);
    }
}

TEST(DataEvents, LicenceListKeepsOrderDuplicatesAndEmptyEntries)
{
    RequestLicensesResultEventT event;
    // Two entries share the name b with different values and are not in alphabetical order, so
    // merging or sorting would change the result. The second has an empty text, the fourth has
    // neither field.
    event.Licenses = std::vector<LicenseT>{{"b", "2"}, {"a", ""}, {"b", "1"}, {std::nullopt, std::nullopt}};
    const auto bytes = pack(event);
    expectRaw(bytes, 2, NestedList{0, {"b", "a", "b", std::nullopt}});
    expectRaw(bytes, 2, NestedList{1, {"2", "", "1", std::nullopt}});
    EXPECT_TRUE(decode(EventId::RequestLicensesResultEvent, bytes)->equals(event));

    // An entry without key and value is a table with no field present.
    const auto entries = RequestLicensesResultEvent::fromBytes(bytes).Licenses();
    // Has to stop the test when the list is missing, because the next line dereferences the
    // optional.
    ASSERT_TRUE(entries.has_value());
    EXPECT_EQ((*entries)[3].unpack(), LicenseT{});
}

TEST(DataEvents, InformationResultWithShortVtableReadsTrailingSlotsAsAbsent)
{
    Builder builder;
    // The string and the byte vector are created before startTable, because FlatBuffers does not
    // allow them to be written while a table is open. The table then only stores their offsets.
    const uint32_t sdkVersion = builder.createString("5.1.0");
    const uint32_t bytes7 = builder.createScalarVector(std::vector<uint8_t>{7, 7});
    const uint32_t start = builder.startTable();
    builder.addOffset(2, sdkVersion);
    builder.addOffset(7, bytes7);
    // Thirteen entries cover slots 0 to 12, so slots 13, 14 and 15 lie past the end of the vtable,
    // as with a writer that does not know those fields.
    builder.finishEvent(builder.endTable(start, 13));
    const std::vector<uint8_t> bytes(builder.GetBufferPointer(), builder.GetBufferPointer() + builder.GetSize());
    // Guards the premise of the test: with a full vtable of 16 entries the checks below would pass
    // without touching the length check.
    ASSERT_EQ(wire::rootVtableEntries(bytes), 13);

    const auto decoded = decode(EventId::GetInformationResultEvent, bytes);
    const auto& info = as<GetInformationResultEventT>(*decoded);
    EXPECT_EQ(info.sdkVersion, std::optional<std::string>("5.1.0"));
    // A field inside the short vtable must still be read, so treating the whole table as
    // unreadable would not pass either.
    EXPECT_EQ(info.bytes7, (std::vector<uint8_t>{7, 7}));
    EXPECT_EQ(info.bytes13, std::nullopt);
    EXPECT_EQ(info.bytes14, std::nullopt);
    EXPECT_EQ(info.bytes15, std::nullopt);
    // Packing does not remember the length that was read. The event goes out with all 16 entries,
    // and the three unknown fields are simply absent.
    EXPECT_EQ(wire::rootVtableEntries(pack(info)), 16) << "packed again with the full slot count";
}

} // namespace
