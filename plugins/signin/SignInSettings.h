#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/Json.h"
#include "platform/SignIn.h"

namespace pallad {

// The preferences that name a sign-in plugin's provider: "<prefix>Issuer",
// "<prefix>ClientSecret" and, shared by every plugin, "SignInTimeout"
// (seconds the user may take in the browser).
struct SignInSettings {
    std::string prefix;
    // Used when the preferences name no issuer.
    std::optional<std::string> defaultIssuer;
    // Whether the account is kept for the next run (a plugin that never
    // restores keeps no tokens on disk).
    bool keepsAccount = true;
};

// The provider for `clientId`, its account kept in the data home under
// `Library/SignIn/<plugin>.json` when it keeps one; nothing when no issuer is
// configured or the application has no data home.
std::optional<platform::SignInProvider> signInProvider(const Json& preferences, const SignInSettings& settings,
                                                       const std::string& clientId, const std::string& plugin);

// Text the page can be given: well-formed UTF-8, else nothing.
std::optional<std::string> pageText(const std::optional<std::string>& text);
// The same, "" in place of nothing.
std::string pageTextOrEmpty(const std::optional<std::string>& text);

}  // namespace pallad
