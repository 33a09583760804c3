#pragma once

#include <benchmark/benchmark.h>

#include <ostream>
#include <string>
#include <vector>

namespace bench {

// The console report, and after it the figures that matter beside the HART link: the cost of
// an instance opened as a frame opens it, of each transaction against its wire time at
// 1,200 bit/s (the median and the largest of its repeats), of a user edit, of an upload, of a
// save and load, and of 1,000 instances in one process.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    // Colours only on a terminal.
    SummaryReporter();

    void ReportRuns(const std::vector<Run>& runs) override;
    void printSummary(std::ostream& out) const;

    // A transaction's ratio of processing time to wire time above which it is counted.
    static constexpr double ratioGoal = 1e-4;

private:
    struct Result {
        std::string name;
        double cpuSeconds = 0; // per iteration
        benchmark::UserCounters counters;
        std::string label;
    };
    // One repeated single transaction: processing times per transaction.
    struct Transaction {
        std::string name;
        double medianSeconds = 0;
        double maxSeconds = 0;
        double wireSeconds = 0;
    };
    const Result* find(const std::string& name) const;
    Transaction& transaction(const std::string& name);
    void printTransactions(std::ostream& out) const;

    std::vector<Result> m_results;
    std::vector<Transaction> m_transactions;
};

} // namespace bench
