/*
 * Runs one HTTP request through libcurl and reduces the result to a small status code plus status
 * line number, headers and body. performHttp checks the host first, then sets the options and
 * blocks in the transfer, while libcurl hands the pieces of the answer to two callbacks that fill
 * one Collected on the caller's stack. The environment settings are read again on each call, so
 * the once flag for libcurl's global start is the only state that calls share.
 */
#include "http_request.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>

#include <arpa/inet.h>
#include <curl/curl.h>

namespace stand_in {

namespace {

constexpr long kDefaultTimeoutMs = 30000;
constexpr std::size_t kLongestBody = 64 * 1024 * 1024;

struct Collected
{
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    bool tooLong = false;
};

// libcurl calls this for each piece of the body. Answering a count other than the one given makes
// it abort the transfer, so 0 stops a body that would pass the limit; exactly 64 MiB still fits.
// Pieces taken before that stay in the body.
std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* collected = static_cast<Collected*>(user);
    const std::size_t bytes = size * count;
    if (collected->body.size() + bytes > kLongestBody) {
        collected->tooLong = true;
        return 0;
    }
    collected->body.append(data, bytes);
    return bytes;
}

std::string trimmed(std::string text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())) != 0)
        text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start])) != 0)
        ++start;
    return text.substr(start);
}

// Called once per header line, which has no terminating zero and is therefore copied by length.
// "Content-Type: text/html\r\n" becomes the pair "content-type" and "text/html"; a repeated name
// gets a further entry. Lines without a colon, such as the blank one at the end, are skipped but
// still answer the full count, or the transfer would stop.
std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* collected = static_cast<Collected*>(user);
    const std::size_t bytes = size * count;
    const std::string line(data, bytes);
    if (line.rfind("HTTP/", 0) == 0) {
        collected->headers.clear(); // a new response (after 100 Continue) starts its own list
        return bytes;
    }
    const auto colon = line.find(':');
    if (colon == std::string::npos)
        return bytes;
    std::string name = trimmed(line.substr(0, colon));
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    collected->headers.emplace_back(name, trimmed(line.substr(colon + 1)));
    return bytes;
}

void initialiseCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool anyHostAllowed()
{
    const char* setting = std::getenv("QV_STAND_IN_HTTP_ANY_HOST");
    return setting != nullptr && std::strcmp(setting, "1") == 0;
}

// The whole text has to be a positive number: "5000" gives 5000, while "5s", "0", "-1" and an
// empty text give the default. Zero must not get through, because libcurl takes it as no time-out
// at all.
long timeoutMs()
{
    const char* setting = std::getenv("QV_STAND_IN_HTTP_TIMEOUT_MS");
    if (setting == nullptr)
        return kDefaultTimeoutMs;
    char* end = nullptr;
    const long value = std::strtol(setting, &end, 10);
    return end != setting && *end == '\0' && value > 0 ? value : kDefaultTimeoutMs;
}

// An answer such as 404 is still a completed transfer and gives 0 here; the caller tells it apart
// by httpStatus.
int32_t statusOf(CURLcode code)
{
    switch (code) {
    case CURLE_OK:
        return 0;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return 1;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
        return 2;
    case CURLE_OPERATION_TIMEDOUT:
        return 4;
    default:
        return 3;
    }
}

} // namespace

bool isLoopbackUrl(const std::string& url)
{
    initialiseCurl();
    // libcurl's own parser splits the address, so the check reads it by the rules of the library
    // that later connects.
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), &curl_url_cleanup);
    if (parsed == nullptr || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return false;
    char* scheme = nullptr;
    char* host = nullptr;
    bool loopback = false;
    if (curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK
        && curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK) {
        const std::string schemeText = scheme;
        std::string hostText = host;
        std::transform(hostText.begin(), hostText.end(), hostText.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (schemeText == "http" || schemeText == "https") {
            in_addr address{};
            // libcurl hands out an IPv6 host with its brackets.
            if (hostText == "localhost" || hostText == "[::1]")
                loopback = true;
            else if (inet_pton(AF_INET, hostText.c_str(), &address) == 1)
                loopback = (ntohl(address.s_addr) >> 24) == 127;
        }
    }
    curl_free(scheme);
    curl_free(host);
    return loopback;
}

HttpOutcome performHttp(const HttpCall& call)
{
    initialiseCurl();
    HttpOutcome outcome;
    if (!anyHostAllowed() && !isLoopbackUrl(call.url)) {
        std::cerr << "stand-in SDK: an HTTP request to a host that is not on loopback was refused" << std::endl;
        outcome.status = 1;
        return outcome;
    }
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (curl == nullptr)
        return outcome;
    Collected collected;
    curl_slist* headers = nullptr;
    for (const auto& [name, value] : call.headers)
        headers = curl_slist_append(headers, (name + ": " + value).c_str());
    if (!call.contentType.empty())
        headers = curl_slist_append(headers, ("Content-Type: " + call.contentType).c_str());
    // libcurl keeps only a pointer to this list, so it has to live until the transfer is over.
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerList(headers, &curl_slist_free_all);

    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, call.url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect could lead to a host that the check above never saw; a 3xx answer is returned as
    // it is.
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for time-outs, which would disturb a program with several
    // threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, timeoutMs());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &collected);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &collected);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headerList.get());
    // Without this, proxy variables in the environment could send a loopback request through
    // another host.
    if (!anyHostAllowed())
        curl_easy_setopt(handle, CURLOPT_NOPROXY, "*");
    if (const char* ca = std::getenv("QV_STAND_IN_HTTP_CA"); ca != nullptr && ca[0] != '\0')
        curl_easy_setopt(handle, CURLOPT_CAINFO, ca);
    switch (call.method) {
    case 1:
        curl_easy_setopt(handle, CURLOPT_POST, 1L);
        break;
    case 2:
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, "PUT");
        break;
    case 3:
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, "DELETE");
        break;
    default:
        curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
        break;
    }
    // The body is not copied, so call.body must stay unchanged until the transfer ends. The
    // explicit size lets it contain zero bytes. A POST comes here even without a body and sends an
    // empty one.
    if (call.method != 0 && (call.hasBody || call.method == 1)) {
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, call.body.data());
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(call.body.size()));
    }
    const CURLcode code = curl_easy_perform(handle);
    outcome.status = collected.tooLong ? 3 : statusOf(code);
    long httpStatus = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &httpStatus);
    outcome.httpStatus = static_cast<int32_t>(httpStatus);
    if (code != CURLE_OK)
        std::cerr << "stand-in SDK: an HTTP request failed: " << curl_easy_strerror(code) << std::endl;
    // Whatever arrived before a failure is handed over too, so a body may be partial when the
    // status is not 0.
    outcome.body = std::move(collected.body);
    outcome.headers = std::move(collected.headers);
    return outcome;
}

} // namespace stand_in
