#pragma once

#include <libxml/HTMLparser.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarsel_data {

// One bank page parsed by libxml2's HTML parser (tag and attribute names in lower case,
// missing html, head and body elements implied), with a small CSS-like select() over it.
// select() matches on the tree directly: the same selectors through libxml2's XPath took
// three times the parse itself on a 200 KB page, mostly in class predicates.
// The page is outside input: it must be valid UTF-8 (common::FormatException otherwise),
// and nothing from it reaches a network request or a file.
class HtmlDocument
{
public:
    explicit HtmlDocument(std::string_view utf8);
    ~HtmlDocument();
    HtmlDocument(const HtmlDocument&) = delete;
    HtmlDocument& operator=(const HtmlDocument&) = delete;

    // Every element the selector matches, in document order. A selector is a list of
    // compound selectors separated by blanks (descendant); a compound is an optional tag
    // name followed by any of "#id", ".class", "[attr]" and "[attr=value]". Anything else
    // raises common::ArgumentError: selectors are this program's constants, never input.
    [[nodiscard]] std::vector<xmlNode*> select(std::string_view selector) const;
    [[nodiscard]] xmlNode* selectFirst(std::string_view selector) const;
    // The first match among the descendants of `element`.
    [[nodiscard]] xmlNode* selectFirstWithin(const xmlNode* element, std::string_view selector) const;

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

} // namespace tarsel_data
