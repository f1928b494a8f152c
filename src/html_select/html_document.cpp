#include "html_select/html_document.h"

#include "html_select/selector.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <climits>

namespace html_select {
namespace {

const xmlChar* xml(const char* text)
{
    return reinterpret_cast<const xmlChar*>(text);
}

std::string takeString(xmlChar* text)
{
    if (!text)
        return {};
    std::string out(reinterpret_cast<const char*>(text));
    xmlFree(text);
    return out;
}

struct XPathContextFree
{
    void operator()(xmlXPathContext* context) const { xmlXPathFreeContext(context); }
};
struct XPathObjectFree
{
    void operator()(xmlXPathObject* object) const { xmlXPathFreeObject(object); }
};

// libxml2 reports parse problems through a process-wide handler; server pages are
// routinely malformed, so those reports are noise and are dropped.
void silence(void*, const char*, ...) {}

} // namespace

void Document::Free::operator()(_xmlDoc* doc) const
{
    xmlFreeDoc(doc);
}

Document Document::parse(std::string_view html)
{
    Document document;
    if (html.size() > static_cast<std::size_t>(INT_MAX))
        return document;
    xmlSetGenericErrorFunc(nullptr, silence);
    const int options = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET;
    document.m_doc.reset(htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, "UTF-8", options));
    if (!document.m_doc)
        return document;
    xmlNode* root = xmlDocGetRootElement(document.m_doc.get());
    for (xmlNode* child = root ? root->children : nullptr; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE && xmlStrEqual(child->name, xml("body"))) {
            document.m_body = child;
            break;
        }
    }
    return document;
}

std::vector<Element> Document::select(std::string_view selector) const
{
    const std::string expression = toXPath(selector);
    std::vector<Element> found;
    if (!m_body)
        return found;
    std::unique_ptr<xmlXPathContext, XPathContextFree> context(xmlXPathNewContext(m_doc.get()));
    if (!context)
        return found;
    context->node = m_body;
    std::unique_ptr<xmlXPathObject, XPathObjectFree> result(
        xmlXPathEvalExpression(xml(expression.c_str()), context.get()));
    if (!result || result->type != XPATH_NODESET || !result->nodesetval)
        return found;
    const xmlNodeSet* nodes = result->nodesetval;
    found.reserve(static_cast<std::size_t>(nodes->nodeNr));
    for (int i = 0; i < nodes->nodeNr; ++i) {
        if (nodes->nodeTab[i]->type == XML_ELEMENT_NODE)
            found.emplace_back(nodes->nodeTab[i]);
    }
    return found;
}

std::optional<Element> Document::first(std::string_view selector) const
{
    auto all = select(selector);
    if (all.empty())
        return std::nullopt;
    return all.front();
}

std::string Element::tag() const
{
    return m_node->name ? reinterpret_cast<const char*>(m_node->name) : std::string();
}

std::optional<std::string> Element::attribute(std::string_view name) const
{
    const std::string key(name);
    if (!xmlHasProp(m_node, xml(key.c_str())))
        return std::nullopt;
    return takeString(xmlGetProp(m_node, xml(key.c_str())));
}

std::string Element::text() const
{
    return takeString(xmlNodeGetContent(m_node));
}

} // namespace html_select
