#include "BrowserScripts.h"

#include <string_view>

#include "base/JsonParser.h"
#include "base/JsonText.h"
#include "base/Uuid.h"

namespace pallad::browser {
namespace {


// Puts the source literal at each "$SRC" and the token literal at each "$TOK"
// of `pattern`, in one pass: what is filled in is never read again, so a
// source holding "$TOK", "%@" or "{}" stays as it is.
std::string filled(std::string_view pattern, std::string_view source, std::string_view token) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size();) {
        const auto rest = pattern.substr(i);
        if (rest.starts_with("$SRC")) {
            out += source;
            i += 4;
        } else if (rest.starts_with("$TOK")) {
            out += token;
            i += 4;
        } else {
            out += pattern[i++];
        }
    }
    return out;
}

// Code runs in the page's global scope (indirect eval), as it would without a
// token; the wrapper's own names stay in its function. Every outcome answers,
// so no callback waits for ever: a thrown value that has no text (an object
// without prototype) answers 'Error', and a value that has no JSON form
// (cyclic, BigInt) answers d: null, which reads as a JSON error.
constexpr std::string_view kReportingScriptCode =
    "(function() { var v, d; "
    "try { v = (0, eval)($SRC); } catch (e) { var m; try { m = String(e); } catch (f) { m = 'Error'; } "
    "window.webkit.messageHandlers.pallad_iab.postMessage({id: $TOK, error: m}); return; } "
    "try { d = JSON.stringify([v]); } catch (e) { "
    "window.webkit.messageHandlers.pallad_iab.postMessage({id: $TOK, d: null}); return; } "
    "_pldMessageHandler($TOK, d); })()";

constexpr std::string_view kReportingScriptFile =
    "(function(d) { var c = d.createElement('script'); c.src = $SRC; "
    "c.onload = function() { _pldMessageHandler($TOK); }; d.body.appendChild(c); })(document)";
constexpr std::string_view kReportingStyleCode =
    "(function(d) { var c = d.createElement('style'); c.innerHTML = $SRC; "
    "c.onload = function() { _pldMessageHandler($TOK); }; d.body.appendChild(c); })(document)";
constexpr std::string_view kReportingStyleFile =
    "(function(d) { var c = d.createElement('link'); c.rel='stylesheet'; c.type='text/css'; c.href = $SRC; "
    "c.onload = function() { _pldMessageHandler($TOK); }; d.body.appendChild(c); })(document)";

constexpr std::string_view kSilentScriptFile =
    "(function(d) { var c = d.createElement('script'); c.src = $SRC; d.body.appendChild(c); })(document)";
constexpr std::string_view kSilentStyleCode =
    "(function(d) { var c = d.createElement('style'); c.innerHTML = $SRC; d.body.appendChild(c); })(document)";
constexpr std::string_view kSilentStyleFile =
    "(function(d) { var c = d.createElement('link'); c.rel='stylesheet', c.type='text/css'; c.href = $SRC; "
    "d.body.appendChild(c); })(document)";

// The script for each kind, with and without an answer; code without an
// answer has none, as it runs as it is.
struct Patterns {
    std::string_view reporting;
    std::optional<std::string_view> silent;
};

Patterns patternsFor(Injection kind) {
    switch (kind) {
        case Injection::ScriptCode: return {kReportingScriptCode, std::nullopt};
        case Injection::ScriptFile: return {kReportingScriptFile, kSilentScriptFile};
        case Injection::StyleCode: return {kReportingStyleCode, kSilentStyleCode};
        case Injection::StyleFile: return {kReportingStyleFile, kSilentStyleFile};
    }
    return {};
}

InjectionAnswer answerFrom(const Json& body, std::string callbackId) {
    if (const auto error = body.find("error"); error != body.end()) {
        if (error->is_string()) return {std::move(callbackId), *error, InjectionAnswer::Error};
        return {std::move(callbackId), nullptr, InjectionAnswer::JsonError};
    }
    const auto data = body.find("d");
    if (data == body.end()) return {std::move(callbackId), Json::array(), InjectionAnswer::Ok};
    if (data->is_string()) {
        if (auto value = parseJson(data->get_ref<const std::string&>()); value && value->is_array()) {
            return {std::move(callbackId), std::move(*value), InjectionAnswer::Ok};
        }
    }
    return {std::move(callbackId), nullptr, InjectionAnswer::JsonError};
}

}  // namespace

std::string messageHandlerInstaller() {
    return "(function(w){if(!w._pldMessageHandler) {w._pldMessageHandler = function(id,d){"
           "w.webkit.messageHandlers.pallad_iab.postMessage({d:d, id:id});}}})(window)";
}

std::string injectionScript(Injection kind, const std::string& source, const std::optional<std::string>& token) {
    const Patterns patterns = patternsFor(kind);
    if (token) return filled(patterns.reporting, scriptLiteral(source), scriptLiteral(*token));
    if (!patterns.silent) return source;
    return filled(*patterns.silent, scriptLiteral(source), {});
}

std::string InjectionTokens::issue(std::string callbackId) {
    std::string token = randomUuidText();
    callbacks_.insert_or_assign(token, std::move(callbackId));
    return token;
}

std::optional<std::string> InjectionTokens::redeem(const std::string& token) {
    const auto found = callbacks_.find(token);
    if (found == callbacks_.end()) return std::nullopt;
    std::string callbackId = std::move(found->second);
    callbacks_.erase(found);
    return callbackId;
}

void InjectionTokens::clear() { callbacks_.clear(); }

std::variant<InjectionAnswer, PageMessage, Dropped> readBrowserMessage(const Json& body, InjectionTokens& tokens) {
    if (body.is_object()) {
        const auto id = body.find("id");
        std::optional<std::string> callbackId;
        if (id != body.end() && id->is_string()) callbackId = tokens.redeem(id->get_ref<const std::string&>());
        if (!callbackId) return Dropped{kUnknownTokenLogLine};
        return answerFrom(body, std::move(*callbackId));
    }
    if (body.is_string()) {
        if (auto data = parseJson(body.get_ref<const std::string&>())) return PageMessage{std::move(*data)};
    }
    return Dropped{};
}

}  // namespace pallad::browser
