#pragma once

#include "base/Json.h"
#include "core/PLDPlugin.h"

namespace pallad {

// The desktop has no on-screen keyboard: it counts as shown, 0 high, while an
// editable element of the page has the focus in the active window. A script
// in the page watches the focus and reports each change; the plugin turns
// the reports into the page's keyboard events. No action answers.
//
// A held scroll outlives the page: each page that finishes loading is held
// again where it stands then.
class VorelKeyboard final : public PLDPlugin {
public:
    static constexpr const char* kClassName = "VorelKeyboard";

    VorelKeyboard();

    void pluginInitialize() override;
    // The new page starts with nothing focused; it is told nothing.
    void onReset() override { visible_ = false; }

    void hideKeyboardAccessoryBar(const PLDInvokedUrlCommand& command);
    void disableScroll(const PLDInvokedUrlCommand& command);
    void close(const PLDInvokedUrlCommand& command);
    void show(const PLDInvokedUrlCommand& command);

    // Recorded only: the desktop has no bar above the keyboard.
    bool hidesAccessoryBar() const { return hidesAccessoryBar_; }
    bool scrollDisabled() const { return scrollDisabled_; }
    bool visible() const { return visible_; }

private:
    void onFocusReport(const Json& body);
    void evaluate(const std::string& script);

    bool hidesAccessoryBar_ = true;
    bool scrollDisabled_ = false;
    bool visible_ = false;
};

}  // namespace pallad
