/*
 * Builds the messages of the OpenID Connect code flow and turns the provider's answers into
 * checked values, with no I/O and no state of its own. Data passes through in the order of a
 * sign-in: discovery document to ProviderMetadata, metadata and secrets to the browser's address,
 * redirect query to a map, token response to TokenResponse, claims to SignInAccount. The discovery
 * and token parsers return either the value or a sentence saying why there is none, which the
 * caller reports as the error. Optional string members that are empty count as absent.
 */
#include "platform/oidc/OidcMessages.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>

#include "base/JsonMembers.h"
#include "base/URL.h"

namespace pallad::platform::oidc {

namespace {

// An address of this machine: 127.0.0.0/8, ::1, or "localhost", which the
// resolver answers from the hosts file with those.
bool isLoopbackHost(std::string_view host) {
    if (host == "localhost") return true;
    // URL hosts write IPv6 in brackets, which inet_pton does not take; "[::1]" becomes "::1".
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    const std::string text(host);
    in6_addr address6{};
    if (::inet_pton(AF_INET6, text.c_str(), &address6) == 1) return IN6_IS_ADDR_LOOPBACK(&address6);
    in_addr address{};
    return ::inet_pton(AF_INET, text.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

std::optional<std::string> nonEmptyStringMember(const Json& object, const char* name) {
    const auto* value = stringMember(object, name);
    return value && !value->empty() ? std::optional(*value) : std::nullopt;
}

// Letters, digits and "-._~" stay as they are; a blank becomes "+".
std::string formComponent(std::string_view text) {
    std::string encoded;
    std::size_t start = 0;
    // Each turn encodes the text up to the next blank; what follows the last one is left to the
    // return. "a b" gives "a", then "+", then "b".
    for (std::size_t blank; (blank = text.find(' ', start)) != std::string_view::npos; start = blank + 1) {
        encoded += URL::percentEncode(text.substr(start, blank - start), "-._~");
        encoded += '+';
    }
    return encoded + URL::percentEncode(text.substr(start), "-._~");
}

std::string formDecode(std::string_view text) {
    std::string spaced(text);
    // Done before the percent-decoding, so that only a bare "+" turns into a blank: "a%2Bb+c"
    // becomes "a%2Bb c" and then "a+b c".
    std::replace(spaced.begin(), spaced.end(), '+', ' ');
    return URL::percentDecode(spaced);
}

}  // namespace

bool isAcceptableEndpoint(std::string_view text) {
    const auto url = URL::parse(text);
    // A fragment is refused because authorizationURL appends its query to the end of the endpoint,
    // where it would become part of the fragment.
    if (!url || url->host().empty() || url->fragment()) return false;
    if (url->scheme() == "https") return true;
    return url->scheme() == "http" && isLoopbackHost(url->host());
}

std::string discoveryURL(std::string_view issuer) {
    // Trailing slashes go, so that an issuer written with one does not give a double slash before
    // ".well-known".
    std::string base(issuer);
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + "/.well-known/openid-configuration";
}

std::variant<ProviderMetadata, std::string> parseProviderMetadata(const Json& document, std::string_view issuer) {
    if (!document.is_object()) return std::string("the provider's discovery document is not a JSON object");
    ProviderMetadata metadata;
    const auto* named = stringMember(document, "issuer");
    // Compared as exact text, so a trailing slash counts here although discoveryURL drops it.
    if (!named || *named != issuer) return std::string("the provider's discovery document names another issuer");
    const std::pair<const char*, std::string*> required[] = {
        {"authorization_endpoint", &metadata.authorizationEndpoint},
        {"token_endpoint", &metadata.tokenEndpoint},
        {"jwks_uri", &metadata.jwksUri},
    };
    // A missing member is stored as "", which has no host and so fails the same check as a bad
    // address.
    for (const auto& [name, field] : required) {
        *field = stringMemberCopy(document, name).value_or("");
        if (!isAcceptableEndpoint(*field)) {
            return "the provider's discovery document has no usable " + std::string(name);
        }
    }
    metadata.revocationEndpoint = stringMemberCopy(document, "revocation_endpoint");
    metadata.userinfoEndpoint = stringMemberCopy(document, "userinfo_endpoint");
    // Optional endpoints that are not acceptable are as good as absent.
    for (auto* optional : {&metadata.revocationEndpoint, &metadata.userinfoEndpoint}) {
        if (*optional && !isAcceptableEndpoint(**optional)) optional->reset();
    }
    return metadata;
}

std::vector<std::string> requestedScopes(const std::vector<std::string>& asked) {
    std::vector<std::string> scopes{"openid"};
    // {"email", "", "openid", "email"} gives {"openid", "email"}: the search covers the leading
    // "openid" too.
    for (const auto& scope : asked) {
        if (!scope.empty() && std::find(scopes.begin(), scopes.end(), scope) == scopes.end()) scopes.push_back(scope);
    }
    return scopes;
}

std::string formEncode(const FormFields& fields) {
    std::string encoded;
    for (const auto& [name, value] : fields) {
        if (!encoded.empty()) encoded += '&';
        encoded += formComponent(name) + "=" + formComponent(value);
    }
    return encoded;
}

std::map<std::string, std::string> parseQuery(std::string_view query) {
    std::map<std::string, std::string> values;
    // Pairs are cut apart before decoding, so an encoded "&" or "=" stays inside its value.
    // "a=1&&b&a=2" gives a as "1" and b as "": the empty pair is skipped, and emplace leaves the
    // first a in place.
    while (!query.empty()) {
        const auto end = query.find('&');
        const auto pair = query.substr(0, end);
        query = end == std::string_view::npos ? std::string_view() : query.substr(end + 1);
        if (pair.empty()) continue;
        // Only the first "=" divides; "a=b=c" has the value "b=c".
        const auto equals = pair.find('=');
        const auto name = formDecode(pair.substr(0, equals));
        const auto value = equals == std::string_view::npos ? std::string() : formDecode(pair.substr(equals + 1));
        values.emplace(name, value);
    }
    return values;
}

std::string authorizationURL(const ProviderMetadata& provider, const SignInProvider& client,
                             const SignInRequest& request, std::string_view redirectUri,
                             const AuthorizationSecrets& secrets) {
    std::string scope;
    for (const auto& name : requestedScopes(request.scopes)) scope += (scope.empty() ? "" : " ") + name;
    // The verifier goes out only as its hash; redirectReceived later sends the verifier itself,
    // which lets the provider tie the two requests together.
    FormFields fields{
        {"response_type", "code"},
        {"client_id", client.clientId},
        {"redirect_uri", std::string(redirectUri)},
        {"scope", scope},
        {"state", secrets.state},
        {"nonce", secrets.nonce},
        {"code_challenge", pkceChallenge(secrets.codeVerifier)},
        {"code_challenge_method", "S256"},
    };
    if (request.loginHint) fields.emplace_back("login_hint", *request.loginHint);
    if (request.hostedDomain) fields.emplace_back("hd", *request.hostedDomain);
    if (request.serverClientId) fields.emplace_back("audience", *request.serverClientId);
    // An endpoint may bring a query of its own, which is then continued with "&".
    const char separator = provider.authorizationEndpoint.find('?') == std::string::npos ? '?' : '&';
    return provider.authorizationEndpoint + separator + formEncode(fields);
}

FormFields clientFields(const SignInProvider& client) {
    FormFields fields{{"client_id", client.clientId}};
    if (client.clientSecret) fields.emplace_back("client_secret", *client.clientSecret);
    return fields;
}

std::variant<TokenResponse, std::string> parseTokenResponse(const Json& document) {
    if (!document.is_object()) return std::string("the provider's token response is not a JSON object");
    TokenResponse response;
    auto accessToken = nonEmptyStringMember(document, "access_token");
    if (!accessToken) return std::string("the provider's token response has no access token");
    response.accessToken = std::move(*accessToken);
    response.idToken = nonEmptyStringMember(document, "id_token");
    response.refreshToken = nonEmptyStringMember(document, "refresh_token");
    response.serverCode = nonEmptyStringMember(document, "server_code");
    // A lifetime sent as a string is not taken; acceptTokens then counts with its default of 3600
    // seconds.
    if (const auto expires = document.find("expires_in"); expires != document.end() && expires->is_number()) {
        response.expiresIn = expires->get<double>();
    }
    return response;
}

std::optional<std::string> oauthErrorCode(const Json& document) {
    // interpret passes on whatever JSON a failed answer held, so a document that is not an object
    // gives no code.
    return document.is_object() ? nonEmptyStringMember(document, "error") : std::nullopt;
}

SignInAccount accountFromClaims(const Json& claims) {
    SignInAccount account;
    account.userId = nonEmptyStringMember(claims, "sub");
    account.email = nonEmptyStringMember(claims, "email");
    account.displayName = nonEmptyStringMember(claims, "name");
    account.givenName = nonEmptyStringMember(claims, "given_name");
    account.middleName = nonEmptyStringMember(claims, "middle_name");
    account.familyName = nonEmptyStringMember(claims, "family_name");
    account.nickname = nonEmptyStringMember(claims, "nickname");
    const auto picture = nonEmptyStringMember(claims, "picture");
    const auto pictureURL = picture ? URL::parse(*picture) : std::nullopt;
    if (pictureURL && pictureURL->isAbsolute()) account.imageUrl = picture;
    return account;
}

bool lacksProfileClaims(const SignInAccount& account) {
    // A missing middle name or nickname does not count: withUserinfo fills them in, but they do
    // not cause the request.
    return !account.email || !account.displayName || !account.givenName || !account.familyName || !account.imageUrl;
}

std::optional<SignInAccount> withUserinfo(SignInAccount account, const Json& userinfo) {
    const auto given = accountFromClaims(userinfo);
    // The test for an absent userId comes first because two absent ones would compare equal.
    if (!account.userId || given.userId != account.userId) return std::nullopt;
    for (auto field : {&SignInAccount::email, &SignInAccount::displayName, &SignInAccount::givenName,
                       &SignInAccount::middleName, &SignInAccount::familyName, &SignInAccount::nickname,
                       &SignInAccount::imageUrl}) {
        if (!(account.*field)) account.*field = given.*field;
    }
    return account;
}

}  // namespace pallad::platform::oidc
