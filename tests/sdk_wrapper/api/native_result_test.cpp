/*
 * Checks the two steps that turn a native port message into an event.
 * NativeResult::fromPortMessage() reads four words as id, size, address and offset, or throws if
 * the message is text or too short. convertToFbGeneratedEvent() then decodes the bytes at that
 * address and spends the record by zeroing its address. A null buffer comes back as a failure
 * value, whereas decoding errors are thrown.
 */
#include <cstdint>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "sdk_wrapper/api/native_result.h"
#include "sdk_wrapper/fb_generated/bridge_events_generated.h"
#include "sdk_wrapper/fb_generated/core_events_generated.h"
#include "sdk_wrapper/fb_generated/wire_support.h"

namespace {

namespace api = sdk_wrapper::api;
namespace fb = sdk_wrapper::fb_generated;

using api::NativeResult;
using api::PortMessage;

// A message as the SDK posts it for bytes that it keeps: id, size, address, offset.
PortMessage answer(int64_t id, const std::vector<uint8_t>& bytes, std::size_t offset = 0)
{
    // The size leaves out the bytes before the event, while the address still points to the start
    // of the buffer: with 16 leading bytes and offset 16, only the event's length is given. The
    // message holds just the address, so the vector must outlive the decoding.
    return std::vector<uint64_t>{static_cast<uint64_t>(id), bytes.size() - offset,
                                 reinterpret_cast<uintptr_t>(bytes.data()), offset};
}

TEST(NativeResultTest, ATextMessageIsAStateErrorCarryingTheText)
{
    try {
        NativeResult::fromPortMessage(std::string("SDK shutting down"));
        FAIL();
    } catch (const common::StateError& error) {
        EXPECT_EQ(error.message(), "SDK shutting down");
    }
}

TEST(NativeResultTest, FewerThanFourWordsAreARangeError)
{
    // 3 is the largest count that is still refused; four words make a complete message.
    for (std::size_t count : {0u, 1u, 3u}) {
        try {
            NativeResult::fromPortMessage(std::vector<uint64_t>(count, 7));
            FAIL() << count;
        } catch (const common::RangeError& error) {
            EXPECT_EQ(error.message(), "unexpected message size received from native port");
            EXPECT_EQ(error.toString(), "RangeError: unexpected message size received from native port");
        }
    }
}

TEST(NativeResultTest, WordsBeyondTheFourthAreIgnored)
{
    const auto result = NativeResult::fromPortMessage(std::vector<uint64_t>{28, 24, 0x1000, 8, 99, 98});

    EXPECT_EQ(result.eventId, 28);
    EXPECT_EQ(result.size, 24u);
    EXPECT_EQ(result.address, 0x1000u);
    EXPECT_EQ(result.offset, 8u);
}

TEST(NativeResultTest, AnEventIsDecodedInPlaceFromItsOffset)
{
    // The filler is not zero, so decoding from the start of the buffer instead of from offset 16
    // would not yield the event.
    std::vector<uint8_t> bytes(16, 0xEE); // what precedes the event in the SDK's buffer
    const auto event = wire::finished(fb::IdleEventT());
    bytes.insert(bytes.end(), event.begin(), event.end());
    auto result = NativeResult::fromPortMessage(answer(28, bytes, 16));

    const auto decoded = api::convertToFbGeneratedEvent(result);

    ASSERT_TRUE(decoded.isSuccess());
    EXPECT_TRUE(decoded.value()->equals(fb::IdleEventT()));
    EXPECT_EQ(result.address, 0u) << "a record is converted once";
}

TEST(NativeResultTest, ANullBufferIsAFailure)
{
    // The fields are id, size, address and offset. An address of 0 is also what a conversion
    // leaves behind, so converting a record twice ends in this same failure.
    NativeResult result{28, 24, 0, 0};

    const auto decoded = api::convertToFbGeneratedEvent(result);

    ASSERT_TRUE(decoded.isFailure());
    ASSERT_NE(decoded.failure().as<common::StateError>(), nullptr);
    EXPECT_EQ(decoded.failure().error().message(),
              "Buffer pointer is NULL - the result has already been converted and freed.");
}

TEST(NativeResultTest, TheEchoEventIsDecodedOutsideTheDecoderTable)
{
    fb::DevEchoEventT withPayload;
    withPayload.payload = std::vector<uint8_t>{1, 2, 3};
    // The second event has no payload, which must stay absent after decoding and not become an
    // empty one.
    for (const auto& echo : {withPayload, fb::DevEchoEventT()}) {
        const auto bytes = wire::finished(echo);
        auto result = NativeResult::fromPortMessage(answer(10011, bytes));

        const auto decoded = api::convertToFbGeneratedEvent(result);

        ASSERT_TRUE(decoded.isSuccess());
        EXPECT_TRUE(decoded.value()->equals(echo));
    }
}

TEST(NativeResultTest, DecoderErrorsAreRaisedAndTheRecordIsSpentAllTheSame)
{
    const auto bytes = wire::finished(fb::IdleEventT());
    struct Case
    {
        int64_t id;
        const std::type_info& raised;
        std::string text;
    };
    // The text is compared only in the Exception branch below, so the three IndexError cases leave
    // it empty. The id -1 travels as a word with all bits set.
    const Case cases[] = {
        {10013, typeid(common::IndexError), ""},
        {10009, typeid(common::IndexError), ""},
        {-1, typeid(common::IndexError), ""},
        {122, typeid(common::Exception), "Exception: Event class for ID kCorvaneControlStatus is not implemented"},
    };
    for (const auto& c : cases) {
        auto result = NativeResult::fromPortMessage(answer(c.id, bytes));
        try {
            static_cast<void>(api::convertToFbGeneratedEvent(result));
            ADD_FAILURE() << c.id << " decoded";
        } catch (const common::Error& error) {
            // Error and Exception are caught separately, and typeid then demands the exact class,
            // not merely one derived from it.
            EXPECT_EQ(typeid(error), c.raised) << c.id;
        } catch (const common::Exception& exception) {
            EXPECT_EQ(typeid(exception), c.raised) << c.id;
            EXPECT_EQ(exception.toString(), c.text);
        }
        // The address is cleared even though the conversion threw, so a caller that catches the
        // error cannot convert the same buffer again.
        EXPECT_EQ(result.address, 0u) << c.id;
    }
}

TEST(NativeResultTest, EchoBytesThatDoNotDecodeRaiseTheViewsError)
{
    // FlatBuffers stores the root offset as a little-endian 32-bit number, so these bytes read as
    // 0x0000FFFF, or 65535, in a buffer of 4 bytes.
    const std::vector<uint8_t> bytes{0xFF, 0xFF, 0, 0}; // a root offset far outside the bytes
    auto result = NativeResult::fromPortMessage(answer(10011, bytes));

    EXPECT_THROW(static_cast<void>(api::convertToFbGeneratedEvent(result)), common::RangeError);
}

} // namespace
