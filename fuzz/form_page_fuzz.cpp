// Reads fuzzed bytes as an identity-server answer: the body turned into text byte by
// byte, the page read, and what the flow takes from it handled as the flow does (the
// error paragraph and the form description read, the redirect and post rules applied).
// Nothing may crash or throw anything but FormFormatException.

#include "headless_v2/src/domain/flow_rules.h"
#include "headless_v2/src/domain/form_page.h"
#include "headless_v2/src/domain/model/form_model.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace headless_v2;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const FormPage page = FormPage::read(bodyText(bytes));
    try {
        if (hasErrorText(page.errorMsg))
            (void)FormErrorModel::fromJson(*page.errorMsg);
    } catch (const FormFormatException&) {
    }
    try {
        (void)FormModel::fromJson(page.jsonInput.value_or(""));
    } catch (const FormFormatException&) {
    }
    if (page.postUrl) {
        (void)isRedirectAddress(*page.postUrl, "https://app.example/cb");
        (void)postTarget(*page.postUrl, "https://idp.example/auth/login?x=1", "https://idp.example/auth");
        (void)parseRedirect(*page.postUrl, "https://idp.example/auth");
    }
    return 0;
}
