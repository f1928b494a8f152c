/*
 * Checks HtmlDocument by parsing small inline pages and comparing what selectors, scoped searches
 * and text or markup extraction return. Each test builds its own page, so the tests share no state
 * and can run in any order. Nodes come back as raw xmlNode pointers, which the tests use only
 * while the page that produced them is alive.
 */
#include "html_select/html_document.h"

#include "common/errors.h"

#include <gtest/gtest.h>

namespace html_select {
namespace {

// Reduces matches to their id attributes in result order; an element without an id shows up as
// "?", so an unexpected match still fails the comparison visibly.
std::vector<std::string> ids(const std::vector<xmlNode*>& nodes)
{
    std::vector<std::string> out;
    for (const xmlNode* node : nodes)
        out.push_back(HtmlDocument::attribute(node, "id").value_or("?"));
    return out;
}

TEST(HtmlDocumentTest, SelectorsMatchByTagIdClassAndAttribute)
{
    const HtmlDocument page(R"(<body>
        <FORM id=f1 action='/first'><INPUT id=jsonInput name=code value=c1></FORM>
        <div id=d1 class='a  b'><p id=p1 class=b lang="en">x</p><span id=s1 data-x></span></div>
        <p id=p2 class='ab'></p><input id=i2 name="a b" value=c2>
        </body>)");
    const struct
    {
        const char* selector;
        std::vector<std::string> ids;
    } cases[] = {
        {"form", {"f1"}},
        {"INPUT#jsonInput", {"jsonInput"}},
        {"#d1", {"d1"}},
        {".b", {"d1", "p1"}}, // a class is one word of the list, never part of one
        {".ab", {"p2"}},
        {"div.a.b", {"d1"}},
        {"input[name=code]", {"jsonInput"}},
        {"input[NAME='code']", {"jsonInput"}},
        {"input[name=\"a b\"]", {"i2"}},
        {"[data-x]", {"s1"}},
        {"p.b[lang=en]", {"p1"}},
        {"div p", {"p1"}},
        {"body  div   .b", {"p1"}},
        {"form p", {}},
        {"#D1", {}}, // ids compare exactly
    };
    // The vectors are compared in order, so ".b" must yield d1 before p1, which is their order in
    // the page.
    for (const auto& c : cases)
        EXPECT_EQ(ids(page.select(c.selector)), c.ids) << c.selector;
    EXPECT_EQ(HtmlDocument::attribute(page.selectFirst("form"), "action"), "/first");
    EXPECT_FALSE(HtmlDocument::attribute(page.selectFirst("form"), "method"));
    EXPECT_EQ(page.selectFirst("table"), nullptr);
}

TEST(HtmlDocumentTest, RefusesSelectorsItCannotMatch)
{
    const HtmlDocument page("<p>x</p>");
    // Covers blank input, an unsupported combinator, pseudo-class and list, unfinished brackets
    // and quotes, a "#" with no name, and text after a closed bracket.
    for (const char* bad : {"", "  ", "a > b", "a[", "a[x=", "a[x='y]", "#", "a:hover", "a[x='\"']x", "a,b"})
        EXPECT_THROW((void)page.select(bad), common::ArgumentError) << bad;
}

TEST(HtmlDocumentTest, ScopedSearchTextAndMarkup)
{
    const HtmlDocument page("<html><head><title>t</title></head><body>"
                            "<div id=outer><p id=error-msg> one <b>two</b></p></div>"
                            "<refId>ab<i>c</i>&amp;</refId></body></html>");
    const xmlNode* body = page.body();
    ASSERT_NE(body, nullptr);
    const xmlNode* outer = page.selectFirst("#outer");
    // Comparing pointers proves both searches reach the same node, not merely an equal one.
    EXPECT_EQ(page.selectFirstWithin(outer, "p#error-msg"), page.selectFirst("#error-msg"));
    // the chain's first compound must lie below the scope too
    EXPECT_EQ(page.selectFirstWithin(outer, "div p"), nullptr);
    EXPECT_EQ(HtmlDocument::textContent(page.selectFirstWithin(body, "#error-msg")), " one two");
    // The ampersand is parsed to a plain character and must be escaped again on output.
    EXPECT_EQ(HtmlDocument::innerHtml(page.selectFirst("refid")), "ab<i>c</i>&amp;");
    // Only the b element counts; the text " one " beside it does not.
    EXPECT_EQ(HtmlDocument::elementChildren(page.selectFirst("#error-msg")).size(), 1u);
}

TEST(HtmlDocumentTest, Utf8IsCheckedOrLeftToTheParser)
{
    // In order: bytes UTF-8 never uses, an overlong "/", the surrogate U+D800, U+110000 just past
    // the last code point, and a three-byte sequence cut short.
    for (std::string_view bad : {std::string_view("\xff\xfe<p>"), std::string_view("\xc0\xaf"),
                                 std::string_view("\xed\xa0\x80"), std::string_view("\xf4\x90\x80\x80"),
                                 std::string_view("ok\xe2\x82")}) {
        // The braces matter: HtmlDocument(bad) as a statement would declare a variable named bad.
        EXPECT_THROW(HtmlDocument{bad}, common::FormatException);
        const HtmlDocument lenient(bad, Utf8::lenient);
        (void)lenient.select("p");
    }
    EXPECT_NO_THROW(HtmlDocument("gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x98\x80"));
}

TEST(HtmlDocumentTest, SurvivesBrokenAndEmptyInput)
{
    // The explicit length keeps the NUL byte; without it the view would be empty and repeat the
    // first case.
    for (std::string_view text : {std::string_view(), std::string_view("\0", 1), std::string_view("<<<>"),
                                  std::string_view("<form action=x")}) {
        const HtmlDocument page(text);
        (void)page.select("form");
        (void)page.body();
    }
    EXPECT_EQ(HtmlDocument("").body(), nullptr);
    const HtmlDocument unclosed("<p id=error-msg>{\"a\":1}");
    // ASSERT ends the test here on a null result, before the node is read below.
    ASSERT_TRUE(unclosed.selectFirst("p#error-msg"));
    EXPECT_EQ(HtmlDocument::textContent(unclosed.selectFirst("p#error-msg")), "{\"a\":1}");
}

} // namespace
} // namespace html_select
