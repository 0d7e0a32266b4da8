/*
 * Makes key pairs with OpenSSL, exports their public halves as JWK, PEM or DER, and builds compact
 * JWS tokens from JSON. The token makers share one routine for the header and payload text, so the
 * bytes that are signed are the bytes that are sent. Signatures are then put into the form JOSE
 * expects, which for ES256 means turning OpenSSL's DER into two fixed-width numbers. OpenSSL
 * failures go through checkOpenSsl as they happen.
 */
#include "support/TestJose.h"

#include <algorithm>

#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/hmac.h>
#include <openssl/pem.h>

namespace pallad::test {
namespace {

using DigestContextPtr = std::unique_ptr<EVP_MD_CTX, OpenSslFree<EVP_MD_CTX_free>>;
using EcdsaSignaturePtr = std::unique_ptr<ECDSA_SIG, OpenSslFree<ECDSA_SIG_free>>;

constexpr int kP256CoordinateBytes = 32;

// A view, not a copy: the text must outlive the span. Passing a temporary is fine only within the
// same full expression, as signingInputOf does with dump().
std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string signingInputOf(const Json& header, const Json& payload) {
    return base64Url(bytesOf(header.dump())) + "." + base64Url(bytesOf(payload.dump()));
}

// Big-endian, at least `width` bytes long.
std::vector<std::uint8_t> bytesOfNumber(const BIGNUM* number, int width = 0) {
    // BN_bn2binpad fails when the buffer is smaller than the number, hence the maximum. A 31-byte
    // coordinate with width 32 gets one leading zero byte; with width 0 the exponent 65537 takes
    // its minimal 3 bytes. Zero with width 0 would give an empty buffer and fail the check.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max(BN_num_bytes(number), width)));
    checkOpenSsl(BN_bn2binpad(number, bytes.data(), static_cast<int>(bytes.size())) > 0, "BN_bn2binpad");
    return bytes;
}

std::vector<std::uint8_t> keyNumber(EVP_PKEY* key, const char* name, int width = 0) {
    // Starting from null makes OpenSSL allocate the number, which the caller must then free;
    // `owned` does so.
    BIGNUM* number = nullptr;
    checkOpenSsl(EVP_PKEY_get_bn_param(key, name, &number) == 1, name);
    const BignumPtr owned(number);
    return bytesOfNumber(owned.get(), width);
}

// What OpenSSL signs in DER, JOSE writes as r and s of fixed width.
std::vector<std::uint8_t> rawEcdsaSignature(const std::vector<std::uint8_t>& der) {
    // d2i_ECDSA_SIG advances the pointer it is given, so it gets a copy.
    const unsigned char* cursor = der.data();
    const EcdsaSignaturePtr signature(d2i_ECDSA_SIG(nullptr, &cursor, static_cast<long>(der.size())));
    checkOpenSsl(signature != nullptr, "d2i_ECDSA_SIG");
    // DER drops leading zeros and adds a sign byte where needed, so its integers vary in length.
    // Padding both to 32 bytes makes the result 64 bytes every time, with r and s split in the
    // middle. The get0 numbers still belong to `signature`.
    auto raw = bytesOfNumber(ECDSA_SIG_get0_r(signature.get()), kP256CoordinateBytes);
    const auto s = bytesOfNumber(ECDSA_SIG_get0_s(signature.get()), kP256CoordinateBytes);
    raw.insert(raw.end(), s.begin(), s.end());
    return raw;
}

}  // namespace

TestSigningKey TestSigningKey::rsa(int bits) {
    // The key generator is variadic and reads the RSA size as size_t, so the cast is required: no
    // conversion happens for an int passed there.
    KeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<std::size_t>(bits)));
    checkOpenSsl(key != nullptr, "RSA key generation");
    return {std::move(key), true};
}

TestSigningKey TestSigningKey::p256() {
    KeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    checkOpenSsl(key != nullptr, "P-256 key generation");
    return {std::move(key), false};
}

Json TestSigningKey::publicJwk(const std::string& kid) const {
    Json jwk{{"kty", rsa_ ? "RSA" : "EC"}, {"kid", kid}, {"use", "sig"}, {"alg", algorithm()}};
    if (rsa_) {
        // RSA numbers go out at minimal length, whereas EC coordinates must keep the curve's full
        // width, leading zeros included.
        jwk["n"] = base64Url(keyNumber(get(), OSSL_PKEY_PARAM_RSA_N));
        jwk["e"] = base64Url(keyNumber(get(), OSSL_PKEY_PARAM_RSA_E));
    } else {
        jwk["crv"] = "P-256";
        jwk["x"] = base64Url(keyNumber(get(), OSSL_PKEY_PARAM_EC_PUB_X, kP256CoordinateBytes));
        jwk["y"] = base64Url(keyNumber(get(), OSSL_PKEY_PARAM_EC_PUB_Y, kP256CoordinateBytes));
    }
    return jwk;
}

std::string TestSigningKey::publicKeyPem() const {
    const BioPtr bio(BIO_new(BIO_s_mem()));
    checkOpenSsl(bio && PEM_write_bio_PUBKEY(bio.get(), get()) == 1, "PEM public key");
    char* data = nullptr;
    // The pointer leads into the BIO's own memory, so the text is copied before `bio` frees it.
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

std::vector<std::uint8_t> TestSigningKey::publicKeyDer() const {
    // The first call only measures; the second writes and moves `cursor` past the end, which is
    // why `der.data()` is not passed directly.
    const int size = i2d_PUBKEY(get(), nullptr);
    checkOpenSsl(size > 0, "DER public key");
    std::vector<std::uint8_t> der(static_cast<std::size_t>(size));
    unsigned char* cursor = der.data();
    i2d_PUBKEY(get(), &cursor);
    return der;
}

std::string base64Url(std::span<const std::uint8_t> bytes) {
    // Four characters for each started group of three bytes, plus the NUL that EVP_EncodeBlock
    // writes. One byte 0xff needs 5, comes back as "/w==" with length 4, and ends as "_w". Empty
    // input ends as an empty string.
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(),
                                       static_cast<int>(bytes.size()));
    text.resize(static_cast<std::size_t>(length));
    while (!text.empty() && text.back() == '=') text.pop_back();
    std::replace(text.begin(), text.end(), '+', '-');
    std::replace(text.begin(), text.end(), '/', '_');
    return text;
}

std::string compactJws(const Json& header, const Json& payload, std::span<const std::uint8_t> signature) {
    return signingInputOf(header, payload) + "." + base64Url(signature);
}

std::string signJws(const Json& header, const Json& payload, const TestSigningKey& key) {
    const std::string signingInput = signingInputOf(header, payload);
    const DigestContextPtr context(EVP_MD_CTX_new());
    // With no output buffer, EVP_DigestSign reports the largest size the signature can have.
    std::size_t size = 0;
    checkOpenSsl(context && EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) == 1 &&
                     EVP_DigestSign(context.get(), nullptr, &size, bytesOf(signingInput).data(),
                                    signingInput.size()) == 1,
                 "EVP_DigestSignInit");
    std::vector<std::uint8_t> signature(size);
    checkOpenSsl(EVP_DigestSign(context.get(), signature.data(), &size, bytesOf(signingInput).data(),
                                signingInput.size()) == 1,
                 "EVP_DigestSign");
    // An ECDSA signature in DER may be shorter than the size first reported, and leftover bytes
    // must not reach the parser or the token.
    signature.resize(size);
    if (std::string_view(key.algorithm()) == "ES256") signature = rawEcdsaSignature(signature);
    return signingInput + "." + base64Url(signature);
}

std::string hs256Jws(const Json& header, const Json& payload, std::span<const std::uint8_t> secret) {
    const std::string signingInput = signingInputOf(header, payload);
    // Room for the largest digest OpenSSL has; cut below to the 32 bytes SHA-256 yields.
    std::vector<std::uint8_t> mac(EVP_MAX_MD_SIZE);
    unsigned int size = 0;
    checkOpenSsl(HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()), bytesOf(signingInput).data(),
                      signingInput.size(), mac.data(), &size) != nullptr,
                 "HMAC");
    mac.resize(size);
    return signingInput + "." + base64Url(mac);
}

}  // namespace pallad::test
