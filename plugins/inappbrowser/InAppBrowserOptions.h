#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pallad::browser {

// What the page asks of a browser it opens, from the options text
// "key=value,key=value". Texts the page leaves out stay absent.
struct InAppBrowserOptions {
    bool location = true;
    bool toolbar = true;
    std::optional<std::string> closeButtonCaption;
    std::optional<std::string> closeButtonColor;
    bool leftToRight = false;
    std::string toolbarPosition = "bottom";
    std::optional<std::string> toolbarColor;
    bool toolbarTranslucent = true;
    bool hideNavigationButtons = false;
    std::optional<std::string> navigationButtonColor;
    bool clearData = false;
    bool clearCache = false;
    bool clearSessionCache = false;
    bool hideSpinner = false;
    std::optional<std::string> presentationStyle;
    std::optional<std::string> transitionStyle;
    bool enableViewportScale = false;
    bool mediaPlaybackRequiresUserAction = false;
    bool allowInlineMediaPlayback = false;
    bool hidden = false;
    bool disallowOverscroll = false;
    // Which loads the page gets to approve first: "" none, "get", "post",
    // "yes" or any other text all of them.
    std::string beforeLoad;

    bool operator==(const InAppBrowserOptions&) const = default;
};

// Reads the options text over the defaults. Keys match in any letter case;
// items that are not one "key=value" pair, and unknown keys, are skipped; a
// later item overrides an earlier one. Never fails.
InAppBrowserOptions parseInAppBrowserOptions(std::string_view text);

}  // namespace pallad::browser
