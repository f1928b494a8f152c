#include "headless_v2/src/domain/form_page.h"

#include "html_select/html_document.h"

#include <algorithm>

namespace headless_v2 {
namespace {

// The first match below <body>; nothing when the page has no body.
const xmlNode* first(const html_select::HtmlDocument& document, std::string_view selector)
{
    const xmlNode* body = document.body();
    return body ? document.selectFirstWithin(body, selector) : nullptr;
}

std::optional<std::string> firstAttribute(const html_select::HtmlDocument& document, std::string_view selector,
                                          const char* attribute)
{
    const xmlNode* element = first(document, selector);
    if (!element)
        return std::nullopt;
    return html_select::HtmlDocument::attribute(element, attribute);
}

} // namespace

FormPage FormPage::read(std::string_view html)
{
    // identity-server pages are read as a browser would, bad bytes and all
    const html_select::HtmlDocument document(html, html_select::Utf8::lenient);
    FormPage page;
    page.postUrl = firstAttribute(document, "form", "action");
    page.jsonInput = firstAttribute(document, "input#jsonInput", "value");
    page.accessToken = firstAttribute(document, "input[name=access_token]", "value");
    page.authCode = firstAttribute(document, "input[name=code]", "value");
    if (const xmlNode* error = first(document, "p#error-msg"))
        page.errorMsg = html_select::HtmlDocument::textContent(error);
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
