/*
 * Turns the raw bytes of an answer into UTF-8 text and picks the form values out of that text. The
 * two steps run in that order: bodyText settles the charset and decodes, then FormPage::read
 * parses the result and looks up each value with a CSS selector below the body. A byte-order mark,
 * the Content-Type value and a <meta> tag are asked in turn, and the first one that gives an
 * answer decides. Nothing is kept between calls, and the values in a FormPage are strings of their
 * own, so they outlive the parsed document.
 */
#include "headless_v2/src/domain/form_page.h"

#include "html_select/html_document.h"

#include <algorithm>
#include <iterator>

namespace headless_v2 {
namespace {

// The first match below <body>; nothing when the page has no body.
const xmlNode* first(const html_select::HtmlDocument& document, std::string_view selector)
{
    const xmlNode* body = document.body();
    return body ? document.selectFirstWithin(body, selector) : nullptr;
}

// Looks at the first match alone: when that element lacks the attribute, a later match that has it
// is not tried.
std::optional<std::string> firstAttribute(const html_select::HtmlDocument& document, std::string_view selector,
                                          const char* attribute)
{
    const xmlNode* element = first(document, selector);
    if (!element)
        return std::nullopt;
    return html_select::HtmlDocument::attribute(element, attribute);
}

// A fixed list rather than std::isspace, whose answer depends on the locale and which is undefined
// for the negative values a signed char takes from 0x80 up.
bool isWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Bytes from 0x80 up pass through unchanged, so the parts of a multi-byte character are never
// altered.
char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Brings a declared label into the form that isWindows1252 compares with: " ISO-8859-1 " becomes
// "iso-8859-1".
std::string normalisedLabel(std::string_view label)
{
    while (!label.empty() && isWhiteSpace(label.front()))
        label.remove_prefix(1);
    while (!label.empty() && isWhiteSpace(label.back()))
        label.remove_suffix(1);
    std::string out(label);
    std::transform(out.begin(), out.end(), out.begin(), lowerAscii);
    return out;
}

// The labels that browsers read as windows-1252 (the Latin-1 family).
bool isWindows1252(const std::string& label)
{
    // Entries must be in lower case, since the label is lowered before this exact comparison.
    static constexpr std::string_view kLabels[] = {
        "ansi_x3.4-1968", "ascii", "cp1252", "cp819", "csisolatin1", "ibm819", "iso-8859-1", "iso-ir-100",
        "iso8859-1", "iso88591", "iso_8859-1", "iso_8859-1:1987", "l1", "latin1", "us-ascii", "windows-1252",
        "x-cp1252"};
    return std::find(std::begin(kLabels), std::end(kLabels), label) != std::end(kLabels);
}

// Finds `word` (lower case) in `text` without regard to letter case, from `from` on.
std::size_t findNoCase(std::string_view text, std::string_view word, std::size_t from = 0)
{
    if (word.size() > text.size())
        return std::string_view::npos;
    // A start beyond the last possible position ends the loop at once, so callers may step on from
    // a match without checking bounds.
    for (std::size_t at = from; at + word.size() <= text.size(); ++at) {
        std::size_t k = 0;
        while (k < word.size() && lowerAscii(text[at + k]) == word[k])
            ++k;
        if (k == word.size())
            return at;
    }
    return std::string_view::npos;
}

// The value after "charset" and "=" in `text` (a Content-Type value, or the inside of a
// <meta> tag), quoted or bare; nothing when there is none.
std::optional<std::string> charsetAfter(std::string_view text)
{
    // A "charset" without "=" or with an empty value does not end the search. In "charset;
    // charset=latin1" the first one meets ";" and is passed over, and the second gives "latin1".
    for (std::size_t at = findNoCase(text, "charset"); at != std::string_view::npos;
         at = findNoCase(text, "charset", at + 1)) {
        std::size_t i = at + 7;
        while (i < text.size() && isWhiteSpace(text[i]))
            ++i;
        if (i >= text.size() || text[i] != '=')
            continue;
        ++i;
        while (i < text.size() && isWhiteSpace(text[i]))
            ++i;
        const bool quoted = i < text.size() && (text[i] == '"' || text[i] == '\'');
        if (quoted)
            ++i;
        const std::size_t start = i;
        // One set of end marks serves both a header and a tag: ";" ends a header parameter, ">"
        // and "/" end a tag. Either quote ends the value too, so the outer quote of
        // content="text/html; charset=utf-8" is not taken into the label.
        while (i < text.size() && text[i] != '"' && text[i] != '\'' && text[i] != ';' && text[i] != '>'
               && text[i] != '/' && !isWhiteSpace(text[i]))
            ++i;
        if (i > start)
            return normalisedLabel(text.substr(start, i - start));
    }
    return std::nullopt;
}

// Searches from the first ";" on, so the media type itself cannot supply a label. Without a ";"
// there is no parameter and bodyText turns to the <meta> tags.
std::optional<std::string> charsetParameter(std::string_view contentType)
{
    const std::size_t parameters = contentType.find(';');
    if (parameters == std::string_view::npos)
        return std::nullopt;
    return charsetAfter(contentType.substr(parameters));
}

// A <meta charset> or <meta http-equiv content="...; charset=..."> within the first
// 1024 bytes, where browsers look for it.
std::optional<std::string> metaCharset(std::string_view bytes)
{
    const std::string_view head = bytes.substr(0, 1024);
    for (std::size_t at = findNoCase(head, "<meta"); at != std::string_view::npos;
         at = findNoCase(head, "<meta", at + 5)) {
        const std::size_t end = head.find('>', at);
        // The search stays inside one tag. For <meta charset="latin1"> at position 0, ">" is at
        // 22, so the 17 characters from position 5 are searched. A tag cut off by the 1024-byte
        // limit has no ">" and is searched to the end of the head.
        const auto label = charsetAfter(head.substr(at + 5, end == std::string_view::npos ? end : end - at - 5));
        if (label)
            return label;
    }
    return std::nullopt;
}

// Covers code points up to U+FFFF, which is enough for its callers: their highest is U+FFFD.
// U+20AC takes the last branch and becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

constexpr char32_t kReplacement = 0xFFFD;

// Valid sequences are copied; each maximal part of an invalid one becomes one U+FFFD and
// the byte that broke it is read again (the rule browsers follow).
std::string decodeUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    std::size_t i = 0;
    while (i < bytes.size()) {
        const unsigned char lead = byteAt(i);
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++i;
            continue;
        }
        // The number of continuation bytes the lead asks for, and the range allowed for the first
        // of them. Some leads narrow that range below.
        std::size_t need = 0;
        unsigned char lower = 0x80;
        unsigned char upper = 0xBF;
        // C0 and C1 could only start overlong forms, so they fall through to the replacement
        // branch, as do stray continuation bytes and F5 to FF.
        if (lead >= 0xC2 && lead <= 0xDF) {
            need = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            need = 2;
            if (lead == 0xE0)
                lower = 0xA0; // no overlong forms
            if (lead == 0xED)
                upper = 0x9F; // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            need = 3;
            if (lead == 0xF0)
                lower = 0x90;
            if (lead == 0xF4)
                upper = 0x8F; // nothing above U+10FFFF
        } else {
            appendUtf8(out, kReplacement);
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        // The narrowed range holds for the first continuation byte only and is widened again after
        // it. E2 82 41 stops at 41, giving one U+FFFD and then "A". ED A0 80 fails at A0 already,
        // and the two bytes left give a U+FFFD each.
        while (j < bytes.size() && j - i <= need && byteAt(j) >= lower && byteAt(j) <= upper) {
            ++j;
            lower = 0x80;
            upper = 0xBF;
        }
        if (j - i == need + 1)
            out.append(bytes.substr(i, j - i));
        else
            appendUtf8(out, kReplacement);
        // At least the lead byte has been consumed here, so the loop moves on even after a broken
        // sequence.
        i = j;
    }
    return out;
}

std::string decodeWindows1252(std::string_view bytes)
{
    // 0x80-0x9F; the five bytes without a character stand for the control of that code
    static constexpr char16_t kHigh[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // Outside 0x80-0x9F the byte is its own code point: E9 becomes U+00E9, written C3 A9,
        // while 80 goes through the table to U+20AC.
        appendUtf8(out, byte >= 0x80 && byte <= 0x9F ? kHigh[byte - 0x80] : byte);
    }
    return out;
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
    // The field stays unset without such a paragraph, while an empty paragraph may still set it;
    // hasErrorText treats both as no error.
    if (const xmlNode* error = first(document, "p#error-msg"))
        page.errorMsg = html_select::HtmlDocument::textContent(error);
    return page;
}

std::string bodyText(std::string_view bytes, std::optional<std::string_view> contentType)
{
    if (bytes.empty())
        return std::string(1, '\0');
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        return decodeUtf8(bytes.substr(3)); // a byte-order mark outweighs any declaration
    std::optional<std::string> label;
    if (contentType)
        label = charsetParameter(*contentType);
    // The page is asked only when the header names no charset. A header naming one that is not
    // understood still wins over the <meta> tag, and the body is then read as UTF-8.
    if (!label)
        label = metaCharset(bytes);
    if (label && isWindows1252(*label))
        return decodeWindows1252(bytes);
    return decodeUtf8(bytes);
}

// White space here is ASCII only, so a paragraph holding just a no-break space (C2 A0) counts as
// having text.
bool hasErrorText(const std::optional<std::string>& errorMsg)
{
    return errorMsg && std::any_of(errorMsg->begin(), errorMsg->end(), [](char c) { return !isWhiteSpace(c); });
}

} // namespace headless_v2
