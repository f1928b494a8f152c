#pragma once

#include <initializer_list>
#include <typeindex>
#include <vector>

#include "sdk_wrapper/fb_generated/event.h"

namespace sdk_handler {

class CorvaneApi;

// An observer of the SDK's incoming events. It is offered each event whose run-time class
// it subscribes to. A listener that is destroyed while registered removes itself.
class EventListener
{
public:
    virtual ~EventListener();

    virtual bool isSubscribed(const sdk_wrapper::fb_generated::EventT& event) const;
    virtual void onEventReceived(const sdk_wrapper::fb_generated::EventT& event) = 0;

protected:
    explicit EventListener(std::vector<std::type_index> subscribedClasses);
    EventListener(const EventListener&) = delete;
    EventListener& operator=(const EventListener&) = delete;

private:
    friend class CorvaneApi;

    std::vector<std::type_index> m_subscribedClasses;
    CorvaneApi* m_registeredWith = nullptr;
};

} // namespace sdk_handler
