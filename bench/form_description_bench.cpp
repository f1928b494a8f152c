// Reading a form description and writing it back, as every page and post of a headless
// flow does, beside nlohmann-json's bare parse and dump of the same text in the same run
// (the floor). The goal is to stay within twice the floor.

#include "headless_v2/src/domain/model/form_model.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::string description()
{
    std::string fields;
    for (int i = 0; i < 8; ++i) {
        if (i)
            fields += ',';
        fields += R"({"key":"field)" + std::to_string(i) + R"(","attName":"a","type":"text","value":"",)"
                  R"("name":{"de":"Feld","en":"Field","fr":"Champ"},"placeholder":{"en":"Type here"},)"
                  R"("attributes":{"minLength":2,"maxLength":40,"regex":"^[A-Za-z0-9]+$","saveInputs":true,)"
                  R"("resendCodeModel":{"resend":false,"timer":90,"resendButtonText":{"en":"Resend"}}},)"
                  R"("error":{"title":{"en":"Invalid"},"errorMessage":{"en":"Check the entry"},)"
                  R"("buttons":[{"text":{"en":"OK"},"action":"ok"}]}})";
    }
    return R"({"formId":"login","formDisplayTitle":{"en":"Sign in","de":"Anmelden"},)"
           R"("formDescription":{"en":"Enter your details"},"formDisplayHeader":true,"formInputs":[)"
           + fields + R"(],"formDisplayButtons":[{"text":{"en":"Next"},"action":"submit","key":"next"}],)"
                      R"("formActionStatus":false,"executeAction":"x","showPreviousInputs":false,"backButtonAction":"login"})";
}

void FormDescriptionReadWrite(benchmark::State& state)
{
    const std::string text = description();
    for (auto _ : state) {
        const auto form = headless_v2::FormModel::fromJson(text);
        benchmark::DoNotOptimize(form.copyWith().toJson());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void NlohmannParseDumpFloor(benchmark::State& state)
{
    const std::string text = description();
    for (auto _ : state) {
        const auto json = nlohmann::ordered_json::parse(text);
        benchmark::DoNotOptimize(json.dump());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

} // namespace

BENCHMARK(NlohmannParseDumpFloor);
BENCHMARK(FormDescriptionReadWrite);
BENCHMARK_MAIN();
