/*
 * Starts the SDK transport and passes its events to listeners. create() awaits the transport, sets
 * up its log and wraps it in a CorvaneApi, whose constructor registers it as the event receiver.
 * From then on onReceive leads to notifyObservers, which walks the borrowed listeners; each
 * listener's m_registeredWith mirrors its place in the list, so both must change together.
 */
#include "sdk_handler/corvane_api.h"

#include <algorithm>

#include <QLoggingCategory>

#include "sdk_wrapper/fb_generated/enum_info.h"

namespace sdk_handler {

namespace fb = sdk_wrapper::fb_generated;

Q_LOGGING_CATEGORY(lcCorvaneApi, "corvane.sdk_handler.api", QtInfoMsg)

namespace {

constexpr const char* kTag = "CorvaneApi";

// An absent name gives an empty path, not the bare variable.
QString pathOf(const char* variable, const std::optional<std::string>& name)
{
    if (!name)
        return {};
    // One backslash: the SDK expands the variable and reads the path the Windows way.
    return QString::fromLatin1(variable) + QLatin1Char('\\') + QString::fromStdString(*name);
}

} // namespace

std::string describeEvent(const fb::EventT& event)
{
    return std::string(event.className()) + " (id " + std::to_string(fb::enumValue(event.eventid)) + ")";
}

QCoro::Task<std::unique_ptr<CorvaneApi>> CorvaneApi::create(std::optional<std::string> localStorageDirectoryName,
                                                            std::optional<std::string> logDirectoryName,
                                                            WrapperInit init)
{
    const QString localStoragePath = pathOf("%AppData%", localStorageDirectoryName);
    const QString logPath = pathOf("%Temp%", logDirectoryName);
    std::unique_ptr<sdk_wrapper::api::ZrWrapperApi> wrapper;
    if (init)
        wrapper = co_await init(localStoragePath, logPath);
    else
        wrapper = co_await sdk_wrapper::api::ZrWrapperApi::init(localStoragePath, logPath);
    // This runs before the CorvaneApi exists, so a throw here releases the transport through its
    // unique_ptr and reaches the awaiting caller.
    wrapper->setLogLevel(fb::LogSeverity::v0);
    wrapper->log(fb::LogSeverity::v1, kTag, "Initialized the Wrapper");
    co_return std::make_unique<CorvaneApi>(std::move(wrapper));
}

CorvaneApi::CorvaneApi(std::unique_ptr<sdk_wrapper::api::ZrWrapperApi> wrapper) : m_wrapper(std::move(wrapper))
{
    // The transport holds a plain pointer to this object, which the destructor has to withdraw.
    m_wrapper->setEventReceiver(this);
}

CorvaneApi::~CorvaneApi()
{
    m_wrapper->setEventReceiver(nullptr);
    // Clears the back pointers, so that no listener still refers to a handle that is gone.
    for (auto* listener : m_listeners)
        listener->m_registeredWith = nullptr;
}

void CorvaneApi::addListener(EventListener& listener)
{
    if (hasListener(listener))
        return;
    // Checked in debug builds only; the early return above has already let a repeated add to this
    // handle through.
    Q_ASSERT(!listener.m_registeredWith && "a listener serves one handle");
    m_listeners.push_back(&listener);
    listener.m_registeredWith = this;
}

void CorvaneApi::removeListener(EventListener& listener)
{
    const auto found = std::find(m_listeners.begin(), m_listeners.end(), &listener);
    if (found == m_listeners.end())
        return;
    m_listeners.erase(found);
    listener.m_registeredWith = nullptr;
}

bool CorvaneApi::hasListener(const EventListener& listener) const
{
    return std::find(m_listeners.begin(), m_listeners.end(), &listener) != m_listeners.end();
}

void CorvaneApi::onReceive(const sdk_wrapper::api::EventPtr& event)
{
    // The category starts at info level, so this line appears only when debug output is turned on
    // for it.
    qCDebug(lcCorvaneApi).noquote() << "Received event from ZR to ZR API:" << QString::fromStdString(describeEvent(*event));
    notifyObservers(*event);
}

void CorvaneApi::notifyObservers(const fb::EventT& event)
{
    // A listener may add or remove listeners (or destroy itself) while it is notified: walk a
    // copy and skip those that are gone by their turn.
    const auto listeners = m_listeners;
    for (auto* listener : listeners) {
        // The lookup compares addresses and reads nothing from the listener. One added during this
        // walk is not in the copy and first hears the next event.
        if (!hasListener(*listener))
            continue;
        // The subscription check is inside too, so a throw from it also costs just this listener
        // its turn.
        try {
            if (listener->isSubscribed(event))
                listener->onEventReceived(event);
        } catch (...) {
            // What was raised is not printed: its text may quote the event's fields.
            qCWarning(lcCorvaneApi).noquote() << "A listener failed on" << QString::fromStdString(describeEvent(event))
                                              << "; the others are still notified";
        }
    }
    // Written after the listeners have run; a log failure must not reach the transport that
    // delivered the event.
    try {
        printLog(kTag, "event received in corvane " + describeEvent(event));
    } catch (...) {
        qCWarning(lcCorvaneApi) << "Could not write to the SDK log";
    }
}

void CorvaneApi::printLog(const std::string& tag, const std::string& message)
{
    m_wrapper->log(fb::LogSeverity::v1, "UI." + tag, message);
}

} // namespace sdk_handler
