#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/Json.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestJose.h"

namespace pallad::test {

// How the provider signs the ID tokens it issues.
enum class IdTokenSigning {
    Rsa,  // RS256 with its published RSA key
    Ec,   // ES256 with its published P-256 key
    // RS256 under the RSA key's id, with a key it never published.
    UnpublishedKey,
    // "alg": "none" and no signature.
    None,
    // HS256 keyed with the published RSA key's PEM, for a verifier that
    // confuses a public key with a shared secret.
    Hs256WithPublicKey,
};

// An OpenID provider on loopback for one client: discovery, the
// authorisation endpoint (which checks the client, the loopback redirect and
// the PKCE challenge, and redirects with a one-time code or a scripted
// error), the token endpoint (codes once, with their verifier; refresh
// tokens until revoked), the userinfo endpoint (the user's claims for an
// access token it issued), its key set (a fresh RSA and P-256 key per
// provider) and revocation. Answers on the server's threads; every setting
// may be changed while it runs.
class TestIdentityProvider {
public:
    struct Options {
        // TLS with the test PKI's localhost certificate; else plain http.
        bool tls = true;
        std::string clientId = "pallad-test-client";
        // When set, token requests must carry it.
        std::optional<std::string> clientSecret;
        // The provider's clock for "iat" and "exp", in seconds since 1970.
        std::function<double()> now;
    };

    explicit TestIdentityProvider(Options options);
    ~TestIdentityProvider();

    // "https://localhost:<port>" (or "http://...").
    std::string issuer() const;

    // The user who signs in: the profile claims of their ID tokens.
    void setUser(Json claims);
    void setSigning(IdTokenSigning signing);
    // Changes every ID token's header and claims before it is signed (after
    // the defaults, "nonce" included).
    void setTokenTweak(std::function<void(Json& header, Json& claims)> tweak);
    // The authorisation endpoint redirects with this OAuth error.
    void setAuthorizationError(std::optional<std::string> error);
    // ID tokens carry only the claims every ID token must ("iss", "sub",
    // "aud", "exp", "iat" and the nonce), the profile only the userinfo
    // endpoint, as providers of the code flow may do.
    void setIdTokensCarryOnlyRequiredClaims(bool only);
    // The userinfo endpoint answers the profile under another "sub".
    void setUserinfoNamesAnotherUser(bool another);
    // The userinfo endpoint answers HTTP 503.
    void setUserinfoUnavailable(bool unavailable);
    // The redirect carries a state other than the request's.
    void setAnswersWrongState(bool wrong);
    // The authorisation endpoint answers nothing useful (no redirect), as a
    // user who never finishes would.
    void setNeverRedirects(bool never);
    // New keys under new ids; the old ones are no longer published.
    void rotateKeys();

    // What it was asked.
    std::vector<ReceivedRequest> requests() const { return server_->requests(); }
    // The query of the last authorisation request, decoded.
    std::map<std::string, std::string> lastAuthorization() const;
    std::vector<std::string> revokedTokens() const;
    std::size_t keySetFetches() const;
    // Every token and code it handed out, to look for in logs.
    std::vector<std::string> issuedSecrets() const;

    // The query of a URL, decoded on its own (first value of each name).
    static std::map<std::string, std::string> queryOf(const std::string& url);

private:
    struct Grant;
    struct State;

    ServerResponse handle(const ReceivedRequest& request);
    ServerResponse authorize(const std::map<std::string, std::string>& query);
    ServerResponse token(const std::map<std::string, std::string>& form);
    ServerResponse userinfo(const ReceivedRequest& request);
    ServerResponse tokensFor(const Grant& grant, bool withNonce);
    std::string idToken(const Grant& grant, bool withNonce);

    Options options_;
    std::unique_ptr<State> state_;
    std::unique_ptr<LoopbackHttpServer> server_;
};

}  // namespace pallad::test
