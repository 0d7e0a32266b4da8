// Lines of arbitrary text: allow-list entries up to the first empty line,
// then URLs. Building and asking the list never crashes or hangs, and
// adding entries never takes a permission away.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/Log.h"
#include "base/LogSink.h"
#include "web/PLDAllowList.h"

namespace {

class Silent final : public pallad::LogSink {
public:
    void write(std::string_view) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool silenced = (pallad::setLogSink(std::make_shared<Silent>()), true);
    (void)silenced;
    std::vector<std::string> entries, urls;
    bool readingEntries = true;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        if (line.empty()) readingEntries = false;
        else (readingEntries ? entries : urls).emplace_back(line);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    if (entries.empty()) return 0;
    const pallad::PLDAllowList fewer(std::vector<std::string>(entries.begin(), entries.end() - 1));
    const pallad::PLDAllowList all(entries);
    for (const auto& candidate : urls) {
        auto url = pallad::URL::parse(candidate);
        if (!url) continue;
        if (fewer.URLIsAllowed(*url, false) && !all.URLIsAllowed(*url, false)) __builtin_trap();
        all.URLIsAllowed(*url, true);
    }
    return 0;
}
