// The web-address layer on outside text: absolute addresses, references resolved against a
// page, and the percent-encodings. Besides crashes it checks the layer's own promises: what
// was parsed reads back the same once written out, and every encoder's output decodes to
// its input; a parameter added to a query reads back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/errors.h"
#include "web_address/encoding.h"
#include "web_address/url.h"
#include "web_address/web_address.h"

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void checkWritesBack(const web_address::WebAddress& address)
{
    const auto again = web_address::parseWebAddress(address.toString());
    check(again.has_value());
    check(again->sameOrigin(address) && again->path == address.path);
    check(again->query.value_or("") == address.query.value_or(""));
    check(again->fragment.value_or("") == address.fragment.value_or(""));
    check(address.host.find('@') == std::string::npos);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (const auto address = web_address::parseWebAddress(text)) {
        checkWritesBack(*address);
        (void)web_address::isAllowedTransport(*address);
    }
    static const auto page = web_address::parseWebAddress("https://id.example:8443/realms/r/login?step=1");
    if (const auto resolved = web_address::resolveAgainst(text, *page))
        checkWritesBack(*resolved);

    const auto strict = web_address::percentDecode(text, true);
    check(!strict || *strict == web_address::percentDecodeLenient(text, true));
    try {
        const std::string decoded = web_address::queryDecode(text);
        check(strict && decoded == *strict);
    } catch (const common::FormatException&) {
        check(!strict);
    }
    (void)web_address::parseQuery(text);
    (void)web_address::queryValue(text, "code");
    check(web_address::percentDecode(web_address::percentEncode(text), false) == text);
    check(web_address::percentDecode(web_address::encodeUriComponent(text), false) == text);
    check(web_address::queryDecode(web_address::formEncode(text)) == text);

    try {
        const auto url = web_address::Url::parse(text);
        check(web_address::Url::parse(url.toString()).toString() == url.toString());
        (void)url.host();
        static const auto base = web_address::Url::parse("https://bank.example/auth/login?session_code=1");
        (void)web_address::resolveUrl(base, url).toString();
        // a parameter added to the query reads back as the last one, with the value given
        const auto added = web_address::withQueryParameter(url, "refId", text);
        const std::string written = added.toString();
        check(web_address::Url::parse(written).toString() == written);
        const std::string& query = *added.query;
        const std::size_t last = query.rfind("&refId=");
        const std::string parameter = last == std::string::npos ? query : query.substr(last + 1);
        check(parameter.rfind("refId=", 0) == 0 && web_address::queryDecode(parameter.substr(6)) == text);
    } catch (const common::FormatException&) {
    }
    return 0;
}
