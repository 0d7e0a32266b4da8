/*
 * Holds log lines in memory for a test to search. install() creates a sink and registers it with
 * the logger, write() appends to the list, and the readers and clear() work on that list under one
 * mutex.
 */
#include "platform/sim/CapturingLogSink.h"

#include <algorithm>

#include "base/Log.h"

namespace pallad::platform {

std::shared_ptr<CapturingLogSink> CapturingLogSink::install() {
    auto sink = std::make_shared<CapturingLogSink>();
    setLogSink(sink);
    return sink;
}

void CapturingLogSink::uninstall() { setLogSink(nullptr); }

void CapturingLogSink::write(std::string_view line) {
    std::lock_guard lock(mutex_);
    lines_.emplace_back(line);
}

std::vector<std::string> CapturingLogSink::lines() const {
    std::lock_guard lock(mutex_);
    // The copy lets the caller walk the lines after the lock is gone.
    return lines_;
}

std::size_t CapturingLogSink::count(std::string_view fragment) const {
    std::lock_guard lock(mutex_);
    // Counts matching lines, not matches: a line holding the fragment twice adds one.
    return static_cast<std::size_t>(std::count_if(lines_.begin(), lines_.end(), [&](const std::string& line) {
        return line.find(fragment) != std::string::npos;
    }));
}

bool CapturingLogSink::contains(std::string_view fragment) const { return count(fragment) > 0; }

void CapturingLogSink::clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

}  // namespace pallad::platform
