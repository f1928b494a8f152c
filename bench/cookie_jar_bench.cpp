// Storing a flood of cookies from one origin, as a hostile page can send them, beside reading
// the same Set-Cookie headers alone (the floor). Both should grow linearly with the number of
// cookies (the reported big-O is oN): a store that searched the jar for every cookie would
// show oNSquared here.

#include "web_address/cookie_jar.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

const web_address::CookieTime kNow{std::chrono::seconds(1'800'000'000)};

std::vector<std::string> headers(std::int64_t count)
{
    std::vector<std::string> texts;
    for (std::int64_t i = 0; i < count; ++i)
        texts.push_back("session" + std::to_string(i) + "=" + std::to_string(i * 7919) + "; Path=/; Max-Age=3600");
    return texts;
}

void CookieJarStoreFlood(benchmark::State& state)
{
    const auto texts = headers(state.range(0));
    const auto from = *web_address::parseWebAddress("https://id.example/login");
    for (auto _ : state) {
        web_address::CookieJar jar;
        for (const auto& text : texts)
            jar.store(from, text, kNow);
        benchmark::DoNotOptimize(jar.header(from, kNow).size());
    }
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void ParseSetCookieFloor(benchmark::State& state)
{
    const auto texts = headers(state.range(0));
    for (auto _ : state) {
        for (const auto& text : texts)
            benchmark::DoNotOptimize(web_address::parseSetCookie(text, kNow));
    }
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(ParseSetCookieFloor)->RangeMultiplier(4)->Range(256, 65536)->Complexity();
BENCHMARK(CookieJarStoreFlood)->RangeMultiplier(4)->Range(256, 65536)->Complexity();
BENCHMARK_MAIN();
