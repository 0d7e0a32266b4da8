/*
 * Chooses, creates and remembers the folders an application writes to. defaultRoot derives a root
 * from the environment, open creates the folders under it, and setCurrent stores the result for
 * current to hand out.
 */
#include "core/PLDAppDataHome.h"

#include <cstdlib>

namespace pallad {
namespace {

std::optional<PLDAppDataHome>& currentSlot() {
    // Allocated once and not destroyed, so the slot can still be read while other statics are torn
    // down at exit.
    static auto* slot = new std::optional<PLDAppDataHome>;
    return *slot;
}

}  // namespace

std::filesystem::path PLDAppDataHome::defaultRoot(const std::string& appId) {
    std::filesystem::path base;
    // A relative XDG_DATA_HOME is ignored, as it would depend on the working directory.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home) base = std::filesystem::path(home) / ".local/share";
    else base = std::filesystem::temp_directory_path();
    return base / "pallad" / appId;
}

std::optional<PLDAppDataHome> PLDAppDataHome::open(const std::filesystem::path& root, std::string* error) {
    PLDAppDataHome home;
    std::error_code ec;
    home.root_ = std::filesystem::absolute(root, ec).lexically_normal();
    // create_directories makes missing parents, so the root and Library come with Library/Caches.
    // Folders that already exist are no error.
    for (const auto& folder : {home.documents(), home.caches(), home.tmp()}) {
        std::filesystem::create_directories(folder, ec);
        if (ec) {
            if (error) *error = folder.string() + ": " + ec.message();
            return std::nullopt;
        }
    }
    return home;
}

const PLDAppDataHome* PLDAppDataHome::current() {
    auto& slot = currentSlot();
    // The pointer leads into the slot itself, so a later setCurrent changes or ends what it points
    // to.
    return slot ? &*slot : nullptr;
}

void PLDAppDataHome::setCurrent(std::optional<PLDAppDataHome> home) { currentSlot() = std::move(home); }

}  // namespace pallad
