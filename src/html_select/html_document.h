#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct _xmlDoc;
struct _xmlNode;

namespace html_select {

// One element of a parsed document; valid as long as its Document lives.
class Element
{
public:
    explicit Element(_xmlNode* node) : m_node(node) {}

    [[nodiscard]] std::string tag() const;
    // The attribute's value, or nothing when the element has no such attribute.
    [[nodiscard]] std::optional<std::string> attribute(std::string_view name) const;
    // All text below the element, in document order (entities decoded).
    [[nodiscard]] std::string text() const;

private:
    _xmlNode* m_node;
};

// An HTML page parsed by libxml2's HTML parser, which recovers from any input the way
// browsers do; the page is never fetched from, and no network or file access happens.
// The text is read as UTF-8.
class Document
{
public:
    [[nodiscard]] static Document parse(std::string_view html);

    // The elements below <body> that match a simple selector (see selector.h), in
    // document order; nothing when the document has no body.
    [[nodiscard]] std::vector<Element> select(std::string_view selector) const;
    [[nodiscard]] std::optional<Element> first(std::string_view selector) const;
    [[nodiscard]] bool hasBody() const { return m_body != nullptr; }

private:
    struct Free
    {
        void operator()(_xmlDoc* doc) const;
    };
    std::unique_ptr<_xmlDoc, Free> m_doc;
    _xmlNode* m_body = nullptr;
};

} // namespace html_select
