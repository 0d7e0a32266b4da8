#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/PLDPlugin.h"
#include "platform/SignIn.h"

namespace pallad {

// Signs the user in with a Google account and hands the page the account's
// identity and tokens. The application's OAuth client is the reversed
// "REVERSED_CLIENT_ID" URL scheme of its information list; the provider is
// "https://accounts.google.com" unless the preference "GoogleSignInIssuer"
// names another.
class GooglePlus final : public PLDPlugin {
public:
    static constexpr const char* kClassName = "GooglePlus";
    static constexpr const char* kDefaultIssuer = "https://accounts.google.com";

    GooglePlus();

    void pluginInitialize() override;
    void handleOpenURLWithApplicationSourceAndAnnotation(const PLDNotification& notification) override;

    // From the moment the sign-in shows its page until its outcome, or until
    // a redirect for it was handed back.
    bool isSigningIn() const { return isSigningIn_; }

    // "a.b.c" becomes "c.b.a".
    static std::string reverseUrlScheme(std::string_view scheme);
    // The first scheme of the first "REVERSED_CLIENT_ID" URL type that has
    // schemes, in the main bundle's information list.
    static std::optional<std::string> getreversedClientId();

    // The page's account record, with every key present.
    static Json accountRecord(const platform::SignInAccount& account);
    // The text the page is told for a failed sign-in.
    static std::string errorText(const platform::SignInError& error);

private:
    void isAvailable(const PLDInvokedUrlCommand& command);
    void login(const PLDInvokedUrlCommand& command);
    void trySilentLogin(const PLDInvokedUrlCommand& command);
    void logout(const PLDInvokedUrlCommand& command);
    void disconnect(const PLDInvokedUrlCommand& command);

    // The client for this application, or null (and the command told why)
    // when it has none.
    std::shared_ptr<platform::SignInClient> configuredClient(const PLDInvokedUrlCommand& command);
    // Whatever client there is, for signing out; null when none can be had.
    std::shared_ptr<platform::SignInClient> client();
    // Answers `command` with the outcome of the sign-in numbered `attempt`.
    std::function<void(platform::SignInOutcome)> answer(const PLDInvokedUrlCommand& command, std::uint64_t attempt);

    std::shared_ptr<platform::SignInClient> client_;
    bool isSigningIn_ = false;
    // Numbers the sign-ins, so that the outcome of a replaced one leaves the
    // newer one's state alone.
    std::uint64_t attempts_ = 0;
};

}  // namespace pallad
