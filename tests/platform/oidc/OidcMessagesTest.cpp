/*
 * Checks the OpenID Connect message functions one call at a time: endpoint screening, the parsing
 * of discovery documents, token responses, claims and userinfo answers, and the encoding of the
 * authorization URL and of form bodies. Literal JSON or text goes in and the returned value is
 * compared, so the tests share no state and need no order. A parser that refuses its input answers
 * with the string alternative of a variant or with an empty optional.
 */
#include <gtest/gtest.h>

#include "platform/oidc/OidcMessages.h"

namespace pallad::test {
namespace {

using namespace platform::oidc;

TEST(OidcMessages, EndpointsAreHttpsOrPlainHttpOnThisMachineOnly) {
    const std::pair<const char*, bool> cases[] = {
        {"https://accounts.example.org/authorize", true},
        {"http://127.0.0.1:8080/token", true},
        {"http://127.3.4.5/token", true},
        {"http://localhost:9/jwks", true},
        {"http://[::1]:9/jwks", true},
        {"http://127.0.0.256/token", false},
        {"http://127.1/token", false},
        {"http://accounts.example.org/token", false},
        {"http://127.0.0.1.evil.example/token", false},
        {"http://localhost.evil.example/token", false},
        {"https://accounts.example.org/a#fragment", false},
        {"ftp://accounts.example.org/", false},
        {"/relative", false},
        {"", false},
    };
    for (const auto& [url, acceptable] : cases) EXPECT_EQ(isAcceptableEndpoint(url), acceptable) << url;
}

TEST(OidcMessages, DiscoveryMustNameTheIssuerAskedForAndUsableEndpoints) {
    // The revocation endpoint is plain http on purpose. An unusable revocation or userinfo
    // endpoint is dropped and the rest of the document still counts, whereas a plain http token
    // endpoint, further down, makes the parser refuse everything.
    const Json good{{"issuer", "https://id.example"},
                    {"authorization_endpoint", "https://id.example/authorize"},
                    {"token_endpoint", "https://id.example/token"},
                    {"jwks_uri", "https://id.example/jwks"},
                    {"revocation_endpoint", "http://id.example/revoke"},
                    {"userinfo_endpoint", "https://id.example/userinfo"}};
    const auto metadata = parseProviderMetadata(good, "https://id.example");
    ASSERT_TRUE(std::holds_alternative<ProviderMetadata>(metadata));
    // An endpoint that would send a token in the clear is not used.
    EXPECT_FALSE(std::get<ProviderMetadata>(metadata).revocationEndpoint);
    EXPECT_EQ(std::get<ProviderMetadata>(metadata).userinfoEndpoint, "https://id.example/userinfo");
    auto plainUserinfo = good;
    plainUserinfo["userinfo_endpoint"] = "http://id.example/userinfo";
    const auto plain = parseProviderMetadata(plainUserinfo, "https://id.example");
    ASSERT_TRUE(std::holds_alternative<ProviderMetadata>(plain));
    EXPECT_FALSE(std::get<ProviderMetadata>(plain).userinfoEndpoint);
    EXPECT_EQ(discoveryURL("https://id.example/"), "https://id.example/.well-known/openid-configuration");

    auto otherIssuer = good;
    otherIssuer["issuer"] = "https://evil.example";
    auto plainToken = good;
    plainToken["token_endpoint"] = "http://id.example/token";
    auto noKeys = good;
    noKeys.erase("jwks_uri");
    // The last two are valid JSON but not objects; they too must lead to a refusal text and not to
    // an exception from a member lookup.
    for (const Json& bad : {otherIssuer, plainToken, noKeys, Json::array(), Json("text")}) {
        EXPECT_TRUE(std::holds_alternative<std::string>(parseProviderMetadata(bad, "https://id.example"))) << bad;
    }
}

TEST(OidcMessages, TheAuthorisationRequestCarriesTheClientTheScopesAndTheSecrets) {
    // This endpoint brings a query of its own, so the parameters must be joined to it with & and
    // not with a second question mark.
    const ProviderMetadata provider{"https://id.example/authorize?tenant=a", "", "", {}, {}};
    platform::SignInProvider client;
    client.clientId = "client 1";
    platform::SignInRequest request;
    // The empty entry and the second email fall away and openid moves to the front, which turns
    // five entries into "openid email profile".
    request.scopes = {"email", "", "openid", "email", "profile"};
    // A bare plus sign in a query decodes to a space, so the hint survives the round trip only if
    // its plus is percent-encoded.
    request.loginHint = "ada+test@example.org";
    const AuthorizationSecrets secrets{"st", "no", "verifier"};
    const auto url = authorizationURL(provider, client, request, "http://127.0.0.1:5/callback", secrets);
    ASSERT_TRUE(url.starts_with("https://id.example/authorize?tenant=a&")) << url;
    const auto query = parseQuery(url.substr(url.find('?') + 1));
    EXPECT_EQ(query.at("tenant"), "a");
    EXPECT_EQ(query.at("client_id"), "client 1");
    EXPECT_EQ(query.at("scope"), "openid email profile");
    EXPECT_EQ(query.at("login_hint"), "ada+test@example.org");
    EXPECT_EQ(query.at("redirect_uri"), "http://127.0.0.1:5/callback");
    EXPECT_EQ(query.at("state"), "st");
    EXPECT_EQ(query.at("nonce"), "no");
    EXPECT_EQ(query.at("code_challenge"), pkceChallenge("verifier"));
    // Counts cannot be negative, so a sum of zero proves each of the three absent. The verifier
    // must stay out of the URL, since only its hash may pass through the browser.
    EXPECT_EQ(query.count("hd") + query.count("audience") + query.count("code_verifier"), 0u);
    // RFC 7636, appendix B.
    EXPECT_EQ(pkceChallenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(OidcMessages, TokenResponsesNeedAnAccessToken) {
    // The empty refresh token and the numeric server code are treated as absent; they do not spoil
    // the response as a bad access token does.
    const auto parsed = parseTokenResponse(
        {{"access_token", "at"}, {"id_token", "a.b.c"}, {"expires_in", 3599}, {"refresh_token", ""}, {"server_code", 5}});
    ASSERT_TRUE(std::holds_alternative<TokenResponse>(parsed));
    const auto& tokens = std::get<TokenResponse>(parsed);
    EXPECT_EQ(tokens.idToken, "a.b.c");
    EXPECT_EQ(tokens.expiresIn, 3599);
    EXPECT_FALSE(tokens.refreshToken);
    EXPECT_FALSE(tokens.serverCode);
    for (const Json& bad : {Json{{"access_token", ""}}, Json{{"access_token", 1}}, Json::array()}) {
        EXPECT_TRUE(std::holds_alternative<std::string>(parseTokenResponse(bad))) << bad;
    }
    EXPECT_EQ(oauthErrorCode({{"error", "invalid_grant"}}), "invalid_grant");
    EXPECT_EQ(oauthErrorCode({{"error", 3}}), std::nullopt);
}

TEST(OidcMessages, TheAccountTakesOnlyClaimsOfTheRightShape) {
    // Claims are judged one by one: the empty name, the numeric given name and the relative
    // picture address are left out while their neighbours are still taken.
    const auto account = accountFromClaims({{"sub", "42"},
                                            {"email", "ada@example.org"},
                                            {"name", ""},
                                            {"given_name", 7},
                                            {"family_name", "Lovelace"},
                                            {"picture", "/relative.png"}});
    EXPECT_EQ(account.userId, "42");
    EXPECT_EQ(account.email, "ada@example.org");
    EXPECT_FALSE(account.displayName);
    EXPECT_FALSE(account.givenName);
    EXPECT_EQ(account.familyName, "Lovelace");
    EXPECT_FALSE(account.imageUrl);
}

TEST(OidcMessages, UserinfoFillsOnlyWhatTheIdTokenLeftOutAndOnlyForTheSameUser) {
    const auto bare = accountFromClaims({{"sub", "42"}, {"name", "Ada L."}});
    EXPECT_TRUE(lacksProfileClaims(bare));
    const Json userinfo{{"sub", "42"},
                        {"email", "ada@example.org"},
                        {"name", "Ada Lovelace"},
                        {"given_name", "Ada"},
                        {"family_name", "Lovelace"},
                        {"picture", "https://pictures.example.org/ada.png"}};
    const auto completed = withUserinfo(bare, userinfo);
    ASSERT_TRUE(completed);
    EXPECT_EQ(completed->email, "ada@example.org");
    // What the verified ID token said stays.
    EXPECT_EQ(completed->displayName, "Ada L.");
    EXPECT_EQ(completed->givenName, "Ada");
    EXPECT_EQ(completed->familyName, "Lovelace");
    EXPECT_EQ(completed->imageUrl, "https://pictures.example.org/ada.png");
    EXPECT_FALSE(lacksProfileClaims(*completed));

    // The sub must be present and match exactly; no trimming may turn " 42" into "42".
    auto another = userinfo;
    another["sub"] = "43";
    auto unnamed = userinfo;
    unnamed.erase("sub");
    auto paddedSub = userinfo;
    paddedSub["sub"] = " 42";
    for (const Json& stranger : {another, unnamed, paddedSub, Json::array(), Json("42")}) {
        EXPECT_FALSE(withUserinfo(bare, stranger)) << stranger;
    }
    // An account without a user matches nobody.
    EXPECT_FALSE(withUserinfo(accountFromClaims(Json::object()), unnamed));
}

TEST(OidcMessages, FormsAndQueriesDecodeWhatWasEncoded) {
    const FormFields fields{{"a b", "c&d=e"}, {"empty", ""}, {"utf-8", "\xc3\xa9"}};
    const auto encoded = formEncode(fields);
    EXPECT_EQ(encoded, "a+b=c%26d%3De&empty=&utf-8=%C3%A9");
    // A repeated key keeps its first value, so "a b" does not become "second". The empty piece
    // between the two ampersands does no harm, and a name without an equals sign gets an empty
    // value.
    const auto decoded = parseQuery(encoded + "&a+b=second&&flag");
    EXPECT_EQ(decoded.at("a b"), "c&d=e");
    EXPECT_EQ(decoded.at("utf-8"), "\xc3\xa9");
    EXPECT_EQ(decoded.at("flag"), "");
}

}  // namespace
}  // namespace pallad::test
