#pragma once

#include <string>
#include <string_view>

namespace pallad::platform::oidc {

// The secrets one authorisation request is bound to, each 32 random bytes
// from OpenSSL's generator as base64url text.
struct AuthorizationSecrets {
    std::string state;
    std::string nonce;
    // PKCE (RFC 7636): sent only to the token endpoint.
    std::string codeVerifier;

    static AuthorizationSecrets generate();
};

// The S256 challenge of a PKCE verifier: base64url(SHA-256(verifier)).
std::string pkceChallenge(std::string_view codeVerifier);

// Compares secrets in time independent of where they differ.
bool secretsEqual(std::string_view a, std::string_view b);

}  // namespace pallad::platform::oidc
