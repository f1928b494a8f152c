/*
 * Holds a listener's list of event classes, answers whether an event belongs to it, and signs the
 * listener off from its registry on destruction.
 */
#include "sdk_handler/event_listener.h"

#include <algorithm>
#include <typeinfo>

#include "sdk_handler/corvane_api.h"

namespace sdk_handler {

EventListener::EventListener(std::vector<std::type_index> subscribedClasses)
    : m_subscribedClasses(std::move(subscribedClasses))
{
}

EventListener::~EventListener()
{
    if (m_registeredWith)
        m_registeredWith->removeListener(*this);
}

bool EventListener::isSubscribed(const sdk_wrapper::fb_generated::EventT& event) const
{
    // The type is the event's run-time class and must match exactly; a derived class does not
    // count.
    const std::type_index type(typeid(event));
    return std::find(m_subscribedClasses.begin(), m_subscribedClasses.end(), type) != m_subscribedClasses.end();
}

} // namespace sdk_handler
