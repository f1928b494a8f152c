// Our reader and writer against flatc's own generated code, in both directions.

#include <gtest/gtest.h>

#include "core_events_generated.h" // flatc's, namespace qv
#include "sdk_wrapper/fb_generated/core_events_generated.h"
#include "sdk_wrapper/fb_generated/unpacker_generated.h"
#include "sdk_wrapper/fb_generated/wire_support.h"

namespace fbg = sdk_wrapper::fb_generated;

// This direction runs our writer against flatc's verifier and getters, so a layout mistake shared
// by our own reader and writer cannot cancel itself out.
TEST(FlatcCrossCheckTest, FlatcReadsWhatWePack)
{
    fbg::StartEventT start;
    start.locale = "fr";
    start.version = fbg::VersionT{1, 2, 3, std::nullopt};
    // An empty string must still be written: flatc has to see a string of size 0 here but a null
    // pointer for appName, which is never set.
    start.zrConfig = "";
    start.sdkConfig = std::vector<uint8_t>{1, 2, 250};
    const auto bytes = wire::finished(start);

    // The verifier checks offsets and bounds before any getter runs. It has to be an assertion,
    // because GetRoot and the getters follow offsets without checking them. The nullptr means that
    // no file identifier is expected.
    flatbuffers::Verifier verifier(bytes.data(), bytes.size());
    ASSERT_TRUE(verifier.VerifyBuffer<qv::StartEvent>(nullptr));
    const auto* theirs = flatbuffers::GetRoot<qv::StartEvent>(bytes.data());
    EXPECT_EQ(theirs->eventid(), qv::EventId::StartEvent);
    EXPECT_EQ(theirs->locale()->str(), "fr");
    EXPECT_EQ(theirs->version()->buildNo(), 3);
    EXPECT_EQ(theirs->zrConfig()->size(), 0u);
    EXPECT_EQ(theirs->appName(), nullptr);
    ASSERT_NE(theirs->sdkConfig(), nullptr);
    EXPECT_EQ(theirs->sdkConfig()->Get(2), 250);

    fbg::StartResultEventT result;
    result.sdkState = fbg::SdkState::loginRequired;
    // The largest 32-bit value would come back changed if the field were narrowed on the way.
    result.retryCounter = 0xFFFFFFFFu;
    result.locked = true;
    // Both entries share the tenant and differ in the user, so finding "b" at index 1 proves the
    // order too.
    result.userIdentifiers = std::vector<fbg::UserIdentifierT>{{"t", "a"}, {"t", "b"}};
    const auto resultBytes = wire::finished(result);
    flatbuffers::Verifier resultVerifier(resultBytes.data(), resultBytes.size());
    ASSERT_TRUE(resultVerifier.VerifyBuffer<qv::StartResultEvent>(nullptr));
    qv::StartResultEventT unpacked;
    flatbuffers::GetRoot<qv::StartResultEvent>(resultBytes.data())->UnPackTo(&unpacked);
    EXPECT_EQ(unpacked.sdkState, qv::SdkState::loginRequired);
    EXPECT_EQ(unpacked.retryCounter, 0xFFFFFFFFu);
    EXPECT_TRUE(unpacked.locked);
    ASSERT_EQ(unpacked.userIdentifiers.size(), 2u);
    EXPECT_EQ(unpacked.userIdentifiers[1]->userId, "b");
}

TEST(FlatcCrossCheckTest, WeReadWhatFlatcPacks)
{
    qv::StartResultEventT theirs;
    theirs.sdkState = qv::SdkState::loginRequired;
    theirs.status = qv::StatusType::failed;
    // This is 2 to the power of 31, the first value that no longer fits a signed 32-bit integer.
    theirs.retryCounter = 2147483648u;
    theirs.locked = true;
    theirs.retryDelay = -7;
    for (const char* user : {"anna", "ben"}) {
        auto id = std::make_unique<qv::UserIdentifierT>();
        id->tenantId = "bank";
        id->userId = user;
        theirs.userIdentifiers.push_back(std::move(id));
    }
    flatbuffers::FlatBufferBuilder builder;
    builder.Finish(qv::StartResultEvent::Pack(builder, &theirs));

    // Position 48 selects the StartResultEvent decoder. The cast to a reference throws
    // std::bad_cast if another class comes back, so the test fails instead of reading through a
    // null pointer.
    const auto decoded = fbg::decodeEvent(48, {builder.GetBufferPointer(), builder.GetSize()});
    const auto& ours = dynamic_cast<const fbg::StartResultEventT&>(*decoded);
    EXPECT_EQ(ours.eventid, fbg::EventId::StartResultEvent) << "flatc leaves slot 0 out: our default";
    EXPECT_EQ(ours.sdkState, fbg::SdkState::loginRequired);
    EXPECT_EQ(ours.status, fbg::StatusType::failed);
    EXPECT_EQ(ours.retryCounter, 2147483648u);
    EXPECT_TRUE(ours.locked);
    EXPECT_EQ(ours.retryDelay, -7);
    ASSERT_TRUE(ours.userIdentifiers.has_value());
    // The comparison covers both fields of both users and their order. It dereferences the
    // optional, hence the assertion before it.
    EXPECT_EQ(*ours.userIdentifiers,
              (std::vector<fbg::UserIdentifierT>{{"bank", "anna"}, {"bank", "ben"}}));
    EXPECT_FALSE(ours.traceContext.has_value());

    qv::StartEventT start;
    start.locale = "it";
    start.version = std::make_unique<qv::VersionT>();
    start.version->majorVersion = 5;
    start.ruxCerts = {9, 8};
    flatbuffers::FlatBufferBuilder startBuilder;
    startBuilder.Finish(qv::StartEvent::Pack(startBuilder, &start));
    const auto startDecoded = fbg::decodeEvent(46, {startBuilder.GetBufferPointer(), startBuilder.GetSize()});
    const auto& startOurs = dynamic_cast<const fbg::StartEventT&>(*startDecoded);
    EXPECT_EQ(startOurs.locale, "it");
    EXPECT_EQ(startOurs.version->majorVersion, 5);
    EXPECT_EQ(startOurs.ruxCerts, (std::vector<uint8_t>{9, 8}));
    // flatc's object API cannot tell absent from empty: it leaves empty vectors out.
    EXPECT_FALSE(startOurs.sdkConfig.has_value());
}
