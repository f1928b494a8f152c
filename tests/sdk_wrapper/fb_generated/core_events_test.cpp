// The SDK's lifecycle, state and error events and the bridge's own events.

#include <gtest/gtest.h>

#include "sdk_wrapper/fb_generated/bridge_events_generated.h"
#include "sdk_wrapper/fb_generated/core_events_generated.h"
#include "sdk_wrapper/fb_generated/unpacker_generated.h"
#include "sdk_wrapper/fb_generated/wire_support.h"

using namespace sdk_wrapper::fb_generated;

namespace {

// Walks the registered types linearly and returns a reference into that collection, so the
// collection must outlive the call. An unknown id throws, which fails the running test with the id
// in the message.
const EventTypeInfo& typeOf(int id)
{
    for (const auto& type : eventTypes()) {
        if (enumValue(type.id) == id)
            return type;
    }
    throw std::runtime_error("no event type for id " + std::to_string(id));
}

// A table of the given event whose slot 0 is absent.
std::vector<uint8_t> withoutSlotZero(int slotCount)
{
    // No field is added between the table's start and end, so every slot is absent, not just slot
    // 0, and a reader has to supply all defaults itself.
    Builder builder;
    const auto start = builder.startTable();
    builder.finishEvent(builder.endTable(start, slotCount));
    // The bytes are copied out because the builder's buffer goes away with the builder on return.
    return {builder.GetBufferPointer(), builder.GetBufferPointer() + builder.GetSize()};
}

} // namespace

TEST(CoreEventsTest, DefaultsRoundTripWithTheirSlotCounts)
{
    // id and slot count of every event of the core family, as the schema states them
    const std::vector<std::pair<int, int>> events = {
        {1, 2},   {2, 2},   {23, 2},  {28, 2},  {43, 6},   {44, 5},   {45, 5},
        {46, 12}, {47, 11}, {48, 9},  {81, 2},  {94, 3},   {95, 9},   {113, 2},
        {114, 2}, {119, 3}, {156, 3}, {157, 6}, {259, 3},  {260, 6},  {276, 4},
    };
    for (const auto& [id, slots] : events) {
        const auto& type = typeOf(id);
        const auto original = type.make();
        EXPECT_EQ(enumValue(original->eventid), id) << type.name;
        const auto bytes = wire::finished(*original);
        // Trailing slots count even when their fields are unset: a default start event (id 46)
        // must still show 12 entries.
        EXPECT_EQ(wire::rootVtableEntries(bytes), slots) << type.name;

        const auto decoded = decodeEvent(id, bytes);
        EXPECT_TRUE(decoded->equals(*original)) << type.name;
        EXPECT_EQ(decoded->eventid, original->eventid) << type.name;
        // With no id stored in the bytes, the decoded object must still report the id of the type
        // chosen by the lookup.
        EXPECT_EQ(decodeEvent(id, withoutSlotZero(slots))->eventid, original->eventid) << type.name;
    }
}

TEST(CoreEventsTest, BridgeEventsHaveTheirSlotCountsAndNoDecoderEntry)
{
    for (const auto& [id, slots] : std::vector<std::pair<int, int>>{{10009, 3}, {10011, 3}, {10013, 4}}) {
        const auto& type = typeOf(id);
        EXPECT_EQ(wire::rootVtableEntries(wire::finished(*type.make())), slots) << type.name;
        // Without a decoder these ids can't be read by id, so the reply below is read through its
        // own table class.
        EXPECT_EQ(type.decode, nullptr) << type.name;
    }
    SetReplyPortEventT reply;
    // Needs more than 32 bits; a truncated port would come back as 0x12345678.
    reply.port = 0x7FFF'0000'1234'5678;
    const auto bytes = wire::finished(reply);
    // A vtable entry of 0 marks the field as absent.
    EXPECT_EQ(wire::slotEntry(bytes, wire::rootTable(bytes), 1), 0) << "no trace context";
    EXPECT_EQ(SetReplyPortEvent::fromBytes(bytes).port(), reply.port);
}

TEST(CoreEventsTest, StartEventCarriesEverythingItIsGiven)
{
    StartEventT start;
    start.locale = "de-CH";
    start.version = VersionT{3, 12, 4711, std::nullopt};
    start.appName = "Authenticator";
    start.zrConfig = "{\"ovtServerBackend\":\"zelmor\"}";
    start.sdkConfig = std::vector<uint8_t>{'<', 'x', '/', '>'};
    // Present but empty, unlike ruxCerts, which is never set; the round trip must keep the two
    // apart.
    start.iamCerts = std::vector<uint8_t>{};
    const auto decoded = decodeEvent(46, wire::finished(start));
    // Fatal on mismatch, so the version is not dereferenced below unless the round trip succeeded.
    ASSERT_TRUE(decoded->equals(start));
    const auto& typed = dynamic_cast<const StartEventT&>(*decoded);
    EXPECT_EQ(typed.version->buildNo, 4711);
    EXPECT_FALSE(typed.ruxCerts.has_value());
    EXPECT_TRUE(typed.iamCerts.has_value());
    EXPECT_FALSE(typed.configurationData.has_value());
}

TEST(CoreEventsTest, ResultTailReadsUnsignedCounterBoolAndLongDelay)
{
    RestartResultEventT result;
    result.sdkState = SdkState::loginRequired;
    result.status = StatusType::v53;
    result.extraNumber = -5;
    // Above the signed 32-bit maximum of 2,147,483,647; read as signed it would turn into
    // -1,294,967,296.
    result.retryCounter = 3'000'000'000u;
    result.locked = true;
    // Above the unsigned 32-bit maximum; cut to 32 bits it would become 410,065,408.
    result.retryDelay = 9'000'000'000;
    // The second entry lacks its first string, so absence must also survive inside a nested table.
    result.userIdentifiers = std::vector<UserIdentifierT>{{"tenant", "u1"}, {std::nullopt, "u2"}};
    const auto decoded = decodeEvent(95, wire::finished(result));
    EXPECT_TRUE(decoded->equals(result));
}

TEST(CoreEventsTest, ErrorEventsShareTheirFirstFiveSlots)
{
    WarningEventT warning;
    warning.errorStatus = ErrorType::v63;
    warning.message = "m";
    warning.errorCode = 601000254;
    warning.details = "d";
    const auto bytes = wire::finished(warning);
    // The same bytes read as a runtime error: the first five slots, no details.
    const auto runtime = RuntimeErrorEvent::fromBytes(bytes).unpack();
    EXPECT_EQ(runtime.errorStatus, ErrorType::v63);
    EXPECT_EQ(runtime.message, "m");
    EXPECT_EQ(runtime.errorCode, 601000254u);
    // The id comes from the stored slot, not from the class used for reading, so it still names
    // the warning.
    EXPECT_EQ(runtime.eventid, EventId::WarningEvent);

    // A warning of five slots decodes with no details.
    RuntimeErrorEventT shorter;
    // The sixth slot lies past the end of this vtable and must read as absent. The temporary
    // buffer lives only until the end of the full expression, so unpacking happens within it.
    EXPECT_FALSE(WarningEvent::fromBytes(wire::finished(shorter)).unpack().details.has_value());
}

TEST(CoreEventsTest, EchoPayloadIsCopiedOut)
{
    DevEchoEventT echo;
    echo.payload = std::vector<uint8_t>{7, 8, 9};
    auto bytes = wire::finished(echo);
    const auto decoded = DevEchoEvent::fromBytes(bytes).unpack();
    std::fill(bytes.begin(), bytes.end(), 0); // the object form no longer depends on the buffer
    EXPECT_EQ(decoded.payload, (std::vector<uint8_t>{7, 8, 9}));
    // An unset payload must come back as absent rather than as an empty vector.
    EXPECT_FALSE(DevEchoEvent::fromBytes(wire::finished(DevEchoEventT{})).unpack().payload.has_value());
}
