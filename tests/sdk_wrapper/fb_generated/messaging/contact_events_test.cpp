// Wire cases of the contact tables and of the contact, list, media, user-data and
// mute events.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sdk_wrapper/fb_generated/contact_events_generated.h"
#include "sdk_wrapper/fb_generated/unpacker_generated.h"
#include "sdk_wrapper/fb_generated/wire_support.h"

#include "handmade.h"

namespace {

using namespace sdk_wrapper::fb_generated;
using handmade::Builder;
using wire::presentSlots;

// Derives several fields from the name, so contacts made with different names never compare equal
// and a swap in a vector shows. The second identifier part stays absent, and the tags stand in
// descending order, so a reader that sorted them would be caught.
ContactMetaDataT contact(const std::string& name)
{
    ContactMetaDataT c;
    c.contactIdentifier = ContactIdentifierT{name, std::nullopt};
    c.text1 = name + " text";
    c.data = std::vector<uint8_t>{1, 2, 0xFF};
    c.member = MemberT{};
    c.member->text0 = name;
    c.member->flag5 = true;
    c.member->tags = std::vector<TagType>{TagType::v1, TagType::v0};
    return c;
}

// Mixes the three states a round trip must keep apart: filled fields, fields that are present but
// empty (text4 and data), and fields never set.
ListDetailsT list(const std::string& name)
{
    ListDetailsT l;
    l.text0 = name;
    l.text4 = "";
    l.data = std::vector<uint8_t>{};
    l.text6 = "six";
    return l;
}

TEST(ContactTablesTest, EmptyTablesReadAsTheirDefaultsAndPackWithTheirSlotCounts)
{
    // Makes a root table whose vtable has the given number of entries, none of them pointing at a
    // field. Every getter then has to fall back to its default.
    const auto empty = [](int slots) {
        Builder b;
        return handmade::finish(b, handmade::emptyTable(b, slots));
    };
    EXPECT_EQ(ContactIdentifier::fromBytes(empty(2)).unpack(), ContactIdentifierT{});
    EXPECT_EQ(Member::fromBytes(empty(7)).unpack(), MemberT{});
    EXPECT_EQ(ContactMetaData::fromBytes(empty(4)).unpack(), ContactMetaDataT{});
    EXPECT_EQ(ListDetails::fromBytes(empty(7)).unpack(), ListDetailsT{});
    EXPECT_EQ(ListContact::fromBytes(empty(2)).unpack(), ListContactT{});

    // The writer declares the full number of slots even when it fills none, so the vtable length
    // stays fixed per table while the list of present slots varies.
    EXPECT_EQ(wire::rootVtableEntries(wire::finished(ContactIdentifierT{})), 2);
    EXPECT_EQ(presentSlots(wire::finished(ContactIdentifierT{})), std::vector<int>{});
    EXPECT_EQ(wire::rootVtableEntries(wire::finished(MemberT{})), 7);
    EXPECT_EQ(presentSlots(wire::finished(MemberT{})), std::vector<int>{5}) << "the flag is always written";
    EXPECT_EQ(wire::rootVtableEntries(wire::finished(ContactMetaDataT{})), 4);
    EXPECT_EQ(wire::rootVtableEntries(wire::finished(ListDetailsT{})), 7);
    EXPECT_EQ(wire::rootVtableEntries(wire::finished(ListContactT{})), 2);
}

TEST(ContactTablesTest, MemberFlagReadsAnyNonZeroByteAsTrue)
{
    Builder builder;
    // The arguments after the builder are the vtable's slot count, the slot filled and its value:
    // seven slots, slot 5, value 2. Comparing the byte with 1 instead of testing for non-zero
    // would read false.
    const auto bytes = handmade::finish(builder, handmade::tableWith<uint8_t>(builder, 7, 5, 2));
    EXPECT_TRUE(Member::fromBytes(bytes).unpack().flag5);
}

TEST(ContactTablesTest, ContactWhoseVtableEndsBeforeTheMemberReadsNoMember)
{
    Builder builder;
    const uint32_t text = builder.createString("t");
    // Three slots are declared and slot 1 holds the text. A contact has four slots, so a reader
    // must check the vtable's length before looking up the last one, or it would read bytes that
    // are not a vtable entry.
    const auto bytes = handmade::finish(builder, handmade::tableWithOffset(builder, 3, 1, text));
    const auto read = ContactMetaData::fromBytes(bytes).unpack();
    EXPECT_EQ(read.text1, "t");
    EXPECT_FALSE(read.member.has_value());
}

TEST(ContactTablesTest, ListContactKeepsItsContactsInOrderAndEmptyVectorsStayEmpty)
{
    ListContactT withThree;
    withThree.listDetails = list("friends");
    withThree.contacts = std::vector<ContactMetaDataT>{contact("a"), contact("b"), contact("c")};
    const auto read = ListContact::fromBytes(wire::finished(withThree)).unpack();
    EXPECT_EQ(read, withThree);
    EXPECT_EQ((*read.contacts)[2].contactIdentifier->idPart0, "c");
    EXPECT_EQ(read.listDetails->data, std::vector<uint8_t>{});

    // emplace() without arguments makes the optional hold an empty vector, which is not equal to
    // an unset optional. The comparisons below therefore fail if an empty vector is dropped on
    // writing or read as absent.
    ListContactT empty;
    empty.contacts.emplace();
    MemberT noTags;
    noTags.tags.emplace();
    EXPECT_EQ(ListContact::fromBytes(wire::finished(empty)).unpack(), empty);
    EXPECT_EQ(Member::fromBytes(wire::finished(noTags)).unpack(), noTags);
}

TEST(ContactTablesTest, UnpackedValuesOwnTheirDataAfterTheBytesChange)
{
    ContactMetaDataT original = contact("owner");
    auto bytes = wire::finished(original);
    const auto read = ContactMetaData::fromBytes(bytes).unpack();
    // The bytes are overwritten before they are released, because after clear() there would be
    // nothing left to fill. A value that still pointed into the buffer would then see 0xEE or
    // freed memory and no longer match the original.
    std::fill(bytes.begin(), bytes.end(), 0xEE);
    bytes.clear();
    bytes.shrink_to_fit();
    EXPECT_EQ(read, original);
}

TEST(ContactEventsTest, PayloadsWithNestedTablesRoundTrip)
{
    // The second list is an empty child table and the third has details without contacts, so the
    // elements of one vector differ in which fields they carry.
    GetContactListResultEventT lists;
    lists.listContacts = std::vector<ListContactT>{ListContactT{list("one"), std::vector<ContactMetaDataT>{contact("a")}},
                                                   ListContactT{}, ListContactT{list("two"), std::nullopt}};
    ContactMetaDataUpdateEventT update;
    update.traceContext = TraceContextT{"parent", "state"};
    update.contact = contact("x");
    update.lists = std::vector<ListDetailsT>{list("l1"), list("l2")};
    GetContactByIdEventT byId;
    byId.contactIdentifier = ContactIdentifierT{"p0", "p1"};
    ContactAffiliationsRemoveEventT affiliations;
    affiliations.userType = UserType::v1;
    affiliations.listDetails = list("team");
    affiliations.contacts = std::vector<ContactMetaDataT>{contact("m"), contact("n")};
    UploadMediaEventT upload;
    upload.data = std::vector<uint8_t>{0, 1, 2, 3};
    upload.contacts = std::vector<ContactMetaDataT>{contact("to")};
    GetMediaMetaDataForConversationResultEventT media;
    MessageT withResponse;
    // A message holds messages as responses, so this exercises the recursion of the table into
    // itself. The inner message is empty, and so is the second outer one.
    withResponse.messageId = "m";
    withResponse.responses = std::vector<MessageT>{MessageT{}};
    media.messages = std::vector<MessageT>{withResponse, MessageT{}};
    media.responses = std::vector<MessageT>{};
    SetUserDataEntryEventT setEntry;
    setEntry.useEncryption = Encryption::v1;
    setEntry.userIdentifier = UserIdentifierT{"tenant", "user"};
    setEntry.key = "key";
    setEntry.value = "";
    GetMutedEntriesResultEventT muted;
    // The empty string in the middle must keep its place; dropping it would shift "u-2".
    muted.mutedEntries = std::vector<std::string>{"c-1", "", "u-2"};
    muted.mutedAll = true;
    GetContactListFilteredEventT filtered;
    filtered.filter = -42;

    // The vector holds plain pointers to the locals above, which outlive the loop. Through the
    // base type, one loop can pack, decode and compare every event.
    const std::vector<const EventT*> events{&lists, &update,     &byId,  &affiliations, &upload,
                                            &media, &setEntry, &muted, &filtered};
    for (const EventT* event : events) {
        SCOPED_TRACE(std::string(event->className()));
        // Each event's default id serves as its position in the decoder table, so a class wired to
        // the wrong position fails here.
        const auto decoded = decodeEvent(static_cast<int64_t>(event->eventid), wire::finished(*event));
        // Both sides are known only as EventT, so the comparison goes through equals.
        EXPECT_TRUE(decoded->equals(*event));
    }
}

TEST(ContactEventsTest, ScalarsAreWrittenEvenWhenZeroAndAbsentChildrenAreLeftOut)
{
    struct Case
    {
        std::string name;
        std::vector<uint8_t> bytes;
        // The slots expected in the vtable with a non-zero entry, in ascending order.
        std::vector<int> present;
    };
    // An engaged but empty vector takes up slot 2, whereas the default object of the same event
    // leaves that slot out. The two rows for this event differ in just that.
    GetMutedEntriesResultEventT emptyMuted;
    emptyMuted.mutedEntries.emplace();
    // Slot 0 stands in every row, since the event id is written even for a default object. A
    // further slot appears where the event has a scalar or flag that is written at its zero value.
    const std::vector<Case> cases{
        {"GetContactListFilteredEvent", wire::finished(GetContactListFilteredEventT{}), {0, 2}},
        {"SetUserDataEntryEvent", wire::finished(SetUserDataEntryEventT{}), {0, 2}},
        {"ContactAffiliationsAddEvent", wire::finished(ContactAffiliationsAddEventT{}), {0, 2}},
        {"GetMutedEntriesResultEvent", wire::finished(GetMutedEntriesResultEventT{}), {0, 3}},
        {"GetMutedEntriesResultEvent with no entries", wire::finished(emptyMuted), {0, 2, 3}},
        {"MuteAllEvent", wire::finished(MuteAllEventT{}), {0}},
        {"UploadMediaEvent", wire::finished(UploadMediaEventT{}), {0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(presentSlots(c.bytes), c.present) << c.name;
}

TEST(ContactEventsTest, ShortVtablesAndSingleSlotsReadTheRestAsAbsent)
{
    {
        // An upload whose vtable ends after slot 2.
        Builder builder;
        // The vector is created before the table, because FlatBuffers does not allow a child to be
        // built while a table is open. The member o is the raw offset that the helper takes.
        const uint32_t data = builder.CreateVector(std::vector<uint8_t>{9}).o;
        const auto decoded = decodeEvent(76, handmade::finish(builder, handmade::tableWithOffset(builder, 3, 2, data)));
        const auto& read = dynamic_cast<const UploadMediaEventT&>(*decoded);
        EXPECT_EQ(read.data, std::vector<uint8_t>{9});
        // Contacts would need slot 3, and a vtable of three entries ends at slot 2.
        EXPECT_FALSE(read.contacts.has_value());
    }
    {
        // A signing result with only its extra data.
        Builder builder;
        const uint32_t extra = builder.CreateVector(std::vector<uint8_t>{7, 8}).o;
        // All four slots are declared here, so data is absent through a zero entry rather than
        // through a short vtable.
        const auto decoded = decodeEvent(79, handmade::finish(builder, handmade::tableWithOffset(builder, 4, 3, extra)));
        const auto& read = dynamic_cast<const SignDataResultEventT&>(*decoded);
        EXPECT_FALSE(read.data.has_value());
        EXPECT_EQ(read.extraData, (std::vector<uint8_t>{7, 8}));
    }
    {
        // A list request with only its second text.
        Builder builder;
        const uint32_t text = builder.createString("list-3");
        const auto decoded = decodeEvent(142, handmade::finish(builder, handmade::tableWithOffset(builder, 4, 3, text)));
        const auto& read = dynamic_cast<const GetContactsForListIdEventT&>(*decoded);
        EXPECT_FALSE(read.text2.has_value());
        // The two texts have neighbouring slots, so a reader off by one would put the value in
        // text2.
        EXPECT_EQ(read.text3, "list-3");
    }
    {
        // Slots beyond an event's own are ignored.
        Builder builder;
        const uint32_t text = builder.createString("ignored");
        const auto decoded = decodeEvent(150, handmade::finish(builder, handmade::tableWithOffset(builder, 7, 6, text)));
        // Seven slots are declared and only slot 6 is filled, far beyond the two this event knows.
        // The result equals a default object, and packing it again gives a vtable of two entries,
        // so the unknown field is not carried along.
        EXPECT_TRUE(decoded->equals(SetExportOfMediaResultEventT{}));
        EXPECT_EQ(wire::rootVtableEntries(wire::finished(*decoded)), 2);
    }
    {
        // A muted-entries result whose flag byte is 2.
        Builder builder;
        const auto decoded = decodeEvent(237, handmade::finish(builder, handmade::tableWith<uint8_t>(builder, 4, 3, 2)));
        EXPECT_TRUE(dynamic_cast<const GetMutedEntriesResultEventT&>(*decoded).mutedAll);
    }
}

TEST(ContactEventsTest, ByteVectorRunningPastTheBytesFailsWithAnIndexError)
{
    Builder builder;
    const uint32_t data = builder.CreateVector(std::vector<uint8_t>{1, 2, 3, 4, 5, 6}).o;
    auto bytes = handmade::finish(builder, handmade::tableWithOffset(builder, 3, 2, data));
    // The vtable entry of slot 2 is relative to the table's start, so adding the two gives the
    // position of the field that holds the vector's offset.
    const std::size_t field = wire::rootTable(bytes) + wire::slotEntry(bytes, wire::rootTable(bytes), 2);
    // The field's offset is relative to itself, so field plus its value is the start of the
    // vector. Four length bytes and three data bytes are kept, while the length still says 6, so
    // the read runs three bytes past the end. The builder fills its buffer from the back, so the
    // vector, created first, lies behind the table, which stays whole.
    bytes.resize(field + wire::u32(bytes, field) + 4 + 3);
    try {
        decodeEvent(75, bytes);
        ADD_FAILURE() << "read a cut byte vector";
    } catch (const common::IndexError& error) {
        EXPECT_EQ(error.name(), "byteOffset");
        EXPECT_EQ(error.message(), "Index out of range");
    }
}

} // namespace
