#pragma once

#include <benchmark/benchmark.h>

#include <ostream>
#include <string>
#include <vector>

namespace bench {

// The console report, and after it the figures that matter beside the HART link: the cost of
// an instance, of a transaction against its wire time at 1,200 bit/s, of a save and load, and
// of 1,000 instances in one process.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    // Colours only on a terminal.
    SummaryReporter();

    void ReportRuns(const std::vector<Run>& runs) override;
    void printSummary(std::ostream& out) const;

private:
    struct Result {
        std::string name;
        double cpuSeconds = 0; // per iteration
        benchmark::UserCounters counters;
        std::string label;
    };
    const Result* find(const std::string& name) const;

    std::vector<Result> m_results;
};

} // namespace bench
