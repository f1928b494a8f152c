// Reading one 200 KB bank login page with every query the login protocol makes, beside
// libxml2's bare parse of the same bytes in the same run (the floor). The ratio counter
// of the reading benchmark is its time over the floor's; the goal is at most 1.5.

#include "tarsel_data/html_reader.h"

#include <benchmark/benchmark.h>

#include <libxml/HTMLparser.h>

#include <ctime>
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

// Process CPU time per iteration of the floor, so a busy machine skews both sides alike.
double g_floorCpuSeconds = 0;

double cpuSeconds()
{
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

void BM_BareParse(benchmark::State& state)
{
    const std::string& text = page();
    const double start = cpuSeconds();
    for (auto _ : state) {
        htmlDocPtr doc = htmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, "UTF-8",
                                        HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                                            HTML_PARSE_NONET | HTML_PARSE_COMPACT);
        benchmark::DoNotOptimize(doc);
        xmlFreeDoc(doc);
    }
    g_floorCpuSeconds = (cpuSeconds() - start) / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_BareParse)->Unit(benchmark::kMillisecond);

// All the protocol's queries of one answer: UTF-8 check, parse, then every reader.
void BM_ReadPage(benchmark::State& state)
{
    using namespace tarsel_data;
    const std::string& text = page();
    std::size_t devices = 0;
    const double start = cpuSeconds();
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
    const double seconds = (cpuSeconds() - start) / static_cast<double>(state.iterations());
    state.counters["devices"] = static_cast<double>(devices);
    if (g_floorCpuSeconds > 0) // BM_BareParse runs first, unless filtered out
        state.counters["ratio_to_bare_parse"] = seconds / g_floorCpuSeconds;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadPage)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
