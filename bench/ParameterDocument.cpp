// The parameter document of the whole data set, as the frame asks for it and hands it back
// (IDtmParameter GetParameters and SetParameters of a device instance).

#include "core/DTMMain.h"
#include "frame/RecordingContainer.h"
#include "kpm/FdtDocuments.h"
#include "os/MessageLoop.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

// A new device instance in the frame's container, in English.
class FrameInstance {
public:
    FrameInstance() : m_dtm(std::make_shared<dtm::DTMMain>()) {
        m_dtm->Environment("FT-101", &m_container);
        m_dtm->InitNew(kpm::buildDeviceTypeDocument(60, 164));
        m_dtm->SetLanguage(1033);
    }
    ~FrameInstance() {
        m_dtm.reset();
        os::MessageLoop::current().runUntilIdle();
    }
    FrameInstance(const FrameInstance&) = delete;
    FrameInstance& operator=(const FrameInstance&) = delete;

    dtm::DTMMain& dtm() { return *m_dtm; }

private:
    frame::RecordingContainer m_container;
    std::shared_ptr<dtm::DTMMain> m_dtm;
};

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
