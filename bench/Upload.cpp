// A full upload of an instance from the simulated device over the frame's HART channel, with no
// link delay, set against the wire time of the same bytes. The time includes the simulated
// device and the channel's documents (reading each request document, building each answer
// document); system_ms is the device type manager's own share, the time without them.

#include "Exchanges.h"
#include "Process.h"

#include "support/Instance.h"

#include "frame/DeviceBackEnd.h"
#include "frame/ForwardingChannel.h"
#include "frame/HartChannel.h"
#include "frame/RecordingContainer.h"
#include "frame/SimulatedMvc340.h"
#include "os/MessageLoop.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <string>

namespace {

using bench::threadCpuTime;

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

// Hands every request on to the frame's channel and adds up the processor time the channel
// spends on it: its documents and the device behind it.
class TimedChannel final : public frame::ForwardingChannel {
public:
    using ForwardingChannel::ForwardingChannel;

    bool ConnectRequest(fdt::IFdtCommunicationEvents* callback, const std::string& invokeId,
                        const std::string& request) override {
        const auto start = threadCpuTime();
        const bool sent = ForwardingChannel::ConnectRequest(callback, invokeId, request);
        spent += threadCpuTime() - start;
        return sent;
    }
    bool DisconnectRequest(const std::string& reference, const std::string& invokeId) override {
        const auto start = threadCpuTime();
        const bool sent = ForwardingChannel::DisconnectRequest(reference, invokeId);
        spent += threadCpuTime() - start;
        return sent;
    }
    bool TransactionRequest(const std::string& reference, const std::string& invokeId,
                            const std::string& request) override {
        const auto start = threadCpuTime();
        const bool sent = ForwardingChannel::TransactionRequest(reference, invokeId, request);
        spent += threadCpuTime() - start;
        return sent;
    }

    std::chrono::nanoseconds spent{0};
};

// The longest an upload may take.
constexpr std::chrono::seconds uploadTimeout{60};

void FullUpload(benchmark::State& state) {
    os::MessageLoop& loop = os::MessageLoop::current();
    frame::SimulatedMvc340 simulated(DTM_RESOURCES_DIR);
    CountingDevice device(simulated);
    frame::HartChannel hartChannel(device, loop);
    TimedChannel channel(hartChannel);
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
    state.counters["channel_ms"] =
        std::chrono::duration<double, std::milli>(channel.spent).count() / uploads;
    state.SetLabel("simulated device and channel documents included");
}
BENCHMARK(FullUpload)->Unit(benchmark::kMillisecond);

} // namespace
