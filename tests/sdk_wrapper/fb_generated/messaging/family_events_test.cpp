// Table-driven over every event of the messaging, contact and service-catalogue
// families: packing, the slot count on the wire, slot 0, and enumeration bounds.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/errors.h"
#include "sdk_wrapper/fb_generated/unpacker_generated.h"
#include "sdk_wrapper/fb_generated/wire_support.h"

#include "family_events.h"
#include "handmade.h"

namespace {

using namespace sdk_wrapper::fb_generated;
using handmade::Builder;

// Looks an event type up by its numeric id with a linear search. The result refers into the
// collection behind eventTypes(), so that collection has to outlive the call.
const EventTypeInfo& typeOf(int id)
{
    const auto& types = eventTypes();
    const auto it = std::find_if(types.begin(), types.end(), [id](const auto& t) { return static_cast<int>(t.id) == id; });
    // An id missing from eventTypes() throws, which fails the running test with the id in the
    // message and avoids dereferencing the end iterator.
    if (it == types.end())
        throw std::logic_error("no event type of id " + std::to_string(id));
    return *it;
}

// Runs the action and returns the message of the Error it throws, so a test can compare the text
// in one expectation. An exception of another type is not caught here and fails the test by
// itself.
template <typename Error>
std::string messageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Error& error) {
        return error.message();
    }
    // This text matches no expected message, so an action that raises nothing fails the comparison
    // and shows why.
    return "(nothing raised)";
}

TEST(FamilyEventsTest, DefaultObjectFormPacksWithItsSlotCountAndDecodesEqualByItsId)
{
    for (const auto& event : family::allEvents()) {
        SCOPED_TRACE(std::string(event.name));
        const auto& type = typeOf(event.id);
        EXPECT_EQ(type.name, event.name);
        // The slot count is checked twice: here as registered for the type, and below as the
        // vtable of the packed bytes really has it.
        EXPECT_EQ(type.slotCount, event.slotCount);

        const auto object = type.make();
        const auto bytes = wire::finished(*object);
        // The vtable must keep an entry for absent trailing slots too. A vtable trimmed after the
        // last present field would fail here for an event whose last slot is unset.
        EXPECT_EQ(wire::rootVtableEntries(bytes), event.slotCount);
        EXPECT_NE(wire::slotEntry(bytes, wire::rootTable(bytes), 0), 0) << "slot 0 is always written";

        // The id is handed to decodeEvent next to the bytes, and it selects the type to decode
        // into.
        const auto decoded = decodeEvent(event.id, bytes);
        EXPECT_TRUE(decoded->equals(*object));
    }
}

TEST(FamilyEventsTest, TableWithoutAnyFieldDecodesToTheDefaultObjectFormWithTheOwnId)
{
    for (const auto& event : family::allEvents()) {
        SCOPED_TRACE(std::string(event.name));
        // The expectation comes from the type's own factory, so each event is compared with its
        // own defaults, including its id.
        const auto expected = typeOf(event.id).make();
        // A vtable with every entry 0, and one too short to hold any slot.
        for (const int vtableEntries : {event.slotCount, 0}) {
            Builder builder;
            const auto bytes = handmade::finish(builder, handmade::emptyTable(builder, vtableEntries));
            const auto decoded = decodeEvent(event.id, bytes);
            // Slot 0 is absent in both layouts, so the id can only come from the event's default.
            // A reader that took an absent number as 0 would fail here.
            EXPECT_EQ(static_cast<int>(decoded->eventid), event.id);
            EXPECT_TRUE(decoded->equals(*expected));
        }
    }
}

TEST(FamilyEventsTest, SlotZeroIsReadAsStoredWithoutComparingItToTheEventsOwnId)
{
    for (const auto& event : family::allEvents()) {
        SCOPED_TRACE(std::string(event.name));
        Builder builder;
        // The only field written is slot 0, and it holds the id of CancelEvent instead of the one
        // passed to decodeEvent.
        const auto bytes = handmade::finish(
            builder, handmade::tableWith<int32_t>(builder, event.slotCount, 0, static_cast<int32_t>(EventId::CancelEvent)));
        const auto decoded = decodeEvent(event.id, bytes);
        EXPECT_EQ(decoded->eventid, EventId::CancelEvent);
        // The class follows the id argument and not slot 0: decoding as GetConversationEvent gives
        // GetConversationEventT although the stored id says CancelEvent.
        EXPECT_EQ(decoded->className(), std::string(event.name) + "T");

        // Packing keeps the foreign id.
        const auto repacked = wire::finished(*decoded);
        EXPECT_EQ(decodeEvent(event.id, repacked)->eventid, EventId::CancelEvent);
    }
}

TEST(FamilyEventsTest, SlotZeroOutsideEventIdFailsWithTheEnumerationsError)
{
    for (const auto& event : family::allEvents()) {
        SCOPED_TRACE(std::string(event.name));
        // None of these three numbers is an EventId. The negative one also shows that the slot is
        // read as signed, because the error text must contain -2 and not a large positive number.
        for (const int32_t bad : {279, -2, 10015}) {
            Builder builder;
            const auto bytes = handmade::finish(builder, handmade::tableWith<int32_t>(builder, event.slotCount, 0, bad));
            // The message carries the stored number in decimal, so 279 gives "Invalid value 279
            // for bit flag enum EventId".
            EXPECT_EQ(messageOf<common::StateError>([&] { decodeEvent(event.id, bytes); }),
                      "Invalid value " + std::to_string(bad) + " for bit flag enum EventId");
        }
    }
}

TEST(FamilyEventsTest, BytesTooShortOrPointingOutsideThemselvesFailWithAByteOffsetRangeError)
{
    // The second buffer has 8 bytes but a root offset of 0xF0, which is 240. In the third the root
    // is at 4 and the number stored there is 0x40, so its vtable would lie at 4 - 64 = -60.
    const std::vector<std::vector<uint8_t>> broken{
        {0x04, 0x00},                         // shorter than the root offset
        {0xF0, 0x00, 0x00, 0x00, 0, 0, 0, 0}, // root past the end
        {0x04, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00}, // vtable before the start
    };
    for (const auto& event : family::allEvents()) {
        SCOPED_TRACE(std::string(event.name));
        for (const auto& bytes : broken) {
            try {
                decodeEvent(event.id, bytes);
                // ADD_FAILURE records the failure without throwing, so the catch below does not
                // swallow it. An exception other than RangeError leaves the loop and fails the
                // test.
                ADD_FAILURE() << "decoded broken bytes";
            } catch (const common::RangeError& error) {
                EXPECT_EQ(error.name(), "byteOffset");
            }
        }
    }
}

// ---------------------------------------------------------------- enumerations

// Builds the bytes of event `id` that carry `value` in one enumeration slot.
using EnumCarrier = std::function<std::vector<uint8_t>(int64_t value)>;

// One enumeration field at one place in an event. Each good value must decode, and each bad one
// must fail with an error that names the enumeration and the value.
struct EnumCase
{
    std::string where;
    int id;
    // Only a view, so it has to refer to text that outlives the case; the tables below use string
    // literals.
    std::string_view enumeration;
    std::vector<int64_t> good;
    // Carriers narrow the value to the width of the field, while the expected error text uses it
    // unnarrowed. Values must therefore fit the field: 255 in a tag byte would be reported as -1
    // and miss the expected text.
    std::vector<int64_t> bad;
    EnumCarrier bytesWith;
};

// An int32 enumeration directly in an event's slot.
EnumCarrier directSlot(int slotCount, int slot)
{
    // Captures by value because the carrier runs after directSlot has returned. All other slots
    // stay absent and read as defaults, so a refusal can only come from the slot under test.
    return [=](int64_t value) {
        Builder builder;
        return handmade::finish(builder, handmade::tableWith<int32_t>(builder, slotCount, slot, static_cast<int32_t>(value)));
    };
}

// A Message (14 slots) whose int32 enumeration at `slot` holds the value.
uint32_t messageWith(Builder& builder, int slot, int64_t value)
{
    // Returns the offset of the finished table, which the caller then references from a vector or
    // a parent table in the same builder.
    return handmade::tableWith<int32_t>(builder, 14, slot, static_cast<int32_t>(value));
}

std::vector<EnumCase> enumCases()
{
    const std::vector<int64_t> twoValues{0, 1};
    // The nearest value above the range, the nearest below it, and the largest int32.
    const std::vector<int64_t> outsideTwo{2, -1, 0x7FFFFFFF};
    // The MessageStatus rows probe a range with a gap: 11 and 100 are accepted while 12, 99 and
    // 101 are refused, so a plain check between lowest and highest would not pass. The numbers
    // given to directSlot are the event's slot count and then the slot, counted from 0.
    std::vector<EnumCase> cases{
        {"GetConversationListEvent.dateType", 66, "DateType", twoValues, outsideTwo, directSlot(6, 5)},
        {"GetConversationEvent.dateType", 69, "DateType", twoValues, outsideTwo, directSlot(7, 5)},
        {"MessageStatusUpdateEvent.currentStatus", 96, "MessageStatus", {0, 11, 100}, {12, 99, 101, -1}, directSlot(4, 3)},
        {"ResponseStatusUpdateEvent.currentStatus", 151, "MessageStatus", {0, 11, 100}, {12, 99, 101, -1}, directSlot(5, 4)},
        {"GetMessagesByCategoryEvent.dateType", 167, "DateType", twoValues, outsideTwo, directSlot(7, 5)},
        {"GetMessagesByTagEvent.dateType", 169, "DateType", twoValues, outsideTwo, directSlot(7, 5)},
        {"GetMessagesByCategoryResultAsyncEvent.queryStatus", 185, "QueryStatus", twoValues, outsideTwo, directSlot(4, 3)},
        {"GetMessagesByTagResultAsyncEvent.queryStatus", 186, "QueryStatus", twoValues, outsideTwo, directSlot(4, 3)},
        {"ContactAffiliationsAddEvent.userType", 137, "UserType", twoValues, outsideTwo, directSlot(5, 2)},
        {"ContactAffiliationsRemoveEvent.userType", 138, "UserType", twoValues, outsideTwo, directSlot(5, 2)},
        {"GetUserDataEntryEvent.useEncryption", 131, "Encryption", twoValues, outsideTwo, directSlot(5, 2)},
        {"SetUserDataEntryEvent.useEncryption", 133, "Encryption", twoValues, outsideTwo, directSlot(6, 2)},
        {"GetUserDataEntryResultEvent.status", 132, "DataModelRequestStatus", {0, 3}, {4, -1}, directSlot(4, 2)},
        {"SetUserDataEntryResultEvent.status", 134, "DataModelRequestStatus", {0, 3}, {4, -1}, directSlot(3, 2)},
    };

    // The statuses of a message query, read whole: one bad element fails the event.
    for (const int id : {167, 169}) {
        // Both queries have 7 slots with the statuses in slot 6, so one carrier serves both ids.
        cases.push_back({"messageStatuses of " + std::to_string(id), id, "MessageStatus", {0, 100}, {12, -1},
                         [](int64_t value) {
                             Builder builder;
                             // The value stands between two valid elements, so checking only the
                             // first or last would miss it: 12 gives the list 0, 12, 1 and the
                             // event must fail. The vector is complete before the table starts,
                             // since the builder does not allow one to be built inside the other.
                             const auto statuses = builder.CreateVector(std::vector<int32_t>{0, static_cast<int32_t>(value), 1}).o;
                             return handmade::finish(builder, handmade::tableWithOffset(builder, 7, 6, statuses));
                         }});
    }

    // The three enumerations of a message, in a message and in a response of a response.
    const std::vector<std::tuple<int, std::string_view, std::vector<int64_t>, std::vector<int64_t>>> messageEnums{
        {0, "ConversationMessageType", twoValues, outsideTwo},
        {5, "BoxInfo", twoValues, outsideTwo},
        {6, "MessageStatus", {11, 100}, {12, -1}},
    };
    for (const auto& [slot, name, good, bad] : messageEnums) {
        // The init capture copies the slot into the carrier, which runs only after this loop has
        // ended.
        cases.push_back({"SendMessageEvent.message slot " + std::to_string(slot), 62, name, good, bad,
                         [slot = slot](int64_t value) {
                             Builder builder;
                             const uint32_t message = messageWith(builder, slot, value);
                             return handmade::finish(builder, handmade::tableWithOffset(builder, 3, 2, message));
                         }});
        // The same enumeration two levels down, which shows that the check also applies to nested
        // messages and that their errors reach the caller unchanged.
        cases.push_back({"GetUnreadResponsesResultEvent.responses[1].responses[0] slot " + std::to_string(slot), 103, name,
                         good, bad, [slot = slot](int64_t value) {
                             Builder builder;
                             const uint32_t inner = messageWith(builder, slot, value);
                             // Slot 10 of a message holds its responses; here that is a list with
                             // the inner message alone.
                             const uint32_t response = handmade::tableWithOffset(
                                 builder, 14, 10, handmade::tableVector(builder, {inner}));
                             // A valid message without fields goes first, so the reader has to get
                             // past element 0 to reach the bad value in element 1.
                             const uint32_t plain = handmade::emptyTable(builder, 14);
                             const uint32_t responses = handmade::tableVector(builder, {plain, response});
                             return handmade::finish(builder, handmade::tableWithOffset(builder, 3, 2, responses));
                         }});
    }

    // This enumeration has three values, so 2 is still good and 3 is the first one refused. The
    // conversation is in slot 2 of the event and its type in slot 4.
    cases.push_back({"GetConversationListEntryResultEvent.conversation.type", 118, "ConversationType", {0, 1, 2}, {3, -1},
                     [](int64_t value) {
                         Builder builder;
                         const uint32_t conversation = handmade::tableWith<int32_t>(builder, 10, 4, static_cast<int32_t>(value));
                         return handmade::finish(builder, handmade::tableWithOffset(builder, 4, 2, conversation));
                     }});
    // Tags are one signed byte each: 0xFF reads as -1.
    cases.push_back({"GetConversationListEntryResultEvent.conversation.tagTypes", 118, "TagType", twoValues, {2, -1, 127},
                     [](int64_t value) {
                         Builder builder;
                         // A valid tag comes first, so the value under test is the second element.
                         const uint32_t tags = handmade::byteVector(builder, {0, static_cast<int8_t>(value)});
                         const uint32_t conversation = handmade::tableWithOffset(builder, 10, 7, tags);
                         return handmade::finish(builder, handmade::tableWithOffset(builder, 4, 2, conversation));
                     }});
    // Here -128 tests the lowest signed byte, where the case above tests the highest, 127.
    cases.push_back({"GetContactByIdResultEvent.contact.member.tags", 124, "TagType", twoValues, {2, -1, -128},
                     [](int64_t value) {
                         Builder builder;
                         const uint32_t tags = handmade::byteVector(builder, {1, static_cast<int8_t>(value)});
                         // The tags sit three tables deep: slot 2 of the event is the contact,
                         // slot 3 of the contact is the member, and slot 6 of the member is the
                         // tag list.
                         const uint32_t member = handmade::tableWithOffset(builder, 7, 6, tags);
                         const uint32_t contact = handmade::tableWithOffset(builder, 4, 3, member);
                         return handmade::finish(builder, handmade::tableWithOffset(builder, 3, 2, contact));
                     }});
    cases.push_back({"GetVistralSectionContentResultEvent.contentEntries[0].contentType", 192, "VistralContentType",
                     twoValues, outsideTwo, [](int64_t value) {
                         Builder builder;
                         const uint32_t entry = handmade::tableWith<int32_t>(builder, 3, 0, static_cast<int32_t>(value));
                         const uint32_t entries = handmade::tableVector(builder, {entry});
                         return handmade::finish(builder, handmade::tableWithOffset(builder, 4, 2, entries));
                     }});
    // Deep in a catalogue tree: the whole event fails.
    cases.push_back({"GetVistralSectionsResultEvent.sections[0].contentEntries[0].section.contentEntries[0].contentType",
                     188, "VistralContentType", twoValues, outsideTwo, [](int64_t value) {
                         Builder builder;
                         // Built from the inside out, because a table can only reference what is
                         // already finished. Slot 4 of a section lists its entries, and slot 2 of
                         // an entry holds the section below it.
                         const uint32_t leaf = handmade::tableWith<int32_t>(builder, 3, 0, static_cast<int32_t>(value));
                         const uint32_t innerSection = handmade::tableWithOffset(builder, 9, 4, handmade::tableVector(builder, {leaf}));
                         const uint32_t entry = handmade::tableWithOffset(builder, 3, 2, innerSection);
                         const uint32_t section = handmade::tableWithOffset(builder, 9, 4, handmade::tableVector(builder, {entry}));
                         const uint32_t sections = handmade::tableVector(builder, {section});
                         return handmade::finish(builder, handmade::tableWithOffset(builder, 3, 2, sections));
                     }});
    return cases;
}

TEST(FamilyEventsTest, EnumerationValuesOutsideTheirRangeFailWithTheEnumerationsError)
{
    for (const auto& c : enumCases()) {
        SCOPED_TRACE(c.where);
        // A good value only has to decode without an exception; the value read back is not
        // compared here.
        for (const int64_t value : c.good)
            EXPECT_NO_THROW(decodeEvent(c.id, c.bytesWith(value))) << value;
        for (const int64_t value : c.bad) {
            // Built outside the lambda, so that an error raised while building cannot be mistaken
            // for the decoder's.
            const auto bytes = c.bytesWith(value);
            EXPECT_EQ(messageOf<common::StateError>([&] { decodeEvent(c.id, bytes); }),
                      "Invalid value " + std::to_string(value) + " for bit flag enum " + std::string(c.enumeration));
        }
    }
}

} // namespace
