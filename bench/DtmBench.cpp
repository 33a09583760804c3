// The device type manager's own cost: creating instances, building and evaluating the HART
// transactions of the catalogue, saving and loading instances. Each transaction's time is set
// against its time on the wire at 1,200 bit/s ("ratio": processing time / wire time).

#include "Exchanges.h"
#include "SummaryReporter.h"

#include "support/Instance.h"

#include "datamodel/RequestLayout.h"
#include "frame/SimulatedMvc340.h"
#include "interfaces/kpm/DataSet.h"
#include "kpm/MemoryPropertyBag.h"
#include "kpm/RuntimeHARTTransaction.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>
#include <limits>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using fuzzsupport::Instance;

// A transaction of the exchange ready to be answered: its request built once, and the answer a
// device gives.
struct PreparedExchange {
    bench::Exchange exchange;
    uint8_t deviceStatus = 0;
    std::vector<uint8_t> answer;
    std::size_t requestBytes = 0;
};

// One transaction as the communication runs it: the request built, the answer evaluated.
void transact(Instance& instance, const bench::Exchange& exchange, uint8_t deviceStatus,
              const std::vector<uint8_t>& answer) {
    kpm::RuntimeHARTTransaction transaction;
    instance.model.BuildTransactionRequest(instance.context, transaction, exchange.write,
                                           *exchange.sent);
    transaction.setResponse(0, deviceStatus, answer);
    kpm::ScopedDeviceResponse scope(instance.context.get_DataSet());
    instance.model.ReadTransactionResponse(instance.context, transaction, exchange.write,
                                           *exchange.sent);
    benchmark::DoNotOptimize(transaction);
}

// Evaluates answer to the exchange; the number of members that found their field cut off.
int cutFields(Instance& instance, const bench::Exchange& exchange,
              const std::vector<uint8_t>& answer) {
    transact(instance, exchange, 0, answer);
    int cut = 0;
    for (const auto& member : exchange.members) {
        if ((member->StatusFlags() & dtm::sfCmdErrorMask) == dtm::cecTooFewBytes) {
            ++cut;
        }
    }
    return cut;
}

// The shortest answer that gives the most members their field (all of them but a field without
// a value type): for a write the request repeated, as far as the response reaches.
std::vector<uint8_t> longestFieldAnswer(Instance& instance, const bench::Exchange& exchange,
                                        const std::vector<uint8_t>& request) {
    constexpr std::size_t maxDataBytes = 255;
    std::vector<uint8_t> best;
    int fewestCut = std::numeric_limits<int>::max();
    for (std::size_t length = 0; length <= maxDataBytes && fewestCut > 0; ++length) {
        std::vector<uint8_t> answer = exchange.write ? request : std::vector<uint8_t>();
        answer.resize(length, 0x00);
        const int cut = cutFields(instance, exchange, answer);
        if (cut < fewestCut) {
            fewestCut = cut;
            best = answer;
        }
    }
    return best;
}

// Every exchange with the simulated device's answer to its request; an exchange that the device
// does not answer with success gets a successful answer as long as the furthest field it
// carries.
std::vector<PreparedExchange> prepare(Instance& instance) {
    frame::SimulatedMvc340 device(DTM_RESOURCES_DIR);
    std::vector<PreparedExchange> prepared;
    for (auto& exchange : bench::catalogueExchanges(instance.context.get_DataSet())) {
        kpm::RuntimeHARTTransaction transaction;
        instance.model.BuildTransactionRequest(instance.context, transaction, exchange.write,
                                               *exchange.sent);
        const std::vector<uint8_t> request = transaction.get_RequestData();
        PreparedExchange p{exchange, 0, {}, request.size()};
        const auto answer = device.transact(static_cast<uint8_t>(exchange.command), request);
        if (answer && answer->responseCode == 0) {
            p.deviceStatus = answer->deviceStatus;
            p.answer = answer->data;
        } else {
            p.answer = longestFieldAnswer(instance, exchange, request);
        }
        prepared.push_back(std::move(p));
    }
    return prepared;
}

void saveInstance(Instance& instance, kpm::PropertyBag& bag) {
    for (const auto& item : instance.context.get_DataSet().Elements()) {
        item->WriteToPropBag(bag, instance.context);
    }
}

void loadInstance(Instance& instance, kpm::PropertyBag& bag) {
    for (const auto& item : instance.context.get_DataSet().Elements()) {
        item->ReadFromPropBag(bag, instance.context);
    }
}

// Resident memory of the process in bytes.
double residentBytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// A new instance: the runtime's context, the data model, the catalogue built, the texts of the
// language loaded from the dictionary file, every element started.
void InstanceCreation(benchmark::State& state) {
    for (auto _ : state) {
        Instance instance;
        benchmark::DoNotOptimize(&instance);
    }
    state.SetLabel("per instance");
}
BENCHMARK(InstanceCreation)->Unit(benchmark::kMillisecond);

// Every exchange of the catalogue once per iteration; wire_ms is the wire time of them all.
void AllTransactions(benchmark::State& state) {
    Instance instance;
    const auto prepared = prepare(instance);
    double wire = 0;
    for (const auto& p : prepared) {
        wire += bench::wireSeconds(p.requestBytes, p.answer.size());
    }
    for (auto _ : state) {
        for (const auto& p : prepared) {
            transact(instance, p.exchange, p.deviceStatus, p.answer);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(prepared.size()));
    state.counters["transactions"] = static_cast<double>(prepared.size());
    state.counters["wire_ms"] = 1000.0 * wire;
}
BENCHMARK(AllTransactions)->Unit(benchmark::kMillisecond);

// One exchange of the catalogue; registered per exchange in main.
void OneTransaction(benchmark::State& state, std::size_t index) {
    Instance instance;
    const auto prepared = prepare(instance);
    const PreparedExchange& p = prepared.at(index);
    for (auto _ : state) {
        transact(instance, p.exchange, p.deviceStatus, p.answer);
    }
    state.counters["request_bytes"] = static_cast<double>(p.requestBytes);
    state.counters["response_bytes"] = static_cast<double>(p.answer.size());
    state.counters["wire_ms"] = 1000.0 * bench::wireSeconds(p.requestBytes, p.answer.size());
}

// A user edit of every parameter (its value entered again), each processed with its rules as
// the windows notify it; the counters give the edits and the slowest element.
void UserEdits(benchmark::State& state) {
    Instance instance;
    kpm::DataSet& dataSet = instance.context.get_DataSet();
    std::vector<std::shared_ptr<dtm::clsDataElement>> edited;
    for (const auto& e : instance.elements()) {
        if (!dtm::isGroupKey(e->Name) && (e->ElementMode & dtm::emDeviceCommand) == 0) {
            edited.push_back(e);
        }
    }
    std::vector<std::chrono::nanoseconds> spent(edited.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < edited.size(); ++i) {
            const auto start = std::chrono::steady_clock::now();
            kpm::ScopedUserEdit scope(dataSet);
            edited[i]->TransientValue = edited[i]->TransientValue;
            dataSet.NotifyParameterChanged(*edited[i], "");
            spent[i] += std::chrono::steady_clock::now() - start;
        }
    }
    const auto slowest = std::max_element(spent.begin(), spent.end()) - spent.begin();
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(edited.size()));
    state.counters["edits"] = static_cast<double>(edited.size());
    state.counters["slowest_us"] =
        std::chrono::duration<double, std::micro>(spent[slowest]).count() /
        static_cast<double>(state.iterations());
    state.SetLabel("slowest: " + edited[slowest]->Name);
}
BENCHMARK(UserEdits)->Unit(benchmark::kMillisecond);

// The instance's save into a property bag and its load from it.
void PropertyBagSaveAndLoad(benchmark::State& state) {
    Instance instance;
    for (auto _ : state) {
        kpm::MemoryPropertyBag bag;
        saveInstance(instance, bag);
        loadInstance(instance, bag);
    }
    state.SetLabel("per instance");
}
BENCHMARK(PropertyBagSaveAndLoad)->Unit(benchmark::kMicrosecond);

// 1,000 device instances created and loaded from a stored bag in one process, all kept alive.
void ThousandInstances(benchmark::State& state) {
    constexpr int count = 1000;
    kpm::MemoryPropertyBag stored;
    {
        Instance original;
        saveInstance(original, stored);
    }
    for (auto _ : state) {
        state.PauseTiming();
        const double before = residentBytes();
        std::vector<std::unique_ptr<Instance>> instances;
        instances.reserve(count);
        state.ResumeTiming();
        for (int i = 0; i < count; ++i) {
            instances.push_back(std::make_unique<Instance>());
            loadInstance(*instances.back(), stored);
        }
        state.PauseTiming();
        state.counters["resident_kB"] = (residentBytes() - before) / 1024.0;
        instances.clear();
        state.ResumeTiming();
    }
    state.counters["instances"] = count;
}
BENCHMARK(ThousandInstances)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    fuzzsupport::useResourcesFolder();
    {
        Instance instance;
        const auto exchanges = bench::catalogueExchanges(instance.context.get_DataSet());
        for (std::size_t i = 0; i < exchanges.size(); ++i) {
            benchmark::RegisterBenchmark(("Transaction/" + exchanges[i].name()).c_str(),
                                         OneTransaction, i)
                ->MinTime(0.05)
                ->Unit(benchmark::kMicrosecond);
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    bench::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printSummary(std::cout);
    benchmark::Shutdown();
    return 0;
}
