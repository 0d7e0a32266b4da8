#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "base/LogSink.h"

namespace pallad {

// The one logging facility of the system. Every native log line goes through
// here to the installed sink (standard error until one is installed).
void setLogSink(std::shared_ptr<LogSink> sink);
void logLine(std::string_view line);

template <typename... Args>
void log(fmt::format_string<Args...> format, Args&&... args) {
    logLine(fmt::format(format, std::forward<Args>(args)...));
}

// Text that goes into a log line with a bounded length: its first 1024
// characters (code points, never a split UTF-8 sequence) followed by "[...]".
std::string truncatedForLog(std::string_view text);

// Text from outside (the page, a message, a URL) as part of one log line:
// line breaks, other control characters and the characters some viewers
// break lines at (U+0085, U+2028, U+2029) are written as escapes, so that
// the text can neither end its line nor forge another.
std::string oneLine(std::string_view text);

}  // namespace pallad
