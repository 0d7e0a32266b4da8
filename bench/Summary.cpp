/*
 * Prints comparison lines, takes the best of alternating measurements and reads this process's
 * memory figures from Linux's /proc/self.
 */
#include "Summary.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace pallad::bench {

void printSummary(const std::string& name, double pallad, double baseline, const std::string& unit) {
    std::printf("%s: pallad %.4g %s, baseline %.4g %s, ratio %.3f\n", name.c_str(), pallad, unit.c_str(), baseline,
                unit.c_str(), baseline > 0 ? pallad / baseline : 0.0);
    std::fflush(stdout);
}

std::pair<double, double> bestInTurn(int rounds, Better better, const std::function<double()>& pallad,
                                     const std::function<double()>& baseline) {
    auto best = [better](double a, double b) { return better == Better::Higher ? std::max(a, b) : std::min(a, b); };
    double ours = pallad();
    double theirs = baseline();
    // The first round ran above, so three rounds make two passes here, and zero still measures
    // each side once.
    for (int i = 1; i < rounds; ++i) {
        ours = best(ours, pallad());
        theirs = best(theirs, baseline());
    }
    return {ours, theirs};
}

namespace {

// A "<field>:   <n> kB" line of /proc/self/status.
long statusKiB(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        // The colon keeps a longer field name from matching; stol skips the padding and stops
        // before "kB".
        if (line.starts_with(field + ":")) return std::stol(line.substr(field.size() + 1));
    }
    return 0;
}

}  // namespace

long peakResidentKiB() { return statusKiB("VmHWM"); }

long resetPeakResidentKiB() {
    // The temporary stream closes at the end of this statement, so the write reaches the kernel
    // before VmRSS is read.
    std::ofstream("/proc/self/clear_refs") << "5";
    return statusKiB("VmRSS");
}

}  // namespace pallad::bench
