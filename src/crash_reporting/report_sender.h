#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace crash_reporting {

// One report on its way to the service.
struct OutgoingReport
{
    std::string url;
    std::string authHeader;
    std::string body;
};

// Delivers one report and says whether the service took it. Called on the thread that
// reports, possibly while the process is ending, so it must not need the event loop.
using ReportSender = std::function<bool(const OutgoingReport&)>;

// Sends with libcurl, synchronously: a POST of the envelope, no redirects followed, the
// server's certificate checked, at most `timeout` in all. Accepted means a 2xx answer.
ReportSender curlSender(std::chrono::milliseconds timeout = std::chrono::seconds(5));

} // namespace crash_reporting
