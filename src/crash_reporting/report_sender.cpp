/*
 * Builds the function that posts one report with libcurl and waits for the answer. Each call makes
 * and frees its own handle and header list, so calls share nothing but the one-time set-up of the
 * library.
 */
#include "crash_reporting/report_sender.h"

#include <curl/curl.h>

#include <mutex>

namespace crash_reporting {

namespace {

// libcurl takes a count other than the one it passed as a write error and fails the transfer.
size_t discard(char*, size_t size, size_t count, void*)
{
    return size * count;
}

} // namespace

ReportSender curlSender(std::chrono::milliseconds timeout)
{
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    return [timeout](const OutgoingReport& report) {
        CURL* curl = curl_easy_init();
        if (!curl)
            return false;
        curl_slist* headers = nullptr;
        headers = curl_slist_append(headers, "Content-Type: application/x-sentry-envelope");
        headers = curl_slist_append(headers, ("X-Sentry-Auth: " + report.authHeader).c_str());
        curl_easy_setopt(curl, CURLOPT_URL, report.url.c_str());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
        // Keeps libcurl from using signals for its time-outs, which do not go well with several
        // threads.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        // libcurl keeps this pointer without copying the body, so report must outlive the
        // transfer. The size is given separately, so a zero byte does not cut the body short.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, report.body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(report.body.size()));
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
        long status = 0;
        const CURLcode result = curl_easy_perform(curl);
        if (result == CURLE_OK)
            curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);
        return result == CURLE_OK && status >= 200 && status < 300;
    };
}

} // namespace crash_reporting
