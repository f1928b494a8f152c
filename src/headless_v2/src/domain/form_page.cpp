#include "headless_v2/src/domain/form_page.h"

#include "html_select/html_document.h"

#include <algorithm>

namespace headless_v2 {
namespace {

std::optional<std::string> firstAttribute(const html_select::Document& document, std::string_view selector,
                                          std::string_view attribute)
{
    const auto element = document.first(selector);
    if (!element)
        return std::nullopt;
    return element->attribute(attribute);
}

} // namespace

FormPage FormPage::read(std::string_view html)
{
    const auto document = html_select::Document::parse(html);
    FormPage page;
    page.postUrl = firstAttribute(document, "form", "action");
    page.jsonInput = firstAttribute(document, "input#jsonInput", "value");
    page.accessToken = firstAttribute(document, "input[name=access_token]", "value");
    page.authCode = firstAttribute(document, "input[name=code]", "value");
    if (const auto error = document.first("p#error-msg"))
        page.errorMsg = error->text();
    return page;
}

std::string bodyText(std::string_view bytes)
{
    if (bytes.empty())
        return std::string(1, '\0');
    std::string text;
    text.reserve(bytes.size() + bytes.size() / 8);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            text += c;
        } else {
            text += static_cast<char>(0xC0 | (byte >> 6));
            text += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return text;
}

bool hasErrorText(const std::optional<std::string>& errorMsg)
{
    return errorMsg && std::any_of(errorMsg->begin(), errorMsg->end(), [](char c) { return c != ' '; });
}

} // namespace headless_v2
