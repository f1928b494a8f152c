// The decoder table as a whole, and the entries and expected answers of the messaging,
// contact and service-catalogue families.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common/errors.h"
#include "sdk_wrapper/fb_generated/unpacker_generated.h"

#include "handmade.h"
#include "family_events.h"

namespace {

using namespace sdk_wrapper::fb_generated;

constexpr std::size_t kSdkIds = 279;
// Changes together with the map of names in the other decoder table test, which lists the same ids
// one by one.
constexpr int kNotImplemented = 20;
// 279 - 20 = 259 positions that have an event class.
constexpr int kDecoding = kSdkIds - kNotImplemented;
// SetReplyPortEvent, DevEchoEvent and MeasurementResultEvent have no SDK id.
constexpr std::size_t kBridgeEvents = 3;

// The three outcomes an entry can have: it returns an event, throws the permanent "is not
// implemented" exception, or throws a StateError because its family is not there yet.
enum class EntryKind { decodes, notImplemented, placeholder };

// A root table without any field: every event decodes it to its own id.
std::vector<uint8_t> fieldlessTable()
{
    handmade::Builder builder;
    return handmade::finish(builder, handmade::emptyTable(builder, 0));
}

// What the decoder table's entry at `id` does with a fieldless table.
EntryKind kindOf(std::size_t id)
{
    const auto bytes = fieldlessTable();
    try {
        // The entry is called directly instead of through decodeEvent, so this examines the table
        // itself. The table has no slot 0, so the id must come from the default of the decoded
        // class.
        const auto event = unpackers()[id](bytes);
        EXPECT_EQ(static_cast<int64_t>(event->eventid), static_cast<int64_t>(id));
        return EntryKind::decodes;
    } catch (const common::StateError& error) {
        // Any other StateError is passed on, so a real decoding failure is not counted as a
        // placeholder.
        if (error.message().find("not yet available") == std::string::npos)
            throw;
        return EntryKind::placeholder;
    } catch (const common::Exception& error) {
        const std::string& text = error.message();
        // rfind with position 0 matches only at the very start of the text. Only the shape of the
        // message is checked here, not the name in it.
        EXPECT_EQ(text.rfind("Event class for ID k", 0), 0u) << text;
        EXPECT_TRUE(text.ends_with(" is not implemented")) << text;
        return EntryKind::notImplemented;
    }
}

TEST(DecoderTableTest, HoldsADecoderForEverySdkEventOnceAllFamiliesAreMerged)
{
    // This must be an assertion, as the loop below indexes the table up to this size.
    ASSERT_EQ(unpackers().size(), kSdkIds);
    int decodes = 0;
    int notImplemented = 0;
    int placeholders = 0;
    for (std::size_t id = 0; id < kSdkIds; ++id) {
        SCOPED_TRACE("id " + std::to_string(id));
        switch (kindOf(id)) {
        case EntryKind::decodes: ++decodes; break;
        case EntryKind::notImplemented: ++notImplemented; break;
        case EntryKind::placeholder: ++placeholders; break;
        }
    }

    // Whatever has been merged: the ids without an event class are fixed, every
    // decoding entry is the decoder of a listed event type, and the event types are
    // those decoders plus the bridge's own three.
    EXPECT_EQ(notImplemented, kNotImplemented);
    // The sum holds at any stage of merging, because a placeholder turns into a decoder without
    // changing the total.
    EXPECT_EQ(decodes + placeholders, kDecoding);
    std::size_t withSdkId = 0;
    for (const auto& type : eventTypes()) {
        const auto id = static_cast<int64_t>(type.id);
        if (id >= 0 && id < static_cast<int64_t>(kSdkIds)) {
            ++withSdkId;
            // The listed decoder must be the very one in the table, so the list of types and the
            // table cannot drift apart unnoticed. Types outside the table's range carry no decoder
            // at all.
            EXPECT_EQ(type.decode, unpackers()[static_cast<std::size_t>(id)]) << type.name;
        } else {
            EXPECT_EQ(type.decode, nullptr) << type.name;
        }
        const auto object = type.make();
        EXPECT_EQ(object->eventid, type.id);
        EXPECT_EQ(object->className(), std::string(type.name) + "T");
    }
    // Together with the comparison above, this shows that no decoding entry lacks a listed type.
    EXPECT_EQ(withSdkId, static_cast<std::size_t>(decodes));
    std::vector<std::string_view> bridge;
    for (const auto& type : eventTypes()) {
        if (static_cast<int64_t>(type.id) >= static_cast<int64_t>(kSdkIds))
            bridge.push_back(type.name);
    }
    // The vector comparison fixes the order of the three in eventTypes() as well as their names.
    EXPECT_EQ(bridge, (std::vector<std::string_view>{"SetReplyPortEvent", "DevEchoEvent", "MeasurementResultEvent"}));

    if (placeholders > 0) {
        // The skip leaves the test at once, so the totals below are checked only on a full table.
        // Failures already recorded above still count.
        GTEST_SKIP() << placeholders << " ids still hold the \"not yet available\" placeholder: "
                     << "their families are not merged into this build";
    }
    EXPECT_EQ(decodes, kDecoding);
    // 259 decoders and 3 bridge events make 262 types.
    EXPECT_EQ(eventTypes().size(), kDecoding + kBridgeEvents);
}

TEST(DecoderTableTest, DecodesEveryIdOfTheMessagingContactAndCatalogueFamilies)
{
    const auto events = family::allEvents();
    // The sizes are pinned so that a row lost from a list cannot quietly shrink what the loop
    // covers: 44 + 45 + 34 = 123 events.
    EXPECT_EQ(family::kMessagingEvents.size(), 44u);
    EXPECT_EQ(family::kContactEvents.size(), 45u);
    EXPECT_EQ(family::kVistralEvents.size(), 34u);
    const auto bytes = fieldlessTable();
    for (const auto& event : events) {
        SCOPED_TRACE(std::string(event.name));
        // Declared outside the macro, because the assignment inside it runs in a block of its own.
        std::unique_ptr<EventT> decoded;
        ASSERT_NO_THROW(decoded = decodeEvent(event.id, bytes));
        EXPECT_EQ(static_cast<int>(decoded->eventid), event.id);
        EXPECT_EQ(decoded->className(), std::string(event.name) + "T");
        const auto type = std::find_if(eventTypes().begin(), eventTypes().end(),
                                       [&](const auto& t) { return static_cast<int>(t.id) == event.id; });
        // Stops the test before the end iterator would be dereferenced.
        ASSERT_NE(type, eventTypes().end());
        EXPECT_EQ(type->name, event.name);
    }
}

TEST(ExpectedAnswersTest, IsChatInitialisedAwaitsTheThreeChatStates)
{
    const auto* answers = expectedAnswers(EventId::IsChatInitialisedEvent);
    ASSERT_NE(answers, nullptr);
    EXPECT_EQ(*answers, (std::vector<EventId>{EventId::ChatInitialisedEvent, EventId::ChatNotInitialisedEvent,
                                              EventId::ChatOfflineInitialisedEvent}));
}

TEST(ExpectedAnswersTest, EveryOtherRequestOfTheseFamiliesGoesBySynchronousRoad)
{
    for (const auto& event : family::allEvents()) {
        // This is the one id of the three families with an answer list, checked in the test above.
        // The other 122, results and notifications included, must give a null pointer, not an
        // empty list.
        if (event.id == static_cast<int>(EventId::IsChatInitialisedEvent))
            continue;
        EXPECT_EQ(expectedAnswers(static_cast<EventId>(event.id)), nullptr) << event.name;
    }
}

} // namespace
