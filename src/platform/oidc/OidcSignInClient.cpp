/*
 * Runs sign-in, restore, sign-out and revocation against an OpenID provider as chains of
 * asynchronous steps. A sign-in goes from discovery to the browser, the loopback redirect, the
 * token request, the ID token's verification, a userinfo request when details are missing, and the
 * credentials file; a restore that needs a refresh goes from discovery straight to the token
 * request. One Flow at a time holds what its chain needs, and finish() hands out its outcome once.
 * Metadata and keys stay cached in the client across flows. Redirects and HTTP answers are posted
 * to the main queue, so this state is used without locks.
 */
#include "platform/oidc/OidcSignInClient.h"

#include <algorithm>

#include "base/JsonParser.h"
#include "base/Log.h"
#include "platform/Platform.h"
#include "platform/oidc/LoopbackRedirect.h"

namespace pallad::platform::oidc {

// One sign-in or restore, shared by the callbacks that wait on its behalf. Once ended is set it
// stays set, and whatever arrives later must leave the flow alone.
struct OidcSignInClient::Flow {
    std::function<void(SignInOutcome)> completion;
    SignInRequest request;
    AuthorizationSecrets secrets;
    // Listens from openBrowser until the answer is taken. Its handler holds the flow in turn, a
    // cycle that end() breaks.
    std::unique_ptr<LoopbackRedirect> redirect;
    std::optional<TimerId> timer;
    // The latest request made for this flow, for end() to cancel. Discovery is not kept here: its
    // result serves the whole client, and within() drops the answer for an ended flow.
    std::shared_ptr<HttpTransfer> transfer;
    bool ended = false;
};

namespace {

SignInError failure(SignInErrorKind kind, std::string description) { return {kind, std::move(description), ""}; }

SignInError invalid(std::string description) {
    return failure(SignInErrorKind::InvalidResponse, std::move(description));
}

// When an ID token runs out ("exp"); 0 when it says no time.
double idTokenExpiry(const std::optional<std::string>& token) {
    // Read without checking the signature. A result of 0 makes acceptTokens store an expiry in the
    // past, so the next restore refreshes instead of handing the account out.
    if (!token) return 0;
    const auto parsed = parseCompactJws(*token);
    const auto* jws = std::get_if<CompactJws>(&parsed);
    if (!jws) return 0;
    const auto expires = jws->payload.find("exp");
    return expires != jws->payload.end() && expires->is_number() ? expires->get<double>() : 0;
}

// A finished transfer as the flows see it: the JSON of a successful answer
// (null for an empty one), or the error it stands for.
std::variant<Json, SignInError> interpret(const HttpTransferResult& result) {
    if (result.error) {
        return failure(SignInErrorKind::Failed, "The sign-in provider could not be reached: " + result.error->description);
    }
    const std::string_view body(reinterpret_cast<const char*>(result.body.data()), result.body.size());
    // An empty body must not count as broken JSON: a revocation may be answered with a bare 200.
    const auto document = body.empty() ? std::optional<Json>(Json()) : parseJson(body);
    const int status = result.response ? result.response->statusCode : 0;
    if (status >= 200 && status < 300) {
        if (!document) return invalid("The sign-in provider's answer is not JSON.");
        return *document;
    }
    // A 400 with {"error": "invalid_grant"} becomes a Provider error described as "invalid_grant";
    // refresh() compares that text, so it has to stay the bare code.
    if (auto code = document ? oauthErrorCode(*document) : std::nullopt) {
        return failure(SignInErrorKind::Provider, std::move(*code));
    }
    return failure(SignInErrorKind::Failed, "The sign-in provider answered with HTTP status " + std::to_string(status) + ".");
}

HttpTransferRequest get(const std::string& url) {
    HttpTransferRequest request;
    request.method = "GET";
    request.url = url;
    return request;
}

HttpTransferRequest formPost(const std::string& url, const FormFields& fields) {
    const auto body = formEncode(fields);
    HttpTransferRequest request;
    request.method = "POST";
    request.url = url;
    request.headerFields = {{"Content-Type", "application/x-www-form-urlencoded"}};
    request.body.assign(body.begin(), body.end());
    return request;
}

FormFields withClient(FormFields fields, const SignInProvider& provider) {
    for (auto& field : clientFields(provider)) fields.push_back(std::move(field));
    return fields;
}

}  // namespace

OidcSignInClient::OidcSignInClient(SignInProvider provider) : provider_(std::move(provider)) {
    // Without a credentials file credentials_ stays empty: nothing is saved, and a restore finds
    // no account.
    if (provider_.credentialsFile) credentials_.emplace(*provider_.credentialsFile);
}

OidcSignInClient::~OidcSignInClient() {
    // end() and not finish(): the completion is not called. Callbacks still under way find their
    // weak pointer expired.
    if (running_) end(*running_);
}

// Wraps a step so that it runs only while the client exists and the flow has not ended; an error
// finishes the flow, and the step sees successful answers alone. Steps may capture a bare `this`
// because self keeps the client alive during the call.
template <typename T>
OidcSignInClient::Then<std::variant<T, SignInError>> OidcSignInClient::within(const FlowPtr& flow, Then<const T&> then) {
    return [weak = weak_from_this(), flow, then = std::move(then)](std::variant<T, SignInError> answer) {
        auto self = weak.lock();
        if (!self || flow->ended) return;
        if (auto* error = std::get_if<SignInError>(&answer)) {
            self->finish(flow, std::move(*error));
            return;
        }
        then(std::get<T>(answer));
    };
}

OidcSignInClient::FlowPtr OidcSignInClient::startFlow(std::function<void(SignInOutcome)> completion) {
    cancel();
    running_ = std::make_shared<Flow>();
    running_->completion = std::move(completion);
    return running_;
}

void OidcSignInClient::signIn(const SignInRequest& request, std::function<void()> presenting,
                              std::function<void(SignInOutcome)> completion) {
    auto flow = startFlow(std::move(completion));
    // Set before discover(), which calls back at once when the metadata is cached.
    flow->request = request;
    discover(within<ProviderMetadata>(flow, [this, flow, presenting](const ProviderMetadata& metadata) {
        openBrowser(flow, metadata, presenting);
    }));
}

void OidcSignInClient::openBrowser(const FlowPtr& flow, const ProviderMetadata& metadata,
                                   std::function<void()> presenting) {
    // The listener comes first because the redirect address in the authorisation request is taken
    // from it.
    auto opened = LoopbackRedirect::open(kRedirectPath);
    if (auto* reason = std::get_if<std::string>(&opened)) {
        finish(flow, failure(SignInErrorKind::Failed, "The sign-in cannot take the provider's answer: " + *reason));
        return;
    }
    flow->redirect = std::move(std::get<std::unique_ptr<LoopbackRedirect>>(opened));
    auto weak = weak_from_this();
    try {
        // generate() throws when there is no randomness; the catch below turns that into a failed
        // sign-in, and finish() closes the listener.
        flow->secrets = AuthorizationSecrets::generate();
        // The listener's thread only hands the query over; the flow is the
        // main thread's. Only an answer carrying this sign-in's state counts,
        // and nothing else in one that does not is believed.
        flow->redirect->start(
            [state = flow->secrets.state](const std::string& query) {
                const auto values = parseQuery(query);
                const auto found = values.find("state");
                return found != values.end() && secretsEqual(found->second, state);
            },
            [weak, flow, metadata](std::string query) {
                // The flow may be cancelled or time out while this waits in the queue, so it is
                // checked when its turn comes.
                mainQueue().post("sign-in: redirect received", [weak, flow, metadata, query = std::move(query)] {
                    auto self = weak.lock();
                    if (self && !flow->ended) self->redirectReceived(flow, metadata, query);
                });
            });
    } catch (const std::exception& failed) {
        finish(flow, failure(SignInErrorKind::Failed, std::string("The sign-in cannot start: ") + failed.what()));
        return;
    }
    const auto url = authorizationURL(metadata, provider_, flow->request, flow->redirect->redirectUri(), flow->secrets);
    // Covers more than the wait for the user: the timer runs until the flow ends, so the token
    // request after the redirect is under it as well.
    flow->timer = timers().schedule("sign-in: time-out", provider_.timeoutSeconds, [weak, flow] {
        // This timer has fired, so end() must not find it to cancel.
        flow->timer.reset();
        if (auto self = weak.lock()) self->finish(flow, failure(SignInErrorKind::Failed, "The sign-in timed out."));
    });
    // Reached only when the listener runs and the address is ready, so a start that fails earlier
    // never announces a page.
    if (presenting) presenting();
    log("Sign-in: the provider's sign-in page opens in the browser");
    application().openExternalURL(url, [weak, flow](bool shown) {
        auto self = weak.lock();
        // A page that was shown changes nothing: the flow goes on waiting for the redirect, the
        // timer or a cancel.
        if (self && !shown) {
            self->finish(flow, failure(SignInErrorKind::Failed, "No browser could show the sign-in page."));
        }
    });
}

void OidcSignInClient::redirectReceived(const FlowPtr& flow, const ProviderMetadata& metadata,
                                        const std::string& query) {
    // Copied before the listener is let go: the token request has to repeat the redirect address
    // of the authorisation request.
    const auto redirectUri = flow->redirect->redirectUri();
    flow->redirect.reset();
    // The listener let through only an answer with this sign-in's state.
    const auto values = parseQuery(query);
    // Keeps an absent name apart from an empty value: "error=" is still a refusal and is reported
    // as "Unknown error".
    const auto value = [&](const char* name) {
        const auto found = values.find(name);
        return found == values.end() ? std::optional<std::string>() : std::optional(found->second);
    };
    if (auto error = value("error")) {
        finish(flow, failure(SignInErrorKind::Provider, error->empty() ? "Unknown error" : *error));
        return;
    }
    const auto code = value("code");
    if (!code || code->empty()) {
        finish(flow, invalid("The sign-in provider's answer carries no authorisation code."));
        return;
    }
    const FormFields fields{{"grant_type", "authorization_code"},
                            {"code", *code},
                            {"redirect_uri", redirectUri},
                            {"code_verifier", flow->secrets.codeVerifier}};
    // The nonce ties the ID token to this very request. The hosted domain is expected of the token
    // as well as asked for in the address, where the user could change it.
    const IdTokenExpectations expected{provider_.issuer, provider_.clientId, flow->secrets.nonce,
                                       flow->request.hostedDomain};
    flow->transfer = fetchJson(formPost(metadata.tokenEndpoint, withClient(fields, provider_)),
                               within<Json>(flow, tokenAnswer(flow, metadata, expected, std::nullopt, *code)));
}

OidcSignInClient::Then<const Json&> OidcSignInClient::tokenAnswer(const FlowPtr& flow, const ProviderMetadata& metadata,
                                                                 IdTokenExpectations expected,
                                                                 std::optional<StoredCredentials> previous,
                                                                 std::optional<std::string> authorizationCode) {
    // Serves both grants: a sign-in passes the authorisation code and no previous account, a
    // refresh the reverse. Mutable because the time is filled in below.
    return [this, flow, metadata, expected, previous, authorizationCode](const Json& document) mutable {
        auto tokens = parseTokenResponse(document);
        if (auto* reason = std::get_if<std::string>(&tokens)) {
            finish(flow, invalid(*reason));
            return;
        }
        // Taken when the answer arrives, since the expectations were put together before the
        // request went out.
        expected.now = clock().now();
        acceptTokens(flow, metadata, std::get<TokenResponse>(std::move(tokens)), expected, previous, authorizationCode);
    };
}

void OidcSignInClient::restorePreviousSignIn(std::function<void(SignInOutcome)> completion) {
    auto flow = startFlow(std::move(completion));
    auto stored = credentials_ ? credentials_->load(provider_.issuer, provider_.clientId) : std::nullopt;
    // The margin keeps a token from running out right after it is handed over. Were it 60 seconds,
    // an expiry of 1000 would be fresh at 939 but not at 940.
    const bool fresh = stored && stored->expiresAt - kRefreshMarginSeconds > clock().now();
    // Past this test a stored account is either fresh or has a refresh token, which refresh()
    // relies on.
    if (!stored || (!fresh && !stored->account.refreshToken)) {
        finish(flow, failure(SignInErrorKind::NoStoredSignIn, "No account is kept from an earlier sign-in."));
        return;
    }
    if (fresh) {
        finish(flow, stored->account);
        return;
    }
    discover(within<ProviderMetadata>(flow, [this, flow, stored = *stored](const ProviderMetadata& metadata) {
        refresh(flow, metadata, stored);
    }));
}

void OidcSignInClient::refresh(const FlowPtr& flow, const ProviderMetadata& metadata, StoredCredentials stored) {
    const FormFields fields{{"grant_type", "refresh_token"}, {"refresh_token", *stored.account.refreshToken}};
    // A refreshed ID token belongs to no authorisation request, so it
    // carries no nonce of ours.
    const IdTokenExpectations expected{provider_.issuer, provider_.clientId, std::nullopt, std::nullopt};
    auto accept = within<Json>(flow, tokenAnswer(flow, metadata, expected, stored, std::nullopt));
    flow->transfer = fetchJson(formPost(metadata.tokenEndpoint, withClient(fields, provider_)),
                               [weak = weak_from_this(), flow, accept](std::variant<Json, SignInError> answer) {
                                   // A grant the provider says is invalid is gone for good:
                                   // forget it (other refusals may pass).
                                   const auto* error = std::get_if<SignInError>(&answer);
                                   auto self = weak.lock();
                                   // Must precede accept(), which ends the flow on an error; this
                                   // is why the answer does not go to accept directly. Network
                                   // failures and other codes leave the stored account for a later
                                   // try.
                                   if (self && !flow->ended && error && error->kind == SignInErrorKind::Provider &&
                                       error->description == "invalid_grant" && self->credentials_) {
                                       self->credentials_->remove();
                                   }
                                   accept(std::move(answer));
                               });
}

void OidcSignInClient::acceptTokens(const FlowPtr& flow, const ProviderMetadata& metadata, TokenResponse tokens,
                                    IdTokenExpectations expected, std::optional<StoredCredentials> previous,
                                    std::optional<std::string> authorizationCode) {
    const double now = clock().now();
    const double accessExpires = now + tokens.expiresIn.value_or(3600);
    // Both successful paths below end here: the account is saved first, and the flow succeeds only
    // if that worked or there is no file to write.
    const auto keep = [this, flow](SignInAccount account, double expiresAt) {
        const auto reason =
            credentials_ ? credentials_->save({provider_.issuer, provider_.clientId, account, expiresAt}) : std::nullopt;
        // A reason exists only when credentials_ does, so it can be used here. The file is removed
        // because what it holds may be outdated: a refresh can replace the refresh token.
        if (reason) {
            log("Sign-in: the account could not be kept: {}", *reason);
            credentials_->remove();
            finish(flow, failure(SignInErrorKind::Storage, "The account could not be kept: " + *reason));
            return;
        }
        finish(flow, std::move(account));
    };
    if (!tokens.idToken) {
        if (!previous) {
            finish(flow, invalid("The sign-in provider's answer carries no ID token."));
            return;
        }
        // A refresh may leave the ID token as it was; the account is then
        // handed out only while that token lasts too.
        auto account = previous->account;
        account.accessToken = tokens.accessToken;
        if (tokens.refreshToken) account.refreshToken = tokens.refreshToken;
        // The earlier expiry wins: at 10000 with 3600 seconds the access token lasts to 13600, but
        // an ID token ending at 12000 makes it 12000.
        keep(std::move(account), std::min(accessExpires, idTokenExpiry(account.idToken)));
        return;
    }
    auto parsed = parseCompactJws(*tokens.idToken);
    if (auto* reason = std::get_if<std::string>(&parsed)) {
        finish(flow, invalid("The sign-in provider's ID token was refused: " + *reason));
        return;
    }
    verifyIdToken(flow, metadata, std::get<CompactJws>(parsed), expected, false,
                  [this, flow, metadata, tokens, previous, authorizationCode, accessExpires, keep](const Json& claims) {
                      auto account = accountFromClaims(claims);
                      // A refresh must not swap the user under the stored account; a new sign-in
                      // has nobody to compare with.
                      if (previous && account.userId != previous->account.userId) {
                          finish(flow, invalid("The sign-in provider's ID token names another user."));
                          return;
                      }
                      account.idToken = tokens.idToken;
                      account.accessToken = tokens.accessToken;
                      // A refresh answer may leave out the refresh token, and the old one then
                      // stays in use; dropping it would leave the next restore with nothing to
                      // renew from.
                      account.refreshToken = tokens.refreshToken ? tokens.refreshToken
                                                                 : previous ? previous->account.refreshToken
                                                                            : std::nullopt;
                      account.serverAuthCode = tokens.serverCode;
                      account.authorizationCode = authorizationCode;
                      // checkIdTokenClaims made sure "exp" is a number.
                      const double expiresAt = std::min(accessExpires, claims.at("exp").get<double>());
                      // Saved only after the userinfo step, so the file keeps the completed
                      // profile.
                      completeProfile(flow, metadata, std::move(account), [keep, expiresAt](SignInAccount completed) {
                          keep(std::move(completed), expiresAt);
                      });
                  });
}

void OidcSignInClient::completeProfile(const FlowPtr& flow, const ProviderMetadata& metadata, SignInAccount account,
                                       Then<SignInAccount> then) {
    if (!lacksProfileClaims(account) || !metadata.userinfoEndpoint || !account.accessToken) {
        then(std::move(account));
        return;
    }
    auto request = get(*metadata.userinfoEndpoint);
    request.headerFields.emplace_back("Authorization", "Bearer " + *account.accessToken);
    // The request carries a token and the answer personal data: neither is
    // logged, only what became of them.
    flow->transfer = fetchJson(
        std::move(request), [weak = weak_from_this(), flow, account = std::move(account),
                             then = std::move(then)](std::variant<Json, SignInError> answer) mutable {
            auto self = weak.lock();
            // Checked by hand because within() would finish the flow on an error, while a missing
            // profile must not fail a sign-in whose ID token has been verified.
            if (!self || flow->ended) return;
            if (const auto* error = std::get_if<SignInError>(&answer)) {
                log("Sign-in: the provider's user information could not be fetched: {}", error->description);
            } else if (auto completed = withUserinfo(account, std::get<Json>(answer))) {
                // withUserinfo worked on a copy, so a refused answer leaves the account as the ID
                // token described it.
                account = std::move(*completed);
            } else {
                log("Sign-in: the provider's user information is not about the signed-in user; it is ignored");
            }
            then(std::move(account));
        });
}

void OidcSignInClient::verifyIdToken(const FlowPtr& flow, const ProviderMetadata& metadata, const CompactJws& token,
                                     const IdTokenExpectations& expected, bool keysRefetched,
                                     Then<const Json&> then) {
    // keysRefetched says that the keys were fetched for this very token. Cached keys that lack the
    // token's key are dropped and fetched once more; the second look passes true, so a still
    // unknown key is refused instead of looping.
    if (!keys_) {
        flow->transfer = fetchJson(
            get(metadata.jwksUri),
            within<Json>(flow, [this, flow, metadata, token, expected, then](const Json& document) {
                keys_ = JsonWebKeySet::parse(document);
                // A document that cannot be read leaves keys_ empty, so a later sign-in fetches
                // anew.
                if (!keys_) {
                    finish(flow, invalid("The sign-in provider's key set cannot be read."));
                    return;
                }
                verifyIdToken(flow, metadata, token, expected, true, then);
            }));
        return;
    }
    const auto verdict = verifyJws(token, *keys_);
    if (verdict.status == JwsVerification::Status::UnknownKey && !keysRefetched) {
        // The provider may have rolled its keys over since they were fetched.
        keys_.reset();
        verifyIdToken(flow, metadata, token, expected, false, then);
        return;
    }
    if (verdict.status != JwsVerification::Status::Verified) {
        finish(flow, invalid("The sign-in provider's ID token was refused: " + verdict.reason));
        return;
    }
    if (auto reason = checkIdTokenClaims(token.payload, expected)) {
        finish(flow, invalid("The sign-in provider's ID token was refused: " + *reason));
        return;
    }
    // The payload is lent for the call only; the receiver copies what it keeps.
    then(token.payload);
}

void OidcSignInClient::cancel() {
    if (running_) finish(running_, SignInError::canceled());
}

void OidcSignInClient::signOut() {
    // Comes first, so that no running flow can save an account after the file is gone.
    cancel();
    if (credentials_ && !credentials_->remove()) log("Sign-in: the kept account could not be removed");
}

void OidcSignInClient::disconnect() {
    cancel();
    // Loaded before signOut() removes the file, and after cancel() so that no flow changes it in
    // between.
    const auto stored = credentials_ ? credentials_->load(provider_.issuer, provider_.clientId) : std::nullopt;
    signOut();
    if (!stored) return;
    // One token is revoked, preferably the refresh token, which could otherwise go on producing
    // access tokens.
    if (stored->account.refreshToken) revoke(*stored->account.refreshToken, "refresh_token");
    else if (stored->account.accessToken) revoke(*stored->account.accessToken, "access_token");
}

// RFC 7009. Nobody waits for the answer; failures are logged without the
// token.
void OidcSignInClient::revoke(const std::string& token, const char* hint) {
    // Belongs to no flow, so starting or cancelling a sign-in does not stop it. hint is captured
    // as a bare pointer and has to outlive the request; callers pass string literals.
    discover([weak = weak_from_this(), token, hint](std::variant<ProviderMetadata, SignInError> answer) {
        auto self = weak.lock();
        if (!self) return;
        if (auto* error = std::get_if<SignInError>(&answer)) {
            log("Sign-in: the grant could not be revoked: {}", error->description);
            return;
        }
        const auto& metadata = std::get<ProviderMetadata>(answer);
        if (!metadata.revocationEndpoint) {
            log("Sign-in: the provider offers no revocation; the grant lasts until it expires");
            return;
        }
        const FormFields fields{{"token", token}, {"token_type_hint", hint}};
        self->fetchJson(formPost(*metadata.revocationEndpoint, withClient(fields, self->provider_)),
                        [](std::variant<Json, SignInError> revoked) {
                            if (auto* error = std::get_if<SignInError>(&revoked)) {
                                log("Sign-in: the grant could not be revoked: {}", error->description);
                            }
                        });
    });
}

void OidcSignInClient::discover(Then<std::variant<ProviderMetadata, SignInError>> then) {
    // Callers must be ready for a callback before discover() returns: cached metadata and an
    // unusable issuer are both answered at once.
    if (metadata_) {
        then(*metadata_);
        return;
    }
    if (!isAcceptableEndpoint(provider_.issuer)) {
        then(failure(SignInErrorKind::Failed, "The sign-in provider's issuer is not an https address."));
        return;
    }
    fetchJson(get(discoveryURL(provider_.issuer)),
              [weak = weak_from_this(), then](std::variant<Json, SignInError> answer) {
                  auto self = weak.lock();
                  if (!self) return;
                  if (auto* error = std::get_if<SignInError>(&answer)) {
                      then(std::move(*error));
                      return;
                  }
                  auto metadata = parseProviderMetadata(std::get<Json>(answer), self->provider_.issuer);
                  if (auto* reason = std::get_if<std::string>(&metadata)) {
                      then(invalid(*reason));
                      return;
                  }
                  // Stored only after a complete check; a failure leaves the cache empty, and the
                  // next call tries again.
                  self->metadata_ = std::get<ProviderMetadata>(metadata);
                  then(*self->metadata_);
              });
}

std::shared_ptr<HttpTransfer> OidcSignInClient::fetchJson(HttpTransferRequest request,
                                                          Then<std::variant<Json, SignInError>> then) {
    request.timeoutInterval = kRequestTimeoutSeconds;
    // Requests made here may carry codes, secrets and tokens, which must not follow a redirect to
    // another address; a 3xx status is an error to interpret().
    request.followRedirects = false;
    request.headerFields.emplace_back("Accept", "application/json");
    // `then` moves on with the answer, so that what it holds is let go on
    // the main thread, never on the transport's.
    return http().start(std::move(request), [then = std::move(then)](HttpTransferResult result) mutable {
        mainQueue().post("sign-in: provider answer",
                         [then = std::move(then), result = std::move(result)] { then(interpret(result)); });
    });
}

// Takes the pointer by value because cancel() passes running_ itself, which is reset below while
// the flow is still needed.
void OidcSignInClient::finish(FlowPtr flow, SignInOutcome outcome) {
    if (flow->ended) return;
    end(*flow);
    if (running_ == flow) running_.reset();
    // Posted and not called, so the completion may start another sign-in without running inside
    // cancel() or signIn(). For a replaced flow it comes after the new one has begun.
    mainQueue().post("sign-in: answer", [completion = std::move(flow->completion), outcome = std::move(outcome)] {
        completion(outcome);
    });
}

void OidcSignInClient::end(Flow& flow) {
    // Set first, so that a callback set off by the cancelling below already finds the flow ended.
    flow.ended = true;
    flow.redirect.reset();
    // std::exchange empties the field before the cancel, so a second end() finds nothing left.
    if (flow.timer) timers().cancel(*std::exchange(flow.timer, std::nullopt));
    if (auto transfer = std::exchange(flow.transfer, nullptr)) transfer->cancel();
}

}  // namespace pallad::platform::oidc
