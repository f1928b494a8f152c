// Reads fuzzed bytes as a bank login page with every reader the login protocol uses.
// A reader may only fail with the common error kinds; nothing may crash or leak.

#include "tarsel_data/html_reader.h"
#include "web_address/cookie_jar.h"
#include "web_address/url.h"

#include "common/errors.h"

#include <cstdint>
#include <string>

namespace {

template <typename Read>
void attempt(Read&& read)
{
    try {
        read();
    } catch (const common::Error&) {
    } catch (const common::Exception&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tarsel_data;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    attempt([&] {
        const HtmlDocument page(bytes);
        attempt([&] { (void)html_reader::parseActionUrl(page); });
        (void)html_reader::findErrorJson(page);
        attempt([&] { (void)html_reader::parseJsonFromHttpResponse(page); });
        (void)html_reader::shouldSetLoader(page);
        (void)html_reader::isLetterFlowSuccess(page);
        attempt([&] {
            for (const auto& device : html_reader::extractDeviceList(page))
                (void)device.toString();
        });
        attempt([&] { (void)html_reader::getPoolerTimeoutValue(page); });
        attempt([&] { (void)html_reader::getRefId(page); });
    });
    // The same bytes as an address and as a set-cookie header.
    attempt([&] { (void)html_reader::removeQueryParameter(bytes); });
    attempt([&] {
        const web_address::Url base = web_address::Url::parse("https://bank.example/auth/login?session_code=1");
        (void)web_address::resolveUrl(base, web_address::Url::parse(bytes)).toString();
    });
    (void)web_address::parseSetCookie(bytes, web_address::CookieTime(std::chrono::seconds(1'800'000'000)));
    (void)html_reader::deviceIdFromAction(bytes);
    return 0;
}
