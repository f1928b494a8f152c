#include "crash_reporting/crash_report.h"

#include <nlohmann/json.hpp>

#include <array>
#include <random>

namespace crash_reporting {

std::string newEventId()
{
    static constexpr std::array<char, 16> kDigits{'0', '1', '2', '3', '4', '5', '6', '7',
                                                  '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
    std::random_device random;
    std::string id;
    id.reserve(32);
    for (int i = 0; i < 32; ++i)
        id.push_back(kDigits[random() % kDigits.size()]);
    return id;
}

std::string envelope(const Dsn& dsn, const CrashReport& report)
{
    using nlohmann::json;
    json event{
        {"event_id", report.eventId},
        {"timestamp", report.timestamp},
        {"platform", "native"},
        {"level", report.level},
        {"environment", report.environment},
        {"exception", {{"values", json::array({json{{"type", report.kind}, {"mechanism", {{"handled", false}}}}})}}},
    };
    if (report.release)
        event["release"] = *report.release;
    json device{{"type", "device"}};
    if (report.device.name)
        device["name"] = *report.device.name;
    if (report.device.processorCount)
        device["processor_count"] = *report.device.processorCount;
    event["contexts"] = {{"device", device}};
    json crumbs = json::array();
    for (const auto& crumb : report.breadcrumbs)
        crumbs.push_back({{"timestamp", crumb.timestamp},
                          {"type", "navigation"},
                          {"category", crumb.category},
                          {"data", {{"from", crumb.from}, {"to", crumb.to}}}});
    event["breadcrumbs"] = {{"values", crumbs}};

    // dump() escapes what is not valid UTF-8 instead of throwing: a report must never fail
    const std::string payload = event.dump(-1, ' ', false, json::error_handler_t::replace);
    const json header{{"event_id", report.eventId}, {"dsn", dsn.text}};
    const json item{{"type", "event"}, {"length", payload.size()}};
    return header.dump(-1, ' ', false, json::error_handler_t::replace) + "\n" + item.dump() + "\n" + payload + "\n";
}

} // namespace crash_reporting
