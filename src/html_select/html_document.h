#pragma once

#include <libxml/HTMLparser.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace html_select {

// What the parser does with text that is not valid UTF-8.
enum class Utf8 {
    strict,  // raise common::FormatException at the first bad byte
    lenient, // let the parser recover, as a browser would
};

// A server page parsed by libxml2's HTML parser (tag and attribute names in lower case,
// missing html, head and body elements implied; no network or file access ever), with a
// small CSS-like select() over it. select() matches on the tree directly: the same
// selectors through libxml2's XPath took three times the parse itself on a 200 KB page,
// mostly in class predicates.
class HtmlDocument
{
public:
    explicit HtmlDocument(std::string_view text, Utf8 check = Utf8::strict);
    ~HtmlDocument();
    HtmlDocument(const HtmlDocument&) = delete;
    HtmlDocument& operator=(const HtmlDocument&) = delete;

    // Every element the selector matches, in document order. A selector is a list of
    // compound selectors separated by blanks (descendant); a compound is an optional tag
    // name followed by any of "#id", ".class", "[attr]" and "[attr=value]" (the value bare,
    // or in single or double quotes). Tag and attribute names compare case-insensitively,
    // as HTML's do; ids, classes and values exactly. Anything else raises
    // common::ArgumentError: selectors are the program's constants, never outside input.
    [[nodiscard]] std::vector<xmlNode*> select(std::string_view selector) const;
    [[nodiscard]] xmlNode* selectFirst(std::string_view selector) const;
    // The first match among the descendants of `element` (the chain's ancestors, too,
    // must lie below it).
    [[nodiscard]] xmlNode* selectFirstWithin(const xmlNode* element, std::string_view selector) const;
    // The <body> element directly under the root, or null (an empty page has none).
    [[nodiscard]] xmlNode* body() const;

    [[nodiscard]] static std::optional<std::string> attribute(const xmlNode* element, const char* name);
    // The concatenated text of the element and its descendants.
    [[nodiscard]] static std::string textContent(const xmlNode* element);
    // The serialized HTML of the element's children.
    [[nodiscard]] static std::string innerHtml(const xmlNode* element);
    // Element children only; text and comments between them do not count.
    [[nodiscard]] static std::vector<xmlNode*> elementChildren(const xmlNode* element);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Raises common::FormatException at the first byte that breaks UTF-8 (overlong forms,
// surrogates and code points above U+10FFFF included).
void checkUtf8(std::string_view bytes);

} // namespace html_select
