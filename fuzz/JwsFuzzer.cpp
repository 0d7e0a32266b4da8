// A compact token and a JWKS text, split at the first newline: parsing,
// verification and the claim checks never crash, only the two accepted
// algorithms ever verify, and what base64url decodes encodes back to the
// same bytes.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/JsonParser.h"
#include "platform/oidc/Jose.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pallad::platform::oidc;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto newline = input.find('\n');
    const std::string_view token = input.substr(0, newline);
    const std::string_view keysText = newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);

    if (const auto bytes = base64UrlDecode(token); bytes && base64UrlDecode(base64UrlEncode(*bytes)) != bytes) {
        std::abort();
    }

    const auto parsed = parseCompactJws(token);
    const auto* jws = std::get_if<CompactJws>(&parsed);
    if (!jws) return 0;
    // What the seed token meets, so that mutations reach every rule.
    checkIdTokenClaims(jws->payload, {"https://id.example", "client-1", "nonce-1", "example.com", 1'700'000'000});

    const auto document = pallad::parseJson(keysText);
    const auto keys = document ? JsonWebKeySet::parse(*document) : std::nullopt;
    if (!keys) return 0;
    if (verifyJws(*jws, *keys).status == JwsVerification::Status::Verified) {
        const auto algorithm = jws->header.find("alg");
        if (algorithm == jws->header.end() || (*algorithm != "RS256" && *algorithm != "ES256")) std::abort();
    }
    return 0;
}
