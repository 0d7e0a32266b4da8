#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/Json.h"

namespace pallad {

// The application's persistent key-value store: values that outlive a
// launch. Backed by one JSON file, rewritten atomically on every change, or
// by memory alone. Thread-safe.
class PLDUserDefaults {
public:
    // A store in memory only.
    PLDUserDefaults() = default;
    // A store backed by `file`. A damaged file is reported, moved aside (to
    // "<file>.damaged") so that nothing is lost, and the store starts empty.
    explicit PLDUserDefaults(std::filesystem::path file);

    // The store of this process, set once at start-up (in memory until then).
    static std::shared_ptr<PLDUserDefaults> standardUserDefaults();
    static void setStandardUserDefaults(std::shared_ptr<PLDUserDefaults> defaults);

    std::optional<Json> objectForKey(std::string_view key) const;
    std::optional<std::string> stringForKey(std::string_view key) const;
    // False, and the store unchanged, when the change could not be saved
    // (a value that is not JSON, a disk that refuses the write).
    bool setObject(Json value, std::string_view key);
    bool removeObjectForKey(std::string_view key);

private:
    bool save();

    mutable std::mutex mutex_;
    std::optional<std::filesystem::path> file_;
    Json values_ = Json::object();
};

}  // namespace pallad
