/*
 * Tests how CorvaneApi is created and how it hands SDK events to its listeners. A ScriptedWrapper
 * takes the place of the SDK wrapper: push delivers an event to the api, and the wrapper keeps the
 * log lines the api writes. Listeners write their names into a shared journal, so the tests read
 * from it who was called and in which order.
 */
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sdk_handler/corvane_api.h"
#include "sdk_wrapper/fb_generated/auth_events_generated.h"
#include "sdk_wrapper/fb_generated/core_events_generated.h"
#include "support/scripted_wrapper.h"

namespace {

using namespace sdk_handler;
namespace fb = sdk_wrapper::fb_generated;
using test_support::ScriptedWrapper;

// Records the order of notifications into a shared journal; may raise.
class RecordingListener final : public EventListener
{
public:
    RecordingListener(std::string name, std::vector<std::string>& journal, bool raises = false)
        : EventListener({typeid(fb::StartLoginEventT)}), m_name(std::move(name)), m_journal(journal), m_raises(raises)
    {
    }

    void onEventReceived(const fb::EventT&) override
    {
        // Written before the raise, so the journal shows the call even for a listener that fails.
        m_journal.push_back(m_name);
        if (m_raises)
            throw std::runtime_error("pin 1234"); // must not reach a log
    }

private:
    std::string m_name;
    std::vector<std::string>& m_journal;
    bool m_raises;
};

struct ApiFixture : testing::Test
{
    ApiFixture()
    {
        auto owned = std::make_unique<ScriptedWrapper>();
        // Taken before ownership moves into the api; the pointer is usable only while the api
        // keeps the wrapper alive.
        wrapper = owned.get();
        api = std::make_unique<CorvaneApi>(std::move(owned));
    }

    ScriptedWrapper* wrapper;
    std::unique_ptr<CorvaneApi> api;
    // Listeners hold a reference to this journal; as a fixture member it outlives the listeners
    // that are local to a test.
    std::vector<std::string> journal;
};

TEST(CorvaneApiCreateTest, PassesUnexpandedPathsAndSetsUpTheWrapper)
{
    struct Case
    {
        std::optional<std::string> local, logs;
        QString expectedLocal, expectedLogs;
    };
    // An absent name gives an empty path, while "A" gives %AppData%\A with the placeholder left as
    // text.
    const Case cases[] = {{std::nullopt, std::nullopt, "", ""},
                          {"A", "B", "%AppData%\\A", "%Temp%\\B"}};
    for (const auto& c : cases) {
        QString local, logs;
        ScriptedWrapper* made = nullptr;
        auto init = [&](QString l, QString g) -> QCoro::Task<std::unique_ptr<sdk_wrapper::api::ZrWrapperApi>> {
            local = l;
            logs = g;
            auto wrapper = std::make_unique<ScriptedWrapper>();
            // Starts at a level other than v0, so the check for v0 below shows that create changed
            // it.
            wrapper->setLogLevel(fb::LogSeverity::v2);
            made = wrapper.get();
            co_return wrapper;
        };
        const auto api = test_support::run(CorvaneApi::create(c.local, c.logs, init));
        EXPECT_EQ(local, c.expectedLocal);
        EXPECT_EQ(logs, c.expectedLogs);
        ASSERT_TRUE(made);
        EXPECT_EQ(made->logLevel(), fb::LogSeverity::v0);
        EXPECT_EQ(made->eventReceiver(), api.get());
        EXPECT_EQ(made->logLines, (std::vector<std::string>{"1|CorvaneApi|Initialized the Wrapper"}));
    }
}

TEST_F(ApiFixture, NotifiesInRegistrationOrderOncePerListenerAndPastARaisingOne)
{
    RecordingListener first("first", journal, /*raises=*/true);
    RecordingListener second("second", journal);
    // Registered in the opposite order to their construction, so the journal can only match if
    // registration order decides.
    api->addListener(second);
    api->addListener(first);
    api->addListener(second); // twice: still one entry

    // The exception from the raising listener must not leave push, or the test would fail here.
    wrapper->push(fb::StartLoginEventT{});

    EXPECT_EQ(journal, (std::vector<std::string>{"second", "first"}));
    ASSERT_FALSE(wrapper->logLines.empty());
    // The line about the received event is still the last one, so no line with the exception's
    // text follows it.
    EXPECT_EQ(wrapper->logLines.back(), "1|UI.CorvaneApi|event received in corvane StartLoginEventT (id 26)");
}

TEST_F(ApiFixture, UnsubscribedEventsAreOnlyLoggedAndRemovedListenersHearNothing)
{
    RecordingListener listener("listener", journal);
    api->addListener(listener);
    // The listener subscribed by type to StartLoginEventT alone, so this event is logged but not
    // passed on.
    wrapper->push(fb::ServerConnectionEventT{}); // not subscribed
    api->removeListener(listener);
    wrapper->push(fb::StartLoginEventT{});

    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(wrapper->logLines, (std::vector<std::string>{
                                     "1|UI.CorvaneApi|event received in corvane ServerConnectionEventT (id 94)",
                                     "1|UI.CorvaneApi|event received in corvane StartLoginEventT (id 26)"}));
}

TEST_F(ApiFixture, ADestroyedListenerLeavesTheHandle)
{
    auto listener = std::make_unique<RecordingListener>("gone", journal);
    api->addListener(*listener);
    // There is no removeListener call before this, so the destruction itself must take the
    // listener out of the api; otherwise push would call a freed object.
    listener.reset();
    wrapper->push(fb::StartLoginEventT{});
    EXPECT_TRUE(journal.empty());
}

// A listener that removes another one during the same notification.
class RemovingListener final : public EventListener
{
public:
    RemovingListener(CorvaneApi& api, EventListener& victim)
        : EventListener({typeid(fb::StartLoginEventT)}), m_api(api), m_victim(victim)
    {
    }
    void onEventReceived(const fb::EventT&) override { m_api.removeListener(m_victim); }

private:
    CorvaneApi& m_api;
    EventListener& m_victim;
};

TEST_F(ApiFixture, AListenerRemovedDuringNotificationIsNotCalled)
{
    RecordingListener victim("victim", journal);
    RemovingListener remover(*api, victim);
    // The remover goes first so that it runs while the victim is still due in the same round; a
    // loop over an unchecked copy of the list would still call the victim.
    api->addListener(remover);
    api->addListener(victim);
    wrapper->push(fb::StartLoginEventT{});
    EXPECT_TRUE(journal.empty());
}

} // namespace
