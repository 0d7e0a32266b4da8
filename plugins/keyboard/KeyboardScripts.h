#pragma once

#include <array>
#include <string>

namespace pallad::keyboard {

// The private message handler the focus script posts true or false to.
inline constexpr const char* kMessageHandlerName = "palladKeyboard";

// A height as the page reads it: the shortest decimal text ("291", "291.5");
// a height that is not a finite number counts as 0.
std::string heightText(double height);

// The two scripts, in order, that tell the page the keyboard shows with
// `height` or hides.
std::array<std::string, 2> shownScripts(double height);
std::array<std::string, 2> hiddenScripts();

// Watches the focus in the page and posts true while an editable element
// has it in the active window, false otherwise, and only on a change.
std::string focusWatchScript();

// Holds the page's scroll where it is now (true) or lets it go (false).
std::string scrollHoldScript(bool hold);

// Takes the focus from the page's focused element.
std::string blurScript();

}  // namespace pallad::keyboard
