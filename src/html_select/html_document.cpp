/*
 * Parses HTML text into a libxml2 tree and finds elements in it with a small subset of CSS
 * selectors. A selector is first parsed into a chain of compounds, one for each space-separated
 * part, and the tree is then walked in document order with each element tested against that chain.
 * A selector outside the subset throws an ArgumentError instead of matching nothing. The document
 * object owns the tree, so the node pointers it hands out are valid only while it lives. Reading
 * attributes, text and inner HTML needs just a node, and those results are copies that outlive the
 * document.
 */
#include "html_select/html_document.h"

#include "common/errors.h"

#include <libxml/HTMLtree.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace html_select {
namespace {

// Has the printf-like signature libxml2 expects of an error handler, and drops the message.
void silence(void*, const char*, ...) {}

void initLibxml()
{
    // The flag makes the set-up run once however many documents are built, and a second thread
    // arriving meanwhile waits until it is done.
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        xmlSetGenericErrorFunc(nullptr, silence);
    });
}

bool isNameChar(char c)
{
    // ASCII only: a selector with any other letter in a bare name is rejected by readName or
    // parseCompound.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// Reads the longest run of name characters from `at` and leaves `at` on the first character after
// it. An empty run throws, so "." or "#" with nothing behind it is an error.
std::string readName(std::string_view text, std::size_t& at)
{
    const std::size_t start = at;
    while (at < text.size() && isNameChar(text[at]))
        ++at;
    if (at == start)
        throw common::ArgumentError("Unsupported selector: " + std::string(text), "selector");
    return std::string(text.substr(start, at - start));
}

// A bare value (name characters) or one in single or double quotes (anything but that quote).
std::string readValue(std::string_view text, std::size_t& at)
{
    // The quotes are not part of the value, and there are no escapes: the next quote of the same
    // kind ends it. An empty pair of quotes gives an empty value, which a bare value can't be.
    if (at < text.size() && (text[at] == '\'' || text[at] == '"')) {
        const char quote = text[at];
        const std::size_t end = text.find(quote, at + 1);
        if (end == std::string_view::npos)
            throw common::ArgumentError("Unsupported selector: " + std::string(text), "selector");
        std::string value(text.substr(at + 1, end - at - 1));
        at = end + 1;
        return value;
    }
    return readName(text, at);
}

// Changes ASCII letters only and so doesn't depend on the locale.
std::string lower(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// One space-separated part of a selector. An element must satisfy everything listed here to match.
struct Compound
{
    std::string tag; // empty: any element
    std::vector<std::string> ids;
    std::vector<std::string> classes;
    // Name and wanted value. No value asks only that the attribute be present, while an empty one
    // asks that it be equal to the empty string.
    std::vector<std::pair<std::string, std::optional<std::string>>> attributes;
};

// Splits a part such as a.big[href] into tag "a", class "big" and attribute "href" without a
// value. A tag can only stand first. Combinators, commas, "*" and pseudo-classes reach the last
// branch and throw.
Compound parseCompound(std::string_view text)
{
    Compound compound;
    std::size_t at = 0;
    if (at < text.size() && isNameChar(text[at]))
        compound.tag = lower(readName(text, at)); // the parser lower-cases tag names
    while (at < text.size()) {
        const char kind = text[at++];
        if (kind == '#') {
            compound.ids.push_back(readName(text, at));
        } else if (kind == '.') {
            compound.classes.push_back(readName(text, at));
        } else if (kind == '[') {
            // Lower-cased because the HTML parser lower-cases attribute names too; the value keeps
            // its case and is compared exactly.
            std::string name = lower(readName(text, at));
            std::optional<std::string> value;
            if (at < text.size() && text[at] == '=') {
                ++at;
                value = readValue(text, at);
            }
            // Only "=" is understood as an operator: in [class~=x] the name ends at "~", which is
            // not the expected "]", so it throws.
            if (at >= text.size() || text[at++] != ']')
                throw common::ArgumentError("Unsupported selector: " + std::string(text), "selector");
            compound.attributes.emplace_back(std::move(name), std::move(value));
        } else {
            throw common::ArgumentError("Unsupported selector: " + std::string(text), "selector");
        }
    }
    return compound;
}

const xmlAttr* findAttribute(const xmlNode* element, const char* name)
{
    for (const xmlAttr* attr = element->properties; attr; attr = attr->next) {
        if (xmlStrcmp(attr->name, reinterpret_cast<const xmlChar*>(name)) == 0)
            return attr;
    }
    return nullptr;
}

bool hasAttribute(const xmlNode* element, const char* name)
{
    return findAttribute(element, name) != nullptr;
}

// Compares an attribute's value without copying it when the parser stored it as one text
// node, which it does for every attribute without entities split across nodes.
bool attributeEquals(const xmlNode* element, const char* name, std::string_view wanted)
{
    const xmlAttr* attr = findAttribute(element, name);
    if (!attr)
        return false;
    if (attr->children && attr->children->type == XML_TEXT_NODE && !attr->children->next)
        return wanted == reinterpret_cast<const char*>(attr->children->content);
    // An attribute without a child node also comes here and reads as an empty string, so it equals
    // an empty wanted value.
    return HtmlDocument::attribute(element, name) == wanted;
}

bool hasClass(const xmlNode* element, const std::string& wanted)
{
    // The attribute is a list of words separated by whitespace, and one whole word must equal
    // `wanted`, with case. In "big  red", "red" matches but "re" doesn't.
    const xmlAttr* attr = findAttribute(element, "class");
    if (!attr)
        return false;
    // Declared outside the branch because `rest` may point into it and must not outlive it.
    std::optional<std::string> copy;
    std::string_view rest;
    if (attr->children && attr->children->type == XML_TEXT_NODE && !attr->children->next) {
        rest = reinterpret_cast<const char*>(attr->children->content);
    } else {
        copy = HtmlDocument::attribute(element, "class");
        rest = *copy;
    }
    while (!rest.empty()) {
        const std::size_t start = rest.find_first_not_of(" \t\n\r\f");
        if (start == std::string_view::npos)
            break;
        rest = rest.substr(start);
        // The last word has no whitespace after it; min turns the npos of that search into the
        // remaining length.
        const std::size_t end = std::min(rest.find_first_of(" \t\n\r\f"), rest.size());
        if (rest.substr(0, end) == wanted)
            return true;
        rest = rest.substr(end);
    }
    return false;
}

bool matches(const xmlNode* element, const Compound& compound)
{
    if (!compound.tag.empty() && xmlStrcmp(element->name, reinterpret_cast<const xmlChar*>(compound.tag.c_str())) != 0)
        return false;
    for (const std::string& id : compound.ids) {
        if (!attributeEquals(element, "id", id))
            return false;
    }
    for (const std::string& wanted : compound.classes) {
        if (!hasClass(element, wanted))
            return false;
    }
    for (const auto& [name, value] : compound.attributes) {
        if (value ? !attributeEquals(element, name.c_str(), *value) : !hasAttribute(element, name.c_str()))
            return false;
    }
    return true;
}

// Right to left, as browsers do: the last compound matches the element itself, each
// earlier one some ancestor below `scope`.
bool matchesChain(const xmlNode* element, const std::vector<Compound>& chain, const xmlNode* scope)
{
    if (!matches(element, chain.back()))
        return false;
    // `next` counts the compounds still to be matched. For "div ul a" it starts at 2, drops to 1
    // at the nearest ul above the element and to 0 at a div above that ul. Taking the nearest
    // match is enough, since it leaves the most ancestors for the rest, so no backtracking is
    // needed.
    std::size_t next = chain.size() - 1;
    for (const xmlNode* ancestor = element->parent; next > 0 && ancestor && ancestor != scope;
         ancestor = ancestor->parent) {
        if (ancestor->type == XML_ELEMENT_NODE && matches(ancestor, chain[next - 1]))
            --next;
    }
    return next == 0;
}

std::vector<Compound> parseSelector(std::string_view selector)
{
    std::vector<Compound> chain;
    std::size_t at = 0;
    while (at < selector.size()) {
        while (at < selector.size() && selector[at] == ' ')
            ++at;
        if (at == selector.size())
            break;
        std::size_t end = at;
        // A space inside quotes doesn't end the part: a[title="x y"] stays whole. `quote` holds
        // the quote character that is open, or 0 outside quotes.
        for (char quote = 0; end < selector.size() && (quote || selector[end] != ' '); ++end) {
            if (quote ? selector[end] == quote : selector[end] == '\'' || selector[end] == '"')
                quote = quote ? 0 : selector[end];
        }
        chain.push_back(parseCompound(selector.substr(at, end - at)));
        at = end;
    }
    // A selector that is empty or only spaces has no compound, and matchesChain needs at least one
    // because it calls back() on the chain.
    if (chain.empty())
        throw common::ArgumentError("Empty selector", "selector");
    return chain;
}

// Elements below `root` in document order that match; stops after the first when `first`.
std::vector<xmlNode*> collect(xmlNode* root, const std::vector<Compound>& chain, bool first)
{
    std::vector<xmlNode*> found;
    // A walk without recursion or a stack, so deep nesting can't exhaust the call stack. The root
    // itself is never tested, only what lies below it.
    xmlNode* node = root ? root->children : nullptr;
    while (node) {
        if (node->type == XML_ELEMENT_NODE && matchesChain(node, chain, root)) {
            found.push_back(node);
            if (first)
                return found;
        }
        if (node->children && node->type == XML_ELEMENT_NODE) {
            node = node->children;
            continue;
        }
        // With no children to enter, climbs to the nearest node that has a next sibling. Stopping
        // at `root` keeps the walk from running on into the root's own siblings when the search is
        // within one element.
        while (node && !node->next && node != root)
            node = node->parent;
        if (!node || node == root)
            break;
        node = node->next;
    }
    return found;
}

} // namespace

// Throws at the first malformed sequence. The offset given is the start of the sequence, except
// for a missing extension byte, where it is that byte's own position.
void checkUtf8(std::string_view bytes)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    std::size_t i = 0;
    while (i < size) {
        const unsigned char lead = data[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        std::uint32_t code = 0;
        // 0xC0 and 0xC1 are left out because they could only begin an overlong form of an ASCII
        // character.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0Fu;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07u;
        } else {
            throw common::FormatException("Unexpected extension byte", static_cast<int64_t>(i));
        }
        // Must come before the loop below, which reads length - 1 bytes past the lead without
        // checking the size.
        if (i + length > size)
            throw common::FormatException("Unfinished UTF-8 octet sequence", static_cast<int64_t>(i));
        for (std::size_t k = 1; k < length; ++k) {
            if ((data[i + k] & 0xC0u) != 0x80u)
                throw common::FormatException("Missing extension byte", static_cast<int64_t>(i + k));
            // Each extension byte adds six bits. For E2 82 AC the code goes from 0x2 to 0x82 to
            // 0x20AC, the euro sign.
            code = (code << 6) | (data[i + k] & 0x3Fu);
        }
        // Overlong means the code would fit a shorter sequence, as E0 80 80 would. The lead byte
        // alone doesn't rule this out, nor surrogates, nor codes above 0x10FFFF such as F4 90 80
        // 80.
        const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
        if (overlong || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
            throw common::FormatException("Invalid UTF-8 code point", static_cast<int64_t>(i));
        i += length;
    }
}

struct HtmlDocument::Impl
{
    htmlDocPtr doc = nullptr;
};

HtmlDocument::HtmlDocument(std::string_view utf8, Utf8 check) : m_impl(std::make_unique<Impl>())
{
    // Checked before parsing because the recovering parser would accept malformed bytes without
    // complaint.
    if (check == Utf8::strict)
        checkUtf8(utf8);
    initLibxml();
    const int options = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET |
                        HTML_PARSE_COMPACT;
    // libxml2 takes an int length; a page beyond that is no page of ours.
    const bool tooLarge = utf8.size() > static_cast<std::size_t>(INT32_MAX);
    // In strict mode an oversized page is an error; otherwise it is not parsed and ends up as an
    // empty document below.
    if (tooLarge && check == Utf8::strict)
        throw common::FormatException("Page too large");
    if (!tooLarge)
        m_impl->doc = htmlReadMemory(utf8.data(), static_cast<int>(utf8.size()), nullptr, "UTF-8", options);
    if (!m_impl->doc) // an empty text gives no tree at all: an empty document
        m_impl->doc = htmlNewDocNoDtD(nullptr, nullptr);
}

HtmlDocument::~HtmlDocument()
{
    if (m_impl->doc)
        xmlFreeDoc(m_impl->doc);
}

std::vector<xmlNode*> HtmlDocument::select(std::string_view selector) const
{
    // The cast works because xmlDoc begins with the same fields as xmlNode, children among them.
    // With the document as root, the html element itself can match too.
    return collect(reinterpret_cast<xmlNode*>(m_impl->doc), parseSelector(selector), false);
}

xmlNode* HtmlDocument::selectFirst(std::string_view selector) const
{
    const std::vector<xmlNode*> nodes = collect(reinterpret_cast<xmlNode*>(m_impl->doc), parseSelector(selector), true);
    return nodes.empty() ? nullptr : nodes.front();
}

xmlNode* HtmlDocument::selectFirstWithin(const xmlNode* element, std::string_view selector) const
{
    // Ancestors are matched only below `element`: for "div a" the div must lie inside it, and
    // `element` itself doesn't count.
    const std::vector<xmlNode*> nodes = collect(const_cast<xmlNode*>(element), parseSelector(selector), true);
    return nodes.empty() ? nullptr : nodes.front();
}

xmlNode* HtmlDocument::body() const
{
    // Looks only at direct children of the root element. An empty document has no root and gives
    // null.
    xmlNode* root = xmlDocGetRootElement(m_impl->doc);
    for (xmlNode* child = root ? root->children : nullptr; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE && xmlStrcmp(child->name, reinterpret_cast<const xmlChar*>("body")) == 0)
            return child;
    }
    return nullptr;
}

// Gives nullopt when the attribute is absent and an empty string when it is there without a value.
// `element` must not be null.
std::optional<std::string> HtmlDocument::attribute(const xmlNode* element, const char* name)
{
    for (const xmlAttr* attr = element->properties; attr; attr = attr->next) {
        if (xmlStrcmp(attr->name, reinterpret_cast<const xmlChar*>(name)) != 0)
            continue;
        xmlChar* value = xmlNodeGetContent(reinterpret_cast<const xmlNode*>(attr));
        std::string text = value ? reinterpret_cast<const char*>(value) : "";
        // xmlNodeGetContent returns a newly allocated string that the caller has to free, hence
        // the copy into `text` first.
        xmlFree(value);
        return text;
    }
    return std::nullopt;
}

std::string HtmlDocument::textContent(const xmlNode* element)
{
    // Joins the text of all descendants in document order, without their tags.
    xmlChar* value = xmlNodeGetContent(element);
    std::string text = value ? reinterpret_cast<const char*>(value) : "";
    xmlFree(value);
    return text;
}

std::string HtmlDocument::innerHtml(const xmlNode* element)
{
    std::unique_ptr<xmlBuffer, decltype(&xmlBufferFree)> buffer(xmlBufferCreate(), xmlBufferFree);
    if (!buffer)
        throw std::bad_alloc();
    // Dumps the children one after another, so the element's own tags are left out. The result is
    // serialized from the tree and may differ from the source text where the parser repaired it.
    for (xmlNode* child = element->children; child; child = child->next)
        htmlNodeDump(buffer.get(), element->doc, child);
    return std::string(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())),
                       static_cast<std::size_t>(xmlBufferLength(buffer.get())));
}

std::vector<xmlNode*> HtmlDocument::elementChildren(const xmlNode* element)
{
    std::vector<xmlNode*> children;
    // Skips text and comments between the elements, and doesn't go deeper than one level.
    for (xmlNode* child = element->children; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE)
            children.push_back(child);
    }
    return children;
}

} // namespace html_select
