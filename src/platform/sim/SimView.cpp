/*
 * Keeps the simulated view tree: a parent shares ownership of its subviews, while a child points
 * back with a plain pointer, so add() and detachFromSuperview() must change both sides together.
 */
#include "platform/sim/SimView.h"

#include <algorithm>

#include "platform/Platform.h"

namespace pallad::platform {

void SimViewNode::add(const std::shared_ptr<View>& view) {
    SimViewNode& child = of(*view);
    // Leaving the old parent first keeps a view in one list only; adding it again to the same
    // parent moves it to the end.
    child.detachFromSuperview();
    subviews_.push_back(view);
    child.superview_ = this;
}

void SimViewNode::toBack(const std::shared_ptr<View>& view) {
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    if (it == subviews_.end()) return;
    // The others keep their order: moving c in [a, b, c] gives [c, a, b].
    std::rotate(subviews_.begin(), it, it + 1);
}

void SimViewNode::detachFromSuperview() {
    if (!superview_) return;
    auto& siblings = superview_->subviews_;
    siblings.erase(std::remove_if(siblings.begin(), siblings.end(),
                                  [this](const std::shared_ptr<View>& v) { return &of(*v) == this; }),
                   siblings.end());
    superview_ = nullptr;
}

void SimViewNode::animate(std::weak_ptr<SimViewNode> self, double value, double seconds,
                          std::function<void()> completion) {
    animations.push_back({value, seconds});
    timers().schedule("SimView alpha animation", seconds,
                      [self = std::move(self), value, completion = std::move(completion)] {
                          // The weak pointer lets the view be destroyed before the timer fires;
                          // the completion runs either way.
                          if (auto node = self.lock()) node->alpha = value;
                          if (completion) completion();
                      });
}

}  // namespace pallad::platform
