#include "html_select/html_document.h"
#include "html_select/selector.h"

#include "common/errors.h"

#include <gtest/gtest.h>

namespace html_select {
namespace {

TEST(SelectorTest, TurnsSimpleSelectorsIntoXPath)
{
    const struct
    {
        const char* selector;
        const char* xpath;
    } cases[] = {
        {"form", ".//form"},
        {"INPUT#jsonInput", ".//input[@id='jsonInput']"},
        {"#a", ".//*[@id='a']"},
        {".note", ".//*[contains(concat(' ',normalize-space(@class),' '),' note ')]"},
        {"input[name=code]", ".//input[@name='code']"},
        {"input[name=\"a b\"]", ".//input[@name='a b']"},
        {"a[href]", ".//a[@href]"},
        {"div.x p", ".//div[contains(concat(' ',normalize-space(@class),' '),' x ')]//p"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(toXPath(c.selector), c.xpath) << c.selector;
}

TEST(SelectorTest, RefusesWhatItCannotExpress)
{
    for (const char* bad : {"", "  ", "a > b", "a[", "a[x=", "a[x='y]", "#", "a:hover", "a[x='\"']x"})
        EXPECT_THROW((void)toXPath(bad), common::ArgumentError) << bad;
}

TEST(HtmlDocumentTest, FindsElementsBelowTheBodyInDocumentOrder)
{
    const auto document = Document::parse(
        "<html><head><title>t</title><input id=jsonInput value=head></head><body>"
        "<div class='a b'><p id=error-msg> one <b>two</b></p></div>"
        "<form action='/first'><input id=jsonInput value='{&quot;x&quot;:1}'></form>"
        "<form action='/second'></form><input name=code value=c1><input name=code value=c2>"
        "<p class='b'>x</p></body></html>");
    ASSERT_TRUE(document.hasBody());
    EXPECT_EQ(document.first("form")->attribute("action"), "/first");
    // only what stands below <body> counts
    ASSERT_EQ(document.select("input#jsonInput").size(), 1u);
    EXPECT_EQ(document.first("input#jsonInput")->attribute("value"), "{\"x\":1}");
    EXPECT_EQ(document.first("p#error-msg")->text(), " one two");
    EXPECT_EQ(document.first("input[name=code]")->attribute("value"), "c1");
    EXPECT_EQ(document.select(".b").size(), 2u);
    EXPECT_EQ(document.select("div.a p").size(), 1u);
    EXPECT_FALSE(document.first("form")->attribute("method"));
    EXPECT_FALSE(document.first("table"));
}

TEST(HtmlDocumentTest, SurvivesBrokenAndEmptyInput)
{
    for (std::string_view text : {std::string_view(), std::string_view("\0", 1), std::string_view("<<<>"),
                                  std::string_view("<form action=x"), std::string_view("\xff\xfe<p>")}) {
        const auto document = Document::parse(text);
        (void)document.select("form");
    }
    const auto unclosed = Document::parse("<p id=error-msg>{\"a\":1}");
    ASSERT_TRUE(unclosed.first("p#error-msg"));
    EXPECT_EQ(unclosed.first("p#error-msg")->text(), "{\"a\":1}");
}

} // namespace
} // namespace html_select
