/*
 * Turns a crash report or a page transaction into the text that is sent. Each envelope() overload
 * builds its own JSON event and hands it to wrap(), which adds the two header lines. Optional
 * values that are not set are left out of the JSON.
 */
#include "crash_reporting/crash_report.h"

#include <nlohmann/json.hpp>

#include <array>
#include <random>

namespace crash_reporting {

namespace {

std::string randomHex(int digits)
{
    static constexpr std::array<char, 16> kDigits{'0', '1', '2', '3', '4', '5', '6', '7',
                                                  '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
    // Sixteen divides the generator's range evenly, so the remainder favours no digit.
    std::random_device random;
    std::string id;
    id.reserve(static_cast<std::size_t>(digits));
    for (int i = 0; i < digits; ++i)
        id.push_back(kDigits[random() % kDigits.size()]);
    return id;
}

nlohmann::json deviceContext(const DeviceRecord& record)
{
    nlohmann::json device{{"type", "device"}};
    if (record.name)
        device["name"] = *record.name;
    if (record.processorCount)
        device["processor_count"] = *record.processorCount;
    return device;
}

// The header line, the item header with the payload's byte length, the payload.
std::string wrap(const Dsn& dsn, const std::string& eventId, const char* type, const nlohmann::json& payload)
{
    using nlohmann::json;
    // dump() escapes what is not valid UTF-8 instead of throwing: a report must never fail
    const std::string text = payload.dump(-1, ' ', false, json::error_handler_t::replace);
    // The id here is the same one that the callers put inside the event.
    const json header{{"event_id", eventId}, {"dsn", dsn.text}};
    // The length is taken from the finished text, in bytes and without the closing newline:
    // {"a":1} counts 7, and a two-byte UTF-8 letter counts 2.
    const json item{{"type", type}, {"length", text.size()}};
    return header.dump(-1, ' ', false, json::error_handler_t::replace) + "\n" + item.dump() + "\n" + text + "\n";
}

} // namespace

std::string newEventId()
{
    // Four bits a digit, so 128 random bits.
    return randomHex(32);
}

std::string newSpanId()
{
    // Half the length of an event id: 64 random bits.
    return randomHex(16);
}

std::string envelope(const Dsn& dsn, const CrashReport& report)
{
    using nlohmann::json;
    // The exception list goes through json::array() so that its single entry stays an array
    // element.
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
    event["contexts"] = {{"device", deviceContext(report.device)}};
    // Made an array explicitly, because a default json value is null and a report without
    // breadcrumbs would then carry null where a list belongs.
    json crumbs = json::array();
    for (const auto& crumb : report.breadcrumbs)
        crumbs.push_back({{"timestamp", crumb.timestamp},
                          {"type", "navigation"},
                          {"category", crumb.category},
                          {"data", {{"from", crumb.from}, {"to", crumb.to}}}});
    event["breadcrumbs"] = {{"values", crumbs}};
    return wrap(dsn, report.eventId, "event", event);
}

std::string envelope(const Dsn& dsn, const PageTransaction& transaction)
{
    using nlohmann::json;
    // Start and end travel as two timestamps, from which the duration follows. The spans list is
    // empty, as a page is traced as a whole, without inner steps.
    const json event{
        {"type", "transaction"},
        {"event_id", transaction.eventId},
        {"transaction", transaction.page},
        {"start_timestamp", transaction.start},
        {"timestamp", transaction.end},
        {"platform", "native"},
        {"environment", transaction.environment},
        {"contexts",
         {{"trace", {{"trace_id", transaction.traceId}, {"span_id", transaction.spanId}, {"op", "navigation"},
                     {"status", "ok"}}},
          {"device", deviceContext(transaction.device)}}},
        {"spans", json::array()},
    };
    return wrap(dsn, transaction.eventId, "transaction", event);
}

} // namespace crash_reporting
