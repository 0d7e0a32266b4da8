#pragma once

#include <functional>
#include <string>
#include <utility>

namespace pallad::bench {

// Mean time of one iteration of a finished benchmark, in seconds.
double secondsPerIteration(const std::string& benchmarkName);

// Prints "<name>: pallad <value> <unit>, baseline <value> <unit>, ratio <r>"
// with ratio = pallad / baseline.
void printSummary(const std::string& name, double pallad, double baseline, const std::string& unit);

// Which figure of a measurement is the better one.
enum class Better { Lower, Higher };

// Runs each side `rounds` times, the rounds taken in turn, so that neither
// side always runs on what the other left behind (freed page cache, warm
// buffers) and a disturbed round does not decide; the best figure of each
// side, ours first.
std::pair<double, double> bestInTurn(int rounds, Better better, const std::function<double()>& pallad,
                                     const std::function<double()>& baseline);

// The process's peak resident memory ("high water mark") in KiB.
long peakResidentKiB();
// Lowers the peak to the present resident memory and returns that, so that
// peakResidentKiB() later shows the growth since.
long resetPeakResidentKiB();

}  // namespace pallad::bench
