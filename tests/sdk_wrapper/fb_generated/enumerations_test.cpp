// Every schema enumeration accepts exactly its value set, and EventId its 295 members.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/errors.h"
#include "sdk_wrapper/fb_generated/bridge_events_generated.h"
#include "sdk_wrapper/fb_generated/core_events_generated.h"
#include "sdk_wrapper/fb_generated/enumerations_generated.h"
#include "sdk_wrapper/fb_generated/event_ids_generated.h"
#include "sdk_wrapper/fb_generated/wire_support.h"

using namespace sdk_wrapper::fb_generated;

namespace {

// Both ends are included, so range(-1, 7) gives nine values. A last below first gives an empty
// vector, on which the front() and back() calls in the test would be undefined.
std::vector<int64_t> range(int64_t first, int64_t last)
{
    std::vector<int64_t> values;
    for (int64_t v = first; v <= last; ++v)
        values.push_back(v);
    return values;
}

// Hides the enumeration's type behind a std::function, so that cases of different enumerations can
// share one vector and one loop.
struct EnumCase
{
    std::string name;
    std::vector<int64_t> values;            // the accepted set, as the schema states it
    std::function<int64_t(int64_t)> lookup; // fromValue, giving back the constant's value
};

// The lambda captures nothing, as E is fixed when the template is instantiated. A value goes
// through fromValue and back to its number, so an accepted value must return unchanged.
template <typename E>
EnumCase enumCase(std::string name, std::vector<int64_t> values)
{
    return {std::move(name), std::move(values), [](int64_t v) { return int64_t(enumValue(fromValue<E>(v))); }};
}

// Turns the outcome into a string, so one comparison covers both a wrongly accepted value and a
// wrong message. Only StateError is caught; another exception type escapes and fails the test.
std::string rejection(const EnumCase& c, int64_t value)
{
    try {
        c.lookup(value);
    } catch (const common::StateError& error) {
        return error.message();
    }
    return "accepted";
}

} // namespace

TEST(EnumerationsTest, EachAcceptsExactlyItsValueSet)
{
    // This set has a gap: 0 to 11 and then 100. A check of the lowest and highest value alone
    // would let 12 and 99 through, which is why both are among the probes below.
    auto messageStatus = range(0, 11);
    messageStatus.push_back(100);
    const std::vector<EnumCase> cases = {
        enumCase<LogSeverity>("LogSeverity", range(0, 3)),
        enumCase<LowMemoryLevel>("LowMemoryLevel", range(0, 7)),
        enumCase<StatusType>("StatusType", range(0, 53)),
        enumCase<AuthenticationMode>("AuthenticationMode", range(0, 3)),
        enumCase<VistralContentType>("VistralContentType", range(0, 1)),
        enumCase<ClearIamTokenCacheClearbehavior>("ClearIamTokenCacheClearbehavior", range(0, 2)),
        enumCase<RestEndpointIdentifier>("RestEndpointIdentifier", range(0, 4)),
        enumCase<QueryStatus>("QueryStatus", range(0, 1)),
        enumCase<MessageStatus>("MessageStatus", messageStatus),
        enumCase<BoxInfo>("BoxInfo", range(0, 1)),
        enumCase<ConversationMessageType>("ConversationMessageType", range(0, 1)),
        enumCase<ConfirmationType>("ConfirmationType", range(0, 2)),
        enumCase<DateType>("DateType", range(0, 1)),
        enumCase<UpdateStatus>("UpdateStatus", range(0, 7)),
        enumCase<CreateHttpCommonRequestStatus>("CreateHttpCommonRequestStatus", range(0, 4)),
        enumCase<CreateHttpCommonRequestHttpMethod>("CreateHttpCommonRequestHttpMethod", range(0, 3)),
        enumCase<UserType>("UserType", range(0, 1)),
        enumCase<DataModelRequestStatus>("DataModelRequestStatus", range(0, 3)),
        enumCase<Encryption>("Encryption", range(0, 1)),
        enumCase<SseStatus>("SseStatus", range(0, 1)),
        enumCase<ConversationType>("ConversationType", range(0, 2)),
        enumCase<SdkState>("SdkState", range(0, 3)),
        enumCase<ConnectionState>("ConnectionState", range(-1, 7)),
        enumCase<UpdateType>("UpdateType", range(0, 1)),
        enumCase<PropertyType>("PropertyType", range(-1, 4)),
        enumCase<MessageType>("MessageType", range(0, 2)),
        enumCase<PropertyOwnerType>("PropertyOwnerType", range(0, 2)),
        enumCase<ErrorType>("ErrorType", range(0, 63)),
        enumCase<BannerType>("BannerType", range(0, 2)),
    };
    // A new enumeration needs a row above and a higher count here.
    ASSERT_EQ(cases.size(), 29u);
    for (const auto& c : cases) {
        for (const int64_t v : c.values)
            EXPECT_EQ(c.lookup(v), v) << c.name;
        // front() and back() are the limits only because each set is listed in ascending order.
        // The fixed probes serve particular sets: 12 and 99 the gap in MessageStatus, 54 the end
        // of StatusType, 64 the end of ErrorType.
        std::vector<int64_t> outside = {c.values.front() - 1, c.values.back() + 1, -1, 12, 99, 54, 64};
        for (const int64_t v : outside) {
            // A fixed probe may belong to the set at hand: -1 is a member of ConnectionState, and
            // 12 is a member of StatusType. Such values are skipped, as they were already checked
            // as accepted.
            if (std::find(c.values.begin(), c.values.end(), v) != c.values.end())
                continue;
            EXPECT_EQ(rejection(c, v), "Invalid value " + std::to_string(v) + " for bit flag enum " + c.name);
        }
    }
}

TEST(EnumerationsTest, EventIdHasExactlyItsMembers)
{
    // The count fits three runs: -1, the 279 ids from 0 to 278, and the fifteen from 10000 to
    // 10014, so 1 + 279 + 15 = 295. The samples below probe the edges of these runs from inside
    // and outside.
    EXPECT_EQ(EnumInfo<EventId>::values.size(), 295u);
    for (const int64_t v : {-1, 0, 122, 172, 278, 10000, 10011, 10012, 10014})
        EXPECT_EQ(enumValue(fromValue<EventId>(v)), v);
    for (const int64_t v : {-2, 279, 9999, 10015}) {
        try {
            fromValue<EventId>(v);
            ADD_FAILURE() << v;
        } catch (const common::StateError& error) {
            EXPECT_EQ(error.message(), "Invalid value " + std::to_string(v) + " for bit flag enum EventId");
        }
    }
}

TEST(EnumerationsTest, AbsentEnumerationSlotReadsValueZeroEvenWhenTheSetStartsBelow)
{
    // A ServerConnectionEvent whose connectionStatus slot is absent.
    Builder builder;
    // The table is built by hand to control which slots exist: the vtable declares three, but only
    // slot 0 is filled.
    const auto start = builder.startTable();
    builder.addScalar<int32_t>(0, 94);
    builder.finishEvent(builder.endTable(start, 3));
    const std::span<const uint8_t> bytes(builder.GetBufferPointer(), builder.GetSize());
    // The set starts at -1, so a reader that fell back to the lowest member would fail here.
    EXPECT_EQ(ServerConnectionEvent::fromBytes(bytes).connectionStatus(), ConnectionState::v0);

    // An explicit -1 must be written and read back as itself, not confused with the absent slot's
    // 0.
    ServerConnectionEventT lost;
    lost.connectionStatus = ConnectionState::vMinus1;
    EXPECT_EQ(ServerConnectionEvent::fromBytes(wire::finished(lost)).unpack().connectionStatus,
              ConnectionState::vMinus1);
}

TEST(EnumerationsTest, EnumerationValueOutsideItsSetFailsTheWholeUnpack)
{
    Builder builder;
    const auto start = builder.startTable();
    // Slot 0 holds 48, the id of StartResultEvent, so the bad state in slot 2 is the only thing
    // wrong with this table.
    builder.addScalar<int32_t>(0, 48);
    builder.addScalar<int32_t>(2, 4); // sdkState 4: not an SdkState
    builder.finishEvent(builder.endTable(start, 9));
    const std::span<const uint8_t> bytes(builder.GetBufferPointer(), builder.GetSize());
    try {
        StartResultEvent::fromBytes(bytes).unpack();
        FAIL() << "unpacked";
    } catch (const common::StateError& error) {
        EXPECT_EQ(error.message(), "Invalid value 4 for bit flag enum SdkState");
        // message() is the bare text, while toString() puts the "Bad state: " prefix in front.
        EXPECT_EQ(error.toString(), "Bad state: Invalid value 4 for bit flag enum SdkState");
    }
}
