// Wire cases of the messaging tables and events: what absent, short and explicit
// slots read as, and what packing always writes.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sdk_wrapper/fb_generated/messaging_events_generated.h"
#include "sdk_wrapper/fb_generated/unpacker_generated.h"
#include "sdk_wrapper/fb_generated/wire_support.h"

#include "handmade.h"

namespace {

using namespace sdk_wrapper::fb_generated;
using handmade::Builder;
using wire::presentSlots;

// Builds a message with most fields set. An empty responses argument leaves the field absent, so a
// test that needs a present but empty list has to emplace it itself.
MessageT message(const std::string& id, std::vector<MessageT> responses = {})
{
    MessageT m;
    m.messageType = ConversationMessageType::v1;
    m.conversationId = "conversation-7";
    m.messageId = id;
    // The umlaut takes two bytes in UTF-8, so the text's byte length differs from its character
    // count.
    m.messageJson = "{\"text\":\"Grüezi\"}";
    m.boxInfo = BoxInfo::v1;
    m.messageStatus = MessageStatus::v100;
    m.fromUserId = "u-1";
    m.timeStamp = "2026-12-14T13:40:30Z";
    if (!responses.empty())
        m.responses = std::move(responses);
    m.category = "news";
    // Negative and too large for 32 bits, so a reader or writer that truncates or drops the sign
    // breaks the equality checks.
    m.flags = -0x7FFFFFFF12LL;
    return m;
}

TEST(MessageTest, WithoutOptionalFieldsPacksExactlyItsFourScalars)
{
    const auto bytes = wire::finished(MessageT{});
    const auto root = wire::rootTable(bytes);
    EXPECT_EQ(wire::vtableEntries(bytes, root), 14);
    // Slots 0, 5 and 6 are the three enumerations and 13 is the flags number. They are written
    // although nothing was set, while the other ten slots keep an entry of 0.
    EXPECT_EQ(presentSlots(bytes, root), (std::vector<int>{0, 5, 6, 13}));
    EXPECT_EQ(Message::fromBytes(bytes).unpack(), MessageT{});
}

TEST(MessageTest, VtableCoveringOnlyTheFirstSevenSlotsReadsTheRestAsAbsent)
{
    Builder builder;
    // The string has to be finished before startTable, because the builder cannot write one inside
    // an open table.
    const uint32_t id = builder.createString("m-1");
    const uint32_t start = builder.startTable();
    builder.addScalar<int32_t>(0, 1);
    builder.addOffset(2, id);
    builder.addScalar<int32_t>(6, 3);
    // Ending the table with 7 slots gives a vtable for slots 0 to 6 only, so slots 7 to 13 have no
    // entry at all.
    const auto bytes = handmade::finish(builder, builder.endTable(start, 7));
    ASSERT_EQ(wire::rootVtableEntries(bytes), 7);

    const auto read = Message::fromBytes(bytes).unpack();
    EXPECT_EQ(read.messageType, ConversationMessageType::v1);
    EXPECT_EQ(read.messageId, "m-1");
    EXPECT_EQ(read.messageStatus, MessageStatus::v3);
    // Two kinds of absence give the same result: boxInfo is slot 5 and has an entry of 0, while
    // flags in slot 13 lies past the end of the vtable.
    EXPECT_EQ(read.boxInfo, BoxInfo::v0);
    EXPECT_FALSE(read.fromWumId || read.fromUserId || read.timeStamp || read.responses || read.mediaId || read.category);
    EXPECT_EQ(read.flags, 0);
}

TEST(MessageTest, EmptyResponsesStayAPresentEmptyListAndNestedResponsesKeepTheirOrder)
{
    MessageT empty = message("m-0");
    // message() left the list absent; emplace makes it present with no elements, and the wire has
    // to keep that difference.
    empty.responses.emplace();
    const auto emptyBytes = wire::finished(empty);
    // A nonzero entry shows that the empty list was really written, before the reader is involved.
    EXPECT_NE(wire::slotEntry(emptyBytes, wire::rootTable(emptyBytes), 10), 0);
    const auto readEmpty = Message::fromBytes(emptyBytes).unpack();
    ASSERT_TRUE(readEmpty.responses.has_value());
    EXPECT_TRUE(readEmpty.responses->empty());

    const MessageT twoLevels = message("m-1", {message("r-1", {message("r-1-1"), message("r-1-2")}), message("r-2")});
    const auto read = Message::fromBytes(wire::finished(twoLevels)).unpack();
    // Equality covers the whole tree. The lookups below also pin the order by position, without
    // relying on the comparison operator.
    EXPECT_EQ(read, twoLevels);
    ASSERT_EQ(read.responses->size(), 2u);
    EXPECT_EQ((*read.responses)[0].messageId, "r-1");
    EXPECT_EQ((*(*read.responses)[0].responses)[1].messageId, "r-1-2");
}

TEST(ConversationMetaDataTest, TagBytesReadInOrderAndAbsentNumbersReadZero)
{
    Builder builder;
    const uint32_t tags = handmade::byteVector(builder, {0, 1, 1});
    // Only slot 7 of the ten is written, so the count and the type checked below come from absent
    // slots.
    const auto bytes = handmade::finish(builder, handmade::tableWithOffset(builder, 10, 7, tags));
    const auto read = ConversationMetaData::fromBytes(bytes).unpack();
    EXPECT_EQ(read.tagTypes, (std::vector<TagType>{TagType::v0, TagType::v1, TagType::v1}));
    EXPECT_EQ(read.unreadMessages, 0);
    EXPECT_EQ(read.type, ConversationType::v0);
}

TEST(ConversationMetaDataTest, TagVectorRunningPastTheBytesFailsWithAnIndexError)
{
    Builder builder;
    const uint32_t tags = handmade::byteVector(builder, {0, 1, 1});
    auto bytes = handmade::finish(builder, handmade::tableWithOffset(builder, 10, 7, tags));
    // The vector was written first, so it lies last: keep its length and two elements.
    const std::size_t field = wire::rootTable(bytes) + wire::slotEntry(bytes, wire::rootTable(bytes), 7);
    // The stored offset counts from the field itself, and adding it gives the start of the vector.
    // Four bytes of length and two elements stay, so the vector still claims 3 elements but the
    // third lies just past the end.
    bytes.resize(field + wire::u32(bytes, field) + 4 + 2);
    try {
        ConversationMetaData::fromBytes(bytes).unpack();
        ADD_FAILURE() << "read a cut vector";
    } catch (const common::IndexError& error) {
        // A cut vector raises IndexError, unlike a bad root or vtable offset, which raises
        // RangeError under the same name.
        EXPECT_EQ(error.name(), "byteOffset");
        EXPECT_EQ(error.message(), "Index out of range");
    }
}

TEST(MessagingEventsTest, ConversationListResultKeepsBothListsInOrder)
{
    GetConversationListResultEventT event;
    event.traceContext = TraceContextT{"00-abc-01", std::nullopt};
    event.conversations.emplace();
    for (int i = 0; i < 2; ++i) {
        ConversationMetaDataT conversation;
        conversation.conversationId = "c-" + std::to_string(i);
        // Each conversation differs in its id, last message, unread count and contact, so swapped
        // or repeated elements would break the equality.
        conversation.lastMessage = message("m-" + std::to_string(i), {message("r")});
        conversation.unreadMessages = 3 + i;
        conversation.type = ConversationType::v2;
        conversation.tagTypes = std::vector<TagType>{TagType::v1};
        conversation.contacts = std::vector<UserIdentifierT>{{"tenant", "u-" + std::to_string(i)}};
        conversation.listDetails = ListDetailsT{};
        conversation.listDetails->text0 = "list";
        // The lowest and the highest byte value, which would not survive a reader that treats the
        // data as signed or as text ending at 0.
        conversation.listDetails->data = std::vector<uint8_t>{0, 255};
        event.conversations->push_back(conversation);
    }
    event.contacts.emplace();
    for (int i = 0; i < 3; ++i) {
        UserContactT contact;
        contact.user = UserIdentifierT{"tenant", "u-" + std::to_string(i)};
        // The middle contact has no metadata, so an absent field stands between two present ones
        // and must not take over a neighbour's value.
        if (i != 1) {
            contact.contacts = ContactMetaDataT{};
            contact.contacts->text1 = "contact " + std::to_string(i);
        }
        event.contacts->push_back(contact);
    }

    const auto decoded = decodeEvent(67, wire::finished(event));
    // The cast to a reference throws std::bad_cast if decodeEvent built another type, which fails
    // the test.
    const auto& read = dynamic_cast<const GetConversationListResultEventT&>(*decoded);
    EXPECT_EQ(read, event);
    EXPECT_EQ((*read.conversations)[1].conversationId, "c-1");
    EXPECT_EQ((*read.contacts)[2].user->userId, "u-2");
    EXPECT_FALSE((*read.contacts)[1].contacts.has_value());
}

TEST(MessagingEventsTest, BoolSlotsReadAnyNonZeroByteAsTrueAndAreAlwaysWritten)
{
    Builder builder;
    // Stores the byte 2 in the bool slot, where a comparison with 1 would wrongly read false.
    const auto bytes = handmade::finish(builder, handmade::tableWith<uint8_t>(builder, 6, 2, 2));
    const auto decoded = decodeEvent(66, bytes);
    EXPECT_TRUE(dynamic_cast<const GetConversationListEventT&>(*decoded).includeContacts);

    // includeContacts false and conversationId absent: slot 0 and the byte 0 at slot 3.
    const auto packed = wire::finished(GetConversationListEntryEventT{});
    const auto root = wire::rootTable(packed);
    EXPECT_EQ(presentSlots(packed, root), (std::vector<int>{0, 3}));
    // Slot 3 is present, with a nonzero vtable entry, and the byte that entry leads to is 0.
    // Presence and value are separate facts here.
    EXPECT_EQ(packed[root + wire::slotEntry(packed, root, 3)], 0);
}

TEST(MessagingEventsTest, ConversationRequestWithOnlyItsIdReadsTheOtherSlotsAsDefaults)
{
    Builder builder;
    const uint32_t id = builder.createString("c-9");
    const uint32_t start = builder.startTable();
    // Slot 0 holds the event's own id as an ordinary sender would write it, and slot 2 the
    // conversation id; the other five slots stay absent.
    builder.addScalar<int32_t>(0, 69);
    builder.addOffset(2, id);
    const auto decoded = decodeEvent(69, handmade::finish(builder, builder.endTable(start, 7)));
    const auto& read = dynamic_cast<const GetConversationEventT&>(*decoded);
    EXPECT_EQ(read.conversationId, "c-9");
    EXPECT_EQ(read.messageCount, 0);
    // An absent string reads as no value, whereas absent numbers, enumerations and bools read as
    // zero or false.
    EXPECT_FALSE(read.messageId.has_value());
    EXPECT_EQ(read.dateType, DateType::v0);
    EXPECT_FALSE(read.allMessageTypes);
}

TEST(MessagingEventsTest, ZeroNumbersAndStatusesAreStillWritten)
{
    struct Case
    {
        std::string name;
        std::vector<uint8_t> bytes;
        std::vector<int> present;
    };
    // The expected lists hold the slots with a nonzero vtable entry. A default SendResponseEvent
    // shows only slot 0, because its other slots are optional and unset.
    const std::vector<Case> cases{
        {"GetMessagesByCategoryEvent", wire::finished(GetMessagesByCategoryEventT{}), {0, 3, 5}},
        {"GetMessagesByTagResultAsyncEvent", wire::finished(GetMessagesByTagResultAsyncEventT{}), {0, 3}},
        {"ResponseStatusUpdateEvent", wire::finished(ResponseStatusUpdateEventT{}), {0, 4}},
        {"MessageStatusUpdateEvent", wire::finished(MessageStatusUpdateEventT{}), {0, 3}},
        {"SendResponseEvent", wire::finished(SendResponseEventT{}), {0}},
    };
    // The name goes into the failure output, since the loop alone would not tell which event
    // differs.
    for (const auto& c : cases)
        EXPECT_EQ(presentSlots(c.bytes, wire::rootTable(c.bytes)), c.present) << c.name;
}

TEST(MessagingEventsTest, PresentEmptyStringsAndVectorsDifferFromAbsentOnes)
{
    GetMessagesByCategoryEventT query;
    query.category = "";
    // The empty string and the empty list must both come back as present; if either were read as
    // absent, equals would report a difference.
    query.messageStatuses.emplace();
    const auto readQuery = decodeEvent(167, wire::finished(query));
    EXPECT_TRUE(readQuery->equals(query));

    GetMessagesByCategoryEventT statuses;
    // Deliberately unsorted, so the comparison also fails if the statuses come back in another
    // order.
    statuses.messageStatuses = std::vector<MessageStatus>{MessageStatus::v100, MessageStatus::v0, MessageStatus::v11};
    EXPECT_TRUE(decodeEvent(167, wire::finished(statuses))->equals(statuses));

    MessageReadEventT read;
    read.messageId = "";
    const auto decoded = decodeEvent(85, wire::finished(read));
    // Compared with an optional holding an empty string, so a missing value would not pass. The
    // next line checks the opposite case, where the id was never set.
    EXPECT_EQ(dynamic_cast<const MessageReadEventT&>(*decoded).messageId, std::optional<std::string>(""));
    EXPECT_FALSE(dynamic_cast<const MessageReadEventT&>(*decodeEvent(85, wire::finished(MessageReadEventT{}))).messageId);

    GetUnreadResponsesResultEventT responses;
    responses.responses.emplace();
    EXPECT_TRUE(decodeEvent(103, wire::finished(responses))->equals(responses));
}

TEST(MessagingEventsTest, UpdateEventsCarryTheirIdsWhereTheyStand)
{
    Builder builder;
    const uint32_t toId = builder.createString("new");
    // Only slot 4 is filled. A reader that is off by one or more slots would lose the text or show
    // it under another field, and the checks below catch both.
    const auto bytes = handmade::finish(builder, handmade::tableWithOffset(builder, 5, 4, toId));
    const auto decoded = decodeEvent(155, bytes);
    const auto& read = dynamic_cast<const ResponseIdUpdateEventT&>(*decoded);
    EXPECT_FALSE(read.messageId || read.fromId);
    EXPECT_EQ(read.toId, "new");

    NewFilteredResponseEventT filtered;
    filtered.uniqueHandle = "h-1";
    // The response carries a response of its own, so the round trip covers a nested message inside
    // an event.
    filtered.response = message("r-1", {message("r-1-1")});
    EXPECT_TRUE(decodeEvent(166, wire::finished(filtered))->equals(filtered));
}

} // namespace
