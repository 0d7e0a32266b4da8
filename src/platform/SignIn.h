#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace pallad::platform {

// An identity provider and the application's client at it.
struct SignInProvider {
    // The provider's issuer identifier, e.g. "https://accounts.example".
    std::string issuer;
    std::string clientId;
    // Sent to the token endpoint when the provider wants one; never logged.
    std::optional<std::string> clientSecret;
    // Where the signed-in account is kept between runs; without one, a
    // sign-in keeps nothing (for a client that never restores).
    std::optional<std::filesystem::path> credentialsFile;
    // How long the user may take in the browser.
    double timeoutSeconds = 300;
};

// What one sign-in asks the provider for.
struct SignInRequest {
    // Scopes besides "openid", which is always asked for.
    std::vector<std::string> scopes;
    std::optional<std::string> loginHint;
    // Only accounts of this domain are accepted.
    std::optional<std::string> hostedDomain;
    // The client id of the application's server: the provider then answers
    // a code for that server as well.
    std::optional<std::string> serverClientId;
};

// The signed-in user; what the provider did not give is absent.
struct SignInAccount {
    std::optional<std::string> userId;
    std::optional<std::string> email;
    std::optional<std::string> idToken;
    std::optional<std::string> accessToken;
    std::optional<std::string> refreshToken;
    // The code for the application's server, when one was asked for.
    std::optional<std::string> serverAuthCode;
    // The code of this sign-in's authorisation; absent for a restored one.
    std::optional<std::string> authorizationCode;
    std::optional<std::string> displayName;
    std::optional<std::string> givenName;
    std::optional<std::string> middleName;
    std::optional<std::string> familyName;
    std::optional<std::string> nickname;
    // Absolute.
    std::optional<std::string> imageUrl;
};

enum class SignInErrorKind {
    Unknown,
    // The user, or a newer sign-in, ended it.
    Canceled,
    // Restoring found no account kept from an earlier sign-in.
    NoStoredSignIn,
    // The account could not be kept.
    Storage,
    // The provider answered an OAuth error; the description is its code.
    Provider,
    // The provider's answer could not be used (a token that fails its
    // checks, a redirect that does not match the request).
    InvalidResponse,
    // Anything else: the provider could not be reached, the browser could
    // not be opened, the user took too long.
    Failed,
};

struct SignInError {
    SignInErrorKind kind = SignInErrorKind::Unknown;
    std::string description;
    std::string failureReason;

    // What a sign-in that the user or a newer sign-in ended answers.
    static SignInError canceled() { return {SignInErrorKind::Canceled, "The user canceled the sign-in flow.", ""}; }
};

using SignInOutcome = std::variant<SignInAccount, SignInError>;

// One provider's sign-in client. Main thread only; completions run on the
// main thread, later, never inside the call, and exactly once unless the
// client is destroyed first.
class SignInClient {
public:
    virtual ~SignInClient() = default;

    // Signs the user in interactively. `presenting` runs when the client
    // shows the user its sign-in page; `completion` runs exactly once. A
    // sign-in still running is cancelled first.
    virtual void signIn(const SignInRequest& request, std::function<void()> presenting,
                        std::function<void(SignInOutcome)> completion) = 0;
    // Restores the account kept from an earlier sign-in, without the user.
    virtual void restorePreviousSignIn(std::function<void(SignInOutcome)> completion) = 0;
    // Ends the running sign-in or restore, whose completion gets a Canceled
    // error; nothing when none runs.
    virtual void cancel() = 0;
    // Forgets the kept account; done when it returns.
    virtual void signOut() = 0;
    // Forgets the kept account, done when it returns, and asks the provider
    // to revoke its grant in the background.
    virtual void disconnect() = 0;
    // Takes a redirect that reached the application as a URL it was asked to
    // open; true when it was this client's.
    virtual bool handleURL(const std::string& url) = 0;
};

// Makes the clients. Main thread only.
class SignInService {
public:
    virtual ~SignInService() = default;
    virtual std::shared_ptr<SignInClient> client(const SignInProvider& provider) = 0;
};

}  // namespace pallad::platform
