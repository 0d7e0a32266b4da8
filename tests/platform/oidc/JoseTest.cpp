/*
 * Checks the steps an ID token goes through: base64url decoding, splitting the compact form,
 * reading the published key set, verifying the signature and judging the claims. Parsing yields
 * either the token's parts or a reason as text, and the parts then go to verification with a key
 * set. The claims are checked apart from that, on plain JSON without a signed token. Most tests
 * walk a table whose rows differ from a good input in one point, so that a refusal can be traced
 * to that point. Reasons must not repeat parts of the token.
 */
#include <gtest/gtest.h>

#include <functional>
#include <numeric>

#include "platform/oidc/Jose.h"
#include "support/TestJose.h"

namespace pallad::test {
namespace {

using namespace platform::oidc;
using Status = JwsVerification::Status;

// Key generation is slow under the sanitizers: one key of each kind serves
// every test.
const TestSigningKey& rsaKey() {
    // A local static is made on the first call and kept until the program ends, so a filtered run
    // pays for just the keys it uses and the returned reference stays valid.
    static const TestSigningKey key = TestSigningKey::rsa();
    return key;
}
// A second key of the same kind lets a signature fail because of the key itself and not because of
// its type.
const TestSigningKey& otherRsaKey() {
    static const TestSigningKey key = TestSigningKey::rsa();
    return key;
}
const TestSigningKey& ecKey() {
    static const TestSigningKey key = TestSigningKey::p256();
    return key;
}
const TestSigningKey& otherEcKey() {
    static const TestSigningKey key = TestSigningKey::p256();
    return key;
}

// The span points into the text without copying it, so the text must outlive every use of the
// span.
std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::vector<std::string> partsOf(const std::string& token) {
    // Starting with one empty part keeps empty parts visible: "a..b" gives "a", "" and "b", and a
    // token that ends in a dot has an empty last part.
    std::vector<std::string> parts{""};
    for (const char c : token) {
        if (c == '.') {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    return parts;
}

// Replaces one part and leaves the others as they were. Nothing is signed again, so a new payload
// keeps the old signature. An index beyond the last part throws.
std::string withPart(const std::string& token, std::size_t index, const std::string& part) {
    auto parts = partsOf(token);
    parts.at(index) = part;
    std::string joined = parts.front();
    for (std::size_t i = 1; i < parts.size(); ++i) joined += "." + parts[i];
    return joined;
}

bool echoesToken(const std::string& reason, const std::string& token) {
    for (const auto& part : partsOf(token)) {
        // Empty parts are skipped because an empty string is found in any text. A very short part
        // matches easily: with the signature "A" used below, a reason containing a capital A
        // counts as an echo.
        if (!part.empty() && reason.find(part) != std::string::npos) return true;
    }
    return false;
}

// The key id is given separately from the key, so a header can name a key other than the one that
// signs.
Json headerFor(const TestSigningKey& key, const char* kid) { return {{"alg", key.algorithm()}, {"kid", kid}}; }

// A document that is refused makes value() throw, which fails the test at once.
JsonWebKeySet keySet(const std::vector<Json>& jwks) { return JsonWebKeySet::parse(Json{{"keys", jwks}}).value(); }

// The object is taken by value, here and in without(), so the caller's key stays unchanged and can
// serve many rows.
Json with(Json object, const char* member, Json value) {
    object[member] = std::move(value);
    return object;
}

Json without(Json object, const char* member) {
    object.erase(member);
    return object;
}

TEST(Jose, Base64UrlRoundTripsAndRefusesOtherForms) {
    // 0xfb and 0xff give the two characters where the alphabets differ.
    EXPECT_EQ(base64UrlEncode(std::vector<std::uint8_t>{0xfb, 0xff, 0xbf}), "-_-_");
    // Lengths with two, one and no padding characters left off.
    for (const std::size_t length : {0, 1, 2, 3, 4, 5, 32, 64}) {
        std::vector<std::uint8_t> bytes(length);
        // The values wrap after 0xff: they run from 0xf8 to 0xff and go on at 0x00, so the longer
        // inputs cover both ends of the byte range. Length 0 must decode to an empty result, not
        // to a failure.
        std::iota(bytes.begin(), bytes.end(), std::uint8_t{0xf8});
        const std::string text = base64UrlEncode(bytes);
        EXPECT_EQ(text, base64Url(bytes)) << length;
        EXPECT_EQ(base64UrlDecode(text), bytes) << length;
    }
    using namespace std::literals;
    // A lone "A" carries six bits, too few for a byte. The sv suffix keeps the zero character at
    // the end of the last text, which a plain C string would lose.
    for (const std::string_view text : {"-_8="sv, "-_-_===="sv, "AA=="sv, "+/8"sv, "A"sv, "AB C"sv, "AB\n"sv, "AB.C"sv,
                                        "QUJD\0"sv}) {
        EXPECT_FALSE(base64UrlDecode(text)) << text;
    }
}

TEST(Jose, ParsesTheCompactForm) {
    const std::string header = base64Url(bytesOf(R"({"alg":"ES256","kid":"k"})"));
    const std::string payload = base64Url(bytesOf(R"({"sub":"1"})"));
    const std::vector<std::uint8_t> signature{0xfb, 0xff, 0x00};

    const auto parsed = parseCompactJws(header + "." + payload + "." + base64Url(signature));
    // The message is evaluated when the assertion fails, and then the result does hold the reason;
    // otherwise std::get would throw.
    ASSERT_TRUE(std::holds_alternative<CompactJws>(parsed)) << std::get<std::string>(parsed);
    const auto& jws = std::get<CompactJws>(parsed);
    EXPECT_EQ(jws.header, (Json{{"alg", "ES256"}, {"kid", "k"}}));
    EXPECT_EQ(jws.payload, (Json{{"sub", "1"}}));
    // The signature covers the encoded text exactly as it was received. JSON written out anew
    // could differ in spacing or member order, so the original characters must be kept.
    EXPECT_EQ(jws.signingInput, header + "." + payload);
    EXPECT_EQ(jws.signature, signature);

    // The unsigned form parses; verification refuses it.
    const auto unsignedForm = parseCompactJws(header + "." + payload + ".");
    ASSERT_TRUE(std::holds_alternative<CompactJws>(unsignedForm));
    EXPECT_TRUE(std::get<CompactJws>(unsignedForm).signature.empty());
}

TEST(Jose, RefusesMalformedCompactForms) {
    // 25 bytes: base64url leaves two padding characters off.
    const std::string header = base64Url(bytesOf(R"({"alg":"RS256","kid":"a"})"));
    const std::string payload = base64Url(bytesOf(R"({"sub":"1"})"));
    // This is well-formed base64url, as are the header and payload above, so a row fails because
    // of the part it changes. The padded rows likewise carry the right amount of padding, which
    // leaves the padding itself as the reason.
    const std::string signature = "c2lnbmF0dXJl";
    const auto json = [](std::string_view text) { return base64Url(bytesOf(text)); };
    const struct {
        const char* name;
        std::string token;
    } cases[] = {
        {"empty", ""},
        {"two parts", header + "." + payload},
        {"four parts", header + "." + payload + "." + signature + "." + signature},
        {"no header", "." + payload + "." + signature},
        {"no payload", header + ".." + signature},
        {"padded header", header + "==." + payload + "." + signature},
        {"padded signature", header + "." + payload + ".AQI="},
        {"standard alphabet", header + "." + payload + ".+/8"},
        {"a length no bytes have", header + "." + payload + ".A"},
        {"a blank inside", header + "." + payload.substr(0, 4) + " " + payload.substr(4) + "." + signature},
        {"header not JSON", json("alg") + "." + payload + "." + signature},
        {"header with text after the object", json(R"({"alg":"RS256"}x)") + "." + payload + "." + signature},
        {"header not UTF-8", json("{\"alg\":\"\xff\"}") + "." + payload + "." + signature},
        {"header an array", json(R"(["alg","RS256"])") + "." + payload + "." + signature},
        {"payload null", header + "." + json("null") + "." + signature},
        {"payload a string", header + "." + json(R"("sub")") + "." + signature},
    };
    for (const auto& c : cases) {
        const auto parsed = parseCompactJws(c.token);
        // Has to stop the test on failure, since the next line takes the reason out of the result
        // and would throw without one.
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << c.name;
        EXPECT_FALSE(echoesToken(std::get<std::string>(parsed), c.token)) << c.name;
    }
}

TEST(Jose, KeySetDocumentMustHoldAKeysArray) {
    // A document of the wrong shape is refused as a whole. An empty "keys" array, checked after
    // the loop, is a valid set that holds no keys.
    for (const Json& document : {Json::array(), Json("keys"), Json::object(), Json{{"keys", Json::object()}},
                                 Json{{"keys", "RSA"}}, Json{{"key", Json::array()}}}) {
        EXPECT_FALSE(JsonWebKeySet::parse(document)) << document.dump();
    }
    EXPECT_EQ(keySet({}).size(), 0u);
}

TEST(Jose, KeySetSkipsKeysItCannotUse) {
    const Json rsa = rsaKey().publicJwk("r");
    const Json ec = ecKey().publicJwk("e");
    // Shows that both unchanged keys are usable, so a key skipped below is skipped because of its
    // row's change.
    ASSERT_EQ(keySet({rsa, ec}).size(), 2u);

    // The numbers are stored with the highest byte first, so the last byte holds the lowest bit.
    // An RSA modulus is a product of odd primes, and flipping that bit makes it even. For one x
    // the curve has at most two y values, y and p - y, so the same flip takes the point off the
    // curve, but for a negligible chance.
    auto evenModulus = base64UrlDecode(rsa["n"].get<std::string>()).value();
    evenModulus.back() ^= 1;
    auto offCurveY = base64UrlDecode(ec["y"].get<std::string>()).value();
    offCurveY.back() ^= 1;
    // Rows aim at a single rule where they can: 1025 bytes of 0xff make 8200 bits and an odd
    // number, so the size is at fault and not evenness.
    const struct {
        const char* name;
        Json jwk;
    } cases[] = {
        {"RSA of 2047 bits", TestSigningKey::rsa(2047).publicJwk("short")},
        {"encryption key", with(rsa, "use", "enc")},
        {"use not a string", with(ec, "use", true)},
        {"kid not a string", with(rsa, "kid", 7)},
        {"alg not a string", with(ec, "alg", Json::array({"ES256"}))},
        {"no kty", without(rsa, "kty")},
        {"kty in lower case", with(ec, "kty", "ec")},
        {"symmetric key", {{"kty", "oct"}, {"kid", "s"}, {"k", "c2VjcmV0"}}},
        {"no n", without(rsa, "n")},
        {"n a number", with(rsa, "n", 65537)},
        {"n empty", with(rsa, "n", "")},
        {"n padded", with(rsa, "n", rsa["n"].get<std::string>() + "=")},
        {"n even", with(rsa, "n", base64Url(evenModulus))},
        {"n of 8200 bits", with(rsa, "n", base64Url(std::vector<std::uint8_t>(1025, 0xff)))},
        {"no e", without(rsa, "e")},
        {"e zero", with(rsa, "e", "AA")},
        {"e one", with(rsa, "e", "AQ")},
        {"e even", with(rsa, "e", "AQAA")},
        {"e of 72 bits", with(rsa, "e", base64Url(std::vector<std::uint8_t>(9, 0x01)))},
        {"curve P-384", with(ec, "crv", "P-384")},
        {"no crv", without(ec, "crv")},
        {"x of 31 bytes", with(ec, "x", base64Url(std::vector<std::uint8_t>(31, 0x01)))},
        {"x of 33 bytes", with(ec, "x", base64Url(std::vector<std::uint8_t>(33, 0x01)))},
        {"no y", without(ec, "y")},
        {"y an object", with(ec, "y", Json::object())},
        {"point off the curve", with(ec, "y", base64Url(offCurveY))},
        {"a string for a key", "RSA"},
        {"null for a key", nullptr},
    };
    for (const auto& c : cases) {
        // The good key comes after the row's key, so a size of one shows two things: the row's key
        // was dropped, and reading went on to the next.
        const auto set = JsonWebKeySet::parse(Json{{"keys", Json::array({c.jwk, rsa})}});
        ASSERT_TRUE(set) << c.name;
        EXPECT_EQ(set->size(), 1u) << c.name;
    }
}

JwsVerification verify(const std::string& token, const std::vector<Json>& published) {
    const auto parsed = parseCompactJws(token);
    if (const auto* reason = std::get_if<std::string>(&parsed)) {
        // A token that does not parse is a mistake in the row, as the tables below test
        // verification alone. ASSERT macros need a function that returns nothing, so the failure
        // is recorded and a default result returned.
        ADD_FAILURE() << *reason;
        return {};
    }
    return verifyJws(std::get<CompactJws>(parsed), keySet(published));
}

TEST(Jose, VerifiesOnlyAcceptedAlgorithmsWithTheKeysTheyName) {
    const Json payload = {{"sub", "1"}};
    const Json rsa = rsaKey().publicJwk("r1");
    const Json ec = ecKey().publicJwk("e1");
    // Without their own "alg", so that only the token's algorithm decides.
    const Json anyAlgRsa = without(rsa, "alg");
    const Json anyAlgEc = without(ec, "alg");
    // The good tokens are shared by several rows, which alter a part of them or change the
    // published keys instead.
    const std::string goodRsa = signJws(headerFor(rsaKey(), "r1"), payload, rsaKey());
    const std::string goodEc = signJws(headerFor(ecKey(), "e1"), payload, ecKey());
    const std::string ecSignature = partsOf(goodEc).at(2);
    const auto ecSignatureBytes = base64UrlDecode(ecSignature).value();
    auto longEcSignature = ecSignatureBytes;
    longEcSignature.push_back(0);
    // ES256 signatures are 64 bytes, two numbers of 32, so these are one byte too long and one too
    // short. The span views ecSignatureBytes, which has to stay in scope until the table is built.
    const std::span<const std::uint8_t> shortEcSignature(ecSignatureBytes.data(), ecSignatureBytes.size() - 1);

    // UnknownKey is expected when the token names a key id that no published key carries,
    // including when the keys have no ids. Without a kid the result is Refused even if no key
    // fits. In the two rows where a header names a key of the other type, the key that would
    // verify is published under another id, so trying it anyway would show. The HS256 rows use the
    // public key as the shared secret; anyone can know it, so such a signature proves nothing.
    const struct {
        const char* name;
        std::string token;
        // The order matters for the tokens without a kid: a key of the right type that does not
        // fit comes first, so verification must go on past it.
        std::vector<Json> published;
        Status status;
    } cases[] = {
        {"RS256", goodRsa, {ec, rsa}, Status::Verified},
        {"ES256", goodEc, {rsa, ec}, Status::Verified},
        {"key without its own alg", goodRsa, {anyAlgRsa}, Status::Verified},
        {"no kid, RSA keys tried in turn",
         signJws({{"alg", "RS256"}}, payload, rsaKey()),
         {otherRsaKey().publicJwk("r0"), ec, rsa},
         Status::Verified},
        {"no kid, P-256 keys tried in turn",
         signJws({{"alg", "ES256"}}, payload, ecKey()),
         {otherEcKey().publicJwk("e0"), rsa, ec},
         Status::Verified},

        {"RS256 by another key", signJws(headerFor(rsaKey(), "r1"), payload, otherRsaKey()), {rsa}, Status::Refused},
        {"ES256 by another key", signJws(headerFor(ecKey(), "e1"), payload, otherEcKey()), {ec}, Status::Refused},
        {"no kid, by a key not published", signJws({{"alg", "ES256"}}, payload, otherEcKey()), {ec}, Status::Refused},
        {"tampered payload", withPart(goodRsa, 1, base64Url(bytesOf(R"({"sub":"2"})"))), {rsa}, Status::Refused},
        {"ES256 signature of 63 bytes", withPart(goodEc, 2, base64Url(shortEcSignature)), {ec}, Status::Refused},
        {"ES256 signature of 65 bytes", withPart(goodEc, 2, base64Url(longEcSignature)), {ec}, Status::Refused},
        {"ES256 signature empty", withPart(goodEc, 2, ""), {ec}, Status::Refused},

        {"alg none", compactJws({{"alg", "none"}, {"kid", "r1"}}, payload, {}), {rsa}, Status::Refused},
        {"alg none without kid", compactJws({{"alg", "none"}}, payload, {}), {rsa, ec}, Status::Refused},
        {"HS256 keyed with the public key's PEM",
         hs256Jws({{"alg", "HS256"}, {"kid", "r1"}}, payload, bytesOf(rsaKey().publicKeyPem())),
         {rsa},
         Status::Refused},
        {"HS256 keyed with the public key's DER",
         hs256Jws({{"alg", "HS256"}}, payload, rsaKey().publicKeyDer()),
         {rsa},
         Status::Refused},
        // Signed correctly, so only the algorithm check refuses them.
        {"RS384 header", signJws({{"alg", "RS384"}, {"kid", "r1"}}, payload, rsaKey()), {anyAlgRsa}, Status::Refused},
        {"PS256 header", signJws({{"alg", "PS256"}, {"kid", "r1"}}, payload, rsaKey()), {anyAlgRsa}, Status::Refused},
        {"ES512 header", signJws({{"alg", "ES512"}, {"kid", "e1"}}, payload, ecKey()), {anyAlgEc}, Status::Refused},
        {"alg in lower case", signJws({{"alg", "rs256"}, {"kid", "r1"}}, payload, rsaKey()), {anyAlgRsa},
         Status::Refused},
        {"no alg", signJws({{"kid", "r1"}}, payload, rsaKey()), {anyAlgRsa}, Status::Refused},
        {"alg not a string", signJws({{"alg", 256}, {"kid", "r1"}}, payload, rsaKey()), {anyAlgRsa}, Status::Refused},
        {"crit",
         signJws({{"alg", "RS256"}, {"kid", "r1"}, {"crit", {"exp"}}, {"exp", 1}}, payload, rsaKey()),
         {rsa},
         Status::Refused},

        {"RS256 header naming an EC key",
         signJws(headerFor(rsaKey(), "e1"), payload, rsaKey()),
         {with(anyAlgRsa, "kid", "r2"), anyAlgEc},
         Status::Refused},
        {"ES256 header naming an RSA key",
         signJws(headerFor(ecKey(), "r1"), payload, ecKey()),
         {anyAlgRsa, with(anyAlgEc, "kid", "e2")},
         Status::Refused},
        {"key's own alg differs", goodRsa, {with(rsa, "alg", "RS512")}, Status::Refused},
        {"EC key claiming RS256", signJws(headerFor(rsaKey(), "e1"), payload, rsaKey()), {with(ec, "alg", "RS256")},
         Status::Refused},
        {"no kid, no key of the type", signJws({{"alg", "ES256"}}, payload, ecKey()), {anyAlgRsa}, Status::Refused},
        {"kid not a string", signJws({{"alg", "RS256"}, {"kid", 1}}, payload, rsaKey()), {rsa}, Status::Refused},

        {"unknown kid", signJws(headerFor(rsaKey(), "r2"), payload, rsaKey()), {rsa, ec}, Status::UnknownKey},
        {"kid against no keys", goodRsa, {}, Status::UnknownKey},
        {"kid against keys without ids", goodRsa, {without(rsa, "kid")}, Status::UnknownKey},
    };
    for (const auto& c : cases) {
        const auto result = verify(c.token, c.published);
        EXPECT_EQ(result.status, c.status) << c.name << ": " << result.reason;
        // Holds for verified tokens too, whose reason must not contain a part of the token either.
        EXPECT_FALSE(echoesToken(result.reason, c.token)) << c.name;
    }
}

// A fixed time keeps the results independent of the machine's clock. As a double it makes most
// times below floating-point JSON numbers, which is why one row casts to an integer.
constexpr double kNow = 1'700'000'000;

TEST(Jose, IdTokenClaims) {
    // Claims that pass as they stand. Each row edits a copy of them, of the expectations, or of
    // both.
    const Json issued = {{"iss", "https://id.example"}, {"aud", "client-1"}, {"sub", "user-1"},
                         {"exp", kNow + 600},          {"iat", kNow - 5},    {"nonce", "nonce-1"}};
    // The last two values are the current time and the allowed clock skew of 120 seconds. No
    // hosted domain is asked for unless a row sets one.
    const IdTokenExpectations expected{"https://id.example", "client-1", "nonce-1", std::nullopt, kNow, 120};

    using Edit = std::function<void(Json& claims, IdTokenExpectations& expected)>;
    const auto claim = [](const char* name, Json value) -> Edit {
        // Captures by value because the edit runs in the loop below, long after the parameters of
        // this call are gone.
        return [=](Json& claims, IdTokenExpectations&) { claims[name] = value; };
    };
    const auto noClaim = [](const char* name) -> Edit {
        return [=](Json& claims, IdTokenExpectations&) { claims.erase(name); };
    };
    const auto withDomain = [](Json domain) -> Edit {
        return [=](Json& claims, IdTokenExpectations& expectations) {
            expectations.hostedDomain = "example.com";
            // A null domain leaves the claim out while the expectation stays set, which makes the
            // row where a domain is asked for and none is given.
            if (!domain.is_null()) claims["hd"] = domain;
        };
    };
    const Json twoAudiences = Json::array({"other", "client-1"});
    // The two time limits differ at the edge. An expiry 119 seconds ago passes and one 120 seconds
    // ago is refused, while an issue time 120 seconds ahead passes and 121 is refused. An expiry
    // of UINT64_MAX must be accepted without overflowing. An azp claim is needed with several
    // audiences and optional with one, but must name the client whenever it is there.
    const struct {
        const char* name;
        Edit edit;
        // A word of the reason, or nothing when accepted.
        const char* refusal;
    } cases[] = {
        {"as issued", [](Json&, IdTokenExpectations&) {}, nullptr},
        {"aud an array holding the client", claim("aud", Json::array({"client-1"})), nullptr},
        {"several audiences, azp the client",
         [&](Json& claims, IdTokenExpectations&) {
             claims["aud"] = twoAudiences;
             claims["azp"] = "client-1";
         },
         nullptr},
        {"one audience, azp the client", claim("azp", "client-1"), nullptr},
        {"expired within the skew", claim("exp", kNow - 119), nullptr},
        {"exp fractional", claim("exp", kNow + 0.5), nullptr},
        {"exp far ahead", claim("exp", UINT64_MAX), nullptr},
        {"iat ahead within the skew", claim("iat", kNow + 120), nullptr},
        {"iat an integer", claim("iat", static_cast<std::int64_t>(kNow)), nullptr},
        {"iat negative", claim("iat", -1), nullptr},
        {"no nonce asked for",
         [](Json& claims, IdTokenExpectations& expectations) {
             expectations.nonce.reset();
             claims.erase("nonce");
         },
         nullptr},
        {"hd as asked", withDomain("example.com"), nullptr},

        {"not an object", [](Json& claims, IdTokenExpectations&) { claims = Json::array(); }, "JSON object"},
        {"another issuer", claim("iss", "https://attacker.example"), "issuer"},
        {"issuer with a slash after it", claim("iss", "https://id.example/"), "issuer"},
        {"no issuer", noClaim("iss"), "issuer"},
        {"issuer a number", claim("iss", 1), "issuer"},
        {"another audience", claim("aud", "attacker"), "audience"},
        {"aud an array without the client", claim("aud", Json::array({"attacker"})), "audience"},
        {"aud an empty array", claim("aud", Json::array()), "audience"},
        {"aud an array of not only strings", claim("aud", Json::array({"client-1", 7})), "audience"},
        {"aud an object", claim("aud", {{"client-1", true}}), "audience"},
        {"no audience", noClaim("aud"), "audience"},
        {"several audiences, no azp", claim("aud", twoAudiences), "authorized party"},
        {"several audiences, azp another",
         [&](Json& claims, IdTokenExpectations&) {
             claims["aud"] = twoAudiences;
             claims["azp"] = "other";
         },
         "authorized party"},
        {"one audience, azp another", claim("azp", "other"), "authorized party"},
        {"azp a number", claim("azp", 1), "authorized party"},
        {"expired at the edge of the skew", claim("exp", kNow - 120), "expired"},
        {"expired beyond the skew", claim("exp", kNow - 121), "expired"},
        {"exp a string", claim("exp", "1800000000"), "expiry"},
        {"exp a boolean", claim("exp", true), "expiry"},
        {"no exp", noClaim("exp"), "expiry"},
        {"iat beyond the skew", claim("iat", kNow + 121), "future"},
        {"iat null", claim("iat", nullptr), "issue time"},
        {"no iat", noClaim("iat"), "issue time"},
        {"no sub", noClaim("sub"), "subject"},
        {"sub empty", claim("sub", ""), "subject"},
        {"sub a number", claim("sub", 1), "subject"},
        {"no nonce", noClaim("nonce"), "nonce"},
        {"another nonce", claim("nonce", "nonce-2"), "nonce"},
        {"nonce a number", claim("nonce", 1), "nonce"},
        {"hd asked, none given", withDomain(nullptr), "hosted domain"},
        {"hd another", withDomain("attacker.example"), "hosted domain"},
        {"hd a list", withDomain(Json::array({"example.com"})), "hosted domain"},
    };
    for (const auto& c : cases) {
        // Fresh copies for each row keep one edit from reaching the next.
        Json claims = issued;
        IdTokenExpectations expectations = expected;
        c.edit(claims, expectations);
        const auto refusal = checkIdTokenClaims(claims, expectations);
        if (!c.refusal) {
            EXPECT_EQ(refusal, std::nullopt) << c.name;
            // An accepted row ends here, because the checks below read a reason that it does not
            // have.
            continue;
        }
        ASSERT_TRUE(refusal) << c.name;
        // Looks for a word or two and not the whole sentence, so the wording around them may
        // change.
        EXPECT_NE(refusal->find(c.refusal), std::string::npos) << c.name << ": " << *refusal;
        // Several rows put "attacker" into a claim, so finding it would mean that the reason
        // quotes the token's own values.
        EXPECT_EQ(refusal->find("attacker"), std::string::npos) << c.name << ": " << *refusal;
    }
}

}  // namespace
}  // namespace pallad::test
