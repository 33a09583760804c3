#include "SummaryReporter.h"

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace bench {

namespace {

double counter(const benchmark::UserCounters& counters, const std::string& name) {
    const auto found = counters.find(name);
    return found == counters.end() ? 0.0 : found->second.value;
}

double secondsPerUnit(benchmark::TimeUnit unit) {
    return 1.0 / benchmark::GetTimeUnitMultiplier(unit);
}

} // namespace

SummaryReporter::SummaryReporter()
    : ConsoleReporter(isatty(STDOUT_FILENO) != 0 ? OO_ColorTabular : OO_Tabular) {}

void SummaryReporter::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        if (run.run_type != Run::RT_Iteration || run.error_occurred) {
            continue;
        }
        m_results.push_back({run.run_name.function_name,
                             run.GetAdjustedCPUTime() * secondsPerUnit(run.time_unit), run.counters,
                             run.report_label});
    }
}

const SummaryReporter::Result* SummaryReporter::find(const std::string& name) const {
    const auto found = std::find_if(m_results.begin(), m_results.end(),
                                    [&](const Result& r) { return r.name.rfind(name, 0) == 0; });
    return found == m_results.end() ? nullptr : &*found;
}

void SummaryReporter::printSummary(std::ostream& out) const {
    char line[256];
    out << "\nSummary (CPU time; wire time at 1,200 bit/s with HART long frames, 5 preambles, "
           "11 bits a byte)\n";
    if (const Result* r = find("InstanceCreation")) {
        std::snprintf(line, sizeof line, "  instance creation with the language load: %.3f ms\n",
                      r->cpuSeconds * 1e3);
        out << line;
    }
    if (const Result* r = find("AllTransactions")) {
        const double count = counter(r->counters, "transactions");
        const double wire = counter(r->counters, "wire_ms") / 1e3;
        std::snprintf(line, sizeof line,
                      "  every catalogue exchange once (%.0f transactions): %.1f us processing, "
                      "%.1f ms wire per transaction on average; processing / wire = %.2e\n",
                      count, r->cpuSeconds / count * 1e6, wire / count * 1e3, r->cpuSeconds / wire);
        out << line;
    }
    const Result* worst = nullptr;
    double worstRatio = 0;
    for (const Result& r : m_results) {
        const double wire = counter(r.counters, "wire_ms") / 1e3;
        if (r.name.rfind("Transaction/", 0) == 0 && wire > 0 && r.cpuSeconds / wire > worstRatio) {
            worst = &r;
            worstRatio = r.cpuSeconds / wire;
        }
    }
    if (worst != nullptr) {
        std::snprintf(line, sizeof line,
                      "  highest single transaction: %s: %.1f us processing, %.1f ms wire; "
                      "processing / wire = %.2e\n",
                      worst->name.substr(12).c_str(), worst->cpuSeconds * 1e6,
                      counter(worst->counters, "wire_ms"), worstRatio);
        out << line;
    }
    if (const Result* r = find("UserEdits")) {
        const double edits = counter(r->counters, "edits");
        std::snprintf(line, sizeof line,
                      "  user edit with its rules (%.0f parameters): %.1f us on average; %s, "
                      "%.1f us\n",
                      edits, r->cpuSeconds / edits * 1e6, r->label.c_str(),
                      counter(r->counters, "slowest_us"));
        out << line;
    }
    if (const Result* r = find("FullUpload")) {
        const double count = counter(r->counters, "transactions");
        const double wire = counter(r->counters, "wire_ms") / 1e3;
        std::snprintf(line, sizeof line,
                      "  full upload from the simulated device, no link delay (%.0f transactions): "
                      "%.2f ms, %.1f us per transaction; wire %.1f s; processing / wire = %.2e\n",
                      count, r->cpuSeconds * 1e3, r->cpuSeconds / count * 1e6, wire,
                      r->cpuSeconds / wire);
        out << line;
    }
    const Result* built = find("ParameterDocumentBuild");
    const Result* read = find("ParameterDocumentRead");
    if (built != nullptr || read != nullptr) {
        const Result* r = built != nullptr ? built : read;
        std::snprintf(line, sizeof line,
                      "  parameter document of the whole data set (%.0f kB): built in %.2f ms, "
                      "read back in %.2f ms\n",
                      counter(r->counters, "document_kB"),
                      built != nullptr ? built->cpuSeconds * 1e3 : 0.0,
                      read != nullptr ? read->cpuSeconds * 1e3 : 0.0);
        out << line;
    }
    if (const Result* r = find("PropertyBagSaveAndLoad")) {
        std::snprintf(line, sizeof line, "  property-bag save and load of an instance: %.1f us\n",
                      r->cpuSeconds * 1e6);
        out << line;
    }
    if (const Result* r = find("ThousandInstances")) {
        const double count = counter(r->counters, "instances");
        std::snprintf(line, sizeof line,
                      "  %.0f instances created and loaded in one process: %.0f ms, %.3f ms and "
                      "%.0f kB resident per instance\n",
                      count, r->cpuSeconds * 1e3, r->cpuSeconds / count * 1e3,
                      counter(r->counters, "resident_kB") / count);
        out << line;
    }
}

} // namespace bench
