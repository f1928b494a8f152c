// Wire cases of the service-catalogue and blockchain tables and events.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sdk_wrapper/fb_generated/unpacker_generated.h"
#include "sdk_wrapper/fb_generated/vistral_events_generated.h"
#include "sdk_wrapper/fb_generated/wire_support.h"

#include "handmade.h"

namespace {

using namespace sdk_wrapper::fb_generated;
using handmade::Builder;
using wire::presentSlots;

// Builds service, section, blockchain and event values, packs them into FlatBuffers bytes and
// reads them back, checking the values as well as the vtable slots that the packed table fills.
// Bytes come from two sources: wire::finished packs a whole object, while the handmade helpers
// write only chosen slots, so that short or unusual tables can be tested too. The three builders
// at the top supply nested samples for both the table and the event cases. Plain tables are read
// through fromBytes and unpack; events go through decodeEvent, which gets the event id from the
// caller.
VistralServiceT service(const std::string& name)
{
    VistralServiceT s;
    s.text0 = name;
    s.flag1 = true;
    s.text5 = "";
    s.text9 = "nine";
    s.textList10 = std::vector<std::string>{"a", "b"};
    // An engaged optional around an empty list. If packing dropped it, it would read back as
    // nullopt and the round-trip comparisons would fail.
    s.textList11 = std::vector<std::string>{};
    return s;
}

// Both children are optional and are not checked against the type, so a case can build an entry
// whose content type and children do not correspond.
VistralContentEntryT entryWith(VistralContentType type, std::optional<VistralServiceT> s, std::optional<VistralSectionT> section)
{
    VistralContentEntryT entry;
    entry.contentType = type;
    entry.service = std::move(s);
    entry.section = std::move(section);
    return entry;
}

// A section whose entry holds a section whose entry holds a service.
VistralSectionT tree()
{
    // The inner section is completed first because the outer entry takes a copy of it; later
    // changes to it would not reach the tree.
    VistralSectionT inner;
    inner.text0 = "inner";
    inner.flag5 = true;
    inner.contentEntries = std::vector<VistralContentEntryT>{entryWith(VistralContentType::v1, service("leaf"), std::nullopt)};
    VistralSectionT outer;
    outer.text0 = "outer";
    outer.text2 = "two";
    outer.text3 = "three";
    outer.text8 = "eight";
    // The first entry carries a service and a section at once, the second carries neither,
    // although both have a content type.
    outer.contentEntries = std::vector<VistralContentEntryT>{
        entryWith(VistralContentType::v0, service("both"), inner),
        entryWith(VistralContentType::v1, std::nullopt, std::nullopt),
    };
    return outer;
}

TEST(VistralTablesTest, EmptyTablesReadAsTheirDefaultsAndPackTheirScalarsOnly)
{
    // Writes a root table with the given number of vtable entries and no field behind them, so
    // unpacking has to fall back to defaults throughout.
    const auto empty = [](int slots) {
        Builder b;
        return handmade::finish(b, handmade::emptyTable(b, slots));
    };
    // The defaults live in two places, the table reader and the member initialisers of the object;
    // these comparisons keep them equal.
    EXPECT_EQ(VistralService::fromBytes(empty(12)).unpack(), VistralServiceT{});
    EXPECT_EQ(VistralSection::fromBytes(empty(9)).unpack(), VistralSectionT{});
    EXPECT_EQ(VistralContentEntry::fromBytes(empty(3)).unpack(), VistralContentEntryT{});
    EXPECT_EQ(BlockChainAccountInfo::fromBytes(empty(7)).unpack(), BlockChainAccountInfoT{});
    EXPECT_EQ(BlockChainDocumentMetadata::fromBytes(empty(7)).unpack(), BlockChainDocumentMetadataT{});
    EXPECT_EQ(BlockChainPermission::fromBytes(empty(2)).unpack(), BlockChainPermissionT{});
    EXPECT_EQ(BlockChainAuthority::fromBytes(empty(2)).unpack(), BlockChainAuthorityT{});

    struct Case
    {
        std::string name;
        std::vector<uint8_t> bytes;
        int slotCount;
        std::vector<int> present;
    };
    // The last column lists the slots that a default object still fills. Flags and enum values are
    // written even at their default, so VistralSectionT{} fills slots 1 and 5 of its 9, while
    // absent strings, lists and child tables leave theirs empty.
    const std::vector<Case> cases{
        {"VistralService", wire::finished(VistralServiceT{}), 12, {1}},
        {"VistralSection", wire::finished(VistralSectionT{}), 9, {1, 5}},
        {"VistralContentEntry", wire::finished(VistralContentEntryT{}), 3, {0}},
        {"BlockChainAccountInfo", wire::finished(BlockChainAccountInfoT{}), 7, {}},
        {"BlockChainDocumentMetadata", wire::finished(BlockChainDocumentMetadataT{}), 7, {}},
        {"BlockChainPermission", wire::finished(BlockChainPermissionT{}), 2, {1}},
        {"BlockChainAuthority", wire::finished(BlockChainAuthorityT{}), 2, {}},
    };
    for (const auto& c : cases) {
        // The vtable keeps its full length even when few slots are filled, so length and filled
        // slots are checked separately.
        EXPECT_EQ(wire::rootVtableEntries(c.bytes), c.slotCount) << c.name;
        EXPECT_EQ(presentSlots(c.bytes), c.present) << c.name;
    }
}

TEST(VistralTablesTest, FlagsReadAnyNonZeroByteAsTrue)
{
    Builder b1;
    // The arguments after the builder are slot count, slot and stored byte: 9 slots, slot 5, value
    // 2. A reader that compared the byte with 1 would return false here.
    EXPECT_TRUE(VistralSection::fromBytes(handmade::finish(b1, handmade::tableWith<uint8_t>(b1, 9, 5, 2))).unpack().flag5);
    Builder b2;
    EXPECT_TRUE(BlockChainPermission::fromBytes(handmade::finish(b2, handmade::tableWith<uint8_t>(b2, 2, 1, 2))).unpack().hasAuthority);
}

TEST(VistralTablesTest, SectionTreeRoundTripsWhateverTheContentTypeSays)
{
    const VistralSectionT outer = tree();
    // Equality covers the whole tree. Code that used contentType to choose between service and
    // section would lose one child of the v0 entry and fail here.
    EXPECT_EQ(VistralSection::fromBytes(wire::finished(outer)).unpack(), outer);

    VistralSectionT withEmptyEntries;
    // Engages the optional with an empty list, which adds slot 4 to the slots 1 and 5 that a
    // default section fills.
    withEmptyEntries.contentEntries.emplace();
    const auto bytes = wire::finished(withEmptyEntries);
    EXPECT_EQ(presentSlots(bytes), (std::vector<int>{1, 4, 5}));
    EXPECT_EQ(VistralSection::fromBytes(bytes).unpack(), withEmptyEntries);
}

TEST(VistralTablesTest, OlderWriterWithAShortVtableReadsTheMissingSlotsAsAbsent)
{
    Builder builder;
    const uint32_t text = builder.createString("old");
    // The vtable has a single entry, so slot 0 is the last one it describes and slot 11 lies past
    // its end. The reader must compare a slot with the vtable length before the lookup, or it
    // would take unrelated bytes for a field offset.
    const auto bytes = handmade::finish(builder, handmade::tableWithOffset(builder, 1, 0, text));
    EXPECT_EQ(VistralService::fromBytes(bytes).unpack().text0, "old");
    EXPECT_FALSE(VistralService::fromBytes(bytes).unpack().textList11.has_value());
    // The same bytes can be read as another table type because a FlatBuffers table carries no type
    // tag; only the slot numbers count.
    EXPECT_FALSE(VistralSection::fromBytes(bytes).unpack().text8.has_value());
    EXPECT_FALSE(BlockChainDocumentMetadata::fromBytes(bytes).unpack().accountInfo.has_value());
}

TEST(VistralEventsTest, PayloadsWithNestedTablesRoundTrip)
{
    GetVistralSectionsResultEventT sections;
    // A default section beside a full tree shows that an element with nothing but scalars keeps
    // its place in the list.
    sections.sections = std::vector<VistralSectionT>{tree(), VistralSectionT{}};
    GetVistralSectionContentResultEventT content;
    content.contentEntries = std::vector<VistralContentEntryT>{entryWith(VistralContentType::v0, std::nullopt, tree())};
    content.hasMoreContent = true;
    GetVistralSectionResultEventT one;
    one.section = tree();
    GetVistralServiceConversationIdEventT conversation;
    conversation.vistralService = service("s");
    conversation.userIdentifier = UserIdentifierT{"tenant", "user"};
    SearchVistralServicesResultEventT search;
    search.services = std::vector<VistralServiceT>{service("first"), service("second")};
    GetVistralServicesEventT uuids;
    uuids.serviceUuids = std::vector<std::string>{};
    GetVistralMediaResultEventT media;
    media.mediaData = std::vector<uint8_t>{};
    GetBlockChainDocumentsResultEventT documents;
    BlockChainDocumentMetadataT metadata;
    metadata.text0 = "doc";
    // The optional has to be engaged before the next line writes through it; using the arrow on an
    // empty optional is undefined behaviour.
    metadata.accountInfo = BlockChainAccountInfoT{};
    metadata.accountInfo->text6 = "account";
    documents.documentMetadatas = std::vector<BlockChainDocumentMetadataT>{metadata, BlockChainDocumentMetadataT{}};
    GetBlockChainDocumentResultEventT document;
    document.documentBytes = std::vector<uint8_t>{0x25, 0x50, 0x44, 0x46};
    document.documentMetadata = BlockChainDocumentMetadataT{};
    GetBlockChainDocumentPermissionsResultEventT permissions;
    // The second permission has no text but still has its flag, which covers a list element with
    // an absent string and a false scalar.
    permissions.permissions = std::vector<BlockChainPermissionT>{{"read", true}, {std::nullopt, false}};
    GetBlockChainAuthoritiesResultEventT authorities;
    authorities.authorities = std::vector<BlockChainAuthorityT>{{"id-1", "One"}, {}};
    AddPermissionToBlockChainDocumentEventT permission;
    permission.documentId = "doc";
    permission.textList3 = std::vector<std::string>{"x", "y"};
    GetBlockChainDocumentsEventT query;
    query.text2 = "q";
    // A negative number and the largest signed 32-bit value together show that sign and full width
    // survive.
    query.number3 = -1;
    query.number4 = 0x7FFFFFFF;

    // Base-class pointers let one loop handle unrelated event types. They point at the locals
    // above, which outlive the loop.
    const std::vector<const EventT*> events{&sections, &content,     &one,         &conversation, &search,
                                            &uuids,    &media,       &documents,   &document,     &permissions,
                                            &authorities, &permission, &query};
    for (const EventT* event : events) {
        SCOPED_TRACE(std::string(event->className()));
        // The event id travels beside the bytes and selects the class to build, so it is taken
        // from the same object that was packed.
        const auto decoded = decodeEvent(static_cast<int64_t>(event->eventid), wire::finished(*event));
        EXPECT_TRUE(decoded->equals(*event));
    }
}

TEST(VistralEventsTest, ScalarsAreWrittenEvenWhenZeroAndAbsentChildrenAreLeftOut)
{
    struct Case
    {
        std::string name;
        std::vector<uint8_t> bytes;
        std::vector<int> present;
    };
    // Slot 0 holds the event id and is filled in each row. The further slots are scalars left at
    // zero, such as hasMoreContent in slot 3 of the content result and number3 and number4 in
    // slots 3 and 4 of the documents query.
    const std::vector<Case> cases{
        {"GetVistralSectionContentEvent", wire::finished(GetVistralSectionContentEventT{}), {0, 4}},
        {"GetVistralSectionContentResultEvent", wire::finished(GetVistralSectionContentResultEventT{}), {0, 3}},
        {"GetBlockChainDocumentsEvent", wire::finished(GetBlockChainDocumentsEventT{}), {0, 3, 4}},
        {"GetVistralServiceConversationIdEvent", wire::finished(GetVistralServiceConversationIdEventT{}), {0}},
        {"GetVistralSectionsEvent", wire::finished(GetVistralSectionsEventT{}), {0}},
        {"GetBlockChainDocumentResultEvent", wire::finished(GetBlockChainDocumentResultEventT{}), {0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(presentSlots(c.bytes), c.present) << c.name;
}

TEST(VistralEventsTest, ConversationLookupWithoutItsUserStillReadsTheService)
{
    Builder builder;
    const uint32_t name = builder.createString("svc");
    // The child table is finished before the outer one is started, since FlatBuffers does not
    // allow one table to be built inside another.
    const uint32_t svc = handmade::tableWithOffset(builder, 12, 0, name);
    // Only slot 2 of the three is filled. The event id slot is empty as well, so decoding relies
    // on the 277 passed in.
    const auto decoded = decodeEvent(277, handmade::finish(builder, handmade::tableWithOffset(builder, 3, 2, svc)));
    // A cast to a reference throws std::bad_cast if the id produced another class, which fails the
    // test instead of reading a wrong type.
    const auto& read = dynamic_cast<const GetVistralServiceConversationIdEventT&>(*decoded);
    EXPECT_EQ(read.vistralService->text0, "svc");
    EXPECT_FALSE(read.userIdentifier.has_value());
}

TEST(VistralEventsTest, MediaBytesAreCopiedOutOfTheBuffer)
{
    GetVistralMediaResultEventT media;
    media.mediaData = std::vector<uint8_t>{1, 2, 3};
    auto bytes = wire::finished(media);
    const auto decoded = decodeEvent(196, bytes);
    // Wiping the source after decoding separates a copy from a view: a decoded event that still
    // pointed into the buffer would now show zeros.
    std::fill(bytes.begin(), bytes.end(), 0);
    EXPECT_EQ(dynamic_cast<const GetVistralMediaResultEventT&>(*decoded).mediaData, (std::vector<uint8_t>{1, 2, 3}));
}

} // namespace
