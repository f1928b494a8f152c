// The wire rules that every table of the event schema follows, checked on real bytes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "common/errors.h"
#include "sdk_wrapper/fb_generated/bridge_events_generated.h"
#include "sdk_wrapper/fb_generated/core_events_generated.h"
#include "sdk_wrapper/fb_generated/unpacker_generated.h"
#include "sdk_wrapper/fb_generated/wire_support.h"

using namespace sdk_wrapper::fb_generated;

namespace {

// A CancelEvent (id 1) table whose slot 0 holds `id`.
std::vector<uint8_t> cancelEventHolding(int32_t id)
{
    const auto b = [](int32_t v, int shift) { return static_cast<uint8_t>((static_cast<uint32_t>(v) >> shift) & 0xFF); };
    return {
        0x0C, 0x00, 0x00, 0x00,  // root table at 12
        0x08, 0x00,              // vtable at 4: 8 bytes long (two slots)
        0x08, 0x00,              // table size 8
        0x04, 0x00,              // slot 0 (eventid) at table + 4
        0x00, 0x00,              // slot 1 (traceContext) absent
        0x08, 0x00, 0x00, 0x00,  // table at 12: vtable at 12 - 8 = 4
        b(id, 0), b(id, 8), b(id, 16), b(id, 24),  // eventid
    };
}

// An EnableOpenCensusTracingEvent (id 156) whose bool slot 2 holds the byte 2.
const std::vector<uint8_t> kBoolByteTwo = {
    0x10, 0x00, 0x00, 0x00,  // root table at 16
    0x0A, 0x00,              // vtable at 4: 10 bytes (three slots)
    0x0C, 0x00,              // table size 12
    0x04, 0x00,              // slot 0 at +4
    0x00, 0x00,              // slot 1 absent
    0x08, 0x00,              // slot 2 (enable) at +8
    0x00, 0x00,              // padding
    0x0C, 0x00, 0x00, 0x00,  // table at 16: vtable at 16 - 12 = 4
    0x9C, 0x00, 0x00, 0x00,  // eventid 156
    0x02, 0x00, 0x00, 0x00,  // enable: the byte 2, then padding
};

// A RuntimeErrorEvent (id 44) whose uint32 errorCode (slot 4) holds FF FF FF FF.
const std::vector<uint8_t> kErrorCodeAllOnes = {
    0x14, 0x00, 0x00, 0x00,  // root table at 20
    0x0E, 0x00,              // vtable at 4: 14 bytes (five slots)
    0x0C, 0x00,              // table size 12
    0x04, 0x00,              // slot 0 at +4
    0x00, 0x00,              // slot 1 absent
    0x00, 0x00,              // slot 2 (errorStatus) absent
    0x00, 0x00,              // slot 3 (message) absent
    0x08, 0x00,              // slot 4 (errorCode) at +8
    0x00, 0x00,              // padding
    0x10, 0x00, 0x00, 0x00,  // table at 20: vtable at 20 - 16 = 4
    0x2C, 0x00, 0x00, 0x00,  // eventid 44
    0xFF, 0xFF, 0xFF, 0xFF,  // errorCode
};

// A copy of the decoded object form, so that no reference outlives the decoder's result.
template <typename T>
T as(const std::unique_ptr<EventT>& event)
{
    const auto* typed = dynamic_cast<const T*>(event.get());
    if (typed == nullptr)
        throw std::runtime_error("decoded " + std::string(event->className()));
    return *typed;
}

} // namespace

TEST(WireRulesTest, AbsentSlotZeroReadsTheEventsOwnId)
{
    std::vector<uint8_t> bytes = cancelEventHolding(1);
    bytes[8] = 0x00; // vtable entry of slot 0: absent
    EXPECT_EQ(decodeEvent(1, bytes)->eventid, EventId::CancelEvent);
}

TEST(WireRulesTest, ValidForeignIdInSlotZeroIsKept)
{
    const auto event = decodeEvent(1, cancelEventHolding(28));
    EXPECT_EQ(event->className(), "CancelEventT");
    EXPECT_EQ(event->eventid, EventId::IdleEvent);

    EXPECT_EQ(decodeEvent(1, cancelEventHolding(10012))->eventid, EventId::kUnused10012);
}

TEST(WireRulesTest, IdOutsideEventIdFailsWithTheEnumerationError)
{
    for (const int32_t id : {279, -2, 9999, 10015}) {
        try {
            decodeEvent(1, cancelEventHolding(id));
            ADD_FAILURE() << id << " was accepted";
        } catch (const common::StateError& error) {
            EXPECT_EQ(error.message(), "Invalid value " + std::to_string(id) + " for bit flag enum EventId");
        }
    }
}

TEST(WireRulesTest, AnyNonZeroBoolByteReadsTrue)
{
    const auto& event = as<EnableOpenCensusTracingEventT>(decodeEvent(156, kBoolByteTwo));
    EXPECT_TRUE(event.enable);
}

TEST(WireRulesTest, Uint32KeepsItsTopBitAsALargePositiveNumber)
{
    const auto& event = as<RuntimeErrorEventT>(decodeEvent(44, kErrorCodeAllOnes));
    EXPECT_EQ(event.errorCode, 4294967295u);
    EXPECT_FALSE(event.message.has_value());
    EXPECT_EQ(event.errorStatus, ErrorType::v0);
}

TEST(WireRulesTest, AbsentAndPresentEmptyStringsAndVectorsStayApart)
{
    StartEventT start;
    start.locale = "";            // present, empty
    start.ruxCerts = std::vector<uint8_t>{};
    start.appName = std::nullopt; // absent
    const auto bytes = wire::finished(start);
    const auto table = wire::rootTable(bytes);
    EXPECT_NE(wire::slotEntry(bytes, table, 2), 0) << "empty locale written";
    EXPECT_EQ(wire::slotEntry(bytes, table, 4), 0) << "absent appName not written";

    const auto& decoded = as<StartEventT>(decodeEvent(46, bytes));
    EXPECT_EQ(decoded.locale, std::optional<std::string>(""));
    EXPECT_EQ(decoded.ruxCerts, std::optional<std::vector<uint8_t>>(std::vector<uint8_t>{}));
    EXPECT_FALSE(decoded.appName.has_value());
    EXPECT_FALSE(decoded.sdkConfig.has_value());

    StartResultEventT result;
    result.userIdentifiers = std::vector<UserIdentifierT>{};
    EXPECT_EQ(as<StartResultEventT>(decodeEvent(48, wire::finished(result))).userIdentifiers,
              std::optional<std::vector<UserIdentifierT>>(std::vector<UserIdentifierT>{}));
    SetLocalesEventT locales;
    EXPECT_FALSE(as<SetLocalesEventT>(decodeEvent(259, wire::finished(locales))).locales.has_value());
}

TEST(WireRulesTest, ZeroScalarsAreWrittenWithNonZeroVtableEntries)
{
    const StatusResultEventT zeros; // status 0, retryCounter 0, locked false, retryDelay 0
    const auto bytes = wire::finished(zeros);
    const auto table = wire::rootTable(bytes);
    ASSERT_EQ(wire::vtableEntries(bytes, table), 6);
    for (const int slot : {0, 2, 3, 4, 5})
        EXPECT_NE(wire::slotEntry(bytes, table, slot), 0) << "slot " << slot;
    EXPECT_EQ(wire::slotEntry(bytes, table, 1), 0) << "no trace context";
}

TEST(WireRulesTest, PayloadLessEventHasExactlyTwoVtableEntries)
{
    const auto bytes = wire::finished(CancelEventT{});
    EXPECT_EQ(wire::rootVtableEntries(bytes), 2);
    EXPECT_EQ(wire::slotEntry(bytes, wire::rootTable(bytes), 1), 0);
}

TEST(WireRulesTest, TrailingAbsentSlotsStillCountInTheVtable)
{
    StartEventT start; // slots 2 to 11 all absent
    EXPECT_EQ(wire::rootVtableEntries(wire::finished(start)), 12);
    VersionT version; // 0, 0, 0 and no text
    const auto bytes = wire::finished(version);
    const auto table = wire::rootTable(bytes);
    EXPECT_EQ(wire::vtableEntries(bytes, table), 4);
    for (const int slot : {0, 1, 2})
        EXPECT_NE(wire::slotEntry(bytes, table, slot), 0);
    EXPECT_EQ(wire::slotEntry(bytes, table, 3), 0);
}

TEST(WireRulesTest, IdenticalNestedTablesShareOneVtable)
{
    StartResultEventT result;
    result.userIdentifiers = std::vector<UserIdentifierT>{{"t", "alice"}, {"t", "bob"}, {"t2", "carol"}};
    const auto bytes = wire::finished(result);

    // Walk to the vector of user identifiers (slot 3) and compare the elements' vtables.
    const auto table = wire::rootTable(bytes);
    const auto slot = table + wire::slotEntry(bytes, table, 3);
    const auto vector = slot + wire::u32(bytes, slot);
    ASSERT_EQ(wire::u32(bytes, vector), 3u);
    std::vector<std::size_t> vtables;
    for (std::size_t i = 0; i < 3; ++i) {
        const auto element = vector + 4 + 4 * i + wire::u32(bytes, vector + 4 + 4 * i);
        vtables.push_back(wire::vtableOf(bytes, element));
    }
    EXPECT_EQ(vtables[0], vtables[1]);
    EXPECT_EQ(vtables[1], vtables[2]);

    const auto& decoded = as<StartResultEventT>(decodeEvent(48, bytes));
    EXPECT_EQ(decoded.userIdentifiers, result.userIdentifiers) << "order kept";
}

TEST(WireRulesTest, ShorterVtableLeavesMissingSlotsAtTheirDefaults)
{
    // A Version written by an older schema: only slots 0 and 1.
    flatbuffers::FlatBufferBuilder builder;
    const auto start = builder.StartTable();
    builder.AddElement<int32_t>(4, 3, -1);
    builder.AddElement<int32_t>(6, 7, -1);
    builder.Finish(flatbuffers::Offset<void>(builder.EndTable(start)));
    const std::span<const uint8_t> bytes(builder.GetBufferPointer(), builder.GetSize());
    ASSERT_EQ(wire::rootVtableEntries(bytes), 2);

    const auto version = Version::fromBytes(bytes).unpack();
    EXPECT_EQ(version.majorVersion, 3);
    EXPECT_EQ(version.platformSpecificMinorVersion, 7);
    EXPECT_EQ(version.buildNo, 0);
    EXPECT_FALSE(version.zelmorVersionString.has_value());
}

TEST(WireRulesTest, SlotsBeyondTheKnownOnesAreIgnored)
{
    // A CancelEvent from a newer SDK with a third slot.
    Builder builder;
    const auto text = builder.createString("future");
    const auto start = builder.startTable();
    builder.addScalar<int32_t>(0, 1);
    builder.addOffset(2, text);
    builder.finishEvent(builder.endTable(start, 3));
    const std::span<const uint8_t> bytes(builder.GetBufferPointer(), builder.GetSize());
    EXPECT_TRUE(decodeEvent(1, bytes)->equals(CancelEventT{}));
}

TEST(WireRulesTest, UserIdentifierWithOnlyTheUserId)
{
    UserIdentifierT user;
    user.userId = "";
    const auto decoded = UserIdentifier::fromBytes(wire::finished(user)).unpack();
    EXPECT_FALSE(decoded.tenantId.has_value());
    EXPECT_EQ(decoded.userId, std::optional<std::string>("")) << "an empty user id stays present";
}

TEST(WireRulesTest, DamagedBuffersRaiseRangeOrIndexErrorsForByteOffset)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        bool indexError;
    };
    std::vector<uint8_t> truncatedBool(kBoolByteTwo.begin(), kBoolByteTwo.begin() + 24);
    std::vector<uint8_t> badRoot = cancelEventHolding(1);
    badRoot[0] = 0x40;
    std::vector<uint8_t> badVtable = cancelEventHolding(1);
    badVtable[12] = 0xF0; // vtable far behind the buffer's start
    std::vector<uint8_t> badSlot = cancelEventHolding(1);
    badSlot[8] = 0x40; // slot 0 beyond the end
    const std::vector<Case> cases = {
        {"empty", {}, false},
        {"three bytes", {0x04, 0x00, 0x00}, false},
        {"root offset past the end", badRoot, false},
        {"vtable outside", badVtable, false},
        {"slot offset past the end", badSlot, false},
        {"bool byte cut off", truncatedBool, true},
    };
    for (const auto& c : cases) {
        const int64_t id = c.indexError ? 156 : 1;
        try {
            decodeEvent(id, c.bytes);
            ADD_FAILURE() << c.what << ": decoded";
        } catch (const common::IndexError& error) {
            EXPECT_TRUE(c.indexError) << c.what;
            EXPECT_EQ(error.name(), "byteOffset") << c.what;
            EXPECT_EQ(error.message(), "Index out of range") << c.what;
        } catch (const common::RangeError& error) {
            EXPECT_FALSE(c.indexError) << c.what;
            EXPECT_EQ(error.name(), "byteOffset") << c.what;
            EXPECT_EQ(error.start(), 0) << c.what;
        }
    }
}

TEST(WireRulesTest, ByteVectorRunningPastTheEndIsAnIndexError)
{
    const std::vector<uint8_t> bytes = {
        0x10, 0x00, 0x00, 0x00,  // root table at 16
        0x0A, 0x00, 0x0C, 0x00,  // vtable at 4: three slots, table size 12
        0x04, 0x00, 0x00, 0x00,  // slot 0 at +4, slot 1 absent
        0x08, 0x00, 0x00, 0x00,  // slot 2 (payload) at +8, padding
        0x0C, 0x00, 0x00, 0x00,  // table at 16: vtable at 4
        0x1B, 0x27, 0x00, 0x00,  // eventid 10011
        0x04, 0x00, 0x00, 0x00,  // payload: vector at 24 + 4 = 28
        0x05, 0x00, 0x00, 0x00,  // five bytes claimed ...
        0x01, 0x02, 0x03,        // ... three present
    };
    try {
        DevEchoEvent::fromBytes(bytes).unpack();
        FAIL() << "decoded";
    } catch (const common::IndexError& error) {
        EXPECT_EQ(error.name(), "byteOffset");
        EXPECT_EQ(error.index(), 35);
        EXPECT_EQ(error.length(), 35);
    }
    std::vector<uint8_t> whole = bytes;
    whole.insert(whole.end(), {0x04, 0x05});
    EXPECT_EQ(DevEchoEvent::fromBytes(whole).unpack().payload, (std::vector<uint8_t>{1, 2, 3, 4, 5}));
}

TEST(WireRulesTest, InvalidUtf8IsAFormatError)
{
    LowMemoryEventT event;
    event.message = "ok";
    auto bytes = wire::finished(event);
    auto it = std::search(bytes.begin(), bytes.end(), event.message->begin(), event.message->end());
    ASSERT_NE(it, bytes.end());
    it[0] = 0xC3; // a lead byte ...
    it[1] = 0x28; // ... followed by no continuation byte
    EXPECT_THROW(decodeEvent(276, bytes), common::FormatException);

    it[0] = 0xC3;
    it[1] = 0xA9; // "é" is fine
    EXPECT_EQ(as<LowMemoryEventT>(decodeEvent(276, bytes)).message, "\xC3\xA9");
}

TEST(WireRulesTest, StringLengthPastTheEndIsARangeError)
{
    LowMemoryEventT event;
    event.message = "abcdef";
    auto bytes = wire::finished(event);
    const auto it = std::search(bytes.begin(), bytes.end(), event.message->begin(), event.message->end());
    ASSERT_NE(it, bytes.end());
    it[-4] = 0xFF; // the length prefix now claims 255 bytes
    EXPECT_THROW(decodeEvent(276, bytes), common::RangeError);
}

TEST(WireRulesTest, TextFormNamesTheClassOnly)
{
    StartEventT start;
    start.zrConfig = "secret-config";
    EXPECT_EQ(start.toString(), "Instance of 'StartEventT'");
}
