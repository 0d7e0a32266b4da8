#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/Json.h"
#include "platform/SignIn.h"
#include "platform/oidc/OidcSecrets.h"

// What the client and an OpenID provider say to each other, as pure
// functions of their inputs.
namespace pallad::platform::oidc {

// Where the provider's endpoints may be: https anywhere, plain http only on
// this machine (a provider run beside the app), where nothing crosses a
// network.
bool isAcceptableEndpoint(std::string_view url);

// "<issuer>/.well-known/openid-configuration".
std::string discoveryURL(std::string_view issuer);

struct ProviderMetadata {
    std::string authorizationEndpoint;
    std::string tokenEndpoint;
    std::string jwksUri;
    std::optional<std::string> revocationEndpoint;
    std::optional<std::string> userinfoEndpoint;
};

// The provider's discovery document, or why it cannot be used: its issuer
// must be the one asked for and every endpoint acceptable.
std::variant<ProviderMetadata, std::string> parseProviderMetadata(const Json& document, std::string_view issuer);

// "openid" first, then the asked scopes in order, without empty or repeated
// ones.
std::vector<std::string> requestedScopes(const std::vector<std::string>& asked);

// The authorisation request (code flow, PKCE with S256) to open in the
// browser.
std::string authorizationURL(const ProviderMetadata& provider, const SignInProvider& client,
                             const SignInRequest& request, std::string_view redirectUri,
                             const AuthorizationSecrets& secrets);

using FormFields = std::vector<std::pair<std::string, std::string>>;

// application/x-www-form-urlencoded.
std::string formEncode(const FormFields& fields);

// The first value of each name of a query (without its "?"), decoded.
std::map<std::string, std::string> parseQuery(std::string_view query);

// The fields a token request sends besides its grant: the client's id, and
// its secret when it has one.
FormFields clientFields(const SignInProvider& client);

struct TokenResponse {
    std::string accessToken;
    std::optional<std::string> idToken;
    std::optional<std::string> refreshToken;
    std::optional<double> expiresIn;
    // The code for the application's server, when one was asked for.
    std::optional<std::string> serverCode;
};

// A successful token response, or why it is not one.
std::variant<TokenResponse, std::string> parseTokenResponse(const Json& document);

// The OAuth error code of an error response ({"error": "invalid_grant"}).
std::optional<std::string> oauthErrorCode(const Json& document);

// The user as the claims of a verified ID token describe them.
SignInAccount accountFromClaims(const Json& claims);

// Whether the account lacks any of the e-mail address, the names and the
// picture that the sign-in results show. In the code flow a provider may keep
// them out of the ID token and answer them only at its userinfo endpoint.
bool lacksProfileClaims(const SignInAccount& account);

// The account with what it lacks taken from the claims of a userinfo answer;
// what it has stays. Nothing when the answer is not about the account's user:
// its "sub" must be the ID token's, exactly.
std::optional<SignInAccount> withUserinfo(SignInAccount account, const Json& userinfo);

}  // namespace pallad::platform::oidc
