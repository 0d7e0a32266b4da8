#include "Summary.h"

#include <cstdio>

namespace pallad::bench {

void printSummary(const std::string& name, double pallad, double baseline, const std::string& unit) {
    std::printf("%s: pallad %.4g %s, baseline %.4g %s, ratio %.3f\n", name.c_str(), pallad, unit.c_str(), baseline,
                unit.c_str(), baseline > 0 ? pallad / baseline : 0.0);
    std::fflush(stdout);
}

}  // namespace pallad::bench
