#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "sdk_wrapper/fb_generated/event_ids_generated.h"

namespace sdk_wrapper::fb_generated {

class Builder;

// The common base of the object forms of all events, and of nothing else. Its text
// form names the class only: PINs, codes and tokens travel in events and must never
// reach a log through it.
struct EventT
{
    explicit EventT(EventId id) : eventid(id) {}
    virtual ~EventT() = default;

    EventId eventid;

    // Writes the event as one table into the builder and returns the table's offset.
    virtual uint32_t pack(Builder& builder) const = 0;
    virtual std::string_view className() const = 0;
    // Same type and equal fields.
    virtual bool equals(const EventT& other) const = 0;
    virtual std::unique_ptr<EventT> clone() const = 0;

    std::string toString() const { return "Instance of '" + std::string(className()) + "'"; }

    bool operator==(const EventT&) const = default;

protected:
    EventT(const EventT&) = default;
    EventT& operator=(const EventT&) = default;
};

} // namespace sdk_wrapper::fb_generated
