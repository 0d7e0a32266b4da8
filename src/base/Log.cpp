/*
 * Keeps the process-wide log sink and turns outside text and escaped exceptions into log text. A
 * line given to logLine goes to the sink setLogSink last installed, standard error at first. One
 * mutex guards the sink pointer and is held only while that pointer is copied or replaced, so a
 * sink has to do its own locking.
 */
#include "base/Log.h"

#include "base/CBoundary.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace pallad {
namespace {

class StderrSink final : public LogSink {
public:
    void write(std::string_view line) override {
        // Writers arrive without the lock of logLine, so this one keeps a line and its newline
        // together when threads log at once.
        std::lock_guard lock(mutex_);
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fputc('\n', stderr);
        std::fflush(stderr);
    }

private:
    std::mutex mutex_;
};

// Never destroyed: objects torn down at exit may still log.
std::mutex& sinkMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}

std::shared_ptr<LogSink>& currentSink() {
    static auto* sink = new std::shared_ptr<LogSink>(std::make_shared<StderrSink>());
    return *sink;
}

}  // namespace

void setLogSink(std::shared_ptr<LogSink> sink) {
    std::lock_guard lock(sinkMutex());
    // A null sink puts standard error back, so the stored pointer is never null and logLine can
    // call through it unchecked.
    currentSink() = sink ? std::move(sink) : std::make_shared<StderrSink>();
}

void logLine(std::string_view line) {
    std::shared_ptr<LogSink> sink;
    {
        std::lock_guard lock(sinkMutex());
        sink = currentSink();
    }
    // Writing through a copy after the lock is released lets a sink call setLogSink without
    // deadlock and keeps a replaced sink alive until its write returns.
    sink->write(line);
}

std::string truncatedForLog(std::string_view text) {
    constexpr std::size_t kMaxCharacters = 1024;
    std::size_t characters = 0;
    std::size_t end = 0;
    while (end < text.size()) {
        // A UTF-8 continuation byte belongs to the character before it.
        if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80) {
            // Stopping at the first byte of character 1025 keeps character 1024 whole: 1024
            // two-byte characters give 2048 bytes before the marker.
            if (characters == kMaxCharacters) break;
            ++characters;
        }
        ++end;
    }
    std::string out(text.substr(0, end));
    out += "[...]";
    return out;
}

std::string oneLine(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else if (c < 0x20 || c == 0x7f) out += fmt::format("\\u{:04x}", c);
        else if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) {
            out += "\\u0085";
            ++i;
        } else if (c == 0xe2 && i + 2 < text.size() && text[i + 1] == '\x80' &&
                   (text[i + 2] == '\xa8' || text[i + 2] == '\xa9')) {
            out += text[i + 2] == '\xa8' ? "\\u2028" : "\\u2029";
            i += 2;
        } else out += text[i];
    }
    return out;
}

void logEscapedException(std::string_view where, std::exception_ptr escaped) noexcept {
    try {
        try {
            // Rethrowing recovers the type and message; `escaped` must not be null.
            std::rethrow_exception(escaped);
        } catch (const std::exception& e) {
            log("{} failed: {}", where, e.what());
        } catch (...) {
            log("{} failed: unknown exception", where);
        }
    } catch (...) {
        // Not even the log line could be written (out of memory): go on.
    }
}

}  // namespace pallad
