// The parameter document of the whole data set, as the frame asks for it and hands it back
// (IDtmParameter GetParameters and SetParameters of a device instance).

#include "FrameInstance.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using bench::FrameInstance;

void ParameterDocumentBuild(benchmark::State& state) {
    FrameInstance instance;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string document = instance.dtm().GetParameters("");
        bytes = document.size();
        benchmark::DoNotOptimize(document.data());
    }
    state.counters["document_kB"] = static_cast<double>(bytes) / 1024.0;
    state.SetLabel("whole data set");
}
BENCHMARK(ParameterDocumentBuild)->Unit(benchmark::kMillisecond);

// Reading the document back: every element takes its node, then the rules of a changed data
// set run.
void ParameterDocumentRead(benchmark::State& state) {
    FrameInstance instance;
    const std::string document = instance.dtm().GetParameters("");
    for (auto _ : state) {
        if (!instance.dtm().SetParameters("", document)) {
            state.SkipWithError("the instance refused its own parameter document");
            break;
        }
    }
    state.counters["document_kB"] = static_cast<double>(document.size()) / 1024.0;
    state.SetLabel("whole data set");
}
BENCHMARK(ParameterDocumentRead)->Unit(benchmark::kMillisecond);

} // namespace
