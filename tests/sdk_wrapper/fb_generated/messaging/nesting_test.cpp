// Recursive tables (a message's responses, a catalogue's sections and entries) against
// the reader's depth limit, and shared subtrees and strings against its budget per unpack.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/errors.h"
#include "sdk_wrapper/fb_generated/auth_events_generated.h"
#include "sdk_wrapper/fb_generated/messaging_events_generated.h"
#include "sdk_wrapper/fb_generated/unpacker_generated.h"
#include "sdk_wrapper/fb_generated/vistral_events_generated.h"
#include "sdk_wrapper/fb_generated/wire_support.h"

#include "handmade.h"

namespace {

using namespace sdk_wrapper::fb_generated;
using handmade::Builder;

constexpr int kNewMessageEvent = 68;
constexpr int kGetVistralSectionResultEvent = 268;

// A message whose first response has a first response ... `length` messages in all.
MessageT messageChain(int length)
{
    MessageT message;
    message.messageId = "level " + std::to_string(length);
    for (int level = length - 1; level >= 1; --level) {
        MessageT parent;
        parent.messageId = "level " + std::to_string(level);
        parent.responses.emplace().push_back(std::move(message));
        message = std::move(parent);
    }
    return message;
}

// `sections` sections, each holding the next through one entry; the last holds one
// entry of its own, with a service when `leafService`.
VistralSectionT sectionChain(int sections, bool leafService)
{
    VistralContentEntryT leaf;
    if (leafService)
        leaf.service = VistralServiceT{};
    VistralSectionT section;
    section.contentEntries.emplace().push_back(std::move(leaf));
    for (int level = sections - 1; level >= 1; --level) {
        VistralContentEntryT entry;
        entry.section = std::move(section);
        VistralSectionT parent;
        parent.text0 = "level " + std::to_string(level);
        parent.contentEntries.emplace().push_back(std::move(entry));
        section = std::move(parent);
    }
    return section;
}

void expectRefused(const std::function<void()>& decode, const std::string& name, const std::string& message)
{
    try {
        decode();
        ADD_FAILURE() << "decoded";
    } catch (const common::RangeError& error) {
        EXPECT_EQ(error.name(), name);
        EXPECT_EQ(error.message(), message);
    }
}

TEST(NestingTest, MessageResponsesDecodeAndPackDownToTheDepthLimit)
{
    // The event is the root (depth 0); its message lies at depth 1, every response one deeper.
    NewMessageEventT atLimit;
    atLimit.message = messageChain(kMaxNestingDepth);
    const auto decoded = decodeEvent(kNewMessageEvent, wire::finished(atLimit));
    EXPECT_TRUE(decoded->equals(atLimit));

    NewMessageEventT beyond;
    beyond.message = messageChain(kMaxNestingDepth + 1);
    const auto bytes = wire::finished(beyond);
    expectRefused([&] { decodeEvent(kNewMessageEvent, bytes); }, "nesting depth", "Tables nested too deeply");
}

TEST(NestingTest, CatalogueSectionTreesDecodeAndPackDownToTheDepthLimit)
{
    // Sections lie at the odd depths, entries at the even ones.
    constexpr int sections = kMaxNestingDepth / 2;
    GetVistralSectionResultEventT atLimit;
    atLimit.section = sectionChain(sections, false);
    const auto decoded = decodeEvent(kGetVistralSectionResultEvent, wire::finished(atLimit));
    EXPECT_TRUE(decoded->equals(atLimit));

    GetVistralSectionResultEventT beyond;
    beyond.section = sectionChain(sections, true);
    const auto bytes = wire::finished(beyond);
    expectRefused([&] { decodeEvent(kGetVistralSectionResultEvent, bytes); }, "nesting depth",
                  "Tables nested too deeply");
}

// Hostile buffers, built level by level with the builder's primitives.

using Nest = std::function<uint32_t(Builder&, uint32_t)>;

// `levels` tables, each made by `nest` around the one below it (the innermost is
// `innermost`), under an event made by `event` around the outermost.
std::vector<uint8_t> nestedBuffer(int levels, const std::function<uint32_t(Builder&)>& innermost, const Nest& nest,
                                  const Nest& event)
{
    Builder builder;
    uint32_t table = innermost(builder);
    for (int level = 1; level < levels; ++level)
        table = nest(builder, table);
    return handmade::finish(builder, event(builder, table));
}

// An event of `slotCount` slots whose slot 2 holds the table.
Nest eventOf(int slotCount)
{
    return [slotCount](Builder& b, uint32_t table) { return handmade::tableWithOffset(b, slotCount, 2, table); };
}

uint32_t emptyMessage(Builder& b)
{
    return handmade::emptyTable(b, 14);
}

uint32_t emptyEntry(Builder& b)
{
    return handmade::emptyTable(b, 3);
}

// A message whose responses are `copies` references to the same inner message.
Nest responsesOf(int copies)
{
    return [copies](Builder& b, uint32_t inner) {
        return handmade::tableWithOffset(b, 14, 10, handmade::tableVector(b, std::vector<uint32_t>(copies, inner)));
    };
}

// Sections and entries in turn, over an innermost entry: a section holds `copies`
// references to the entry below it, an entry holds the section below it. An even
// number of levels ends in a section.
Nest sectionsAndEntries(int copies)
{
    return [copies, level = 0](Builder& b, uint32_t inner) mutable {
        if (++level % 2 == 1)
            return handmade::tableWithOffset(b, 9, 4, handmade::tableVector(b, std::vector<uint32_t>(copies, inner)));
        return handmade::tableWithOffset(b, 3, 2, inner);
    };
}

TEST(NestingTest, HostileBuffersNestingThousandsOfLevelsEndInADepthError)
{
    constexpr int levels = 20000;
    const auto refused = [](int id, const std::vector<uint8_t>& bytes) {
        expectRefused([&] { decodeEvent(id, bytes); }, "nesting depth", "Tables nested too deeply");
    };
    refused(kNewMessageEvent, nestedBuffer(levels, emptyMessage, responsesOf(1), eventOf(3)));
    // Under a conversation's last message.
    refused(118, nestedBuffer(levels, emptyMessage, responsesOf(1), [](Builder& b, uint32_t message) {
                return handmade::tableWithOffset(b, 4, 2, handmade::tableWithOffset(b, 10, 1, message));
            }));
    refused(kGetVistralSectionResultEvent, nestedBuffer(levels, emptyEntry, sectionsAndEntries(1), eventOf(3)));
}

TEST(NestingTest, SubtreesSharedOverAndOverAreRefusedBeforeTheyMultiplyTheWork)
{
    // Each level points at the one below more than once: 2^150 messages, or 3^75
    // sections, from a few kilobytes.
    constexpr int levels = 150;
    const auto refused = [](int id, const std::vector<uint8_t>& bytes) {
        EXPECT_LT(bytes.size(), 8192u);
        expectRefused([&] { decodeEvent(id, bytes); }, "table count", "Tables shared too often");
    };
    refused(kNewMessageEvent, nestedBuffer(levels, emptyMessage, responsesOf(2), eventOf(3)));
    refused(kGetVistralSectionResultEvent, nestedBuffer(levels, emptyEntry, sectionsAndEntries(3), eventOf(3)));
}

TEST(NestingTest, ATableReferencedTwiceStillDecodes)
{
    Builder builder;
    const uint32_t id = builder.createString("shared");
    const uint32_t shared = handmade::tableWithOffset(builder, 14, 2, id);
    const uint32_t responses = handmade::tableVector(builder, {shared, shared});
    const auto bytes = handmade::finish(builder, handmade::tableWithOffset(builder, 3, 2, responses));
    const auto decoded = decodeEvent(103, bytes);
    const auto& read = dynamic_cast<const GetUnreadResponsesResultEventT&>(*decoded);
    ASSERT_EQ(read.responses->size(), 2u);
    EXPECT_EQ((*read.responses)[1].messageId, "shared");
}

// A login whose PIN characters are `copies` references to one string of `length` bytes.
std::vector<uint8_t> sharedPinCharacters(int copies, std::size_t length)
{
    Builder builder;
    const uint32_t text = builder.createString(std::string(length, 'p'));
    std::vector<flatbuffers::Offset<flatbuffers::String>> references(static_cast<std::size_t>(copies), text);
    const uint32_t characters = builder.CreateVector(references).o;
    return handmade::finish(builder, handmade::tableWithOffset(builder, 5, 4, characters));
}

// Unread responses: `count` message tables of their own, each naming one shared string
// of `length` bytes as its id.
std::vector<uint8_t> messagesSharingTheirId(int count, std::size_t length)
{
    Builder builder;
    const uint32_t id = builder.createString(std::string(length, 'm'));
    std::vector<uint32_t> messages;
    for (int i = 0; i < count; ++i)
        messages.push_back(handmade::tableWithOffset(builder, 14, 2, id));
    const uint32_t responses = handmade::tableVector(builder, messages);
    return handmade::finish(builder, handmade::tableWithOffset(builder, 3, 2, responses));
}

TEST(NestingTest, StringsSharedOverAndOverAreRefusedBeforeTheyAreCopied)
{
    // 100 KB that would unfold into 400 MB of copies, and 50 KB into 40 MB.
    const std::vector<std::pair<int, std::vector<uint8_t>>> cases = {
        {27, sharedPinCharacters(20000, 20000)},
        {103, messagesSharingTheirId(2000, 20000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        EXPECT_LT(c.second.size(), 110'000u);
        expectRefused([&] { decodeEvent(c.first, c.second); }, "copied bytes", "Decoded data larger than its input allows");
    }
}

TEST(NestingTest, AStringSharedAFewTimesStillDecodes)
{
    const auto decoded = decodeEvent(27, sharedPinCharacters(4, 1000));

    const auto& login = dynamic_cast<const LoginEventT&>(*decoded);
    ASSERT_TRUE(login.pinCharacters);
    ASSERT_EQ(login.pinCharacters->size(), 4u);
    EXPECT_EQ((*login.pinCharacters)[3], std::string(1000, 'p'));
}

} // namespace
