/*
 * Parses an HTML page with libxml2 and answers queries written in a small subset of CSS selectors.
 * The constructor checks the bytes as UTF-8, builds the tree and ties one XPath context to it;
 * each query is then translated to XPath and evaluated in that context. The nodes handed out
 * belong to the tree, so they must not be freed by the caller or used after the document is gone.
 * The static helpers read attributes, text, markup and children straight from such nodes.
 */
#include "tarsel_data/html_document.h"

#include "common/errors.h"

#include <libxml/HTMLtree.h>
#include <libxml/xpath.h>

#include <cstdint>
#include <mutex>

namespace tarsel_data {
namespace {

void silence(void*, const char*, ...) {}

void initLibxml()
{
    static std::once_flag once;
    // `call_once` makes other threads wait here until the parser's global set-up is finished, so
    // none starts parsing halfway through it.
    std::call_once(once, [] {
        xmlInitParser();
        xmlSetGenericErrorFunc(nullptr, silence);
    });
}

bool isNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// Reads the name starting at `at` and moves `at` past it; an empty name throws. Since only ASCII
// letters, digits, "-" and "_" are accepted, no quote can end the quoted XPath strings built from
// the result.
std::string readName(std::string_view text, std::size_t& at)
{
    const std::size_t start = at;
    while (at < text.size() && isNameChar(text[at]))
        ++at;
    if (at == start)
        throw common::ArgumentError("Unsupported selector: " + std::string(text), "selector");
    return std::string(text.substr(start, at - start));
}

std::string lower(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// Translates one selector part without blanks: an optional tag, then any number of "#id",
// ".class", "[name]" and "[name=value]" tests, which must all hold. "input[type=hidden]" becomes
// "input[@type='hidden']", and ".btn" gets "*" as its tag. Ids, classes and values keep their case
// because XPath compares them exactly.
std::string compoundToXPath(std::string_view compound)
{
    std::size_t at = 0;
    std::string tag = "*";
    if (at < compound.size() && isNameChar(compound[at]))
        tag = lower(readName(compound, at)); // the parser lower-cases tag names
    std::string predicates;
    while (at < compound.size()) {
        const char kind = compound[at++];
        if (kind == '#') {
            predicates += "[@id='" + readName(compound, at) + "']";
        } else if (kind == '.') {
            // The padding blanks make this match a whole word of the class list: ".btn" finds
            // class="big btn" but not class="btn-big".
            predicates += "[contains(concat(' ', normalize-space(@class), ' '), ' " + readName(compound, at) + " ')]";
        } else if (kind == '[') {
            const std::string name = lower(readName(compound, at));
            if (at < compound.size() && compound[at] == '=') {
                ++at;
                const std::string value = readName(compound, at);
                predicates += "[@" + name + "='" + value + "']";
            } else {
                predicates += "[@" + name + "]";
            }
            // The bounds test comes first, so an unclosed "[name" throws instead of reading past
            // the end; otherwise the "]" is consumed here. A quoted value has already thrown in
            // `readName`.
            if (at >= compound.size() || compound[at++] != ']')
                throw common::ArgumentError("Unsupported selector: " + std::string(compound), "selector");
        } else {
            throw common::ArgumentError("Unsupported selector: " + std::string(compound), "selector");
        }
    }
    return tag + predicates;
}

} // namespace

// Throws at the first malformed sequence, with its byte offset: the offending byte when an
// extension byte is missing, else the lead byte. Empty input passes.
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
        // C0 and C1 could only start overlong two-byte forms, so they are refused here and the
        // later overlong test needs just lengths 3 and 4.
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
        if (i + length > size)
            throw common::FormatException("Unfinished UTF-8 octet sequence", static_cast<int64_t>(i));
        for (std::size_t k = 1; k < length; ++k) {
            if ((data[i + k] & 0xC0u) != 0x80u)
                throw common::FormatException("Missing extension byte", static_cast<int64_t>(i + k));
            // Each extension byte adds six bits: E2 82 AC goes from 0x2 through 0x82 to 0x20AC.
            code = (code << 6) | (data[i + k] & 0x3Fu);
        }
        const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
        if (overlong || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
            throw common::FormatException("Invalid UTF-8 code point", static_cast<int64_t>(i));
        i += length;
    }
}

std::string selectorToXPath(std::string_view selector)
{
    std::string xpath;
    std::size_t at = 0;
    while (at < selector.size()) {
        while (at < selector.size() && selector[at] == ' ')
            ++at;
        if (at == selector.size())
            break;
        const std::size_t end = std::min(selector.find(' ', at), selector.size());
        xpath += "//" + compoundToXPath(selector.substr(at, end - at));
        at = end;
    }
    if (xpath.empty())
        throw common::ArgumentError("Empty selector", "selector");
    return xpath;
}

struct HtmlDocument::Impl
{
    htmlDocPtr doc = nullptr;
    xmlXPathContextPtr context = nullptr;
};

HtmlDocument::HtmlDocument(std::string_view utf8) : m_impl(std::make_unique<Impl>())
{
    checkUtf8(utf8);
    initLibxml();
    const int options = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET |
                        HTML_PARSE_COMPACT;
    // libxml2 takes an int length; a page beyond that is not a login page.
    if (utf8.size() > static_cast<std::size_t>(INT32_MAX))
        throw common::FormatException("Page too large");
    // The explicit encoding takes precedence over a charset the page declares in a meta tag, in
    // line with the check above.
    m_impl->doc = htmlReadMemory(utf8.data(), static_cast<int>(utf8.size()), nullptr, "UTF-8", options);
    if (!m_impl->doc) // an empty text gives no tree at all: an empty document
        m_impl->doc = htmlNewDocNoDtD(nullptr, nullptr);
    m_impl->context = xmlXPathNewContext(m_impl->doc);
    if (!m_impl->context)
        throw std::bad_alloc();
}

HtmlDocument::~HtmlDocument()
{
    // The context refers to the tree without owning it, so it goes first and the tree is freed
    // separately.
    if (m_impl->context)
        xmlXPathFreeContext(m_impl->context);
    if (m_impl->doc)
        xmlFreeDoc(m_impl->doc);
}

// Evaluation changes the shared context although the method is const, so one document must not be
// queried from two threads at once. An unsupported selector throws; no match gives an empty
// vector.
std::vector<xmlNode*> HtmlDocument::select(std::string_view selector) const
{
    const std::string xpath = selectorToXPath(selector);
    std::unique_ptr<xmlXPathObject, decltype(&xmlXPathFreeObject)> result(
        xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(xpath.c_str()), m_impl->context),
        xmlXPathFreeObject);
    std::vector<xmlNode*> nodes;
    // Freeing `result` releases the node list but not the nodes, which is why the copied pointers
    // outlive this call.
    if (!result || result->type != XPATH_NODESET || !result->nodesetval)
        return nodes;
    const xmlNodeSet* set = result->nodesetval;
    nodes.reserve(static_cast<std::size_t>(set->nodeNr));
    for (int i = 0; i < set->nodeNr; ++i) {
        if (set->nodeTab[i]->type == XML_ELEMENT_NODE)
            nodes.push_back(set->nodeTab[i]);
    }
    return nodes;
}

xmlNode* HtmlDocument::selectFirst(std::string_view selector) const
{
    const std::vector<xmlNode*> nodes = select(selector);
    return nodes.empty() ? nullptr : nodes.front();
}

// Expects an element node, as other node kinds have no `properties`. The comparison is
// case-sensitive and the HTML parser lower-cases attribute names, so `name` must be lower case. An
// attribute without a value gives an empty string, a missing one none.
std::optional<std::string> HtmlDocument::attribute(const xmlNode* element, const char* name)
{
    for (const xmlAttr* attr = element->properties; attr; attr = attr->next) {
        if (xmlStrcmp(attr->name, reinterpret_cast<const xmlChar*>(name)) != 0)
            continue;
        xmlChar* value = xmlNodeGetContent(reinterpret_cast<const xmlNode*>(attr));
        std::string text = value ? reinterpret_cast<const char*>(value) : "";
        xmlFree(value);
        return text;
    }
    return std::nullopt;
}

// Joins the text of all descendants, with entities decoded: "a <b>c</b>" inside the element gives
// "a c".
std::string HtmlDocument::textContent(const xmlNode* element)
{
    xmlChar* value = xmlNodeGetContent(element);
    std::string text = value ? reinterpret_cast<const char*>(value) : "";
    xmlFree(value);
    return text;
}

// Writes the children out again from the tree, without the element's own tag, so the markup may
// differ from the page's source where the parser repaired or normalised it.
std::string HtmlDocument::innerHtml(const xmlNode* element)
{
    std::unique_ptr<xmlBuffer, decltype(&xmlBufferFree)> buffer(xmlBufferCreate(), xmlBufferFree);
    if (!buffer)
        throw std::bad_alloc();
    for (xmlNode* child = element->children; child; child = child->next)
        htmlNodeDump(buffer.get(), element->doc, child);
    return std::string(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())),
                       static_cast<std::size_t>(xmlBufferLength(buffer.get())));
}

std::vector<xmlNode*> HtmlDocument::elementChildren(const xmlNode* element)
{
    std::vector<xmlNode*> children;
    for (xmlNode* child = element->children; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE)
            children.push_back(child);
    }
    return children;
}

} // namespace tarsel_data
