// Reading one 200 KB bank login page with every query the login protocol makes, beside
// libxml2's bare parse of the same bytes in the same run (the floor). The ratio counter
// of the reading benchmark is its time over the floor's; the goal is at most 1.5.

#include "tarsel_data/html_reader.h"

#include <benchmark/benchmark.h>

#include <libxml/HTMLparser.h>

#include <chrono>
#include <string>

namespace {

std::string bankPage()
{
    std::string page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>E-Banking</title>"
                       "<style>.device-list{cursor:pointer}</style></head><body>"
                       "<form id=\"kc-form\" method=\"post\" action=\"step?session_code=abc&amp;execution=e1&amp;tab_id=t\">"
                       "<input type=\"hidden\" name=\"deviceTimeout\" value=\"60\">"
                       "<input type=\"hidden\" name=\"transactionTimeout\" value=\"90\"></form>"
                       "<input type=\"hidden\" class=\"tarselData\" value=\"{&quot;font&quot;:&quot;Inter&quot;}\">";
    int i = 0;
    while (page.size() < 200 * 1024) {
        const std::string n = std::to_string(i++);
        page += "<div class=\"device-list item\" onclick=\"selectDevice(" + n + ", 'x')\"><img src=\"/img/" + n +
                ".svg\"><div class=\"body\"><div class=\"head\"><span> Device " + n +
                " </span></div><p class=\"dev-desc\">Registered device number " + n +
                "</p></div></div>\n<p class=\"filler\">Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do "
                "eiusmod tempor incididunt ut labore et dolore magna aliqua. <a href=\"/help/" + n +
                "\">Help</a></p>\n";
    }
    page += "<refId>REF-123</refId></body></html>";
    return page;
}

const std::string& page()
{
    static const std::string text = bankPage();
    return text;
}

double g_floorSeconds = 0;

void BM_BareParse(benchmark::State& state)
{
    const std::string& text = page();
    for (auto _ : state) {
        htmlDocPtr doc = htmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, "UTF-8",
                                        HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                                            HTML_PARSE_NONET | HTML_PARSE_COMPACT);
        benchmark::DoNotOptimize(doc);
        xmlFreeDoc(doc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_BareParse)->Unit(benchmark::kMillisecond);

// All the protocol's queries of one answer: UTF-8 check, parse, then every reader.
void BM_ReadPage(benchmark::State& state)
{
    using namespace tarsel_data;
    const std::string& text = page();
    // the floor, measured here so the ratio compares like with like in this run
    const auto floorStart = std::chrono::steady_clock::now();
    constexpr int kFloorRuns = 20;
    for (int i = 0; i < kFloorRuns; ++i) {
        htmlDocPtr doc = htmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, "UTF-8",
                                        HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                                            HTML_PARSE_NONET | HTML_PARSE_COMPACT);
        xmlFreeDoc(doc);
    }
    g_floorSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - floorStart).count() / kFloorRuns;

    std::size_t devices = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const HtmlDocument doc(text);
        benchmark::DoNotOptimize(html_reader::parseActionUrl(doc));
        benchmark::DoNotOptimize(html_reader::findErrorJson(doc));
        benchmark::DoNotOptimize(html_reader::parseJsonFromHttpResponse(doc));
        benchmark::DoNotOptimize(html_reader::shouldSetLoader(doc));
        benchmark::DoNotOptimize(html_reader::isLetterFlowSuccess(doc));
        devices = html_reader::extractDeviceList(doc).size();
        benchmark::DoNotOptimize(html_reader::getPoolerTimeoutValue(doc));
        benchmark::DoNotOptimize(html_reader::getRefId(doc));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["devices"] = static_cast<double>(devices);
    state.counters["ratio_to_bare_parse"] = seconds / static_cast<double>(state.iterations()) / g_floorSeconds;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadPage)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
