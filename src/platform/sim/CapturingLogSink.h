#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/LogSink.h"

namespace pallad::platform {

// Keeps every log line so that a test can read what the system said.
// Installs itself as the log sink for its lifetime.
class CapturingLogSink final : public LogSink {
public:
    static std::shared_ptr<CapturingLogSink> install();
    static void uninstall();

    void write(std::string_view line) override;

    std::vector<std::string> lines() const;
    bool contains(std::string_view fragment) const;
    std::size_t count(std::string_view fragment) const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace pallad::platform
