#pragma once

#include <string>

namespace pallad::bench {

// Mean time of one iteration of a finished benchmark, in seconds.
double secondsPerIteration(const std::string& benchmarkName);

// Prints "<name>: pallad <value> <unit>, baseline <value> <unit>, ratio <r>"
// with ratio = pallad / baseline.
void printSummary(const std::string& name, double pallad, double baseline, const std::string& unit);

// The process's peak resident memory ("high water mark") in KiB.
long peakResidentKiB();
// Lowers the peak to the present resident memory and returns that, so that
// peakResidentKiB() later shows the growth since.
long resetPeakResidentKiB();

}  // namespace pallad::bench
