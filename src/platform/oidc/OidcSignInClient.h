#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "base/Json.h"
#include "platform/Http.h"
#include "platform/SignIn.h"
#include "platform/oidc/CredentialFile.h"
#include "platform/oidc/Jose.h"
#include "platform/oidc/OidcMessages.h"

namespace pallad::platform::oidc {

// Signs the user in at an OpenID provider: the authorisation code flow with
// PKCE in the user's browser, the answer taken on a loopback address, the
// provider reached through the platform's HTTP transport, ID tokens checked
// against the provider's published keys, the account kept in a credential
// file. Main thread only; every answer of the provider hops back to it.
class OidcSignInClient final : public SignInClient, public std::enable_shared_from_this<OidcSignInClient> {
public:
    // The path of the loopback address the provider sends the browser back to.
    static constexpr const char* kRedirectPath = "/callback";
    // Seconds a request to the provider may go without progress.
    static constexpr double kRequestTimeoutSeconds = 30;
    // Tokens this close to their end are refreshed rather than handed out.
    static constexpr double kRefreshMarginSeconds = 60;

    explicit OidcSignInClient(SignInProvider provider);
    // A running sign-in ends without an answer.
    ~OidcSignInClient() override;

    // Signing out and disconnecting end a running sign-in first, so that it
    // cannot keep the account again afterwards.

    void signIn(const SignInRequest& request, std::function<void()> presenting,
                std::function<void(SignInOutcome)> completion) override;
    void restorePreviousSignIn(std::function<void(SignInOutcome)> completion) override;
    void cancel() override;
    void signOut() override;
    void disconnect() override;
    // Redirects come back on the loopback address, never through the
    // application's own URL schemes.
    bool handleURL(const std::string&) override { return false; }

private:
    struct Flow;
    using FlowPtr = std::shared_ptr<Flow>;
    template <typename T>
    using Then = std::function<void(T)>;

    FlowPtr startFlow(std::function<void(SignInOutcome)> completion);
    void openBrowser(const FlowPtr& flow, const ProviderMetadata& metadata, std::function<void()> presenting);
    void redirectReceived(const FlowPtr& flow, const ProviderMetadata& metadata, const std::string& query);
    void refresh(const FlowPtr& flow, const ProviderMetadata& metadata, StoredCredentials stored);
    // Takes a token endpoint's answer: the tokens, their ID token checked.
    Then<const Json&> tokenAnswer(const FlowPtr& flow, const ProviderMetadata& metadata, IdTokenExpectations expected,
                                  std::optional<StoredCredentials> previous,
                                  std::optional<std::string> authorizationCode);
    void acceptTokens(const FlowPtr& flow, const ProviderMetadata& metadata, TokenResponse tokens,
                      IdTokenExpectations expected, std::optional<StoredCredentials> previous,
                      std::optional<std::string> authorizationCode);
    // Asks the userinfo endpoint for the profile the verified ID token left
    // out; the sign-in goes on without what it cannot give.
    void completeProfile(const FlowPtr& flow, const ProviderMetadata& metadata, SignInAccount account,
                         Then<SignInAccount> then);
    void verifyIdToken(const FlowPtr& flow, const ProviderMetadata& metadata, const CompactJws& token,
                       const IdTokenExpectations& expected, bool keysRefetched, Then<const Json&> then);
    void revoke(const std::string& token, const char* hint);

    // The provider's discovery document, fetched once per client.
    void discover(Then<std::variant<ProviderMetadata, SignInError>> then);
    // A request whose successful answer is JSON; anything else becomes the
    // error the flow ends with.
    std::shared_ptr<HttpTransfer> fetchJson(HttpTransferRequest request,
                                            Then<std::variant<Json, SignInError>> then);
    // Runs `then` with the value unless the flow ended meanwhile or the
    // answer is an error, which then ends it.
    template <typename T>
    Then<std::variant<T, SignInError>> within(const FlowPtr& flow, Then<const T&> then);

    // Takes the flow by value: it may be running_, which it resets.
    void finish(FlowPtr flow, SignInOutcome outcome);
    void end(Flow& flow);

    SignInProvider provider_;
    // Absent when the provider keeps nothing.
    std::optional<CredentialFile> credentials_;
    std::optional<ProviderMetadata> metadata_;
    std::optional<JsonWebKeySet> keys_;
    FlowPtr running_;
};

// Makes one OpenID client per provider asked for.
class OidcSignInService final : public SignInService {
public:
    std::shared_ptr<SignInClient> client(const SignInProvider& provider) override {
        return std::make_shared<OidcSignInClient>(provider);
    }
};

}  // namespace pallad::platform::oidc
