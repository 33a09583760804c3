// The device type manager's own cost: creating instances, building and evaluating the HART
// transactions of the catalogue, saving and loading instances. Each transaction's time is set
// against its time on the wire at 1,200 bit/s ("ratio": processing time / wire time).

#include "Exchanges.h"
#include "FrameInstance.h"
#include "Process.h"
#include "SummaryReporter.h"

#include "support/Instance.h"

#include "base/CodeList.h"
#include "base/Convert.h"
#include "datamodel/RequestLayout.h"
#include "frame/SimulatedMvc340.h"
#include "interfaces/kpm/DataSet.h"
#include "kpm/MemoryPropertyBag.h"
#include "kpm/RuntimeHARTTransaction.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using bench::residentBytes;
using bench::threadCpuTime;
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

// A stored instance as a frame keeps it: the property bag that a new instance writes.
const kpm::MemoryPropertyBag& storedInstance() {
    static const kpm::MemoryPropertyBag stored = [] {
        kpm::MemoryPropertyBag bag;
        bench::FrameInstance original;
        original.dtm().WriteProperties(bag);
        return bag;
    }();
    return stored;
}

// A new instance opened the way a frame opens one (see bench::FrameInstance), with InitNew;
// the instance's release is outside the timed region.
void FrameInstanceNew(benchmark::State& state) {
    for (auto _ : state) {
        auto instance = std::make_unique<bench::FrameInstance>();
        benchmark::DoNotOptimize(instance.get());
        state.PauseTiming();
        instance.reset();
        state.ResumeTiming();
    }
    state.SetLabel("per instance, release not timed");
}
BENCHMARK(FrameInstanceNew)->Unit(benchmark::kMillisecond);

// A stored instance opened the way a frame opens one, with ReadProperties from its property
// bag; the instance's release is outside the timed region.
void FrameInstanceLoad(benchmark::State& state) {
    kpm::MemoryPropertyBag stored = storedInstance();
    for (auto _ : state) {
        auto instance = std::make_unique<bench::FrameInstance>(stored);
        benchmark::DoNotOptimize(instance.get());
        state.PauseTiming();
        instance.reset();
        state.ResumeTiming();
    }
    state.SetLabel("per instance, release not timed");
}
BENCHMARK(FrameInstanceLoad)->Unit(benchmark::kMillisecond);

// The statistics of the repeated benchmarks: the largest of the repeats besides the median.
double largest(const std::vector<double>& values) {
    return values.empty() ? 0.0 : *std::max_element(values.begin(), values.end());
}

// The catalogue's exchanges with their answers, prepared once for all transaction benchmarks
// over one instance.
struct PreparedCatalogue {
    Instance instance;
    std::vector<PreparedExchange> exchanges = prepare(instance);
};

PreparedCatalogue& preparedCatalogue() {
    static PreparedCatalogue catalogue;
    return catalogue;
}

// Every exchange of the catalogue once per iteration; wire_ms is the wire time of them all.
void AllTransactions(benchmark::State& state) {
    PreparedCatalogue& catalogue = preparedCatalogue();
    double wire = 0;
    for (const auto& p : catalogue.exchanges) {
        wire += bench::wireSeconds(p.requestBytes, p.answer.size());
    }
    for (auto _ : state) {
        for (const auto& p : catalogue.exchanges) {
            transact(catalogue.instance, p.exchange, p.deviceStatus, p.answer);
        }
    }
    const auto count = static_cast<int64_t>(catalogue.exchanges.size());
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["transactions"] = static_cast<double>(count);
    state.counters["wire_ms"] = 1000.0 * wire;
}
BENCHMARK(AllTransactions)->Unit(benchmark::kMillisecond);

// One exchange of the catalogue; registered per exchange in main, repeated.
void OneTransaction(benchmark::State& state, std::size_t index) {
    PreparedCatalogue& catalogue = preparedCatalogue();
    const PreparedExchange& p = catalogue.exchanges.at(index);
    for (auto _ : state) {
        transact(catalogue.instance, p.exchange, p.deviceStatus, p.answer);
    }
    state.counters["request_bytes"] = static_cast<double>(p.requestBytes);
    state.counters["response_bytes"] = static_cast<double>(p.answer.size());
    state.counters["wire_ms"] = 1000.0 * bench::wireSeconds(p.requestBytes, p.answer.size());
}

// The values a user may enter for the element, in the element's kind: every code of its list,
// or values around its present one and the bounds of its ranges. Which of them are valid is
// checked when one is entered, since the rules change ranges and lists.
std::vector<vb::Variant> editCandidates(const dtm::clsDataElement& e, const vb::Locale& locale) {
    std::vector<vb::Variant> values;
    const vb::Variant now = e.TransientValue;
    if (!e.ValueList.empty() && !e.bBitEncoding) {
        for (const vb::CodeListEntry& entry : vb::codeListEntries(e.ValueList.str())) {
            values.emplace_back(std::string(entry.codeText));
        }
    } else if (e.ValueType == dtm::ElementValueType::evtString) {
        const std::string text = now.type() == vb::VarType::String ? now.asString() : "";
        values.emplace_back(text.empty() ? std::string("A") : text.substr(0, text.size() - 1));
        values.emplace_back(text.empty() ? std::string("B")
                                         : text.substr(0, text.size() - 1) + "Z");
    } else if (e.ValueType == dtm::ElementValueType::evtBoolean) {
        values.emplace_back(true);
        values.emplace_back(false);
    } else if (e.ValueType != dtm::ElementValueType::evtByteArray &&
               e.ValueType != dtm::ElementValueType::evtNone) {
        double present = 0;
        try {
            present = vb::CDbl(now, locale);
        } catch (const std::exception&) {
        }
        for (const double factor : {1.1, 0.9}) {
            values.emplace_back(present * factor);
        }
        values.emplace_back(present + 1);
        values.emplace_back(present - 1);
        vb::Variant low;
        vb::Variant high;
        if (e.GetRange(0, low, high)) {
            values.push_back(low);
            values.push_back(high);
        }
    }
    values.push_back(now);
    return values;
}

// One editable parameter and the values it is given in turn.
struct EditPlan {
    std::shared_ptr<dtm::clsDataElement> element;
    std::vector<vb::Variant> candidates;
    std::size_t next = 0;
};

// The next candidate that is valid now and differs from the present value; the present value
// when there is none.
vb::Variant nextValue(EditPlan& plan, kpm::DTMContext& context) {
    const dtm::clsDataElement& e = *plan.element;
    for (std::size_t tried = 0; tried < plan.candidates.size(); ++tried) {
        const vb::Variant& candidate = plan.candidates[plan.next];
        plan.next = (plan.next + 1) % plan.candidates.size();
        const vb::Variant typed = e.GetTypedValue(candidate, context.get_Locale());
        if (!typed.isNull() && !(typed == e.TransientValue) &&
            e.CalcParamErrorFlags(context, typed) == 0) {
            return typed;
        }
    }
    return e.TransientValue;
}

// A user edit of every parameter, each a different valid value from the one before where the
// parameter has one, processed with its rules as the windows notify it. The counters give the
// mean edit, the slowest single edit over all repeats and the edits that found no other value.
void UserEdits(benchmark::State& state) {
    Instance instance;
    kpm::DataSet& dataSet = instance.context.get_DataSet();
    std::vector<EditPlan> plans;
    for (const auto& e : instance.elements()) {
        if (!dtm::isGroupKey(e->Name) && (e->ElementMode & dtm::emDeviceCommand) == 0) {
            plans.push_back({e, editCandidates(*e, instance.context.get_Locale())});
        }
    }
    std::chrono::nanoseconds total{0};
    std::chrono::nanoseconds slowest{0};
    std::string slowestName;
    int64_t sameValue = 0;
    int64_t edits = 0;
    for (auto _ : state) {
        for (EditPlan& plan : plans) {
            const vb::Variant value = nextValue(plan, instance.context);
            sameValue += value == plan.element->TransientValue ? 1 : 0;
            const auto start = threadCpuTime();
            {
                kpm::ScopedUserEdit scope(dataSet);
                plan.element->TransientValue = value;
                dataSet.NotifyParameterChanged(*plan.element, "");
            }
            const auto spent = threadCpuTime() - start;
            total += spent;
            ++edits;
            if (spent > slowest) {
                slowest = spent;
                slowestName = plan.element->Name;
            }
        }
    }
    using micro = std::chrono::duration<double, std::micro>;
    state.SetItemsProcessed(edits);
    state.counters["edits"] = static_cast<double>(plans.size());
    state.counters["mean_us"] = micro(total).count() / static_cast<double>(edits);
    state.counters["slowest_us"] = micro(slowest).count();
    state.counters["same_value"] =
        static_cast<double>(sameValue) / static_cast<double>(state.iterations());
    state.SetLabel(slowestName);
}
BENCHMARK(UserEdits)->Unit(benchmark::kMillisecond);

// A frame's save of an instance (WriteProperties) and its load again into the same DTMMain
// (ReadProperties: the data set built anew, every element read, the rules of a changed data
// set).
void PropertyBagSaveAndLoad(benchmark::State& state) {
    bench::FrameInstance instance;
    for (auto _ : state) {
        kpm::MemoryPropertyBag bag;
        instance.dtm().WriteProperties(bag);
        instance.dtm().ReadProperties(bag);
    }
    state.SetLabel("per instance");
}
BENCHMARK(PropertyBagSaveAndLoad)->Unit(benchmark::kMicrosecond);

// 1,000 stored instances opened the way a frame opens them (ReadProperties) in one process, all
// kept alive; their release is outside the timed region. resident_kB is the growth of the
// process's resident memory over them.
void ThousandInstances(benchmark::State& state) {
    constexpr int count = 1000;
    kpm::MemoryPropertyBag stored = storedInstance();
    for (auto _ : state) {
        state.PauseTiming();
        const double before = residentBytes();
        std::vector<std::unique_ptr<bench::FrameInstance>> instances;
        instances.reserve(count);
        state.ResumeTiming();
        for (int i = 0; i < count; ++i) {
            instances.push_back(std::make_unique<bench::FrameInstance>(stored));
        }
        state.PauseTiming();
        state.counters["resident_kB"] = (residentBytes() - before) / 1024.0;
        instances.clear();
        state.ResumeTiming();
    }
    state.counters["instances"] = count;
    state.SetLabel("release not timed");
}
BENCHMARK(ThousandInstances)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Repeats of each single transaction; the summary gives the median and the largest.
    constexpr int transactionRepeats = 7;
    fuzzsupport::useResourcesFolder();
    {
        const auto& exchanges = preparedCatalogue().exchanges;
        for (std::size_t i = 0; i < exchanges.size(); ++i) {
            benchmark::RegisterBenchmark(("Transaction/" + exchanges[i].exchange.name()).c_str(),
                                         OneTransaction, i)
                ->MinTime(0.02)
                ->Repetitions(transactionRepeats)
                ->ReportAggregatesOnly(true)
                ->ComputeStatistics("max", largest)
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
