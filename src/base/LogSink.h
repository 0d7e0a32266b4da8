#pragma once

#include <string_view>

namespace pallad {

// Where the system's log lines go: standard error on a desktop, a buffer in
// tests. Called from any thread, one complete line at a time.
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void write(std::string_view line) = 0;
};

}  // namespace pallad
