// Wire tests of the authentication events: activation, reactivation, token activation
// and enrolment, adding and removing users, the user list, login, PIN change and
// resynchronisation.

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <stdexcept>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "common/errors.h"
#include "sdk_wrapper/fb_generated/auth_events_generated.h"
#include "sdk_wrapper/fb_generated/unpacker_generated.h"
#include "sdk_wrapper/fb_generated/wire_support.h"

namespace {

using namespace sdk_wrapper::fb_generated;

using Bytes = std::vector<uint8_t>;

struct AuthEventCase
{
    EventId id;
    int slotCount; // the layout the SDK uses, not the generated constant
};

// Every authentication event and the number of slots of its table.
const std::vector<AuthEventCase> kAuthEvents{
    // activation
    {EventId::StartActivationUserIdAndCodeOnlyEvent, 2},
    {EventId::ProvideActivationCodeAndUserIdEvent, 4},
    {EventId::StartActivationSetPinEvent, 2},
    {EventId::ProvideSetPinEvent, 5},
    {EventId::ActivationResultEvent, 6},
    {EventId::ActivateEvent, 6},
    // reactivation
    {EventId::StartReactivationEvent, 2},
    {EventId::StartReactivationUserIdAndCodeOnlyEvent, 2},
    {EventId::ProvideActivationCodeAndUserIdForReactivationEvent, 4},
    {EventId::StartReactivationSetPinEvent, 2},
    {EventId::ProvideSetPinForReactivationEvent, 4},
    {EventId::ReactivationResultEvent, 6},
    {EventId::ReactivationEvent, 6},
    // token activation, nonce, anonymous enrolment
    {EventId::ProvideTokenAndUserIdEvent, 5},
    {EventId::ActivateWithTokenEvent, 5},
    {EventId::ProvideNonceEvent, 4},
    {EventId::EnrollAnonymousUserEvent, 5},
    // adding a user
    {EventId::StartAddUserEvent, 2},
    {EventId::StartAddUserUserIdAndCodeOnlyEvent, 2},
    {EventId::ProvideActivationCodeAndUserIdForAddUserEvent, 4},
    {EventId::StartAddUserSetPinEvent, 2},
    {EventId::ProvideSetPinForAddUserEvent, 5},
    {EventId::AddUserResultEvent, 6},
    {EventId::ProvideTokenAndUserIdForAddUserEvent, 5},
    {EventId::AddUserEvent, 6},
    {EventId::AddUserWithTokenEvent, 5},
    // removing a user, the user list
    {EventId::StartDeleteUserEvent, 2},
    {EventId::StartSetUserIdToDeleteEvent, 2},
    {EventId::ProvideSetUserIdToDeleteEvent, 3},
    {EventId::DeleteUserResultEvent, 8},
    {EventId::DeleteUserEvent, 3},
    {EventId::GetZelmorUserListEvent, 3},
    {EventId::GetZelmorUserListResultEvent, 4},
    // login
    {EventId::StartLoginEvent, 3},
    {EventId::LoginEvent, 5},
    {EventId::LoginWithTokenEvent, 6},
    {EventId::LoginResultEvent, 10},
    {EventId::OfflineLoginEvent, 3},
    {EventId::OfflineLoginResultEvent, 7},
    {EventId::IdpLoginRequiredEvent, 3},
    // PIN change
    {EventId::StartChangePinEvent, 2},
    {EventId::StartSetNewPinEvent, 2},
    {EventId::ProvideSetNewPinEvent, 6},
    {EventId::ChangePinResultEvent, 7},
    // resynchronisation
    {EventId::GetResynchronizationDataEvent, 4},
    {EventId::GetResynchronizationDataResultEvent, 10},
    {EventId::EnableAtcResynchronizationDuringNextLoginEvent, 2},
};

const EventTypeInfo* findType(EventId id)
{
    for (const auto& type : eventTypes()) {
        if (type.id == id)
            return &type;
    }
    return nullptr;
}

const EventTypeInfo& typeOf(EventId id)
{
    const auto* type = findType(id);
    if (type == nullptr)
        throw std::logic_error("no event type for id " + std::to_string(enumValue(id)));
    return *type;
}

// A finished buffer holding one table of `slotCount` vtable entries, filled by `fill`
// (scalars only: references must be written before the table is started).
Bytes rawTable(int slotCount, const std::function<void(Builder&)>& fill = {})
{
    Builder builder;
    const uint32_t start = builder.startTable();
    if (fill)
        fill(builder);
    builder.finishEvent(builder.endTable(start, slotCount));
    const auto* data = builder.GetBufferPointer();
    return {data, data + builder.GetSize()};
}

std::size_t slotPosition(const Bytes& bytes, int slot)
{
    const std::size_t table = wire::rootTable(bytes);
    const uint16_t entry = wire::slotEntry(bytes, table, slot);
    return entry == 0 ? 0 : table + entry;
}

template <typename T>
T rawScalar(const Bytes& bytes, int slot)
{
    const std::size_t at = slotPosition(bytes, slot);
    EXPECT_NE(at, 0u) << "slot " << slot << " is absent";
    T value{};
    if (at != 0)
        std::memcpy(&value, bytes.data() + at, sizeof(T));
    return value;
}

bool slotPresent(const Bytes& bytes, int slot)
{
    return slotPosition(bytes, slot) != 0;
}

template <typename Object>
Object decodeAs(EventId id, const Bytes& bytes)
{
    const auto event = decodeEvent(enumValue(id), bytes);
    const auto* object = dynamic_cast<const Object*>(event.get());
    if (object == nullptr)
        throw std::logic_error("decoded another event type");
    return *object;
}

UserIdentifierT user(std::string tenantId, std::string userId)
{
    UserIdentifierT identifier;
    identifier.tenantId = std::move(tenantId);
    identifier.userId = std::move(userId);
    return identifier;
}

// Every event type.

class AuthEventTypeTest : public ::testing::TestWithParam<AuthEventCase>
{
};

TEST_P(AuthEventTypeTest, DefaultObjectFormRoundTripsThroughTheDecoderTable)
{
    const auto& type = typeOf(GetParam().id);
    const auto original = type.make();
    ASSERT_EQ(original->eventid, GetParam().id);

    const auto bytes = wire::finished(*original);
    const auto decoded = decodeEvent(enumValue(GetParam().id), bytes);

    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->className(), std::string(type.name) + "T");
    EXPECT_TRUE(decoded->equals(*original));
}

TEST_P(AuthEventTypeTest, PackedVtableHasExactlyTheTablesSlots)
{
    const auto bytes = wire::finished(*typeOf(GetParam().id).make());

    EXPECT_EQ(wire::rootVtableEntries(bytes), GetParam().slotCount);
    EXPECT_EQ(rawScalar<int32_t>(bytes, 0), enumValue(GetParam().id)); // eventid always written
    EXPECT_FALSE(slotPresent(bytes, 1));                               // no trace context
}

TEST_P(AuthEventTypeTest, AbsentSlotZeroReadsTheOwnId)
{
    const auto bytes = rawTable(2); // eventid and traceContext both absent

    const auto decoded = decodeEvent(enumValue(GetParam().id), bytes);

    EXPECT_EQ(decoded->eventid, GetParam().id);
    // Every payload slot missing from the short vtable reads its default.
    EXPECT_TRUE(decoded->equals(*typeOf(GetParam().id).make()));
}

std::string caseName(const ::testing::TestParamInfo<AuthEventCase>& info)
{
    const auto* type = findType(info.param.id);
    return type ? std::string(type->name) : "MissingId" + std::to_string(enumValue(info.param.id));
}

INSTANTIATE_TEST_SUITE_P(AllAuthEvents, AuthEventTypeTest, ::testing::ValuesIn(kAuthEvents), caseName);

// Expected answers.

TEST(AuthEventsTest, AsynchronousRequestsListTheirAnswers)
{
    const struct
    {
        EventId request;
        std::vector<EventId> answers;
    } cases[] = {
        {EventId::ProvideActivationCodeAndUserIdEvent, {EventId::StartActivationSetPinEvent}},
        {EventId::ProvideSetPinEvent, {EventId::ActivationResultEvent}},
        {EventId::StartAddUserEvent, {EventId::StartAddUserUserIdAndCodeOnlyEvent}},
        {EventId::ProvideActivationCodeAndUserIdForAddUserEvent, {EventId::StartAddUserSetPinEvent}},
        {EventId::ProvideSetPinForAddUserEvent, {EventId::AddUserResultEvent}},
        {EventId::StartReactivationEvent, {EventId::StartReactivationUserIdAndCodeOnlyEvent}},
        {EventId::ProvideActivationCodeAndUserIdForReactivationEvent, {EventId::StartReactivationSetPinEvent}},
        {EventId::ProvideSetPinForReactivationEvent, {EventId::ReactivationResultEvent}},
        {EventId::StartDeleteUserEvent, {EventId::StartSetUserIdToDeleteEvent}},
        {EventId::ProvideSetUserIdToDeleteEvent, {EventId::DeleteUserResultEvent}},
        {EventId::StartChangePinEvent, {EventId::StartSetNewPinEvent}},
        {EventId::ProvideSetNewPinEvent, {EventId::ChangePinResultEvent}},
        {EventId::LoginEvent, {EventId::LoginResultEvent}},
        {EventId::ProvideTokenAndUserIdEvent, {EventId::ActivationResultEvent}},
        {EventId::LoginWithTokenEvent, {EventId::LoginResultEvent}},
        {EventId::ProvideTokenAndUserIdForAddUserEvent, {EventId::StartAddUserSetPinEvent}},
    };
    for (const auto& c : cases) {
        const auto* answers = expectedAnswers(c.request);
        ASSERT_NE(answers, nullptr) << typeOf(c.request).name;
        EXPECT_EQ(*answers, c.answers) << typeOf(c.request).name;
    }
}

TEST(AuthEventsTest, OneShotRequestsPromptsAndResultsGoByTheSynchronousRoad)
{
    int asynchronous = 0;
    for (const auto& c : kAuthEvents) {
        if (expectedAnswers(c.id) != nullptr)
            ++asynchronous;
    }
    EXPECT_EQ(asynchronous, 16);
    for (const auto id : {EventId::ActivateEvent, EventId::ReactivationEvent, EventId::ActivateWithTokenEvent,
                          EventId::AddUserEvent, EventId::AddUserWithTokenEvent, EventId::DeleteUserEvent,
                          EventId::GetZelmorUserListEvent, EventId::OfflineLoginEvent,
                          EventId::GetResynchronizationDataEvent,
                          EventId::EnableAtcResynchronizationDuringNextLoginEvent, EventId::ProvideNonceEvent,
                          EventId::EnrollAnonymousUserEvent, EventId::StartLoginEvent, EventId::LoginResultEvent,
                          EventId::GetResynchronizationDataResultEvent, EventId::IdpLoginRequiredEvent})
        EXPECT_EQ(expectedAnswers(id), nullptr) << typeOf(id).name;
}

// Result tail.

struct Tail
{
    uint32_t retryCounter;
    bool locked;
    int64_t retryDelay;
};

template <typename Object>
Tail tailOf(const EventT& event)
{
    const auto& object = dynamic_cast<const Object&>(event);
    static_assert(std::is_same_v<decltype(Object::retryCounter), uint32_t>);
    static_assert(std::is_same_v<decltype(Object::retryDelay), int64_t>);
    return {object.retryCounter, object.locked, object.retryDelay};
}

TEST(AuthEventsTest, ResultTailReadsUnsignedCounterAnyNonZeroLockAndSixtyFourBitDelay)
{
    const struct
    {
        EventId id;
        int slotCount;
        int firstTailSlot; // retryCounter; locked and retryDelay follow
        Tail (*tail)(const EventT&);
    } cases[] = {
        {EventId::ActivationResultEvent, 6, 3, &tailOf<ActivationResultEventT>},
        {EventId::ReactivationResultEvent, 6, 3, &tailOf<ReactivationResultEventT>},
        {EventId::AddUserResultEvent, 6, 3, &tailOf<AddUserResultEventT>},
        {EventId::DeleteUserResultEvent, 8, 5, &tailOf<DeleteUserResultEventT>},
        {EventId::LoginResultEvent, 10, 7, &tailOf<LoginResultEventT>},
        {EventId::OfflineLoginResultEvent, 7, 3, &tailOf<OfflineLoginResultEventT>},
        {EventId::ChangePinResultEvent, 7, 4, &tailOf<ChangePinResultEventT>},
        {EventId::GetResynchronizationDataResultEvent, 10, 5, &tailOf<GetResynchronizationDataResultEventT>},
    };
    constexpr int64_t kDelay = -0x0102030405060708;
    for (const auto& c : cases) {
        SCOPED_TRACE(typeOf(c.id).name);
        const auto received = rawTable(c.slotCount, [&](Builder& b) {
            b.addScalar<uint32_t>(c.firstTailSlot, 0xFFFFFFFFu);
            b.addScalar<uint8_t>(c.firstTailSlot + 1, 2); // any non-zero byte is true
            b.addScalar<int64_t>(c.firstTailSlot + 2, kDelay);
        });

        const auto event = decodeEvent(enumValue(c.id), received);
        const Tail tail = c.tail(*event);
        EXPECT_EQ(tail.retryCounter, 4294967295u);
        EXPECT_TRUE(tail.locked);
        EXPECT_EQ(tail.retryDelay, kDelay);

        const auto packed = wire::finished(*event);
        EXPECT_EQ(rawScalar<uint32_t>(packed, c.firstTailSlot), 0xFFFFFFFFu);
        EXPECT_EQ(rawScalar<uint8_t>(packed, c.firstTailSlot + 1), 1); // written back as 1
        EXPECT_EQ(rawScalar<int64_t>(packed, c.firstTailSlot + 2), kDelay);
    }
}

TEST(AuthEventsTest, ZeroTailIsStillWritten)
{
    const auto bytes = wire::finished(ChangePinResultEventT{});

    for (int slot = 2; slot <= 6; ++slot)
        EXPECT_TRUE(slotPresent(bytes, slot)) << "slot " << slot;
    EXPECT_EQ(rawScalar<uint32_t>(bytes, 4), 0u);
    EXPECT_EQ(rawScalar<uint8_t>(bytes, 5), 0);
    EXPECT_EQ(rawScalar<int64_t>(bytes, 6), 0);
}

// Signed and unsigned 32-bit slots.

TEST(AuthEventsTest, LoginResultAttemptsAreSignedButRetryCounterUnsigned)
{
    // A LoginResultEvent with only slots 5 and 7 set, both to FF FF FF FF.
    const Bytes received{
        0x1C, 0x00, 0x00, 0x00, // root table at 28
        0x18, 0x00, 0x0C, 0x00, // vtable at 4: 24 bytes, table of 12 bytes
        0x00, 0x00, 0x00, 0x00, // slot 0 eventid, slot 1 traceContext: absent
        0x00, 0x00, 0x00, 0x00, // slot 2 status, slot 3 otp: absent
        0x00, 0x00, 0x04, 0x00, // slot 4 userIdentifier absent, slot 5 remainingAttempts at +4
        0x00, 0x00, 0x08, 0x00, // slot 6 lockSeconds absent, slot 7 retryCounter at +8
        0x00, 0x00, 0x00, 0x00, // slot 8 locked, slot 9 retryDelay: absent
        0x18, 0x00, 0x00, 0x00, // table at 28: vtable 24 bytes before it
        0xFF, 0xFF, 0xFF, 0xFF, // remainingAttempts
        0xFF, 0xFF, 0xFF, 0xFF, // retryCounter
    };

    const auto result = decodeAs<LoginResultEventT>(EventId::LoginResultEvent, received);

    EXPECT_EQ(result.eventid, EventId::LoginResultEvent);
    EXPECT_EQ(result.status, StatusType::ok);
    EXPECT_EQ(result.remainingAttempts, -1);
    EXPECT_EQ(result.lockSeconds, 0);
    EXPECT_EQ(result.retryCounter, 4294967295u);
    EXPECT_FALSE(result.otp);
    EXPECT_FALSE(result.userIdentifier);

    const auto packed = wire::finished(result);
    EXPECT_EQ(rawScalar<uint32_t>(packed, 5), 0xFFFFFFFFu);
    EXPECT_EQ(rawScalar<uint32_t>(packed, 7), 0xFFFFFFFFu);
}

TEST(AuthEventsTest, ChangePinResultAttemptsAreSignedButRetryCounterUnsigned)
{
    const auto received = rawTable(7, [](Builder& b) {
        b.addScalar<uint32_t>(3, 0xFFFFFFFFu); // remainingAttempts
        b.addScalar<uint32_t>(4, 0xFFFFFFFFu); // retryCounter
    });

    const auto result = decodeAs<ChangePinResultEventT>(EventId::ChangePinResultEvent, received);

    EXPECT_EQ(result.remainingAttempts, -1);
    EXPECT_EQ(result.retryCounter, 4294967295u);
    const auto packed = wire::finished(result);
    EXPECT_EQ(rawScalar<uint32_t>(packed, 3), 0xFFFFFFFFu);
    EXPECT_EQ(rawScalar<uint32_t>(packed, 4), 0xFFFFFFFFu);
}

TEST(AuthEventsTest, ResynchronisationResultHasUnsignedNumbersBeforeAndSignedAfterTheTail)
{
    const auto received = rawTable(10, [](Builder& b) {
        for (const int slot : {4, 5, 8, 9})
            b.addScalar<uint32_t>(slot, 0xFFFFFFFFu);
    });

    const auto result =
        decodeAs<GetResynchronizationDataResultEventT>(EventId::GetResynchronizationDataResultEvent, received);

    EXPECT_EQ(result.secondValue, 4294967295u);
    EXPECT_EQ(result.retryCounter, 4294967295u);
    EXPECT_EQ(result.thirdValue, -1);
    EXPECT_EQ(result.fourthValue, -1);
    const auto packed = wire::finished(result);
    for (const int slot : {4, 5, 8, 9})
        EXPECT_EQ(rawScalar<uint32_t>(packed, slot), 0xFFFFFFFFu) << "slot " << slot;
}

TEST(AuthEventsTest, ResynchronisationResultWrittenWithoutItsLastTwoSlotsReadsThemAsZero)
{
    const auto received = rawTable(8, [](Builder& b) {
        b.addEnum(2, StatusType::pinBlocked);
        b.addScalar<uint32_t>(4, 7);
        b.addScalar<uint32_t>(5, 3);
        b.addScalar<bool>(6, true);
        b.addScalar<int64_t>(7, 30);
    });

    const auto result =
        decodeAs<GetResynchronizationDataResultEventT>(EventId::GetResynchronizationDataResultEvent, received);

    EXPECT_EQ(result.status, StatusType::pinBlocked);
    EXPECT_EQ(result.secondValue, 7u);
    EXPECT_EQ(result.retryCounter, 3u);
    EXPECT_TRUE(result.locked);
    EXPECT_EQ(result.retryDelay, 30);
    EXPECT_EQ(result.thirdValue, 0);
    EXPECT_EQ(result.fourthValue, 0);
}

// Enumeration bounds.

TEST(AuthEventsTest, EnumerationSlotsAcceptTheirLastValueAndRejectTheNext)
{
    const struct
    {
        EventId id;
        int slotCount;
        int slot;
        int32_t value;
        const char* error; // empty: decodes
    } cases[] = {
        {EventId::LoginResultEvent, 10, 2, 53, ""},
        {EventId::LoginResultEvent, 10, 2, 54, "Invalid value 54 for bit flag enum StatusType"},
        {EventId::ActivationResultEvent, 6, 2, 54, "Invalid value 54 for bit flag enum StatusType"},
        {EventId::ReactivationResultEvent, 6, 2, -1, "Invalid value -1 for bit flag enum StatusType"},
        {EventId::AddUserResultEvent, 6, 2, 54, "Invalid value 54 for bit flag enum StatusType"},
        {EventId::ChangePinResultEvent, 7, 2, 54, "Invalid value 54 for bit flag enum StatusType"},
        {EventId::GetZelmorUserListResultEvent, 4, 2, 54, "Invalid value 54 for bit flag enum StatusType"},
        {EventId::DeleteUserResultEvent, 8, 3, 3, ""},
        {EventId::DeleteUserResultEvent, 8, 3, 4, "Invalid value 4 for bit flag enum SdkState"},
        {EventId::EnrollAnonymousUserEvent, 5, 3, 3, ""},
        {EventId::EnrollAnonymousUserEvent, 5, 3, 4, "Invalid value 4 for bit flag enum AuthenticationMode"},
        {EventId::LoginWithTokenEvent, 6, 3, 4, "Invalid value 4 for bit flag enum AuthenticationMode"},
        {EventId::LoginEvent, 5, 0, 279, "Invalid value 279 for bit flag enum EventId"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(typeOf(c.id).name) + " slot " + std::to_string(c.slot) + " = "
                     + std::to_string(c.value));
        const auto bytes = rawTable(c.slotCount, [&](Builder& b) { b.addScalar<int32_t>(c.slot, c.value); });
        if (*c.error == '\0') {
            EXPECT_NO_THROW(decodeEvent(enumValue(c.id), bytes));
            continue;
        }
        try {
            decodeEvent(enumValue(c.id), bytes);
            ADD_FAILURE() << "decoded";
        } catch (const common::StateError& error) {
            EXPECT_EQ(error.message(), c.error);
        }
    }
}

// Lists of users.

TEST(AuthEventsTest, UserListsKeepTheirOrderThroughUnpackAndPack)
{
    const std::vector<UserIdentifierT> users{user("t1", "carol"), user("t2", "alice"), user("t1", "bob")};

    StartLoginEventT prompt;
    prompt.userIdentifiers = users;
    DeleteUserResultEventT deleted;
    deleted.userIdentifiers = users;
    GetZelmorUserListResultEventT listed;
    listed.userIdentifiers = users;

    const auto promptBytes = wire::finished(prompt);
    const auto view = StartLoginEvent::fromBytes(promptBytes).userIdentifiers();
    ASSERT_TRUE(view);
    ASSERT_EQ(view->size(), 3u);
    EXPECT_EQ((*view)[0].userId(), "carol");
    EXPECT_EQ((*view)[1].tenantId(), "t2");
    EXPECT_EQ((*view)[2].userId(), "bob");

    EXPECT_EQ(decodeAs<StartLoginEventT>(EventId::StartLoginEvent, promptBytes).userIdentifiers, users);
    EXPECT_EQ(decodeAs<DeleteUserResultEventT>(EventId::DeleteUserResultEvent, wire::finished(deleted))
                  .userIdentifiers,
              users);
    EXPECT_EQ(decodeAs<GetZelmorUserListResultEventT>(EventId::GetZelmorUserListResultEvent,
                                                      wire::finished(listed))
                  .userIdentifiers,
              users);
}

TEST(AuthEventsTest, EmptyUserListIsDistinctFromAbsentOne)
{
    const struct
    {
        EventId id;
        int slot;
        std::function<std::unique_ptr<EventT>(std::optional<std::vector<UserIdentifierT>>)> make;
        std::function<std::optional<std::vector<UserIdentifierT>>(const EventT&)> read;
    } cases[] = {
        {EventId::StartLoginEvent, 2,
         [](auto list) {
             auto e = std::make_unique<StartLoginEventT>();
             e->userIdentifiers = std::move(list);
             return e;
         },
         [](const EventT& e) { return dynamic_cast<const StartLoginEventT&>(e).userIdentifiers; }},
        {EventId::DeleteUserResultEvent, 4,
         [](auto list) {
             auto e = std::make_unique<DeleteUserResultEventT>();
             e->userIdentifiers = std::move(list);
             return e;
         },
         [](const EventT& e) { return dynamic_cast<const DeleteUserResultEventT&>(e).userIdentifiers; }},
        {EventId::GetZelmorUserListResultEvent, 3,
         [](auto list) {
             auto e = std::make_unique<GetZelmorUserListResultEventT>();
             e->userIdentifiers = std::move(list);
             return e;
         },
         [](const EventT& e) { return dynamic_cast<const GetZelmorUserListResultEventT&>(e).userIdentifiers; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(typeOf(c.id).name);
        const auto empty = wire::finished(*c.make(std::vector<UserIdentifierT>{}));
        ASSERT_TRUE(slotPresent(empty, c.slot));
        EXPECT_EQ(wire::u32(empty, slotPosition(empty, c.slot) + wire::u32(empty, slotPosition(empty, c.slot))),
                  0u); // an empty vector: element count 0
        const auto emptyList = c.read(*decodeEvent(enumValue(c.id), empty));
        ASSERT_TRUE(emptyList);
        EXPECT_TRUE(emptyList->empty());

        const auto absent = wire::finished(*c.make(std::nullopt));
        EXPECT_FALSE(slotPresent(absent, c.slot));
        EXPECT_FALSE(c.read(*decodeEvent(enumValue(c.id), absent)));
    }
}

// PINs, codes and tokens as the application sends them.

TEST(AuthEventsTest, PinLoginSendsOneTextPerCharacterAndNoPinText)
{
    LoginEventT login;
    login.userIdentifier = user("tenant-1", "max.muster");
    login.pinCharacters = std::vector<std::string>{"4", "7", "\xC3\xA4", "1"}; // a character, not a byte

    const auto bytes = wire::finished(login);

    EXPECT_EQ(wire::rootVtableEntries(bytes), 5);
    EXPECT_FALSE(slotPresent(bytes, 1));
    EXPECT_FALSE(slotPresent(bytes, 3)); // pin
    const auto view = LoginEvent::fromBytes(bytes);
    ASSERT_TRUE(view.userIdentifier());
    EXPECT_EQ(view.userIdentifier()->tenantId(), "tenant-1");
    EXPECT_EQ(view.userIdentifier()->userId(), "max.muster");
    EXPECT_EQ(view.pinCharacters(), (std::vector<std::string>{"4", "7", "\xC3\xA4", "1"}));
    EXPECT_TRUE(decodeEvent(enumValue(EventId::LoginEvent), bytes)->equals(login));
}

TEST(AuthEventsTest, PinChangeSendsBothPinsAsCharacterListsOfTheirOwnLength)
{
    ProvideSetNewPinEventT change;
    change.currentPinCharacters = std::vector<std::string>{"1", "2", "3", "4"};
    change.newPinCharacters = std::vector<std::string>{"9", "8", "7", "6", "5", "4"};

    const auto bytes = wire::finished(change);

    EXPECT_EQ(wire::rootVtableEntries(bytes), 6);
    for (const int slot : {1, 2, 3})
        EXPECT_FALSE(slotPresent(bytes, slot)) << "slot " << slot;
    const auto view = ProvideSetNewPinEvent::fromBytes(bytes);
    EXPECT_EQ(view.currentPinCharacters(), change.currentPinCharacters);
    EXPECT_EQ(view.newPinCharacters(), change.newPinCharacters);
    EXPECT_FALSE(view.currentPin());
    EXPECT_FALSE(view.newPin());
}

TEST(AuthEventsTest, OneShotActivationAndAddUserCarryThePinAsOneTextAndFlagTrue)
{
    ActivateEventT activate;
    activate.userIdentifier = user("tenant-1", "max.muster");
    activate.activationCode = "ABCD-EFGH";
    activate.pin = "4711";
    activate.flag = true;
    AddUserEventT addUser;
    addUser.userIdentifier = activate.userIdentifier;
    addUser.activationCode = activate.activationCode;
    addUser.pin = activate.pin;
    addUser.flag = true;

    for (const auto& bytes : {wire::finished(activate), wire::finished(addUser)}) {
        EXPECT_EQ(wire::rootVtableEntries(bytes), 6);
        EXPECT_FALSE(slotPresent(bytes, 1));
        for (const int slot : {0, 2, 3, 4, 5})
            EXPECT_TRUE(slotPresent(bytes, slot)) << "slot " << slot;
        EXPECT_EQ(rawScalar<uint8_t>(bytes, 5), 1);
    }
    const auto activateBytes = wire::finished(activate); // the view reads it in place
    const auto view = ActivateEvent::fromBytes(activateBytes);
    EXPECT_EQ(view.pin(), "4711");
    EXPECT_EQ(view.activationCode(), "ABCD-EFGH");
    EXPECT_TRUE(decodeEvent(enumValue(EventId::AddUserEvent), wire::finished(addUser))->equals(addUser));
}

TEST(AuthEventsTest, SetPinAnswersKeepEmptyAndAbsentCharacterListsApart)
{
    ProvideSetPinForAddUserEventT empty;
    empty.pinCharacters = std::vector<std::string>{};
    ProvideSetPinForAddUserEventT none;
    ProvideSetPinEventT both;
    both.pin = "2580";
    both.pinCharacters = std::vector<std::string>{"2", "5", "8", "0"};

    const auto emptyBytes = wire::finished(empty);
    ASSERT_TRUE(slotPresent(emptyBytes, 4));
    const auto emptyDecoded =
        decodeAs<ProvideSetPinForAddUserEventT>(EventId::ProvideSetPinForAddUserEvent, emptyBytes);
    ASSERT_TRUE(emptyDecoded.pinCharacters);
    EXPECT_TRUE(emptyDecoded.pinCharacters->empty());

    EXPECT_FALSE(slotPresent(wire::finished(none), 4));
    EXPECT_TRUE(decodeEvent(enumValue(EventId::ProvideSetPinForAddUserEvent), wire::finished(none))->equals(none));

    EXPECT_TRUE(decodeEvent(enumValue(EventId::ProvideSetPinEvent), wire::finished(both))->equals(both));
}

TEST(AuthEventsTest, FalseFlagOfTheTokenActivationIsWritten)
{
    ProvideTokenAndUserIdEventT activation;
    activation.userIdentifier = user("tenant-1", "sub-42");
    activation.token = "eyJhbGciOi.token";
    activation.flag = false;

    const auto bytes = wire::finished(activation);

    EXPECT_EQ(wire::rootVtableEntries(bytes), 5);
    EXPECT_FALSE(slotPresent(bytes, 1));
    EXPECT_EQ(rawScalar<uint8_t>(bytes, 4), 0);
    EXPECT_TRUE(decodeEvent(enumValue(EventId::ProvideTokenAndUserIdEvent), bytes)->equals(activation));
}

TEST(AuthEventsTest, TokenLoginWithoutTokenOrCodeWritesOnlyTheMode)
{
    LoginWithTokenEventT login;
    login.userIdentifier = user("tenant-1", "sub-42");

    const auto bytes = wire::finished(login);

    EXPECT_EQ(rawScalar<int32_t>(bytes, 3), 0);
    EXPECT_FALSE(slotPresent(bytes, 4));
    EXPECT_FALSE(slotPresent(bytes, 5));
}

TEST(AuthEventsTest, BoolByteOfTwoReadsTrue)
{
    const auto flag = rawTable(5, [](Builder& b) { b.addScalar<uint8_t>(3, 2); });
    EXPECT_TRUE(decodeAs<ProvideSetPinForAddUserEventT>(EventId::ProvideSetPinForAddUserEvent, flag).flag);

    const auto locked = rawTable(6, [](Builder& b) { b.addScalar<uint8_t>(4, 2); });
    EXPECT_TRUE(decodeAs<AddUserResultEventT>(EventId::AddUserResultEvent, locked).locked);
}

// Absent and empty texts.

TEST(AuthEventsTest, EmptyTextsStayDistinctFromAbsentOnes)
{
    LoginResultEventT result;
    result.otp = "";
    result.userIdentifier = UserIdentifierT{};
    result.userIdentifier->userId = ""; // tenant id absent, user id present but empty

    const auto decoded =
        decodeAs<LoginResultEventT>(EventId::LoginResultEvent, wire::finished(result));

    ASSERT_TRUE(decoded.otp);
    EXPECT_EQ(*decoded.otp, "");
    ASSERT_TRUE(decoded.userIdentifier);
    EXPECT_FALSE(decoded.userIdentifier->tenantId);
    ASSERT_TRUE(decoded.userIdentifier->userId);
    EXPECT_EQ(*decoded.userIdentifier->userId, "");

    ProvideActivationCodeAndUserIdEventT emptyCode;
    emptyCode.activationCode = "";
    const auto emptyBytes = wire::finished(emptyCode);
    EXPECT_TRUE(slotPresent(emptyBytes, 3));
    EXPECT_EQ(
        decodeAs<ProvideActivationCodeAndUserIdEventT>(EventId::ProvideActivationCodeAndUserIdEvent, emptyBytes)
            .activationCode,
        std::optional<std::string>(""));
    EXPECT_FALSE(slotPresent(wire::finished(ProvideActivationCodeAndUserIdEventT{}), 3));
}

TEST(AuthEventsTest, ResynchronisationRequestPutsTheUserAfterTheText)
{
    GetResynchronizationDataEventT request;
    request.userIdentifier = user("tenant-1", "max.muster");

    const auto bytes = wire::finished(request);

    EXPECT_EQ(wire::rootVtableEntries(bytes), 4);
    EXPECT_FALSE(slotPresent(bytes, 2));
    ASSERT_TRUE(slotPresent(bytes, 3));
    const auto view = GetResynchronizationDataEvent::fromBytes(bytes);
    EXPECT_FALSE(view.firstValue());
    EXPECT_EQ(view.userIdentifier()->userId(), "max.muster");
}

// No secrets in text forms.

TEST(AuthEventsTest, TextFormOfEventsWithSecretsNamesOnlyTheClass)
{
    const std::string kSecret = "4711-secret";
    const std::vector<std::string> kSecretCharacters{"4", "7", "1", "1"};
    const struct
    {
        const char* className;
        std::function<std::unique_ptr<EventT>()> make;
    } cases[] = {
        {"ActivateEventT",
         [&] {
             auto e = std::make_unique<ActivateEventT>();
             e->userIdentifier = user("tenant", kSecret);
             e->activationCode = kSecret;
             e->pin = kSecret;
             return e;
         }},
        {"ProvideSetPinEventT",
         [&] {
             auto e = std::make_unique<ProvideSetPinEventT>();
             e->pin = kSecret;
             e->pinCharacters = kSecretCharacters;
             return e;
         }},
        {"ReactivationEventT",
         [&] {
             auto e = std::make_unique<ReactivationEventT>();
             e->activationCode = kSecret;
             e->pin = kSecret;
             return e;
         }},
        {"ProvideSetPinForReactivationEventT",
         [&] {
             auto e = std::make_unique<ProvideSetPinForReactivationEventT>();
             e->pin = kSecret;
             return e;
         }},
        {"AddUserEventT",
         [&] {
             auto e = std::make_unique<AddUserEventT>();
             e->activationCode = kSecret;
             e->pin = kSecret;
             return e;
         }},
        {"ProvideSetPinForAddUserEventT",
         [&] {
             auto e = std::make_unique<ProvideSetPinForAddUserEventT>();
             e->pin = kSecret;
             e->pinCharacters = kSecretCharacters;
             return e;
         }},
        {"LoginEventT",
         [&] {
             auto e = std::make_unique<LoginEventT>();
             e->pin = kSecret;
             e->pinCharacters = kSecretCharacters;
             return e;
         }},
        {"ProvideSetNewPinEventT",
         [&] {
             auto e = std::make_unique<ProvideSetNewPinEventT>();
             e->currentPin = kSecret;
             e->newPin = kSecret;
             e->currentPinCharacters = kSecretCharacters;
             e->newPinCharacters = kSecretCharacters;
             return e;
         }},
        {"ProvideActivationCodeAndUserIdForAddUserEventT",
         [&] {
             auto e = std::make_unique<ProvideActivationCodeAndUserIdForAddUserEventT>();
             e->activationCode = kSecret;
             return e;
         }},
        {"ProvideTokenAndUserIdEventT",
         [&] {
             auto e = std::make_unique<ProvideTokenAndUserIdEventT>();
             e->token = kSecret;
             return e;
         }},
        {"LoginWithTokenEventT",
         [&] {
             auto e = std::make_unique<LoginWithTokenEventT>();
             e->token = kSecret;
             e->authorisationCode = kSecret;
             return e;
         }},
        {"LoginResultEventT",
         [&] {
             auto e = std::make_unique<LoginResultEventT>();
             e->otp = kSecret;
             return e;
         }},
        {"ProvideNonceEventT",
         [&] {
             auto e = std::make_unique<ProvideNonceEventT>();
             e->nonce = kSecret;
             return e;
         }},
    };
    for (const auto& c : cases) {
        const auto event = c.make();
        EXPECT_EQ(event->toString(), std::string("Instance of '") + c.className + "'");
    }
}

} // namespace
