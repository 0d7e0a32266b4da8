#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/Json.h"

namespace pallad::platform::oidc {

// Base64 with the URL-safe alphabet and no padding, as JOSE writes it.
std::string base64UrlEncode(std::span<const std::uint8_t> bytes);
// Refuses padding and anything outside the URL-safe alphabet.
std::optional<std::vector<std::uint8_t>> base64UrlDecode(std::string_view text);

// A JWS in its compact form: three base64url parts, the first two JSON
// objects.
struct CompactJws {
    Json header;
    Json payload;
    // The first two parts as received, joined by ".": what was signed.
    std::string signingInput;
    std::vector<std::uint8_t> signature;
};

// The token's parts, or why it is not a compact JWS.
std::variant<CompactJws, std::string> parseCompactJws(std::string_view token);

struct JwsVerification;

// The signature keys of a provider's JWKS that this client can use: RSA keys
// of 2048 bits or more and EC keys on P-256, whose "use" (when given) is
// "sig". Keys it cannot use are left out, never an error.
class JsonWebKeySet {
public:
    struct Key;

    JsonWebKeySet();
    ~JsonWebKeySet();
    JsonWebKeySet(JsonWebKeySet&&) noexcept;
    JsonWebKeySet& operator=(JsonWebKeySet&&) noexcept;

    // The usable keys of a JWKS document ({"keys": [...]}); nothing when the
    // document is not one.
    static std::optional<JsonWebKeySet> parse(const Json& document);

    std::size_t size() const;

private:
    friend JwsVerification verifyJws(const CompactJws& jws, const JsonWebKeySet& keys);
    std::vector<std::unique_ptr<Key>> keys_;
};

// How a signature check ended.
struct JwsVerification {
    enum class Status {
        Verified,
        // The header names a "kid" the set does not hold: the provider may
        // have rotated its keys, so fetching the set again may help.
        UnknownKey,
        Refused,
    };
    Status status = Status::Refused;
    // Why, when not verified; never contains token bytes.
    std::string reason;
};

// Checks the signature. Only "RS256" with an RSA key and "ES256" with a P-256
// key are accepted ("none", HMAC and every other algorithm are refused); a
// key whose own "alg" differs from the header's is not used. A "crit" header
// is refused: no extension is understood. With a "kid", only the key of that
// id is tried; without one, every key of the right type.
JwsVerification verifyJws(const CompactJws& jws, const JsonWebKeySet& keys);

// What an ID token must say to be accepted.
struct IdTokenExpectations {
    std::string issuer;
    std::string clientId;
    // Required and compared when set.
    std::optional<std::string> nonce;
    // The "hd" claim must equal it when set.
    std::optional<std::string> hostedDomain;
    // Seconds since 1970.
    double now = 0;
    // Clock difference tolerated on "exp" and "iat".
    double allowedSkewSeconds = 120;
};

// Why the claims of a verified ID token are not acceptable, or nothing when
// they are: "iss" equal to the issuer; "aud" the client id or an array
// holding it, and then "azp" the client id when there are several audiences
// (and whenever "azp" is present); "exp" a number after now (less the skew);
// "iat" a number not after now (plus the skew); "sub" a non-empty string;
// "nonce" and "hd" as expected.
std::optional<std::string> checkIdTokenClaims(const Json& claims, const IdTokenExpectations& expected);

}  // namespace pallad::platform::oidc
