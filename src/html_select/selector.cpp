/*
 * Translates a CSS-like selector into an XPath string by scanning it once from left to right, with
 * no separate parse tree. toXPath cuts the selector at blanks and hands each piece to
 * compoundToXPath, which appends one predicate per "#", "." or "[" part. The helpers share a
 * position that only moves forward, and the whole selector travels along so that an error can
 * quote it.
 */
#include "html_select/selector.h"

#include "common/errors.h"

#include <algorithm>
#include <cctype>

namespace html_select {
namespace {

// The cast matters: std::isalnum is undefined for a negative char, which bytes above 0x7F can be.
bool isNameChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
}

std::string lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

[[noreturn]] void malformed(std::string_view selector)
{
    throw common::ArgumentError("Unsupported selector: " + std::string(selector));
}

// An XPath string literal for `value`; XPath 1.0 has no escapes, so a value holding
// both quote kinds cannot be written (and no selector of ours needs one).
std::string literal(std::string_view value, std::string_view selector)
{
    if (value.find('\'') == std::string_view::npos)
        return "'" + std::string(value) + "'";
    if (value.find('"') == std::string_view::npos)
        return "\"" + std::string(value) + "\"";
    malformed(selector);
}

// Leaves pos on the first character that is not part of the name. The result may be empty, so
// callers that need a name must check.
std::string readName(std::string_view compound, std::size_t& pos)
{
    const std::size_t start = pos;
    while (pos < compound.size() && isNameChar(compound[pos]))
        ++pos;
    return std::string(compound.substr(start, pos - start));
}

// For example, "p.note[lang=en]" becomes "p[contains(concat(' ',normalize-space(@class),' '),'
// note ')][@lang='en']".
std::string compoundToXPath(std::string_view compound, std::string_view selector)
{
    std::size_t pos = 0;
    std::string tag = lower(readName(compound, pos));
    if (tag.empty() && pos < compound.size() && compound[pos] == '*')
        ++pos;
    std::string step = tag.empty() ? "*" : tag;
    while (pos < compound.size()) {
        const char kind = compound[pos++];
        if (kind == '#' || kind == '.') {
            const std::string name = readName(compound, pos);
            if (name.empty())
                malformed(selector);
            // The class list and the name are both padded with blanks, so that "note" matches
            // class="big note" but not class="notes".
            if (kind == '#')
                step += "[@id=" + literal(name, selector) + "]";
            else
                step += "[contains(concat(' ',normalize-space(@class),' '),"
                        + literal(" " + name + " ", selector) + ")]";
        } else if (kind == '[') {
            const std::string attr = lower(readName(compound, pos));
            if (attr.empty() || pos >= compound.size())
                malformed(selector);
            if (compound[pos] == ']') {
                ++pos;
                step += "[@" + attr + "]";
                continue;
            }
            if (compound[pos++] != '=' || pos >= compound.size())
                malformed(selector);
            std::string value;
            const char quote = compound[pos];
            if (quote == '"' || quote == '\'') {
                const std::size_t close = compound.find(quote, pos + 1);
                if (close == std::string_view::npos)
                    malformed(selector);
                // A quoted value is taken as it stands and may hold blanks or "]"; a bare one ends
                // at the first character that is not a name character.
                value = std::string(compound.substr(pos + 1, close - pos - 1));
                pos = close + 1;
            } else {
                value = readName(compound, pos);
            }
            if (pos >= compound.size() || compound[pos++] != ']')
                malformed(selector);
            step += "[@" + attr + "=" + literal(value, selector) + "]";
        } else {
            malformed(selector);
        }
    }
    return step;
}

} // namespace

std::string toXPath(std::string_view selector)
{
    std::string xpath = ".";
    std::size_t pos = 0;
    bool any = false;
    while (pos < selector.size()) {
        while (pos < selector.size() && selector[pos] == ' ')
            ++pos;
        if (pos >= selector.size())
            break;
        // A compound ends at a blank outside brackets.
        std::size_t end = pos;
        // Quotes count only inside brackets. Without them, the "]" in [title="a] b"] would seem to
        // close the bracket and the blank after it would split the value.
        char quote = 0;
        bool inBracket = false;
        for (; end < selector.size(); ++end) {
            const char c = selector[end];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (inBracket && (c == '"' || c == '\'')) {
                quote = c;
            } else if (c == '[') {
                inBracket = true;
            } else if (c == ']') {
                inBracket = false;
            } else if (c == ' ' && !inBracket) {
                break;
            }
        }
        // "//" makes each compound a descendant of the one before: "div p" gives ".//div//p". An
        // unclosed bracket runs to the end of the selector and is rejected here.
        xpath += "//" + compoundToXPath(selector.substr(pos, end - pos), selector);
        any = true;
        pos = end;
    }
    // An empty or all-blank selector would otherwise yield ".", which selects the context node
    // itself.
    if (!any)
        malformed(selector);
    return xpath;
}

} // namespace html_select
