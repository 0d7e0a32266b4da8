#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "base/Json.h"
#include "core/PLDPlugin.h"

namespace pallad {

// The number on the application's launcher icon, kept by the plugin in the
// user defaults (so in the data home) and shown through the desktop's
// launcher; and one configuration value the page may keep there.
class APPBadge final : public PLDPlugin {
public:
    static constexpr const char* kClassName = "APPBadge";

    APPBadge();

    void pluginInitialize() override;

    void load(const PLDInvokedUrlCommand& command);
    void save(const PLDInvokedUrlCommand& command);
    void clear(const PLDInvokedUrlCommand& command);
    void set(const PLDInvokedUrlCommand& command);
    void get(const PLDInvokedUrlCommand& command);
    void check(const PLDInvokedUrlCommand& command);
    void request(const PLDInvokedUrlCommand& command);

    // The badge number a `set` argument asks for: numbers and numeric texts
    // truncated toward zero and clamped to [0, 2147483647], true as 1; a
    // text that is not numeric asks for 0. Nothing (keep the number) for a
    // missing, null or structured value.
    static std::optional<std::int32_t> requestedNumber(const std::optional<Json>& argument);

private:
    // The number as the main thread last set it, and the lock that keeps its
    // writes to the store in order; shared with writes still in flight.
    struct Kept {
        std::atomic<std::int32_t> number{0};
        std::mutex writing;
    };

    // Runs `work` with the plugin on a later turn of the main loop.
    void onMainQueue(std::string_view label, std::function<void(APPBadge&)> work);
    // On the main thread: shows the number at once and keeps it in the store
    // from the background queue.
    void setBadgeNumber(std::int32_t number);

    std::shared_ptr<Kept> kept_ = std::make_shared<Kept>();
};

}  // namespace pallad
