#pragma once

#include <string>
#include <string_view>

namespace demo_pages {

// A text put inside an element or a quoted attribute (either quote) of a page the demo
// servers write: what a form posted or a test chose never becomes markup.
inline std::string escapeHtml(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

} // namespace demo_pages
