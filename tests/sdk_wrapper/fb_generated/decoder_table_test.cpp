// The decoder table: one entry per SDK event id, chosen by the raw id of a port message.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "common/errors.h"
#include "sdk_wrapper/fb_generated/core_events_generated.h"
#include "sdk_wrapper/fb_generated/unpacker_generated.h"
#include "sdk_wrapper/fb_generated/wire_support.h"

using namespace sdk_wrapper::fb_generated;

namespace {

// The names are part of the exception text that is compared word for word below, so renaming an
// event id means changing this map too. The test walks only these twenty keys, so an id left out
// here goes unchecked by it.
const std::map<int, std::string> kNotImplemented = {
    {0, "kTransactionTimeout"},
    {122, "kCorvaneControlStatus"},
    {129, "kGetListDetailsForConversationId"},
    {130, "kGetListDetailsForConversationIdResult"},
    {146, "kChatTemporaryNotAvailable"},
    {152, "kExecuteUpdate"},
    {172, "kSetFile"},
    {173, "kSetFileResult"},
    {174, "kGetFile"},
    {175, "kGetFileResult"},
    {176, "kSetInternalSettingProperty"},
    {177, "kSetInternalSettingPropertyResult"},
    {178, "kGetInternalSettingProperty"},
    {179, "kGetInternalSettingPropertyResult"},
    {180, "kDeleteFile"},
    {181, "kDeleteFileResult"},
    {215, "kGetDataModelCryptoKey"},
    {216, "kGetDataModelCryptoKeyResult"},
    {217, "kVerifyPushContent"},
    {218, "kVerifyPushContentResult"},
};

} // namespace

TEST(DecoderTableTest, HasOneEntryPerSdkEventId)
{
    EXPECT_EQ(unpackers().size(), 279u);
}

TEST(DecoderTableTest, IdsWithoutAnEventClassRaiseTheirExactPlainException)
{
    // This is a complete buffer of another event, so the exception cannot be blamed on malformed
    // bytes.
    const auto anyBytes = wire::finished(CancelEventT{});
    for (const auto& [id, name] : kNotImplemented) {
        try {
            decodeEvent(id, anyBytes);
            ADD_FAILURE() << id << " decoded";
        } catch (const common::Exception& exception) {
            const std::string message = "Event class for ID " + name + " is not implemented";
            EXPECT_EQ(exception.message(), message);
            EXPECT_EQ(exception.toString(), "Exception: " + message);
        }
        // With no bytes at all the same exception type must come, which shows that these entries
        // throw without reading the buffer.
        EXPECT_THROW(decodeEvent(id, {}), common::Exception) << "whatever the bytes";
    }
}

TEST(DecoderTableTest, IdsOutsideTheTableRaiseTheIndexErrorBeforeDecoding)
{
    // The table holds ids 0 to 278, so -1 and 279 are its nearest neighbours. The two 64-bit
    // extremes would expose an id narrowed to a smaller type before the bounds check. The ids
    // 10000 to 10014 are EventId values without a place in the table.
    std::vector<int64_t> ids = {-1, 279, INT64_MIN, INT64_MAX};
    for (int64_t id = 10000; id <= 10014; ++id)
        ids.push_back(id);
    for (const int64_t id : ids) {
        try {
            // An empty buffer cannot be decoded, so an IndexError carrying the id proves that the
            // bounds check runs first.
            decodeEvent(id, {});
            ADD_FAILURE() << id << " decoded";
        } catch (const common::IndexError& error) {
            EXPECT_EQ(error.index(), id);
            EXPECT_EQ(error.length(), 279);
        }
    }
}

TEST(DecoderTableTest, EntryDecodesItsOwnEventWhateverSlotZeroSays)
{
    IdleEventT idle; // id 28, decoded at position 23 (BusyEvent)
    const auto event = decodeEvent(23, wire::finished(idle));
    // The position picks the class, while eventid keeps what slot 0 held, so the two may disagree:
    // class BusyEventT with id 28.
    EXPECT_EQ(event->className(), "BusyEventT");
    EXPECT_EQ(event->eventid, EventId::IdleEvent);
}

TEST(DecoderTableTest, DecodingEntryNeedsAtLeastTheRootOffset)
{
    // The root offset takes four bytes and only two are given.
    EXPECT_THROW(decodeEvent(1, std::vector<uint8_t>{0x01, 0x02}), common::RangeError);
}

TEST(DecoderTableTest, ExpectedAnswersOfTheCoreRequests)
{
    // A null pointer means that no answer list exists, while an empty list is a valid entry; the
    // assertion also guards the dereference that follows.
    ASSERT_NE(expectedAnswers(EventId::CancelEvent), nullptr);
    EXPECT_TRUE(expectedAnswers(EventId::CancelEvent)->empty());
    ASSERT_NE(expectedAnswers(EventId::GetStateEventEvent), nullptr);
    EXPECT_EQ(*expectedAnswers(EventId::GetStateEventEvent),
              (std::vector<EventId>{EventId::IdleEvent, EventId::BusyEvent, EventId::ChatInitialisedEvent,
                                    EventId::ChatNotInitialisedEvent, EventId::ChatOfflineInitialisedEvent}));
    EXPECT_NE(expectedAnswers(EventId::SetReplyPortEvent), nullptr);
    EXPECT_EQ(expectedAnswers(EventId::StartEvent), nullptr) << "the start event goes by the synchronous road";
    EXPECT_EQ(expectedAnswers(EventId::RestartEvent), nullptr);
}
