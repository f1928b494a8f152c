// The crash-reporting service address comes from the configuration archive: parseDsn must
// refuse anything that is not a usable address without crashing, and an accepted one must
// give envelopes (error report and page trace) whose item length matches their payload,
// whatever texts they hold.
#include "crash_reporting/crash_report.h"
#include "crash_reporting/dsn.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto dsn = crash_reporting::parseDsn(text);
    if (!dsn)
        return 0;
    if (dsn->scheme != "https" && dsn->scheme != "http")
        std::abort();
    crash_reporting::CrashReport report;
    report.eventId = crash_reporting::newEventId();
    report.level = "error";
    report.kind = text;                 // any bytes, also invalid UTF-8
    report.device.name = dsn->host;
    report.breadcrumbs.push_back({0, "navigation", text, dsn->publicKey});
    const std::string envelope = crash_reporting::envelope(*dsn, report);
    std::istringstream lines(envelope);
    std::string header, item, payload;
    std::getline(lines, header);
    std::getline(lines, item);
    std::getline(lines, payload);
    const auto parsedItem = nlohmann::json::parse(item);
    if (parsedItem["length"] != payload.size())
        std::abort();
    (void)nlohmann::json::parse(header);
    (void)nlohmann::json::parse(payload);
    (void)dsn->envelopeUrl();

    // a page trace whose page name is the input
    crash_reporting::PageTransaction trace{crash_reporting::newEventId(), crash_reporting::newEventId(),
                                           crash_reporting::newSpanId(), text, 1.0, 2.0, "DEV", report.device};
    std::istringstream traceLines(crash_reporting::envelope(*dsn, trace));
    std::getline(traceLines, header);
    std::getline(traceLines, item);
    std::getline(traceLines, payload);
    if (nlohmann::json::parse(item)["length"] != payload.size())
        std::abort();
    (void)nlohmann::json::parse(payload);
    return 0;
}
