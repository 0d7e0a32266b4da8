/*
 * Takes a signed ID token from text to a verdict. A token is split into its parts, a provider's
 * key document is turned into OpenSSL public keys, and the signature is tried against those that
 * fit the token's header. The claims are judged in a separate step that looks at no signature, so
 * its answer means something only for a payload whose signature was verified first. Bad input of
 * the expected kinds comes back as an empty value or a reason, and OpenSSL's error queue is
 * restored around key import and verification.
 */
#include "platform/oidc/Jose.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <algorithm>

#include "base/Base64.h"
#include "base/JsonMembers.h"
#include "base/JsonParser.h"
#include "platform/net/OpenSslHandles.h"
#include "platform/oidc/OidcSecrets.h"

namespace pallad::platform::oidc {
namespace {

using PublicKeyHolder = std::unique_ptr<EVP_PKEY, OpenSslFree<EVP_PKEY_free>>;
using KeyContextHolder = std::unique_ptr<EVP_PKEY_CTX, OpenSslFree<EVP_PKEY_CTX_free>>;
using DigestContextHolder = std::unique_ptr<EVP_MD_CTX, OpenSslFree<EVP_MD_CTX_free>>;
using BignumHolder = std::unique_ptr<BIGNUM, OpenSslFree<BN_free>>;
using ParameterBuilderHolder = std::unique_ptr<OSSL_PARAM_BLD, OpenSslFree<OSSL_PARAM_BLD_free>>;
using ParametersHolder = std::unique_ptr<OSSL_PARAM, OpenSslFree<OSSL_PARAM_free>>;
using EcdsaSignatureHolder = std::unique_ptr<ECDSA_SIG, OpenSslFree<ECDSA_SIG_free>>;

// A Key refers to these two names through a string_view, which stays valid because the literals
// live as long as the program.
constexpr std::string_view kRs256 = "RS256";
constexpr std::string_view kEs256 = "ES256";

constexpr int kMinimumRsaBits = 2048;
// Verification time grows with the modulus; providers publish 2048 or 4096.
constexpr int kMaximumRsaBits = 8192;
// OpenSSL refuses longer public exponents for large moduli anyway.
constexpr int kMaximumRsaExponentBits = 64;
// 8192 / 8 = 1024 bytes. Numbers are measured against this before a BIGNUM is made of them; the
// exact bit limits follow in rsaKey().
constexpr std::size_t kMaximumNumberBytes = kMaximumRsaBits / 8;
constexpr std::size_t kP256CoordinateBytes = 32;

// Failed key imports and verifications are answers, not errors: the thread's
// OpenSSL error queue is left as it was found, for whoever reads it next.
class OpenSslErrorMark {
public:
    OpenSslErrorMark() { ERR_set_mark(); }
    ~OpenSslErrorMark() { ERR_pop_to_mark(); }
    // A copy would pop a mark it never set, and with it errors that belong to an outer scope.
    OpenSslErrorMark(const OpenSslErrorMark&) = delete;
    OpenSslErrorMark& operator=(const OpenSslErrorMark&) = delete;
};

// The member `name` of an object when it is a string.
bool isStringOrAbsent(const Json& object, const char* name) {
    // Absence passes too; only a member of another type fails. After this check a caller can take
    // a missing string to mean that the member was not given.
    const auto found = object.find(name);
    return found == object.end() || found->is_string();
}

// Integers and fractions both count and come back as double. A number written as text, such as
// "1700000000", is none.
std::optional<double> numberMember(const Json& object, const char* name) {
    const auto found = object.find(name);
    if (found == object.end() || !found->is_number()) return std::nullopt;
    return found->get<double>();
}

// A member that is absent, is no string or does not decode gives the same empty result.
std::optional<std::vector<std::uint8_t>> bytesMember(const Json& object, const char* name) {
    const std::string* text = stringMember(object, name);
    return text ? base64UrlDecode(*text) : std::nullopt;
}

// Both the base64url layer and the JSON beneath it must be sound, and the value must be an object:
// an encoded array or number is refused here, so callers can look up members without checking
// again.
std::optional<Json> decodeObject(std::string_view part) {
    const auto bytes = base64UrlDecode(part);
    if (!bytes) return std::nullopt;
    auto value = parseJson(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    if (!value || !value->is_object()) return std::nullopt;
    return value;
}

// An unsigned big-endian number of a JWK; empty and oversized ones are none.
BignumHolder numberOfKey(const Json& jwk, const char* name) {
    const auto bytes = bytesMember(jwk, name);
    if (!bytes || bytes->empty() || bytes->size() > kMaximumNumberBytes) return nullptr;
    // The size limit above also keeps the cast to int in range.
    return BignumHolder(BN_bin2bn(bytes->data(), static_cast<int>(bytes->size()), nullptr));
}

// The builder holds only references to the numbers and strings pushed into it until
// OSSL_PARAM_BLD_to_param() copies them. Callers therefore keep their BIGNUMs and buffers alive
// across this call.
PublicKeyHolder keyFromParameters(const char* type, OSSL_PARAM_BLD* builder) {
    const ParametersHolder parameters(OSSL_PARAM_BLD_to_param(builder));
    const KeyContextHolder context(EVP_PKEY_CTX_new_from_name(nullptr, type, nullptr));
    EVP_PKEY* key = nullptr;
    if (!parameters || !context || EVP_PKEY_fromdata_init(context.get()) != 1 ||
        EVP_PKEY_fromdata(context.get(), &key, EVP_PKEY_PUBLIC_KEY, parameters.get()) != 1) {
        return nullptr;
    }
    return PublicKeyHolder(key);
}

PublicKeyHolder rsaKey(const Json& jwk) {
    const BignumHolder modulus = numberOfKey(jwk, "n");
    const BignumHolder exponent = numberOfKey(jwk, "e");
    if (!modulus || !exponent) return nullptr;
    // Counts significant bits, not bytes received: a 256-byte modulus whose first byte is 0 has at
    // most 2040 bits and falls below the minimum.
    const int bits = BN_num_bits(modulus.get());
    // An even modulus or an exponent of 1 is no RSA key.
    if (bits < kMinimumRsaBits || bits > kMaximumRsaBits || !BN_is_odd(modulus.get()) || !BN_is_odd(exponent.get()) ||
        BN_is_one(exponent.get()) || BN_num_bits(exponent.get()) > kMaximumRsaExponentBits) {
        return nullptr;
    }
    const ParameterBuilderHolder builder(OSSL_PARAM_BLD_new());
    if (!builder || OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_N, modulus.get()) != 1 ||
        OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_E, exponent.get()) != 1) {
        return nullptr;
    }
    return keyFromParameters("RSA", builder.get());
}

// OpenSSL refuses a point that is not on the curve.
PublicKeyHolder p256Key(const Json& jwk) {
    const std::string* curve = stringMember(jwk, "crv");
    const auto x = bytesMember(jwk, "x");
    const auto y = bytesMember(jwk, "y");
    // Both coordinates must have their full width, leading zeros included. With a 31-byte x, the
    // bytes of y would start one place too early in the point built below.
    if (!curve || *curve != "P-256" || !x || !y || x->size() != kP256CoordinateBytes ||
        y->size() != kP256CoordinateBytes) {
        return nullptr;
    }
    // The uncompressed form: 4, then x and y.
    std::vector<std::uint8_t> point{4};
    // The result is 1 + 32 + 32 = 65 bytes.
    point.insert(point.end(), x->begin(), x->end());
    point.insert(point.end(), y->begin(), y->end());
    const ParameterBuilderHolder builder(OSSL_PARAM_BLD_new());
    if (!builder || OSSL_PARAM_BLD_push_utf8_string(builder.get(), OSSL_PKEY_PARAM_GROUP_NAME, "P-256", 0) != 1 ||
        OSSL_PARAM_BLD_push_octet_string(builder.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size()) != 1) {
        return nullptr;
    }
    return keyFromParameters("EC", builder.get());
}

}  // namespace

// One imported key with what verifyJws() needs to choose it. It is defined here rather than in the
// header, which keeps the OpenSSL types out of it.
struct JsonWebKeySet::Key {
    std::optional<std::string> id;
    // The one algorithm the key's type verifies: RS256 for RSA, ES256 for P-256.
    std::string_view algorithm;
    // The key's own "alg", when it names one.
    std::optional<std::string> declaredAlgorithm;
    // Not null for a key in a set, since usableKey() drops an entry whose import failed.
    PublicKeyHolder key;
};

namespace {

// Decides whether one entry of the key document can be used. Null means that it is skipped,
// whether it is malformed, meant for something other than signatures, of a type not handled here,
// or refused on import. One odd entry thus does not cost the provider's other keys.
std::unique_ptr<JsonWebKeySet::Key> usableKey(const Json& jwk) {
    if (!jwk.is_object()) return nullptr;
    const std::string* type = stringMember(jwk, "kty");
    const std::string* use = stringMember(jwk, "use");
    if (!type || !isStringOrAbsent(jwk, "kid") || !isStringOrAbsent(jwk, "alg") || !isStringOrAbsent(jwk, "use") ||
        (use && *use != "sig")) {
        return nullptr;
    }
    auto key = std::make_unique<JsonWebKeySet::Key>();
    if (*type == "RSA") {
        key->algorithm = kRs256;
        key->key = rsaKey(jwk);
    } else if (*type == "EC") {
        key->algorithm = kEs256;
        key->key = p256Key(jwk);
    }
    // A "kty" other than RSA or EC matches neither branch above and ends here as well, with the
    // key still null.
    if (!key->key) return nullptr;
    if (const std::string* id = stringMember(jwk, "kid")) key->id = *id;
    if (const std::string* algorithm = stringMember(jwk, "alg")) key->declaredAlgorithm = *algorithm;
    return key;
}

// JOSE writes an ECDSA signature as r and s, 32 bytes each; OpenSSL reads DER.
// Nothing for any other length.
std::vector<std::uint8_t> derEcdsaSignature(std::span<const std::uint8_t> rs) {
    if (rs.size() != 2 * kP256CoordinateBytes) return {};
    const EcdsaSignatureHolder signature(ECDSA_SIG_new());
    BignumHolder r(BN_bin2bn(rs.data(), kP256CoordinateBytes, nullptr));
    BignumHolder s(BN_bin2bn(rs.data() + kP256CoordinateBytes, kP256CoordinateBytes, nullptr));
    // ECDSA_SIG_set0() takes over r and s only when it succeeds. On failure the holders still free
    // them; after success they must let go, or both numbers would be freed twice.
    if (!signature || !r || !s || ECDSA_SIG_set0(signature.get(), r.get(), s.get()) != 1) return {};
    // The signature owns them now.
    r.release();
    s.release();
    // The first call only measures, the second writes. DER length varies with the values: a number
    // whose top bit is set gets an extra zero byte, so a P-256 signature takes up to 2 + 2 * (2 +
    // 33) = 72 bytes. The second call moves the pointer it is given, hence the separate cursor.
    const int size = i2d_ECDSA_SIG(signature.get(), nullptr);
    if (size <= 0) return {};
    std::vector<std::uint8_t> der(static_cast<std::size_t>(size));
    unsigned char* cursor = der.data();
    i2d_ECDSA_SIG(signature.get(), &cursor);
    return der;
}

bool signatureVerifies(const CompactJws& jws, const JsonWebKeySet::Key& key) {
    // Declared outside the branch because the span below may point into it until the verification
    // is over.
    std::vector<std::uint8_t> der;
    std::span<const std::uint8_t> signature = jws.signature;
    if (key.algorithm == kEs256) {
        der = derEcdsaSignature(jws.signature);
        signature = der;
    }
    const DigestContextHolder context(EVP_MD_CTX_new());
    // An empty signature stops here, which is also how a failed conversion to DER shows itself.
    // What is hashed is the signing input as received, with SHA-256 for both algorithms.
    return context && !signature.empty() &&
           EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key.key.get()) == 1 &&
           EVP_DigestVerify(context.get(), signature.data(), signature.size(),
                            reinterpret_cast<const unsigned char*>(jws.signingInput.data()),
                            jws.signingInput.size()) == 1;
}

JwsVerification refused(std::string reason) { return {JwsVerification::Status::Refused, std::move(reason)}; }

// get_ref() throws when an entry is not a string, so the type of every array entry is checked
// before one is compared. An array mixing strings with other values is refused even if it holds
// the client id, and an empty array names nobody.
bool namesAudience(const Json& audience, const std::string& clientId) {
    const auto isClient = [&](const Json& entry) { return entry.get_ref<const std::string&>() == clientId; };
    if (audience.is_string()) return isClient(audience);
    return audience.is_array() &&
           std::all_of(audience.begin(), audience.end(), [](const Json& entry) { return entry.is_string(); }) &&
           std::any_of(audience.begin(), audience.end(), isClient);
}

}  // namespace

// The bytes FB FF become "+/8=" in standard base64 and "-_8" here.
std::string base64UrlEncode(std::span<const std::uint8_t> bytes) {
    std::string text = base64Encode(bytes);
    while (!text.empty() && text.back() == '=') text.pop_back();
    std::replace(text.begin(), text.end(), '+', '-');
    std::replace(text.begin(), text.end(), '/', '_');
    return text;
}

std::optional<std::vector<std::uint8_t>> base64UrlDecode(std::string_view text) {
    // Into the standard alphabet, which the URL-safe one shares but for two
    // characters; padding and those two must not be there already.
    std::string standard(text);
    for (char& c : standard) {
        if (c == '+' || c == '/' || c == '=') return std::nullopt;
        if (c == '-') c = '+';
        if (c == '_') c = '/';
    }
    // The padding is not put back, so this relies on base64Decode() taking unpadded text such as
    // "+/8".
    return base64Decode(standard);
}

std::variant<CompactJws, std::string> parseCompactJws(std::string_view token) {
    const auto firstDot = token.find('.');
    // Without the test for npos, firstDot + 1 would wrap round to 0 and the search would start
    // over. In "a.b.c" the dots are at 1 and 3, so the payload is the single character at 2.
    const auto secondDot = firstDot == std::string_view::npos ? firstDot : token.find('.', firstDot + 1);
    if (secondDot == std::string_view::npos || token.find('.', secondDot + 1) != std::string_view::npos) {
        return "the token is not three parts joined by \".\"";
    }
    auto header = decodeObject(token.substr(0, firstDot));
    if (!header) return "the token's header is not a base64url JSON object";
    auto payload = decodeObject(token.substr(firstDot + 1, secondDot - firstDot - 1));
    if (!payload) return "the token's payload is not a base64url JSON object";
    auto signature = base64UrlDecode(token.substr(secondDot + 1));
    if (!signature) return "the token's signature is not base64url";
    // The signing input is cut from the token itself. Writing the parsed JSON out again could
    // change spacing or member order, and the signature would no longer match.
    return CompactJws{std::move(*header), std::move(*payload), std::string(token.substr(0, secondDot)),
                      std::move(*signature)};
}

// These are defaulted here and not in the header because destroying a unique_ptr<Key> needs the
// complete Key.
JsonWebKeySet::JsonWebKeySet() = default;
JsonWebKeySet::~JsonWebKeySet() = default;
JsonWebKeySet::JsonWebKeySet(JsonWebKeySet&&) noexcept = default;
JsonWebKeySet& JsonWebKeySet::operator=(JsonWebKeySet&&) noexcept = default;

// A document that is no object is turned away by the same test, since find() gives end() for it.
// An empty set is a valid result: {"keys": []}, or a list in which no key is usable.
std::optional<JsonWebKeySet> JsonWebKeySet::parse(const Json& document) {
    const OpenSslErrorMark errors;
    const auto keys = document.find("keys");
    if (keys == document.end() || !keys->is_array()) return std::nullopt;
    JsonWebKeySet set;
    for (const Json& jwk : *keys) {
        if (auto key = usableKey(jwk)) set.keys_.push_back(std::move(key));
    }
    return set;
}

std::size_t JsonWebKeySet::size() const { return keys_.size(); }

JwsVerification verifyJws(const CompactJws& jws, const JsonWebKeySet& keys) {
    const OpenSslErrorMark errors;
    const std::string* algorithm = stringMember(jws.header, "alg");
    // The header only selects among the two names. Each key must also be of the matching type
    // below, so a token cannot have an RSA key used in another way by naming another algorithm.
    if (!algorithm || (*algorithm != kRs256 && *algorithm != kEs256)) {
        return refused("the token's algorithm is not one this client accepts");
    }
    if (jws.header.contains("crit")) return refused("the token's header asks for extensions this client does not know");
    if (!isStringOrAbsent(jws.header, "kid")) return refused("the token's key id is not a string");

    const std::string* id = stringMember(jws.header, "kid");
    // These two tell the failures apart. If the token names "k2" and the set holds only "k1",
    // named stays false and the answer is UnknownKey. If "k2" is there but is an EC key while the
    // header says RS256, only suited stays false and the token is refused. A token without a key
    // id meets UnknownKey only when the set is empty.
    bool named = false;
    bool suited = false;
    for (const auto& key : keys.keys_) {
        // A key that has no id of its own does not match a token that names one.
        if (id && key->id != *id) continue;
        named = true;
        if (key->algorithm != *algorithm || (key->declaredAlgorithm && *key->declaredAlgorithm != *algorithm)) {
            continue;
        }
        suited = true;
        // A failed attempt does not end the search, as several keys may share an id or, without
        // one, fit the algorithm.
        if (signatureVerifies(jws, *key)) return {JwsVerification::Status::Verified, {}};
    }
    if (!named) return {JwsVerification::Status::UnknownKey, "the provider has no key of the token's key id"};
    if (!suited) return refused("the provider has no key for the token's algorithm");
    return refused("the token's signature does not verify");
}

// Checks run in a fixed order and the first failure is the one reported.
std::optional<std::string> checkIdTokenClaims(const Json& claims, const IdTokenExpectations& expected) {
    if (!claims.is_object()) return "the token's claims are not a JSON object";
    const std::string* issuer = stringMember(claims, "iss");
    if (!issuer || *issuer != expected.issuer) return "the token's issuer is not the provider's";
    const auto audience = claims.find("aud");
    if (audience == claims.end() || !namesAudience(*audience, expected.clientId)) {
        return "the token's audience does not include the client";
    }
    const std::string* party = stringMember(claims, "azp");
    const bool severalAudiences = audience->is_array() && audience->size() > 1;
    // An "azp" that is present but no string leaves party null and is refused too, rather than
    // being taken as absent.
    if ((severalAudiences || claims.contains("azp")) && (!party || *party != expected.clientId)) {
        return "the token's authorized party is not the client";
    }
    const auto expiry = numberMember(claims, "exp");
    if (!expiry) return "the token's expiry is not a number";
    // With now at 1000 and a skew of 120, an expiry of 880 is refused and 881 accepted. On the
    // other side, an issue time of 1120 is still accepted and 1121 is not.
    if (*expiry <= expected.now - expected.allowedSkewSeconds) return "the token has expired";
    const auto issuedAt = numberMember(claims, "iat");
    if (!issuedAt) return "the token's issue time is not a number";
    if (*issuedAt > expected.now + expected.allowedSkewSeconds) return "the token is issued in the future";
    const std::string* subject = stringMember(claims, "sub");
    if (!subject || subject->empty()) return "the token names no subject";
    // A nonce or hosted domain in the token is ignored when none is expected.
    if (expected.nonce) {
        const std::string* nonce = stringMember(claims, "nonce");
        if (!nonce || !secretsEqual(*nonce, *expected.nonce)) return "the token's nonce is not the sign-in's";
    }
    if (expected.hostedDomain) {
        const std::string* domain = stringMember(claims, "hd");
        if (!domain || *domain != *expected.hostedDomain) return "the token's hosted domain is not the requested one";
    }
    return std::nullopt;
}

}  // namespace pallad::platform::oidc
