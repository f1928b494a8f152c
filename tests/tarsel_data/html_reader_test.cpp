/*
 * Feeds small HTML fragments to the page readers and compares what they return. Three outcomes are
 * kept apart: a value, an absent result where the answer has no body or an attribute is missing,
 * and an exception where an element the reader insists on is not there or the bytes are not UTF-8.
 * An absent body is a case only for the readers that take a Body, since HtmlDocument gets the
 * dereferenced text.
 */
#include "tarsel_data/html_reader.h"

#include "common/errors.h"

#include <gtest/gtest.h>

namespace tarsel_data {
namespace {

using namespace html_reader;

Body page(const std::string& bodyHtml) { return "<!DOCTYPE html><html><body>" + bodyHtml + "</body></html>"; }

TEST(HtmlReaderTest, ActionOfTheFirstFormOnly)
{
    EXPECT_EQ(parseActionUrl(page(R"(<form action="/a?x=1&amp;y=2"></form><form action="/b"></form>)")),
              "/a?x=1&y=2");
    // A first form without an action gives an absent address; the reader does not move on to /b in
    // the second one. A missing body is absent too, but a page without a form throws.
    EXPECT_EQ(parseActionUrl(page(R"(<form></form><form action="/b"></form>)")), std::nullopt);
    EXPECT_EQ(parseActionUrl(Body()), std::nullopt);
    EXPECT_THROW((void)parseActionUrl(page("<p>no form</p>")), common::IndexError);
    // 0xC3 opens a two-byte UTF-8 sequence and 0x28 is no continuation byte, so the text cannot be
    // decoded.
    EXPECT_THROW((void)parseActionUrl(Body("<form action=\"\xC3\x28\"></form>")), common::FormatException);
}

TEST(HtmlReaderTest, ErrorRecordIsReadOrCountsAsAbsent)
{
    const auto record = parseErrorJson(page(
        R"(<input id="errJson" value='{"errId":"E7","errorTitle":{"desktop":{"de":"Falsch"}}}'>)"));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->errId, "E7");
    EXPECT_EQ(parseErrorJson(page(R"(<input id="errJson" value="{}">)")), JsonErrorModel());
    // Four ways to be unreadable: text that is not JSON, no value attribute, JSON that is not an
    // object, and an errId of the wrong type. None of them throws.
    for (const char* unreadable : {R"(<input id="errJson" value="not json">)", R"(<input id="errJson">)",
                                   R"(<input id="errJson" value="[1]">)",
                                   R"(<input id="errJson" value='{"errId": 3}'>)"}) {
        EXPECT_EQ(parseErrorJson(page(unreadable)), std::nullopt) << unreadable;
        // ... but the protocol still sees that the page carried an error element
        EXPECT_TRUE(findErrorJson(HtmlDocument(*page(unreadable))).present) << unreadable;
    }
    EXPECT_FALSE(findErrorJson(HtmlDocument(*page("<p></p>"))).present);
    EXPECT_THROW((void)parseErrorJson(Body("\xFF")), common::FormatException);
}

TEST(HtmlReaderTest, PageConfigurationElement)
{
    // The class attribute is matched word by word: the element is found although x stands next to
    // the name, while tarselDataX below does not match and the reader throws.
    EXPECT_EQ(parseJsonFromHttpResponse(page(R"(<div><input class="x tarselData" value='{"font":"A"}'></div>)")),
              R"({"font":"A"})");
    EXPECT_EQ(parseJsonFromHttpResponse(page(R"(<input class="tarselData">)")), std::nullopt);
    EXPECT_THROW((void)parseJsonFromHttpResponse(page(R"(<input class="tarselDataX" value="{}">)")),
                 common::StateError);
}

TEST(HtmlReaderTest, StepMarkers)
{
    EXPECT_TRUE(shouldSetLoader(page(R"(<form id="selvard-loader-form"></form>)")));
    EXPECT_FALSE(shouldSetLoader(page(R"(<form id="selvard-letter-form"></form>)")));
    EXPECT_TRUE(isLetterFlowSuccess(page(R"(<div><form id="selvard-letter-form"></form></div>)")));
    EXPECT_FALSE(isLetterFlowSuccess(Body()));
    EXPECT_FALSE(shouldSetLoader(Body()));
}

std::string entry(const std::string& onclick, const std::string& title, const std::string& description)
{
    // The image is named after the first three letters of the handler, so selectDevice gives
    // /img/sel.svg and chooseCardOrLetter gives /img/cho.svg.
    return "<div class=\"device-list item\" onclick=\"" + onclick + "\"><img src=\"/img/" + onclick.substr(0, 3) +
           ".svg\">\n <div><div><span>" + title + "</span></div></div>" + description + "</div>";
}

TEST(HtmlReaderTest, DeviceListEntriesByKind)
{
    const Body body = page(entry("selectDevice(1234)", "  Phone\n of Anna  ", "<p class=\"dev-desc\"> iPhone </p>") +
                           entry("selectCard(99)", "Card", "") + entry("selectLetter()", "Letter", "") +
                           entry("chooseCardOrLetter()", "Both", "") +
                           entry("selectDevice(12, 'abc3')", "Two args",
                                 "<p class=\"dev-desc\">first</p><p class=\"dev-desc\">second</p>") +
                           entry("noDigits()", "None", ""));
    // Kind and id come from the handler. Its first number is a device's id, so 12 is kept and the
    // 3 in abc3 is not; without digits the entry is a device with an empty id. A handler naming
    // both card and letter counts as a card. Titles lose their outer blanks but keep an inner line
    // break.
    const std::vector<TarselDeviceModel> expected = {
        {"1234", TarselDeviceType::device, "Phone\n of Anna", "iPhone", "/img/sel.svg"},
        {"debitCard", TarselDeviceType::creditCard, "Card", "", "/img/sel.svg"},
        {"letter", TarselDeviceType::letter, "Letter", "", "/img/sel.svg"},
        {"debitCard", TarselDeviceType::creditCard, "Both", "", "/img/cho.svg"},
        {"12", TarselDeviceType::device, "Two args", "first", "/img/sel.svg"},
        {"", TarselDeviceType::device, "None", "", "/img/noD.svg"},
    };
    EXPECT_EQ(extractDeviceList(body), expected);
    EXPECT_TRUE(extractDeviceList(Body()).empty());
    EXPECT_TRUE(extractDeviceList(page("<p>none</p>")).empty());
}

TEST(HtmlReaderTest, DeviceEntryMissingAPartFailsTheWholeList)
{
    // A valid entry precedes each broken one, to show that the call throws instead of returning
    // the entries it could read.
    const std::string good = entry("selectDevice(1)", "ok", "");
    const char* const broken[] = {
        R"(<div class="device-list"><img src="a"><div><div><span>t</span></div></div></div>)", // no onclick
        R"x(<div class="device-list" onclick="f(1)"><img><div><div><span>t</span></div></div></div>)x", // no src
        R"x(<div class="device-list" onclick="f(1)"><img src="a"></div>)x",                       // no title
        R"x(<div class="device-list" onclick="f(1)"><img src="a"><div><div></div></div></div>)x", // too shallow
    };
    for (const char* entryHtml : broken)
        EXPECT_THROW((void)extractDeviceList(page(good + entryHtml)), common::Error) << entryHtml;
}

TEST(HtmlReaderTest, TimeoutInputs)
{
    const auto both = getPoolerTimeoutValue(HtmlDocument(
        *page(R"(<input name="deviceTimeout" value="60"><input name="transactionTimeout" value="90">)")));
    // The model holds the transaction timeout first and the device timeout second, the reverse of
    // the order in the page.
    EXPECT_EQ(both, (PoolerTimeoutModel{"90", "60"}));
    const auto one = getPoolerTimeoutValue(
        HtmlDocument(*page(R"(<input name="deviceTimeout" value="60"><input name="deviceTimeout" value="61">)")));
    // Of two inputs with the same name the last counts. A missing input is absent, but one without
    // a value throws.
    EXPECT_EQ(one, (PoolerTimeoutModel{std::nullopt, "61"}));
    EXPECT_THROW((void)getPoolerTimeoutValue(HtmlDocument(*page(R"(<input name="transactionTimeout">)"))),
                 common::StateError);
}

TEST(HtmlReaderTest, ReferenceIsTheInnerHtmlOfTheRefIdElement)
{
    EXPECT_EQ(getRefId(page("<refId>REF-42</refId>")), "REF-42");
    // The inner HTML is returned undecoded, so the entity stays as written. An id attribute of the
    // same name does not count as the element.
    EXPECT_EQ(getRefId(page("<div><refid>a&amp;b</refid></div>")), "a&amp;b");
    EXPECT_EQ(getRefId(Body()), std::nullopt);
    EXPECT_THROW((void)getRefId(page("<div id=\"refId\">x</div>")), common::IndexError);
}

TEST(HtmlReaderTest, SessionCodeIsDroppedFromTheQuery)
{
    // The other parameters keep their order and spelling, and the fragment stays. When
    // session_code was the sole parameter, the question mark goes with it.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"https://bank.example/login?session_code=abc&execution=e1", "https://bank.example/login?execution=e1"},
        {"https://bank.example/login?execution=e1&tab_id=t", "https://bank.example/login?execution=e1&tab_id=t"},
        {"https://bank.example/login?session_code=abc", "https://bank.example/login"},
        {"/relative?a=1+2&session_code=x#frag", "/relative?a=1+2#frag"},
        {"https://bank.example/p", "https://bank.example/p"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(removeQueryParameter(c.in), c.out) << c.in;
    EXPECT_THROW((void)removeQueryParameter("https://bank.example/?a=%zz"), common::FormatException);
    EXPECT_THROW((void)removeQueryParameter("https://bank example/"), common::FormatException);
}

} // namespace
} // namespace tarsel_data
