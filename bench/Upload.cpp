// A full upload of an instance from the simulated device over the frame's HART channel, with no
// link delay: the DTM's own cost per transaction, set against the wire time of the same bytes.

#include "Exchanges.h"

#include "support/Instance.h"

#include "frame/DeviceBackEnd.h"
#include "frame/HartChannel.h"
#include "frame/RecordingContainer.h"
#include "frame/SimulatedMvc340.h"
#include "os/MessageLoop.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

namespace {

// Passes everything on to the device and counts the transactions and their bytes.
class CountingDevice final : public frame::DeviceBackEnd {
public:
    explicit CountingDevice(frame::DeviceBackEnd& device) : m_device(device) {}

    std::optional<frame::DeviceIdentity> connect(uint8_t shortAddress) override {
        return m_device.connect(shortAddress);
    }
    std::optional<frame::HartAnswer> transact(uint8_t command,
                                              const std::vector<uint8_t>& request) override {
        auto answer = m_device.transact(command, request);
        ++transactions;
        wireSeconds += bench::wireSeconds(request.size(), answer ? answer->data.size() : 0);
        return answer;
    }
    void disconnect() override { m_device.disconnect(); }

    int64_t transactions = 0;
    double wireSeconds = 0;

private:
    frame::DeviceBackEnd& m_device;
};

// The longest an upload may take.
constexpr std::chrono::seconds uploadTimeout{60};

void FullUpload(benchmark::State& state) {
    os::MessageLoop& loop = os::MessageLoop::current();
    frame::SimulatedMvc340 simulated(DTM_RESOURCES_DIR);
    CountingDevice device(simulated);
    frame::HartChannel channel(device, loop);
    frame::RecordingContainer frameEvents; // hears the end of each upload
    {
        fuzzsupport::Instance instance;
        instance.context.onlineParameterHandler().setDtmEvents(&frameEvents);
        instance.context.communicationManager().put_Communication(&channel);
        int uploads = 0;
        for (auto _ : state) {
            frameEvents.clear();
            const std::string invokeId = "UPLOAD" + std::to_string(++uploads);
            instance.context.onlineParameterHandler().UploadRequest(invokeId, "");
            const bool ended = loop.runUntil(
                [&] { return frameEvents.transferOutcome(invokeId).has_value(); }, uploadTimeout);
            if (!ended || !*frameEvents.transferOutcome(invokeId)) {
                state.SkipWithError("the upload failed");
                break;
            }
        }
        instance.context.communicationManager().TerminateCommunication();
        instance.context.communicationManager().put_Communication(nullptr);
        loop.runUntilIdle();
    }
    const auto uploads = static_cast<double>(state.iterations());
    state.counters["transactions"] = static_cast<double>(device.transactions) / uploads;
    state.counters["wire_ms"] = 1000.0 * device.wireSeconds / uploads;
}
BENCHMARK(FullUpload)->Unit(benchmark::kMillisecond);

} // namespace
