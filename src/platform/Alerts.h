#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pallad::platform {

struct AlertButton {
    std::string label;
    bool cancel = false;  // the button that dismisses without acting
};

// A modal message with buttons and, for a prompt, one text field.
struct AlertRequest {
    std::string title;
    std::string message;
    std::vector<AlertButton> buttons;
    std::optional<std::string> textField;  // its initial text
};

struct AlertAnswer {
    std::size_t button = 0;  // index into the request's buttons
    std::string text;        // the text field's text, when there is one
};

// Shows alerts over the application's window. Main thread only; the
// completion is called exactly once.
class Alerts {
public:
    virtual ~Alerts() = default;
    virtual void present(const AlertRequest& request, std::function<void(AlertAnswer)> completion) = 0;
};

}  // namespace pallad::platform
