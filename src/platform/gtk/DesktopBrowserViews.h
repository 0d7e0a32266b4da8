#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/gtk/DesktopViews.h"

namespace pallad::platform {

// A label on one line, left aligned, ellipsized at its end.
class DesktopLabelView final : public DesktopViewOf<LabelView> {
public:
    DesktopLabelView();

    void setText(const std::string& text) override;
    std::string text() const override;
    void setTextColor(Color color) override { setStyleProperty("color", cssColor(color)); }
};

// A spinner shown only while it spins; clicks go through it.
class DesktopSpinnerView final : public DesktopViewOf<SpinnerView> {
public:
    DesktopSpinnerView();

    void startAnimating() override;
    void stopAnimating() override;
    bool isAnimating() const override;
};

// A row of buttons and spaces, remade whenever its items are set.
class DesktopToolbarView final : public DesktopViewOf<ToolbarView> {
public:
    DesktopToolbarView();
    ~DesktopToolbarView() override;

    void setItems(std::vector<ToolbarItem> items) override;
    const std::vector<ToolbarItem>& items() const override { return items_; }
    void setItemEnabled(std::size_t index, bool enabled) override;
    void setBarTint(std::optional<Color> tint) override;
    void setTranslucent(bool translucent) override;

private:
    GtkWidget* makeWidget(const ToolbarItem& item);
    void removeItemWidgets();
    void paintBar();
    void clicked(GtkWidget* button);

    std::vector<ToolbarItem> items_;
    std::vector<GtkWidget*> itemWidgets_;  // one per item, owned by the bar's box
    std::optional<Color> barTint_;
    bool translucent_ = true;
};

}  // namespace pallad::platform
