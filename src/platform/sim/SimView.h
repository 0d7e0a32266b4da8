#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "platform/View.h"

namespace pallad::platform {

struct SimAnimation {
    double alpha;
    double seconds;
};

// The state of a simulated view and its place in the tree: what tests read.
class SimViewNode {
public:
    virtual ~SimViewNode() = default;

    Rect frame;
    bool hidden = false;
    double alpha = 1;
    Color backgroundColor;
    bool fillsSuperview = false;
    bool focused = false;
    std::vector<SimAnimation> animations;
    std::optional<std::filesystem::path> image;

    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    SimViewNode* superview() const { return superview_; }

    // The simulated state behind any view the simulated factory made.
    static SimViewNode& of(View& view) { return dynamic_cast<SimViewNode&>(view); }

protected:
    void add(const std::shared_ptr<View>& view);
    void toBack(const std::shared_ptr<View>& view);
    void detachFromSuperview();
    void animate(std::weak_ptr<SimViewNode> self, double alpha, double seconds, std::function<void()> completion);

private:
    std::vector<std::shared_ptr<View>> subviews_;
    SimViewNode* superview_ = nullptr;
};

// A view as a plain record. `Base` is View or an interface derived from it.
template <typename Base>
class SimViewOf : public Base, public SimViewNode, public std::enable_shared_from_this<SimViewOf<Base>> {
public:
    Rect frame() const override { return SimViewNode::frame; }
    void setFrame(Rect value) override { SimViewNode::frame = value; }
    bool isHidden() const override { return hidden; }
    void setHidden(bool value) override { hidden = value; }
    double alpha() const override { return SimViewNode::alpha; }
    void setAlpha(double value) override { SimViewNode::alpha = value; }
    void setBackgroundColor(Color color) override { backgroundColor = color; }
    void setFillsSuperview(bool fills) override { fillsSuperview = fills; }
    void addSubview(const std::shared_ptr<View>& view) override { add(view); }
    void sendSubviewToBack(const std::shared_ptr<View>& view) override { toBack(view); }
    void removeFromSuperview() override { detachFromSuperview(); }
    // Recorded; the end state is applied when a timer of the simulated run
    // loop says the animation is over.
    void animateAlpha(double value, double seconds, std::function<void()> completion) override {
        animate(std::static_pointer_cast<SimViewNode>(this->shared_from_this()), value, seconds,
                std::move(completion));
    }
    void focus() override { focused = true; }
};

using SimView = SimViewOf<View>;

}  // namespace pallad::platform
