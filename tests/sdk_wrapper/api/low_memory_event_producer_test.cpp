/*
 * Attaches two handlers to the process-wide low memory producer, triggers its observer once, and
 * checks that each handler received the event, in order.
 */
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "sdk_wrapper/api/low_memory_event_producer.h"
#include "sdk_wrapper/fb_generated/core_events_generated.h"

namespace {

namespace api = sdk_wrapper::api;
namespace fb = sdk_wrapper::fb_generated;

TEST(LowMemoryEventProducerTest, ANoticeReachesEveryHandlerOnceInTheOrderAttached)
{
    // Handlers stay attached for the rest of the program, so they keep what they record.
    using Calls = std::vector<std::pair<std::string, api::EventPtr>>;
    const auto calls = std::make_shared<Calls>();
    for (const char* name : {"first", "second"}) {
        api::LowMemoryEventProducer::attach(
            [calls, name = std::string(name)](const api::EventPtr& event) { calls->emplace_back(name, event); });
    }

    api::LowMemoryEventProducer::instance().observer()->didHaveMemoryPressure();

    ASSERT_EQ(calls->size(), 2u);
    EXPECT_EQ((*calls)[0].first, "first");
    EXPECT_EQ((*calls)[1].first, "second");
    // Casting to a reference throws std::bad_cast if the event is of another type, so the test
    // fails before reading a wrong object.
    const auto& lowMemory = dynamic_cast<const fb::LowMemoryEventT&>(*(*calls)[0].second);
    EXPECT_EQ(lowMemory.eventid, fb::EventId::LowMemoryEvent);
    EXPECT_EQ(lowMemory.level, fb::LowMemoryLevel::v0);
    // This compares pointers, not contents: one event object is created per notice and shared by
    // the handlers.
    EXPECT_EQ((*calls)[1].second, (*calls)[0].second);
}

} // namespace
