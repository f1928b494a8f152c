#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "crash_reporting/dsn.h"

namespace crash_reporting {

// One step of what the user did before a report: the page stack's changes.
struct Breadcrumb
{
    double timestamp = 0; // seconds since the epoch
    std::string category;  // "navigation"
    std::string from;
    std::string to;
};

// What the device record of a report carries.
struct DeviceRecord
{
    std::optional<std::string> name;
    std::optional<int> processorCount;
};

// One report. It names what went wrong by its kind (an exception's type, or a fixed
// description) and never carries the error's own text: errors here may quote a PIN, a
// code or a transaction text, and a report leaves the machine.
struct CrashReport
{
    std::string eventId; // 32 lower-case hexadecimal digits
    double timestamp = 0;
    std::string level; // "fatal" or "error"
    std::string kind;
    std::string environment;
    std::optional<std::string> release;
    DeviceRecord device;
    std::deque<Breadcrumb> breadcrumbs; // oldest first
};

// One page's time on top of the page stack, as a performance trace ("transaction").
struct PageTransaction
{
    std::string eventId; // 32 hexadecimal digits
    std::string traceId; // 32 hexadecimal digits
    std::string spanId;  // 16 hexadecimal digits
    std::string page;
    double start = 0;
    double end = 0;
    std::string environment;
    DeviceRecord device;
};

// A fresh random event id (also a trace id): 32 lower-case hexadecimal digits.
std::string newEventId();
// A fresh random span id: 16 lower-case hexadecimal digits.
std::string newSpanId();

// The envelope that the service accepts: a header line, an item header line with the
// payload's byte length, and the event as JSON.
std::string envelope(const Dsn& dsn, const CrashReport& report);
std::string envelope(const Dsn& dsn, const PageTransaction& transaction);

} // namespace crash_reporting
