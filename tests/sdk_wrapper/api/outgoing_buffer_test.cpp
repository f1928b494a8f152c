/*
 * Packs events through toReleasedFlatBuffer and checks which native buffers were allocated, which
 * were freed and who owns the last one. The counting allocator writes to one shared log, which has
 * to be emptied before a test reads it. A packed event passes through the hand-over callback,
 * where it is decoded again before the buffer is released to the test. The last two tests drive
 * the two-slot allocator directly and check the table of expected answer events.
 */
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sdk_wrapper/api/native_allocator.h"
#include "sdk_wrapper/api/qv_event.h"
#include "sdk_wrapper/fb_generated/bridge_events_generated.h"
#include "sdk_wrapper/fb_generated/builder.h"
#include "sdk_wrapper/fb_generated/core_events_generated.h"
#include "sdk_wrapper/fb_generated/unpacker_generated.h"

namespace {

namespace api = sdk_wrapper::api;
namespace fb = sdk_wrapper::fb_generated;

// Native memory that remembers every buffer it gave out and every one it got back.
struct MemoryLog
{
    std::vector<std::pair<void*, std::size_t>> allocated;
    std::vector<void*> freed;
};

// Global because NativeMemory takes plain function pointers, which cannot carry a pointer to a log
// of their own.
MemoryLog g_memory;

void* countedAllocate(std::size_t size)
{
    void* buffer = std::malloc(size);
    g_memory.allocated.emplace_back(buffer, size);
    return buffer;
}

void countedRelease(void* buffer)
{
    // Releasing null is harmless to std::free and is left out of the log, so the tests' counts
    // show real buffers only.
    if (buffer != nullptr)
        g_memory.freed.push_back(buffer);
    std::free(buffer);
}

constexpr api::NativeMemory kCounted{&countedAllocate, &countedRelease};

struct HandedOver
{
    uint8_t* buffer = nullptr;
    std::size_t offset = 0;
    std::size_t size = 0;
};

class OutgoingBufferTest : public testing::Test
{
protected:
    void SetUp() override { g_memory = {}; }

    // Packs the event and keeps what it was handed over as, freeing it as the SDK would.
    HandedOver pack(const fb::EventT& event)
    {
        HandedOver handed;
        int calls = 0;
        api::toReleasedFlatBuffer(
            event,
            [&](api::OutgoingBuffer& out) {
                ++calls;
                // Decoded while the packer still owns the memory, from the offset on, because the
                // bytes before it are unused.
                m_decoded = fb::decodeEvent(static_cast<int64_t>(event.eventid),
                                            {out.data() + out.offset(), out.size()});
                // A braced list is evaluated from left to right, so the offset and size are read
                // after release() and must outlive it.
                handed = {out.release(), out.offset(), out.size()};
            },
            kCounted);
        EXPECT_EQ(calls, 1);
        return handed;
    }

    void TearDown() override
    {
        // Uses std::free directly, which matches the malloc of countedAllocate and leaves the log
        // of releases alone.
        for (void* buffer : m_sdkOwned)
            std::free(buffer);
    }

    std::unique_ptr<fb::EventT> m_decoded;
    std::vector<void*> m_sdkOwned;
};

TEST_F(OutgoingBufferTest, AnEventThatFitsIsHandedOverInItsFirstBufferOf1024Bytes)
{
    fb::StartEventT start;
    start.locale = "de_CH";

    const auto handed = pack(start);
    // Registered before the first assertion, since a failing ASSERT leaves the test at once and
    // would leak the buffer.
    m_sdkOwned.push_back(handed.buffer);

    ASSERT_EQ(g_memory.allocated.size(), 1u);
    EXPECT_EQ(g_memory.allocated[0], std::make_pair(static_cast<void*>(handed.buffer), std::size_t{1024}));
    // The builder fills its buffer from the end towards the front, so the message ends exactly at
    // byte 1024.
    EXPECT_EQ(handed.offset, 1024 - handed.size);
    EXPECT_TRUE(g_memory.freed.empty());
    ASSERT_NE(m_decoded, nullptr);
    EXPECT_TRUE(m_decoded->equals(start));
}

TEST_F(OutgoingBufferTest, AnEventThatGrowsTheBuilderOnceIsHandedOverInTheSecondBuffer)
{
    fb::StartEventT start;
    // 1500 characters cannot fit into the first 1024 bytes, which forces a second allocation.
    start.zrConfig = std::string(1500, 'z');

    const auto handed = pack(start);
    m_sdkOwned.push_back(handed.buffer);

    ASSERT_EQ(g_memory.allocated.size(), 2u);
    EXPECT_EQ(g_memory.allocated[0].second, 1024u);
    EXPECT_EQ(g_memory.allocated[1].first, handed.buffer);
    EXPECT_EQ(handed.offset + handed.size, g_memory.allocated[1].second);
    EXPECT_EQ(g_memory.freed, std::vector<void*>{g_memory.allocated[0].first});
    EXPECT_TRUE(m_decoded->equals(start));
}

// An event whose packing fails midway, after the builder has already moved to a second buffer.
struct UnpackableEventT final : fb::EventT
{
    UnpackableEventT() : fb::EventT(fb::EventId::CancelEvent) {}
    uint32_t pack(fb::Builder& builder) const override
    {
        builder.createString(std::string(3000, 'x')); // grows the builder first
        throw common::RangeError("errorCode", -1, 0, 4294967295);
    }
    std::string_view className() const override { return "UnpackableEventT"; }
    bool equals(const fb::EventT& other) const override { return &other == this; }
    std::unique_ptr<fb::EventT> clone() const override { return std::make_unique<UnpackableEventT>(); }
};

TEST_F(OutgoingBufferTest, APackingErrorFreesEveryBufferAndHandsNothingOver)
{
    bool handedOver = false;

    EXPECT_THROW(api::toReleasedFlatBuffer(
                     UnpackableEventT(), [&](api::OutgoingBuffer&) { handedOver = true; }, kCounted),
                 common::RangeError);

    EXPECT_FALSE(handedOver);
    // 3000 characters outgrow the first 1024 bytes, so two buffers exist when the exception is
    // thrown and both must come back.
    ASSERT_EQ(g_memory.allocated.size(), 2u);
    EXPECT_EQ(g_memory.freed.size(), 2u);
}

TEST_F(OutgoingBufferTest, AnErrorOfTheHandOverFreesTheBufferUnlessItWasReleased)
{
    // Before the release (a size the SDK cannot take, a failing step): the buffer is
    // still the packer's and must not be orphaned.
    EXPECT_THROW(api::toReleasedFlatBuffer(
                     fb::CancelEventT(), [&](api::OutgoingBuffer&) { throw std::runtime_error("too big"); }, kCounted),
                 std::runtime_error);
    ASSERT_EQ(g_memory.allocated.size(), 1u);
    EXPECT_EQ(g_memory.freed, std::vector<void*>{g_memory.allocated[0].first});

    // After the release the buffer is the SDK's, whatever happens next.
    g_memory = {};
    // Kept outside the callback, because the exception ends it before anything could be returned.
    uint8_t* handed = nullptr;
    EXPECT_THROW(api::toReleasedFlatBuffer(
                     fb::CancelEventT(),
                     [&](api::OutgoingBuffer& out) {
                         handed = out.release();
                         throw std::runtime_error("the SDK is gone");
                     },
                     kCounted),
                 std::runtime_error);
    EXPECT_TRUE(g_memory.freed.empty());
    m_sdkOwned.push_back(handed);
}

TEST(NativeAllocatorTest, AllocationsAlternateSlotsAndTheOutgrownBufferIsFreed)
{
    // This test does not use the fixture, so it empties the shared log itself.
    g_memory = {};
    api::NativeAllocator allocator(kCounted);

    uint8_t* first = allocator.allocate(16);
    // The first allocation lands in slot 1 and the next in slot 0, so the old buffer stays alive
    // while its content is copied over.
    EXPECT_EQ(allocator.currentSlot(), 1);
    uint8_t* second = allocator.allocate(32);
    EXPECT_EQ(allocator.currentSlot(), 0);
    EXPECT_EQ(allocator.lastSize(), 32u);

    allocator.deallocate(second, 32); // the builder names the buffer it grew out of...
    EXPECT_EQ(g_memory.freed, std::vector<void*>{first}); // ...which is the other slot's
    EXPECT_EQ(allocator.buffer(0), second);
    EXPECT_EQ(allocator.buffer(1), nullptr);

    EXPECT_EQ(allocator.takeCurrent(), second);
    allocator.dispose();
    // Still one: takeCurrent() emptied the slot, so dispose() finds nothing to free and the caller
    // must free the buffer.
    EXPECT_EQ(g_memory.freed.size(), 1u);
    std::free(second);
}

TEST(QvEventTest, TheTableOfExpectedAnswersChoosesTheRoad)
{
    using Id = fb::EventId;
    // An empty list means an asynchronous event without expected answers, while nullopt means
    // asyncEventInfo knows nothing of the event.
    const std::map<Id, std::optional<std::vector<Id>>> cases{
        {Id::CancelEvent, std::vector<Id>{}},
        {Id::GetStateEventEvent,
         std::vector<Id>{Id::IdleEvent, Id::BusyEvent, Id::ChatInitialisedEvent, Id::ChatNotInitialisedEvent,
                         Id::ChatOfflineInitialisedEvent}},
        {Id::EnableOpenCensusTracingEvent, std::vector<Id>{}},
        {Id::ConfigurationEvent, std::vector<Id>{}},
        {Id::SetReplyPortEvent, std::vector<Id>{}},
        {Id::StartEvent, std::nullopt},
        {Id::RestartEvent, std::nullopt},
        {Id::DevEchoEvent, std::nullopt},
    };
    for (const auto& info : fb::eventTypes()) {
        const auto it = cases.find(info.id);
        if (it == cases.end())
            continue;
        const auto found = api::asyncEventInfo(*info.make());
        // Must be an ASSERT, because the next lines dereference the expected value whenever one
        // was found.
        ASSERT_EQ(found.has_value(), it->second.has_value()) << info.name;
        if (found) {
            auto expected = *it->second;
            std::vector<Id> answers(found->answerIds.begin(), found->answerIds.end());
            // Both lists are sorted, so the order of the answers does not matter but a missing or
            // doubled one does.
            std::sort(expected.begin(), expected.end());
            std::sort(answers.begin(), answers.end());
            EXPECT_EQ(answers, expected) << info.name;
        }
    }
}

} // namespace
