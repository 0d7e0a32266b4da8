#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <variant>

#include "base/Json.h"

namespace pallad::browser {

// The browser page's message handler, through which injected scripts answer.
inline constexpr const char* kMessageHandlerName = "pallad_iab";

// Defines `_pldMessageHandler(id, d)` in the page once: it posts {d, id} to
// the message handler.
std::string messageHandlerInstaller();

enum class Injection { ScriptCode, ScriptFile, StyleCode, StyleFile };

// The script that injects `source` (code, or the address of a file) into the
// page. With a `token` it answers through the message handler: the value of
// the code as a one-element JSON array, or nothing once a file has loaded.
// Without one it answers nothing, and code runs as it is.
std::string injectionScript(Injection kind, const std::string& source, const std::optional<std::string>& token);

// One-time tokens that stand for the app's callbacks in answers from the
// page. The page only ever sees a token, so it cannot answer a callback it
// was not asked, nor answer one twice.
class InjectionTokens {
public:
    // A fresh unguessable token for `callbackId`.
    std::string issue(std::string callbackId);
    // The callback `token` stands for, once; nothing for a token never issued
    // or already redeemed.
    std::optional<std::string> redeem(const std::string& token);
    // Forgets every pending token (the browser has closed).
    void clear();

private:
    std::unordered_map<std::string, std::string> callbacks_;
};

// An answer to an injection, for the callback whose token it carried.
struct InjectionAnswer {
    std::string callbackId;
    Json result;  // the one-element array, or the error text
    enum Status { Ok, Error, JsonError } status;

    bool operator==(const InjectionAnswer&) const = default;
};

// A message the page itself posted, as JSON text, to the handler.
struct PageMessage {
    Json data;

    bool operator==(const PageMessage&) const = default;
};

// A message that goes nowhere; an empty log line drops it silently.
struct Dropped {
    std::string logLine;

    bool operator==(const Dropped&) const = default;
};

inline constexpr const char* kUnknownTokenLogLine = "InAppBrowser: dropped a message with an unknown or used token";

// Sorts what the page posted to the message handler: an object answers an
// injection (and uses up its token), a string of JSON text is the page's own
// message, anything else is dropped.
std::variant<InjectionAnswer, PageMessage, Dropped> readBrowserMessage(const Json& body, InjectionTokens& tokens);

}  // namespace pallad::browser
