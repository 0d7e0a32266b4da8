/*
 * Simulated label, spinner, toolbar and system browser views that keep what the program sets in
 * memory, where a test can read it. Input goes the other way: click(), finishInitialLoad() and
 * pressDone() act as the user or the page would and run the stored callbacks directly on the
 * caller's thread. A handler has to be set before the matching event, because an event without one
 * is not kept for later.
 */
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/sim/SimView.h"

namespace pallad::platform {

class SimLabelView final : public SimViewOf<LabelView> {
public:
    void setText(const std::string& value) override { text_ = value; }
    std::string text() const override { return text_; }
    void setTextColor(Color color) override { textColor = color; }

    // Empty until a colour is set, which tells an untouched label from one given its default
    // colour explicitly.
    std::optional<Color> textColor;

private:
    std::string text_;
};

class SimSpinnerView final : public SimViewOf<SpinnerView> {
public:
    void startAnimating() override { animating_ = true; }
    void stopAnimating() override { animating_ = false; }
    bool isAnimating() const override { return animating_; }

private:
    bool animating_ = false;
};

class SimToolbarView final : public SimViewOf<ToolbarView> {
public:
    void setItems(std::vector<ToolbarItem> items) override { items_ = std::move(items); }
    const std::vector<ToolbarItem>& items() const override { return items_; }
    void setItemEnabled(std::size_t index, bool enabled) override {
        // An index past the end is ignored, so with three items index 3 changes nothing.
        if (index < items_.size()) items_[index].enabled = enabled;
    }
    void setBarTint(std::optional<Color> tint) override { barTint = tint; }
    void setTranslucent(bool value) override { translucent = value; }

    // A click on the item at `index`, as the user would make it: only an
    // enabled button of a shown bar answers.
    void click(std::size_t index) {
        if (index >= items_.size() || !items_[index].enabled || isHidden() || !items_[index].action) return;
        // The action is copied because it may call setItems(), which would otherwise destroy the
        // function while it is running.
        auto action = items_[index].action;
        action();
    }

    std::optional<Color> barTint;
    bool translucent = true;

private:
    std::vector<ToolbarItem> items_;
};

// Records what it was asked to show; the test finishes its load or presses
// its "Done" button.
class SimSystemBrowserView final : public SimViewOf<SystemBrowserView> {
public:
    void load(const std::string& value, bool reader) override {
        url = value;
        readerMode = reader;
    }
    void setTints(std::optional<Color> controls, std::optional<Color> bar) override {
        controlTint = controls;
        barTint = bar;
    }
    void setInitialLoadHandler(std::function<void(bool)> handler) override { loadHandler_ = std::move(handler); }
    void setDoneHandler(std::function<void()> handler) override { doneHandler_ = std::move(handler); }
    void present(bool animated) override {
        presented = true;
        presentedAnimated = animated;
    }
    void dismiss(bool animated) override {
        presented = false;
        dismissedAnimated = animated;
        ++dismissals;
    }

    void finishInitialLoad(bool loaded) {
        if (loadHandler_) loadHandler_(loaded);
    }
    void pressDone() {
        // Cleared before the handler runs, so the handler already sees the browser as closed. This
        // path leaves dismissals and dismissedAnimated alone.
        presented = false;
        if (doneHandler_) doneHandler_();
    }

    std::string url;
    bool readerMode = false;
    std::optional<Color> controlTint;
    std::optional<Color> barTint;
    bool presented = false;
    bool presentedAnimated = false;
    bool dismissedAnimated = false;
    // Counts calls to dismiss(), including those made when nothing is presented.
    int dismissals = 0;

private:
    std::function<void(bool)> loadHandler_;
    std::function<void()> doneHandler_;
};

}  // namespace pallad::platform
