#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/Json.h"
#include "core/PLDPlugin.h"
#include "platform/Timers.h"
#include "platform/View.h"

namespace pallad {

// Shows a short message over the page for a while. One toast at a time: a
// new one replaces the last. Each toast answers its own `show` exactly once
// more, with a "touch" record when tapped or a "hide" record when its time
// runs out, `hide` is called or a newer toast replaces it.
class Toast final : public PLDPlugin {
public:
    static constexpr const char* kClassName = "Toast";

    Toast();

    // Toasts of the old page close without a word to the new one.
    void onReset() override;
    void dispose() override;

    void show(const PLDInvokedUrlCommand& command);
    void hide(const PLDInvokedUrlCommand& command);

private:
    struct Shown {
        std::shared_ptr<platform::ToastView> view;
        std::string message;
        std::optional<Json> data;
        PLDResultSender sender;
        platform::TimerId timer = 0;
        // Set once the toast fades out: it takes no taps and starts no timer.
        bool closing = false;
    };

    void present(const std::shared_ptr<Shown>& shown, const Json& options, platform::View& host);
    // A callback that runs `step` while the plugin lives and the toast is
    // not closing.
    std::function<void()> whileOpen(const std::shared_ptr<Shown>& shown,
                                    std::function<void(Toast&, const std::shared_ptr<Shown>&)> step);
    void startTimer(const std::shared_ptr<Shown>& shown, double seconds);
    // Fades the toast out and, unless `event` is empty, sends its closing record.
    void close(const std::shared_ptr<Shown>& shown, std::string_view event);

    std::shared_ptr<Shown> current_;
};

}  // namespace pallad
