/*
 * Collects benchmark results while they are printed and condenses them into a closing summary.
 * ReportRuns receives the finished runs, passes them to the console reporter and sorts them into
 * two stores: one entry per single transaction, filled from its aggregate rows, and a list of
 * plain results. printSummary reads both stores, so it has to be called after the benchmarks have
 * run. Times are stored in seconds whatever unit a benchmark reports in, and scaled again only
 * when printed. A benchmark that was filtered out or failed leaves no result, and its part of the
 * summary is left out.
 */
#include "SummaryReporter.h"

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace bench {

namespace {

// A counter the benchmark did not set reads as 0, so a missing figure can't be told from a real
// zero.
double counter(const benchmark::UserCounters& counters, const std::string& name) {
    const auto found = counters.find(name);
    return found == counters.end() ? 0.0 : found->second.value;
}

// The library's multiplier is units per second, so its inverse converts back: for microseconds 1 /
// 1e6, which makes an adjusted time of 250 equal to 0.00025 s.
double secondsPerUnit(benchmark::TimeUnit unit) {
    return 1.0 / benchmark::GetTimeUnitMultiplier(unit);
}

} // namespace

// Colour codes are used only when standard output is a terminal, so redirected output stays plain
// text.
SummaryReporter::SummaryReporter()
    : ConsoleReporter(isatty(STDOUT_FILENO) != 0 ? OO_ColorTabular : OO_Tabular) {}

void SummaryReporter::ReportRuns(const std::vector<Run>& runs) {
    // The base class prints its usual table first; the collection below adds to that output and
    // doesn't replace it.
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        if (run.error_occurred) {
            continue;
        }
        const std::string& name = run.run_name.function_name;
        // Single transactions are registered in main as "Transaction/" plus the exchange name and
        // report aggregates only. The prefix is 12 characters long, so substr(12) leaves the
        // exchange name. Renaming the prefix there means changing both the test and the length
        // here.
        if (run.run_type == Run::RT_Aggregate && name.rfind("Transaction/", 0) == 0) {
            const double seconds = run.GetAdjustedCPUTime() * secondsPerUnit(run.time_unit);
            // Each aggregate of an exchange arrives as a run of its own, so the entry is looked up
            // by name and filled in steps. Other aggregates, such as the mean, reach the same
            // entry but store nothing.
            Transaction& t = transaction(name.substr(12));
            if (run.aggregate_name == "median") {
                t.medianSeconds = seconds;
                // Wire time follows from the byte counts and is the same in every repeat, so
                // taking it from the median row is enough.
                t.wireSeconds = counter(run.counters, "wire_ms") / 1e3;
            } else if (run.aggregate_name == "max") {
                // "max" is the custom statistic that main adds with ComputeStatistics; the name
                // must match there and here.
                t.maxSeconds = seconds;
            }
            continue;
        }
        // Aggregates of other benchmarks are dropped, so the result list holds measured runs only.
        if (run.run_type != Run::RT_Iteration) {
            continue;
        }
        m_results.push_back({run.run_name.function_name,
                             run.GetAdjustedCPUTime() * secondsPerUnit(run.time_unit), run.counters,
                             run.report_label});
    }
}

// Matches by prefix and returns the first hit in report order, or null if the benchmark did not
// run. A benchmark whose name begins with another's name could therefore be picked up in its
// place.
const SummaryReporter::Result* SummaryReporter::find(const std::string& name) const {
    const auto found = std::find_if(m_results.begin(), m_results.end(),
                                    [&](const Result& r) { return r.name.rfind(name, 0) == 0; });
    return found == m_results.end() ? nullptr : &*found;
}

// Finds the entry for an exchange or appends an empty one, so the entries keep the order in which
// exchanges were first reported.
SummaryReporter::Transaction& SummaryReporter::transaction(const std::string& name) {
    const auto found = std::find_if(m_transactions.begin(), m_transactions.end(),
                                    [&](const Transaction& t) { return t.name == name; });
    if (found != m_transactions.end()) {
        return *found;
    }
    m_transactions.push_back({name});
    return m_transactions.back();
}

void SummaryReporter::printTransactions(std::ostream& out) const {
    if (m_transactions.empty()) {
        return;
    }
    char line[256];
    out << "\nSingle transactions (CPU time per transaction over the repeats; ratio: processing "
           "/ wire)\n";
    std::snprintf(line, sizeof line, "  %-44s %10s %10s %9s %12s %12s\n", "exchange", "median us",
                  "max us", "wire ms", "median ratio", "max ratio");
    out << line;
    for (const Transaction& t : m_transactions) {
        // Without a wire time there is no ratio to form; this also keeps the divisions below from
        // dividing by zero.
        if (t.wireSeconds <= 0) {
            continue;
        }
        std::snprintf(line, sizeof line, "  %-44s %10.2f %10.2f %9.1f %12.2e %12.2e%s\n",
                      t.name.c_str(), t.medianSeconds * 1e6, t.maxSeconds * 1e6,
                      t.wireSeconds * 1e3, t.medianSeconds / t.wireSeconds,
                      t.maxSeconds / t.wireSeconds,
                      t.medianSeconds / t.wireSeconds > ratioGoal ? "  over" : "");
        // The mark at the end of a row depends on the median alone; a single slow repeat shows
        // only in the max columns.
        out << line;
    }
}

void SummaryReporter::printSummary(std::ostream& out) const {
    printTransactions(out);
    char line[256];
    out << "\nSummary (CPU time; wire time at 1,200 bit/s with HART long frames, 5 preambles, "
           "11 bits a byte)\n";
    if (const Result* r = find("FrameInstanceNew")) {
        std::snprintf(line, sizeof line,
                      "  new instance opened as a frame opens it (DTMMain, Environment, InitNew, "
                      "Config, SetLanguage; release not timed): %.3f ms\n",
                      r->cpuSeconds * 1e3);
        out << line;
    }
    if (const Result* r = find("FrameInstanceLoad")) {
        std::snprintf(line, sizeof line,
                      "  stored instance opened as a frame opens it (DTMMain, Environment, "
                      "ReadProperties with EndUpdate, Config, SetLanguage; release not timed): "
                      "%.3f ms\n",
                      r->cpuSeconds * 1e3);
        out << line;
    }
    if (const Result* r = find("AllTransactions")) {
        const double count = counter(r->counters, "transactions");
        const double wire = counter(r->counters, "wire_ms") / 1e3;
        // One iteration runs the whole catalogue, so time and wire are totals and are divided by
        // the number of transactions: 0.001 s over 50 transactions prints as 20.0 us each. The
        // ratio needs no such division, as both of its sides are totals.
        std::snprintf(line, sizeof line,
                      "  every catalogue exchange once (%.0f transactions): %.1f us processing, "
                      "%.1f ms wire per transaction on average; processing / wire = %.2e\n",
                      count, r->cpuSeconds / count * 1e6, wire / count * 1e3, r->cpuSeconds / wire);
        out << line;
    }
    // The highest median and the highest maximum are tracked apart, since they may belong to
    // different exchanges. Ranking goes by the ratio to wire time, not by processing time, so a
    // short exchange can rank above a slower one that carries more bytes. On a tie the earlier
    // entry stays.
    const Transaction* worst = nullptr;
    const Transaction* worstMax = nullptr;
    int over = 0;
    int overMax = 0;
    for (const Transaction& t : m_transactions) {
        if (t.wireSeconds <= 0) {
            continue;
        }
        over += t.medianSeconds / t.wireSeconds > ratioGoal ? 1 : 0;
        overMax += t.maxSeconds / t.wireSeconds > ratioGoal ? 1 : 0;
        if (worst == nullptr ||
            t.medianSeconds / t.wireSeconds > worst->medianSeconds / worst->wireSeconds) {
            worst = &t;
        }
        if (worstMax == nullptr ||
            t.maxSeconds / t.wireSeconds > worstMax->maxSeconds / worstMax->wireSeconds) {
            worstMax = &t;
        }
    }
    // The first transaction with a wire time sets both pointers, so testing one of them covers
    // worstMax too.
    if (worst != nullptr) {
        std::snprintf(line, sizeof line,
                      "  highest single transaction (median of its repeats): %s: %.1f us "
                      "processing, %.1f ms wire; processing / wire = %.2e\n",
                      worst->name.c_str(), worst->medianSeconds * 1e6, worst->wireSeconds * 1e3,
                      worst->medianSeconds / worst->wireSeconds);
        out << line;
        std::snprintf(line, sizeof line,
                      "  highest single transaction (largest of its repeats): %s: %.1f us; "
                      "processing / wire = %.2e\n",
                      worstMax->name.c_str(), worstMax->maxSeconds * 1e6,
                      worstMax->maxSeconds / worstMax->wireSeconds);
        out << line;
        std::snprintf(
            line, sizeof line,
            "  single transactions over %.0e of their wire time: %d of %zu by the median, "
            "%d by the largest repeat\n",
            ratioGoal, over, m_transactions.size(), overMax);
        out << line;
    }
    if (const Result* r = find("UserEdits")) {
        // These figures come from the benchmark's own counters, already in microseconds, because
        // its CPU time also includes choosing each value. The label carries the name of the
        // slowest parameter.
        std::snprintf(line, sizeof line,
                      "  user edit of a new valid value with its rules (%.0f parameters, %.0f of "
                      "them without another valid value): %.1f us on average; largest single "
                      "edit over the repeats: %s, %.1f us\n",
                      counter(r->counters, "edits"), counter(r->counters, "same_value"),
                      counter(r->counters, "mean_us"), r->label.c_str(),
                      counter(r->counters, "slowest_us"));
        out << line;
    }
    if (const Result* r = find("FullUpload")) {
        const double count = counter(r->counters, "transactions");
        const double wire = counter(r->counters, "wire_ms") / 1e3;
        // channel_ms is in milliseconds and is taken off the total: 0.050 s with 30 ms in the
        // channel leaves 0.020 s.
        const double own = r->cpuSeconds - counter(r->counters, "channel_ms") / 1e3;
        std::snprintf(line, sizeof line,
                      "  full upload over the frame's channel from the simulated device, no link "
                      "delay (%.0f transactions), device and channel documents included: %.2f ms, "
                      "%.1f us per transaction; wire %.1f s; processing / wire = %.2e\n",
                      count, r->cpuSeconds * 1e3, r->cpuSeconds / count * 1e6, wire,
                      r->cpuSeconds / wire);
        out << line;
        std::snprintf(line, sizeof line,
                      "    the device type manager's own share (without device and channel): "
                      "%.2f ms, %.1f us per transaction; processing / wire = %.2e\n",
                      own * 1e3, own / count * 1e6, own / wire);
        out << line;
    }
    const Result* built = find("ParameterDocumentBuild");
    const Result* read = find("ParameterDocumentRead");
    if (built != nullptr || read != nullptr) {
        // Both benchmarks report the document size, so either can supply it. If only one ran, the
        // time of the other prints as 0.00.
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
        std::snprintf(line, sizeof line,
                      "  WriteProperties and ReadProperties of an instance: %.1f us\n",
                      r->cpuSeconds * 1e6);
        out << line;
    }
    if (const Result* r = find("ThousandInstances")) {
        const double count = counter(r->counters, "instances");
        // The benchmark's time and memory growth cover all instances together, hence the division
        // by their count for the figures per instance.
        std::snprintf(line, sizeof line,
                      "  %.0f stored instances opened as a frame opens them, kept in one process "
                      "(release not timed): %.0f ms, %.3f ms and %.0f kB resident per instance\n",
                      count, r->cpuSeconds * 1e3, r->cpuSeconds / count * 1e3,
                      counter(r->counters, "resident_kB") / count);
        out << line;
    }
}

} // namespace bench
