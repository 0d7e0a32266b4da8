/*
 * Plays an OpenID Connect provider on a loopback HTTP server, so that a client's whole sign-in can
 * run against it. A request to /authorize leaves a Grant under a new code, /token trades that code
 * and its PKCE verifier for tokens, and /userinfo and /revoke look those tokens up again. Settings
 * made by the test bend single steps into faulty answers. What changes after construction lives in
 * State behind one mutex, so the request handler and the test can use it from different threads.
 */
#include "support/TestIdentityProvider.h"

#include <openssl/sha.h>

#include <random>

#include <fmt/format.h>

#include "support/TestPki.h"

namespace pallad::test {

// What an authorization request settles for later. The code exchange must repeat the redirect and
// match the challenge, the nonce goes into the ID token, and an audience adds a server code to the
// answer. A refresh token keeps a copy of it.
struct TestIdentityProvider::Grant {
    std::string redirectUri;
    std::string challenge;
    std::string nonce;
    std::optional<std::string> audience;
};

// Read and written with the mutex held. The mutex is not recursive, so code that runs under it,
// such as mint, tokensFor and idToken, must not call the provider's methods that lock.
struct TestIdentityProvider::State {
    mutable std::mutex mutex;
    Json user{{"sub", "248289761001"},
              {"email", "ada@example.org"},
              {"email_verified", true},
              {"name", "Ada Lovelace"},
              {"given_name", "Ada"},
              {"family_name", "Lovelace"},
              {"picture", "https://pictures.example.org/ada.png"}};
    IdTokenSigning signing = IdTokenSigning::Rsa;
    std::function<void(Json&, Json&)> tweak;
    std::optional<std::string> authorizationError;
    bool onlyRequiredClaims = false;
    bool userinfoNamesAnotherUser = false;
    bool userinfoUnavailable = false;
    bool wrongState = false;
    bool neverRedirects = false;
    TestSigningKey rsa = TestSigningKey::rsa();
    TestSigningKey ec = TestSigningKey::p256();
    // Left out of /jwks, so a signature made with it matches no key a client can fetch.
    TestSigningKey unpublished = TestSigningKey::rsa();
    // Part of both key ids: the first rotation turns "rsa-1" into "rsa-2", which a client holding
    // the old key set will not find there.
    int keyGeneration = 1;
    std::map<std::string, std::string> lastAuthorization;
    std::map<std::string, Grant> codes;
    std::map<std::string, Grant> refreshTokens;
    std::set<std::string> accessTokens;
    std::vector<std::string> revoked;
    // Grows only: a secret stays listed after it is used up or revoked.
    std::vector<std::string> issued;
    std::size_t keySetFetches = 0;
    int serial = 0;
    std::mt19937_64 random{std::random_device{}()};

    std::string rsaKid() const { return "rsa-" + std::to_string(keyGeneration); }
    std::string ecKid() const { return "ec-" + std::to_string(keyGeneration); }
    std::string mint(const char* kind) {
        // The serial keeps secrets distinct whatever the random part is. The first code reads
        // "code-1-" and then 16 hex digits.
        auto secret = fmt::format("{}-{}-{:016x}", kind, ++serial, random());
        issued.push_back(secret);
        return secret;
    }
};

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A percent sign without two hex digits after it stays as it is, so "%4" decodes to "%4".
std::string formDecode(std::string_view text) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            decoded += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            // For "%2F" this is 2 * 16 + 15 = 47, the slash.
            decoded += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

// Splits before decoding, so that an encoded "&" or "=" stays inside its value. "a=1&b" gives a as
// "1" and b as the empty string.
std::map<std::string, std::string> parseForm(std::string_view text) {
    std::map<std::string, std::string> values;
    while (!text.empty()) {
        const auto end = text.find('&');
        const auto pair = text.substr(0, end);
        const auto equals = pair.find('=');
        if (!pair.empty()) {
            // emplace keeps the first value of a repeated name.
            values.emplace(formDecode(pair.substr(0, equals)),
                           equals == std::string_view::npos ? "" : formDecode(pair.substr(equals + 1)));
        }
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    return values;
}

std::string formEncode(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string encoded;
    // Unsigned, because isalnum is undefined for negative values and the shift below must give an
    // index from 0 to 15.
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += hex[c >> 4];
            encoded += hex[c & 15];
        }
    }
    return encoded;
}

ServerResponse json(int status, const Json& body) {
    ServerResponse response;
    response.status = status;
    // Callers that send another status than 200 or 400 set their own reason afterwards, as
    // userinfo does.
    response.reason = status == 200 ? "OK" : "Bad Request";
    response.headers = {{"Content-Type", "application/json"}, {"Cache-Control", "no-store"}};
    response.body = body.dump();
    return response;
}

ServerResponse oauthError(const char* error) { return json(400, {{"error", error}}); }

ServerResponse redirect(const std::string& location) {
    ServerResponse response;
    response.status = 302;
    response.reason = "Found";
    response.headers = {{"Location", location}};
    return response;
}

// The S256 method of PKCE: the base64url form of the verifier's SHA-256 digest, to be compared
// with the challenge sent to /authorize.
std::string s256(const std::string& verifier) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
    return base64Url(digest);
}

// Only the loopback redirect of a native app (RFC 8252) is registered.
bool isLoopbackRedirect(const std::string& uri) {
    const std::string prefix = "http://127.0.0.1:";
    if (!uri.starts_with(prefix)) return false;
    const auto slash = uri.find('/', prefix.size());
    return slash != std::string::npos && slash > prefix.size() && uri.find('?') == std::string::npos;
}

}  // namespace

TestIdentityProvider::TestIdentityProvider(Options options)
    : options_(std::move(options)), state_(std::make_unique<State>()) {
    ServerOptions server;
    if (options_.tls) {
        const auto& pki = TestPki::shared();
        server.tls = true;
        // The leaf comes first, as TLS expects the server's own certificate ahead of its issuer's.
        server.certificateChainPem = pki.localhostLeaf().certificatePem + pki.intermediate().certificatePem;
        server.privateKeyPem = pki.localhostLeaf().privateKeyPem;
    }
    // The handler uses options_ and state_, which the initializer list has filled by now.
    server_ = std::make_unique<LoopbackHttpServer>(server, [this](const ReceivedRequest& request) { return handle(request); });
}

// The server goes before state_, in whatever order the members are declared, since its handler
// works on that state.
TestIdentityProvider::~TestIdentityProvider() { server_.reset(); }

std::string TestIdentityProvider::issuer() const { return server_->url(""); }

void TestIdentityProvider::setUser(Json claims) {
    std::lock_guard lock(state_->mutex);
    state_->user = std::move(claims);
}

void TestIdentityProvider::setSigning(IdTokenSigning signing) {
    std::lock_guard lock(state_->mutex);
    state_->signing = signing;
}

// The function runs while the mutex is held, so it must not call a method of this provider that
// locks. It sees the finished header and claims before they are signed, so the signature covers
// its changes.
void TestIdentityProvider::setTokenTweak(std::function<void(Json&, Json&)> tweak) {
    std::lock_guard lock(state_->mutex);
    state_->tweak = std::move(tweak);
}

void TestIdentityProvider::setAuthorizationError(std::optional<std::string> error) {
    std::lock_guard lock(state_->mutex);
    state_->authorizationError = std::move(error);
}

void TestIdentityProvider::setIdTokensCarryOnlyRequiredClaims(bool only) {
    std::lock_guard lock(state_->mutex);
    state_->onlyRequiredClaims = only;
}

void TestIdentityProvider::setUserinfoNamesAnotherUser(bool another) {
    std::lock_guard lock(state_->mutex);
    state_->userinfoNamesAnotherUser = another;
}

void TestIdentityProvider::setUserinfoUnavailable(bool unavailable) {
    std::lock_guard lock(state_->mutex);
    state_->userinfoUnavailable = unavailable;
}

void TestIdentityProvider::setAnswersWrongState(bool wrong) {
    std::lock_guard lock(state_->mutex);
    state_->wrongState = wrong;
}

void TestIdentityProvider::setNeverRedirects(bool never) {
    std::lock_guard lock(state_->mutex);
    state_->neverRedirects = never;
}

// The old keys leave the key set at once, so ID tokens signed earlier no longer verify against
// /jwks.
void TestIdentityProvider::rotateKeys() {
    std::lock_guard lock(state_->mutex);
    state_->rsa = TestSigningKey::rsa();
    state_->ec = TestSigningKey::p256();
    ++state_->keyGeneration;
}

// A copy, so the caller can read it without the lock.
std::map<std::string, std::string> TestIdentityProvider::lastAuthorization() const {
    std::lock_guard lock(state_->mutex);
    return state_->lastAuthorization;
}

std::vector<std::string> TestIdentityProvider::revokedTokens() const {
    std::lock_guard lock(state_->mutex);
    return state_->revoked;
}

std::size_t TestIdentityProvider::keySetFetches() const {
    std::lock_guard lock(state_->mutex);
    return state_->keySetFetches;
}

std::vector<std::string> TestIdentityProvider::issuedSecrets() const {
    std::lock_guard lock(state_->mutex);
    return state_->issued;
}

std::map<std::string, std::string> TestIdentityProvider::queryOf(const std::string& url) {
    const auto question = url.find('?');
    return question == std::string::npos ? std::map<std::string, std::string>() : parseForm(url.substr(question + 1));
}

// Method and path must both match, so a GET of /token ends in the 404. The lock is taken only in
// the branches that touch state directly: authorize, token and userinfo take it themselves and
// would block if it were already held.
ServerResponse TestIdentityProvider::handle(const ReceivedRequest& request) {
    const auto question = request.target.find('?');
    // Without a query, question is npos and this takes the whole target.
    const auto path = request.target.substr(0, question);
    if (request.method == "GET" && path == "/.well-known/openid-configuration") {
        const auto base = issuer();
        return json(200, {{"issuer", base},
                          {"authorization_endpoint", base + "/authorize"},
                          {"token_endpoint", base + "/token"},
                          {"jwks_uri", base + "/jwks"},
                          {"revocation_endpoint", base + "/revoke"},
                          {"userinfo_endpoint", base + "/userinfo"},
                          {"response_types_supported", {"code"}},
                          {"code_challenge_methods_supported", {"S256"}},
                          {"id_token_signing_alg_values_supported", {"RS256", "ES256"}}});
    }
    if (request.method == "GET" && path == "/authorize") {
        return authorize(question == std::string::npos ? std::map<std::string, std::string>()
                                                       : parseForm(request.target.substr(question + 1)));
    }
    if (request.method == "GET" && path == "/jwks") {
        std::lock_guard lock(state_->mutex);
        ++state_->keySetFetches;
        return json(200, {{"keys", {state_->rsa.publicJwk(state_->rsaKid()), state_->ec.publicJwk(state_->ecKid())}}});
    }
    if (request.method == "POST" && path == "/token") return token(parseForm(request.body));
    if (request.method == "GET" && path == "/userinfo") return userinfo(request);
    if (request.method == "POST" && path == "/revoke") {
        const auto form = parseForm(request.body);
        std::lock_guard lock(state_->mutex);
        if (form.count("token") && form.at("client_id") == options_.clientId) {
            // The form need not say which kind of token this is: it is erased from both
            // collections, and erasing an absent one does nothing.
            state_->revoked.push_back(form.at("token"));
            state_->refreshTokens.erase(form.at("token"));
            state_->accessTokens.erase(form.at("token"));
        }
        ServerResponse response;
        return response;
    }
    ServerResponse missing;
    missing.status = 404;
    missing.reason = "Not Found";
    return missing;
}

ServerResponse TestIdentityProvider::authorize(const std::map<std::string, std::string>& query) {
    // A missing parameter reads as the empty string, which the checks below refuse where it
    // matters.
    const auto value = [&](const char* name) { return query.count(name) ? query.at(name) : std::string(); };
    std::lock_guard lock(state_->mutex);
    // Kept before the checks, so a refused request can be looked at too.
    state_->lastAuthorization = query;
    const auto redirectUri = value("redirect_uri");
    // A request the provider cannot trust is not sent back to its redirect.
    if (value("client_id") != options_.clientId || !isLoopbackRedirect(redirectUri) ||
        value("response_type") != "code" || value("code_challenge_method") != "S256" ||
        value("code_challenge").size() != 43) {
        // A SHA-256 digest has 256 bits, which take 43 base64url characters of six bits each
        // without padding, so a challenge of another length cannot be S256.
        return oauthError("invalid_request");
    }
    if (state_->neverRedirects) return json(200, {{"page", "the user has not finished yet"}});
    // Goes into error and code answers alike; a client should refuse either when it is not the
    // state it sent.
    const std::string state = state_->wrongState ? "forged-state" : value("state");
    if (state_->authorizationError) {
        return redirect(redirectUri + "?error=" + formEncode(*state_->authorizationError) + "&state=" + formEncode(state));
    }
    const auto code = state_->mint("code");
    // An audience that is present but empty still counts as given, and so still earns a server
    // code.
    state_->codes[code] = Grant{redirectUri, value("code_challenge"), value("nonce"),
                                query.count("audience") ? std::optional(value("audience")) : std::nullopt};
    return redirect(redirectUri + "?code=" + formEncode(code) + "&state=" + formEncode(state));
}

// Identifies the client before looking at the grant, so a request from the wrong client does not
// use up a code. A client secret is demanded only when the options hold one. The lock is kept
// through tokensFor, which needs it.
ServerResponse TestIdentityProvider::token(const std::map<std::string, std::string>& form) {
    const auto value = [&](const char* name) { return form.count(name) ? form.at(name) : std::string(); };
    std::unique_lock lock(state_->mutex);
    if (value("client_id") != options_.clientId ||
        (options_.clientSecret && value("client_secret") != *options_.clientSecret)) {
        return oauthError("invalid_client");
    }
    if (value("grant_type") == "authorization_code") {
        // A code is used up by its first exchange, good or bad.
        const auto found = state_->codes.find(value("code"));
        if (found == state_->codes.end()) return oauthError("invalid_grant");
        // Copied, because the erase below destroys the stored grant.
        const Grant grant = found->second;
        state_->codes.erase(found);
        if (grant.redirectUri != value("redirect_uri") || s256(value("code_verifier")) != grant.challenge) {
            return oauthError("invalid_grant");
        }
        return tokensFor(grant, true);
    }
    if (value("grant_type") == "refresh_token") {
        const auto found = state_->refreshTokens.find(value("refresh_token"));
        if (found == state_->refreshTokens.end()) return oauthError("invalid_grant");
        // The refresh token stays usable until it is revoked, and the answer brings no new one.
        return tokensFor(found->second, false);
    }
    return oauthError("unsupported_grant_type");
}

// RFC 6750: the access token as a bearer token in the Authorization header.
ServerResponse TestIdentityProvider::userinfo(const ReceivedRequest& request) {
    const auto authorization = request.header("Authorization").value_or("");
    const std::string scheme = "Bearer ";
    std::lock_guard lock(state_->mutex);
    // A missing header became the empty string above and fails the scheme test. A token counts
    // until /revoke removes it.
    if (!authorization.starts_with(scheme) || !state_->accessTokens.count(authorization.substr(scheme.size()))) {
        auto refused = json(401, {{"error", "invalid_token"}});
        refused.reason = "Unauthorized";
        refused.headers.emplace_back("WWW-Authenticate", "Bearer error=\"invalid_token\"");
        return refused;
    }
    // Comes after the token check, so a bad token gets 401 even while the endpoint is unavailable.
    if (state_->userinfoUnavailable) {
        auto unavailable = json(503, {{"page", "down for maintenance"}});
        unavailable.reason = "Service Unavailable";
        return unavailable;
    }
    Json claims = state_->user;
    // Alters only this copy. With the default user the answer names "another-248289761001" while
    // the ID token keeps the real subject, a mismatch that OpenID Connect tells clients to reject.
    if (state_->userinfoNamesAnotherUser) claims["sub"] = "another-" + claims.value("sub", std::string());
    return json(200, claims);
}

// Called with the state locked.
ServerResponse TestIdentityProvider::tokensFor(const Grant& grant, bool withNonce) {
    Json answer{{"access_token", state_->mint("access")}, {"token_type", "Bearer"}, {"expires_in", 3600}};
    state_->accessTokens.insert(answer["access_token"].get<std::string>());
    answer["id_token"] = idToken(grant, withNonce);
    // Signed, not minted, so it has to be recorded here.
    state_->issued.push_back(answer["id_token"].get<std::string>());
    // True for a code exchange only, so a refresh yields just an access token and an ID token.
    if (withNonce) {
        const auto refresh = state_->mint("refresh");
        state_->refreshTokens[refresh] = grant;
        answer["refresh_token"] = refresh;
        if (grant.audience) answer["server_code"] = state_->mint("server-code");
    }
    return json(200, answer);
}

// Builds the claims, then a header to fit the signing mode, lets the tweak change both, and signs
// last. Expects the state to be locked.
std::string TestIdentityProvider::idToken(const Grant& grant, bool withNonce) {
    // Without a clock in the options, time stands at 0, which gives iat 0 and exp 3600.
    const double now = options_.now ? options_.now() : 0;
    Json claims = state_->onlyRequiredClaims ? Json{{"sub", state_->user.value("sub", std::string())}} : state_->user;
    // Set after the user's claims are copied, so a user with an "iss" or "aud" of its own does not
    // displace these.
    claims["iss"] = issuer();
    claims["aud"] = options_.clientId;
    if (!state_->onlyRequiredClaims) claims["azp"] = options_.clientId;
    claims["iat"] = static_cast<std::int64_t>(now);
    // A clock at 1000.7 gives iat 1000 and exp 4600, the same 3600 seconds that tokensFor reports
    // as expires_in.
    claims["exp"] = static_cast<std::int64_t>(now) + 3600;
    if (withNonce) claims["nonce"] = grant.nonce;
    const auto signing = state_->signing;
    Json header{{"alg", signing == IdTokenSigning::Ec ? "ES256" : "RS256"},
                {"kid", signing == IdTokenSigning::Ec ? state_->ecKid() : state_->rsaKid()},
                {"typ", "JWT"}};
    // Replaces the whole header, so no key id is left in an unsigned token.
    if (signing == IdTokenSigning::None) header = {{"alg", "none"}, {"typ", "JWT"}};
    // The key id still names the RSA key, whose public PEM text serves as the HMAC secret below. A
    // client should refuse this, as that key is published for RS256.
    if (signing == IdTokenSigning::Hs256WithPublicKey) header["alg"] = "HS256";
    if (state_->tweak) state_->tweak(header, claims);
    // Goes by the setting and not by the header, so a tweak that changes "alg" does not change
    // which key signs.
    switch (signing) {
        case IdTokenSigning::Rsa: return signJws(header, claims, state_->rsa);
        case IdTokenSigning::Ec: return signJws(header, claims, state_->ec);
        // The header carries the published RSA key id, so a client finds a key, but the signature
        // does not fit it.
        case IdTokenSigning::UnpublishedKey: return signJws(header, claims, state_->unpublished);
        case IdTokenSigning::None: return compactJws(header, claims, {});
        case IdTokenSigning::Hs256WithPublicKey: {
            const auto pem = state_->rsa.publicKeyPem();
            return hs256Jws(header, claims, std::span(reinterpret_cast<const std::uint8_t*>(pem.data()), pem.size()));
        }
    }
    return {};
}

}  // namespace pallad::test
