/*
 * Checks ReceivePort, which takes messages posted by native code under a port number and passes
 * them to a handler. Posting only queues a message; the handler runs later, while runUntil()
 * waits. The tests cover order across threads, refusal by closed ports, and who releases a posted
 * buffer.
 */
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <gtest/gtest.h>

#include "sdk_wrapper/api/native_port.h"
#include "stand_in_support.h"

namespace {

using sdk_wrapper::api::nativePortApi;
using sdk_wrapper::api::PortMessage;
using sdk_wrapper::api::ReceivePort;

void countRelease(void* peer)
{
    // The peer is the pointer given along with the post, here the test's counter.
    ++*static_cast<std::atomic<int>*>(peer);
}

TEST(ReceivePortTest, MessagesFromANativeThreadArriveOneByOneInOrder)
{
    std::vector<PortMessage> received;
    ReceivePort port([&](const PortMessage& message) { received.push_back(message); });
    const auto& api = nativePortApi();
    ASSERT_EQ(api.version, QV_NATIVE_PORT_API_VERSION);

    std::thread native([&api, number = port.nativePort()] {
        for (uint64_t i = 0; i < 200; ++i) {
            const uint64_t words[4] = {i, 0, 0, 0};
            api.postWords(number, words, 4);
        }
        api.postText(number, "last", 4);
    });
    // All 201 messages are posted before the first is handled. The received vector has no lock, so
    // the handler must run on this thread.
    native.join();
    test_support::runUntil([&] { return received.size() == 201; });

    for (uint64_t i = 0; i < 200; ++i)
        EXPECT_EQ(std::get<std::vector<uint64_t>>(received[i]).front(), i);
    EXPECT_EQ(std::get<std::string>(received[200]), "last");
}

TEST(ReceivePortTest, PostsToAClosedPortFailAndLeaveTheBufferToThePoster)
{
    std::atomic<int> released{0};
    int64_t number;
    {
        ReceivePort port([](const PortMessage&) {});
        number = port.nativePort();
        port.close();
        const uint64_t words[4] = {1, 2, 3, 4};

        // A result of 0 means refused: the release function is not called and the buffer stays
        // with the poster.
        EXPECT_EQ(nativePortApi().postWordsWithRelease(number, words, 4, &countRelease, &released), 0);
        EXPECT_EQ(nativePortApi().postText(number, "x", 1), 0);
    }
    // By now the port object is destroyed, and its old number must still be refused cleanly.
    EXPECT_EQ(nativePortApi().postText(number, "x", 1), 0);
    EXPECT_EQ(released, 0);
}

TEST(ReceivePortTest, ABufferIsReleasedOnceItsMessageWasHandledOrDropped)
{
    std::atomic<int> released{0};
    // Starts at -1 so that a handler that never ran differs from one that saw 0 releases.
    int releasedWhileHandling = -1;
    bool handled = false;
    const uint64_t words[4] = {28, 8, 0, 0};
    {
        ReceivePort port([&](const PortMessage&) {
            releasedWhileHandling = released;
            handled = true;
        });
        ASSERT_EQ(nativePortApi().postWordsWithRelease(port.nativePort(), words, 4, &countRelease, &released), 1);
        test_support::runUntil([&] { return handled; });
        // The buffer is still held while the handler reads it and is released once the handler has
        // returned.
        EXPECT_EQ(releasedWhileHandling, 0);
        EXPECT_EQ(released, 1);

        // Still queued when the port goes away: released all the same.
        ASSERT_EQ(nativePortApi().postWordsWithRelease(port.nativePort(), words, 4, &countRelease, &released), 1);
    }
    // One release for the handled message and one for the message dropped with the port.
    EXPECT_EQ(released, 2);
}

} // namespace
