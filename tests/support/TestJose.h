#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/Json.h"
#include "support/OpenSsl.h"

// Signing for tests that play an identity provider: its keys as it publishes
// them, and tokens in the good and the bad forms a verifier meets. Encodes on
// its own, so a fault of the verifier's base64url cannot cancel out.
namespace pallad::test {

// A fresh key pair, made on each call.
class TestSigningKey {
public:
    // RS256.
    static TestSigningKey rsa(int bits = 2048);
    // ES256.
    static TestSigningKey p256();

    // "RS256" or "ES256".
    const char* algorithm() const { return rsa_ ? "RS256" : "ES256"; }
    // The public JWK as a provider publishes it: "kty", "kid", "use":"sig",
    // "alg", and "n"/"e" or "crv"/"x"/"y".
    Json publicJwk(const std::string& kid) const;
    // The public key as SubjectPublicKeyInfo: what a confused verifier takes
    // for an HMAC secret.
    std::string publicKeyPem() const;
    std::vector<std::uint8_t> publicKeyDer() const;

    EVP_PKEY* get() const { return key_.get(); }

private:
    TestSigningKey(KeyPtr key, bool rsa) : key_(std::move(key)), rsa_(rsa) {}

    KeyPtr key_;
    bool rsa_;
};

// Base64 with the URL-safe alphabet and no padding.
std::string base64Url(std::span<const std::uint8_t> bytes);

// The compact form of the header and payload as given, with `signature` as
// its third part; an empty one makes the unsigned form "alg":"none" has.
std::string compactJws(const Json& header, const Json& payload, std::span<const std::uint8_t> signature);

// Signed with the key's algorithm (ES256 as r||s), whatever the header says.
// Signing with a key other than the published one gives a bad signature.
std::string signJws(const Json& header, const Json& payload, const TestSigningKey& key);

// HMAC-SHA-256 keyed with `secret`, as HS256 has it.
std::string hs256Jws(const Json& header, const Json& payload, std::span<const std::uint8_t> secret);

}  // namespace pallad::test
