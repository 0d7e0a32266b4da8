/*
 * Makes and compares the secret values of a sign-in with OpenSSL, holding no state.
 */
#include "platform/oidc/OidcSecrets.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <array>
#include <stdexcept>

#include "platform/oidc/Jose.h"

namespace pallad::platform::oidc {

namespace {

std::string randomToken() {
    std::array<std::uint8_t, 32> bytes{};
    // Without entropy there is no safe sign-in; the caller's boundary turns
    // this into a failed one.
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        throw std::runtime_error("the random number generator failed");
    }
    return base64UrlEncode(bytes);
}

}  // namespace

// Three separate draws: state and nonce travel through the browser, and neither tells anything
// about the verifier.
AuthorizationSecrets AuthorizationSecrets::generate() { return {randomToken(), randomToken(), randomToken()}; }

std::string pkceChallenge(std::string_view codeVerifier) {
    std::array<std::uint8_t, SHA256_DIGEST_LENGTH> digest{};
    SHA256(reinterpret_cast<const unsigned char*>(codeVerifier.data()), codeVerifier.size(), digest.data());
    return base64UrlEncode(digest);
}

bool secretsEqual(std::string_view a, std::string_view b) {
    // CRYPTO_memcmp takes one length for both buffers, so the sizes have to agree before it runs.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace pallad::platform::oidc
