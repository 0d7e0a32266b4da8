/*
 * Builds a sign-in provider from the preferences and passes text on to the page only when it is
 * valid UTF-8.
 */
#include "SignInSettings.h"

#include "base/Utf8.h"
#include "core/PLDAppDataHome.h"
#include "core/Preferences.h"

namespace pallad {

std::optional<platform::SignInProvider> signInProvider(const Json& preferences, const SignInSettings& settings,
                                                       const std::string& clientId, const std::string& plugin) {
    const auto issuer = palladTextSettingForKey(preferences, settings.prefix + "Issuer");
    const auto* home = PLDAppDataHome::current();
    if ((!issuer && !settings.defaultIssuer) || clientId.empty() || !home) return std::nullopt;
    platform::SignInProvider provider;
    // The check above leaves at least one issuer present, and the configured one wins over the
    // default.
    provider.issuer = issuer ? *issuer : *settings.defaultIssuer;
    provider.clientId = clientId;
    provider.clientSecret = palladTextSettingForKey(preferences, settings.prefix + "ClientSecret");
    // Without a kept account the path stays at the provider's own default.
    if (settings.keepsAccount) provider.credentialsFile = home->library() / "SignIn" / (plugin + ".json");
    provider.timeoutSeconds = palladFloatSettingForKey(preferences, "SignInTimeout", provider.timeoutSeconds);
    // The negated comparison also catches NaN, which `<= 0` would let through. A setting of 0 or
    // -5 gives the default of a fresh provider.
    if (!(provider.timeoutSeconds > 0)) provider.timeoutSeconds = platform::SignInProvider{}.timeoutSeconds;
    return provider;
}

std::optional<std::string> pageText(const std::optional<std::string>& text) {
    return text && isValidUtf8(*text) ? text : std::nullopt;
}

std::string pageTextOrEmpty(const std::optional<std::string>& text) { return pageText(text).value_or(""); }

}  // namespace pallad
