#pragma once

#include <functional>
#include <string>

#include "platform/sim/SimView.h"

namespace pallad::platform {

// A toast view as a record. Text is measured deterministically: each
// character is 0.6 × the point size wide, each line 1.2 × it high, wrapped
// by characters at the width given.
class SimToastView final : public SimViewOf<ToastView> {
public:
    void setText(const std::string& value, Color color, double pointSize) override;
    Size measureText(Size most) const override;
    void setTextFrame(Rect frame) override { textFrame = frame; }
    void setCornerRadius(double radius) override { cornerRadius = radius; }
    void setTapHandler(std::function<void()> handler) override { tapHandler_ = std::move(handler); }

    // A tap as the user would make it: it reaches the handler only while the
    // view is shown in a superview.
    void tap();

    std::string text;
    Color textColor;
    double textSize = 0;
    Rect textFrame;
    double cornerRadius = 0;

private:
    std::function<void()> tapHandler_;
};

}  // namespace pallad::platform
