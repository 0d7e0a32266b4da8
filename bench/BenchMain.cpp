// Runs every benchmark, then prints one summary line per comparison of the
// system against a baseline measured in the same run.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

#include "Summary.h"

namespace pallad::bench {
namespace {

std::map<std::string, double>& results() {
    static std::map<std::string, double> r;
    return r;
}

// Stores each run's time for the summaries, then passes all runs on so that the console table
// still appears.
class CollectingReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            // Skips aggregates such as means, and runs without iterations, which would divide by
            // zero.
            if (run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
            // The accumulated time is in seconds whatever unit is displayed: 2 s over 500
            // iterations stores 0.004. A repeated name overwrites the earlier entry.
            results()[run.benchmark_name()] = run.real_accumulated_time / static_cast<double>(run.iterations);
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

// Returns 0 for a benchmark that has no stored run, for example one filtered out on the command
// line.
double secondsPerIteration(const std::string& benchmarkName) {
    auto it = results().find(benchmarkName);
    return it == results().end() ? 0 : it->second;
}

void printBridgeSummaries();
void printBase64Summaries();
void printJsonSummaries();

}  // namespace pallad::bench

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    pallad::bench::CollectingReporter reporter;
    // Must come before the summaries, which read what the reporter stored.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    pallad::bench::printBridgeSummaries();
    pallad::bench::printBase64Summaries();
    pallad::bench::printJsonSummaries();
    benchmark::Shutdown();
    return 0;
}
