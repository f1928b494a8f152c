#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QString>
#include <qcoro/qcorotask.h>

#include "sdk_handler/event_listener.h"
#include "sdk_wrapper/api/zr_wrapper_api.h"

namespace sdk_handler {

// The application's one handle on the native SDK: owns the transport, through which every
// request of the repository goes, and hands every incoming event to the registered
// listeners. Lives for the whole run; used from the UI thread only.
class CorvaneApi final : public sdk_wrapper::api::ZrWrapperApiEventReceiver
{
public:
    using WrapperInit = std::function<QCoro::Task<std::unique_ptr<sdk_wrapper::api::ZrWrapperApi>>(
        QString localStoragePath, QString logPath)>;

    // Starts the transport with "%AppData%\<local storage>" and "%Temp%\<logs>" (an absent
    // name gives an empty path; the SDK expands the variables), sets the SDK's log level to 0
    // and writes "Initialized the Wrapper". Failures of the transport's start and of the log
    // level reach the caller. `init` replaces the transport's own start in tests.
    static QCoro::Task<std::unique_ptr<CorvaneApi>> create(std::optional<std::string> localStorageDirectoryName,
                                                           std::optional<std::string> logDirectoryName,
                                                           WrapperInit init = {});

    // Takes over a started transport and becomes its event receiver.
    explicit CorvaneApi(std::unique_ptr<sdk_wrapper::api::ZrWrapperApi> wrapper);
    ~CorvaneApi() override;
    CorvaneApi(const CorvaneApi&) = delete;
    CorvaneApi& operator=(const CorvaneApi&) = delete;

    // Adding a listener twice keeps one entry. Listeners are notified in the order they were
    // first added. The listener is borrowed: it removes itself when destroyed.
    void addListener(EventListener& listener);
    void removeListener(EventListener& listener);
    bool hasListener(const EventListener& listener) const;

    void onReceive(const sdk_wrapper::api::EventPtr& event) override;

    // Offers the event to every subscribed listener, synchronously and in registration order.
    // A listener that raises is logged (its event by class and id only) and the others are
    // still notified; nothing raised leaves this call.
    void notifyObservers(const sdk_wrapper::fb_generated::EventT& event);

    // One line in the SDK's log with severity 1 and the tag "UI." + tag.
    void printLog(const std::string& tag, const std::string& message);

    sdk_wrapper::api::ZrWrapperApi& wrapper() noexcept { return *m_wrapper; }

private:
    std::unique_ptr<sdk_wrapper::api::ZrWrapperApi> m_wrapper;
    std::vector<EventListener*> m_listeners;
};

// "<class name> (id <n>)": how events are named in logs and error texts. Event fields (PINs,
// codes, tokens, transaction texts) never appear.
std::string describeEvent(const sdk_wrapper::fb_generated::EventT& event);

} // namespace sdk_handler
