// Data entries and properties: the application's small key-value stores on the server.
#include "server.h"

#include <algorithm>

#include "core_events_generated.h"
#include "data_events_generated.h"
#include "dispatcher.h"
#include "server_replies.h"
#include "server_support.h"

namespace stand_in {

using namespace replies;

std::vector<Outgoing> Server::dataEntry(const Request& request, bool set)
{
    if (set) {
        const auto* event = verifiedRoot<qv::SetDataEntryEvent>(request);
        int32_t result = 0;
        if (event == nullptr || event->key() == nullptr || !m_startError.empty()) {
            result = 1;
        } else {
            m_state.dataEntries[event->key()->str()] = str(event->value());
            save();
        }
        return single(setDataEntryResult(result));
    }
    const auto* event = verifiedRoot<qv::GetDataEntryEvent>(request);
    const auto found = event != nullptr && event->key() != nullptr ? m_state.dataEntries.find(event->key()->str())
                                                                   : m_state.dataEntries.end();
    return single(getDataEntryResult(found != m_state.dataEntries.end() ? &found->second : nullptr));
}

std::vector<Outgoing> Server::property(const Request& request, bool set)
{
    if (set) {
        const auto* event = verifiedRoot<qv::SetPropertyEvent>(request);
        int32_t result = status::ok;
        if (event == nullptr || event->propertyKey() == nullptr)
            result = status::invalidParameter;
        else if (!m_startError.empty())
            result = status::internalError;
        if (result == status::ok) {
            StoredProperty property;
            property.key = event->propertyKey()->str();
            property.owner = static_cast<int32_t>(event->propertyOwner());
            property.type = static_cast<int32_t>(event->propertyType());
            if (event->propertyValue() != nullptr)
                property.value.assign(event->propertyValue()->begin(), event->propertyValue()->end());
            std::erase_if(m_state.properties, [&](const StoredProperty& stored) {
                return stored.key == property.key && stored.owner == property.owner;
            });
            if (property.key == "QV.fcmQrCodeNonce")
                m_lastNonce = property.value;
            m_state.properties.push_back(std::move(property));
            save();
        }
        return single(setPropertyResult(result));
    }
    const auto* event = verifiedRoot<qv::GetPropertyEvent>(request);
    const StoredProperty* found = nullptr;
    if (event != nullptr && event->propertyKey() != nullptr) {
        for (const auto& stored : m_state.properties) {
            if (stored.key == event->propertyKey()->str() && stored.owner == static_cast<int32_t>(event->propertyOwner()))
                found = &stored;
        }
    }
    return single(getPropertyResult(found));
}

} // namespace stand_in
