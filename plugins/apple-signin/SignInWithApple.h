#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/PLDPlugin.h"
#include "platform/SignIn.h"

namespace pallad {

// Signs the user in with an Apple ID and answers the credential's fields as
// one record. The provider and the application's client there are the
// preferences "AppleSignInIssuer" and "AppleSignInClientId"; without them
// sign-in is not available.
class SignInWithApple final : public PLDPlugin {
public:
    static constexpr const char* kClassName = "SignInWithApple";

    // The scopes the page asks for by number.
    static constexpr int kScopeFullName = 0;
    static constexpr int kScopeEmail = 1;

    SignInWithApple();

    void pluginInitialize() override;

    // The provider's scope for a number of the page, or nothing.
    static std::optional<std::string> convertScope(const Json& number);
    static std::vector<std::string> convertScopes(const Json& numbers);

    // The page's records.
    static Json credentialRecord(const platform::SignInAccount& account);
    static Json errorRecord(const platform::SignInError& error);
    static Json unavailableRecord();

private:
    void signin(const PLDInvokedUrlCommand& command);

    std::shared_ptr<platform::SignInClient> client_;
};

}  // namespace pallad
