/*
 * Drives OidcSignInClient end to end against a provider on loopback TLS, with a simulated event
 * loop and clock. Starting a sign-in opens a page address in the simulated application; browse()
 * fetches that page, the provider redirects to the client's own loopback address, and the client
 * trades the code for tokens and answers its callback. Answers arrive while the loop runs, so
 * outcomes are read after runUntilIdle(). Tests steer the provider through its setters and judge
 * by the outcome, the recorded requests, the kept account file and the log.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "base/Files.h"
#include "platform/net/CurlTransport.h"
#include "platform/oidc/LoopbackRedirect.h"
#include "platform/oidc/OidcSignInClient.h"
#include "platform/sim/CapturingLogSink.h"
#include "platform/sim/SimPlatform.h"
#include "support/TempBundle.h"
#include "support/TestIdentityProvider.h"
#include "support/TestPki.h"

namespace pallad::test {
namespace {

using platform::SignInAccount;
using platform::SignInError;
using platform::SignInErrorKind;
using platform::SignInOutcome;
using platform::SignInRequest;
using platform::oidc::OidcSignInClient;

// The client on the simulated platform against a provider on loopback TLS;
// the test is the user's browser, following the page the client opens.
class OidcSignInTest : public ::testing::Test {
protected:
    OidcSignInTest() { platform::installHttpTransport(transport); }

    // Clients made from this share one account file in the temporary folder. The 300 is the number
    // of seconds a sign-in may stay unfinished, which the timeout test waits out.
    platform::SignInProvider provider() const {
        return {idp.issuer(), "pallad-test-client", std::nullopt, home.path() / "SignIn" / "account.json", 300};
    }
    // A further client over the same file stands for the next run of the app, which has only the
    // kept account to go on.
    std::shared_ptr<OidcSignInClient> newClient() { return std::make_shared<OidcSignInClient>(provider()); }

    // Starts a sign-in whose outcome lands in `outcome`.
    void startSignIn(OidcSignInClient& signIn, std::optional<SignInOutcome>& outcome, SignInRequest request = {}) {
        // The callback writes through a reference, so `outcome` has to outlive the sign-in. Once
        // the loop is idle the page is open, but `outcome` stays empty until the page is followed,
        // unless the sign-in has failed early.
        signIn.signIn(request, [this] { ++presented; }, [&outcome](SignInOutcome answer) { outcome = std::move(answer); });
        sim.runUntilIdle();
    }
    // Runs a whole sign-in, the browser's part included. A missing answer is recorded as a failure
    // and replaced by a default SignInError, so no caller reads an empty optional.
    SignInOutcome signIn(SignInRequest request = {}) {
        std::optional<SignInOutcome> outcome;
        startSignIn(*client, outcome, std::move(request));
        browse();
        EXPECT_TRUE(outcome) << "no answer";
        return outcome.value_or(SignInError{});
    }
    SignInOutcome restore(OidcSignInClient& signIn) {
        std::optional<SignInOutcome> outcome;
        signIn.restorePreviousSignIn([&outcome](SignInOutcome answer) { outcome = std::move(answer); });
        sim.runUntilIdle();
        EXPECT_TRUE(outcome) << "no answer";
        return outcome.value_or(SignInError{});
    }

    // What the browser shows for the page opened last, redirects followed.
    platform::HttpTransferResult browse(std::optional<std::string> url = std::nullopt) {
        const auto& opened = sim.application().openedExternally;
        platform::HttpTransferRequest request;
        request.method = "GET";
        request.url = url ? *url : opened.empty() ? "" : opened.back();
        // Shared with the callback, so that a late answer still has a place to land after this
        // function has returned. Running the loop below serves both ends: this fetch, and the
        // client's listener and token exchange that the redirect sets off.
        auto result = std::make_shared<platform::HttpTransferResult>();
        platform::http().start(request, [result](platform::HttpTransferResult answer) { *result = std::move(answer); });
        sim.runUntilIdle();
        return *result;
    }

    // Returns a reference into the given outcome. In account(signIn()) that outcome is a
    // temporary, so the account must be copied within the same statement, as `const auto first =
    // ...` does. The static empty account gives a failed check something valid to refer to.
    static const SignInAccount& account(const SignInOutcome& outcome) {
        static const SignInAccount none;
        EXPECT_TRUE(std::holds_alternative<SignInAccount>(outcome))
            << std::get<SignInError>(outcome).description;
        const auto* signedIn = std::get_if<SignInAccount>(&outcome);
        return signedIn ? *signedIn : none;
    }
    static SignInError error(const SignInOutcome& outcome) {
        EXPECT_TRUE(std::holds_alternative<SignInError>(outcome));
        const auto* failed = std::get_if<SignInError>(&outcome);
        return failed ? *failed : SignInError{};
    }
    // Matches by prefix, so a target with a query string counts as well. The provider's record
    // grows through the whole test, so totals add up over several sign-ins.
    std::size_t requestsTo(const std::string& path) const {
        std::size_t count = 0;
        for (const auto& request : idp.requests()) count += request.target.starts_with(path);
        return count;
    }
    bool kept() const { return std::filesystem::exists(*provider().credentialsFile); }

    // Order matters from here on, as members are built top to bottom and destroyed in reverse. The
    // log sink comes first to catch what the others write; the client comes after `home` and `idp`
    // because provider() reads both.
    std::shared_ptr<platform::CapturingLogSink> logs = platform::CapturingLogSink::install();
    TempDir home;
    platform::SimPlatform sim;
    std::shared_ptr<platform::CurlTransport> transport = std::make_shared<platform::CurlTransport>(
        platform::CurlTransport::Settings{TestPki::shared().rootStoreFile()});
    // The provider reads the same simulated clock as the loop, so moving that clock ages its
    // tokens without any waiting.
    TestIdentityProvider idp{{true, "pallad-test-client", std::nullopt, [this] { return sim.loop().now(); }}};
    std::shared_ptr<OidcSignInClient> client = newClient();
    int presented = 0;
};

// The test user's profile, as the provider knows it.
void expectAdasProfile(const SignInAccount& user) {
    EXPECT_EQ(user.userId, "248289761001");
    EXPECT_EQ(user.email, "ada@example.org");
    EXPECT_EQ(user.displayName, "Ada Lovelace");
    EXPECT_EQ(user.givenName, "Ada");
    EXPECT_EQ(user.familyName, "Lovelace");
    EXPECT_EQ(user.imageUrl, "https://pictures.example.org/ada.png");
}

TEST_F(OidcSignInTest, SignsInThroughTheBrowserAndKeepsTheAccountForTheOwnerAlone) {
    std::optional<SignInOutcome> outcome;
    startSignIn(*client, outcome, {{"email", "", "profile", "email"}, "ada@example.org", std::nullopt, "server.apps"});
    ASSERT_EQ(sim.application().openedExternally.size(), 1u);
    EXPECT_EQ(presented, 1);
    const auto asked = TestIdentityProvider::queryOf(sim.application().openedExternally[0]);
    EXPECT_EQ(asked.at("scope"), "openid email profile");
    EXPECT_EQ(asked.at("code_challenge_method"), "S256");
    EXPECT_EQ(asked.at("login_hint"), "ada@example.org");
    EXPECT_EQ(asked.at("audience"), "server.apps");
    EXPECT_TRUE(asked.at("redirect_uri").starts_with("http://127.0.0.1:")) << asked.at("redirect_uri");
    // The state ties the redirect to this sign-in and the nonce ties the ID token to it, so one
    // value must not serve as both.
    EXPECT_NE(asked.at("state"), asked.at("nonce"));

    const auto page = browse();
    ASSERT_TRUE(page.response);
    EXPECT_EQ(page.response->statusCode, 200);
    EXPECT_EQ(std::string(page.body.begin(), page.body.end()), platform::oidc::LoopbackRedirect::kAnswerPage);
    ASSERT_TRUE(outcome);
    const auto& user = account(*outcome);
    expectAdasProfile(user);
    EXPECT_TRUE(user.idToken && user.accessToken && user.refreshToken && user.authorizationCode);
    EXPECT_TRUE(user.serverAuthCode && user.serverAuthCode->starts_with("server-code-"));
    // The ID token told everything: the userinfo endpoint is not asked.
    EXPECT_EQ(requestsTo("/userinfo"), 0u);

    // The mask below drops the file type bits. 0600 and 0700 leave group and others without access
    // to the tokens, both in the file and through its folder.
    struct stat file {}, folder {};
    ASSERT_EQ(::stat(provider().credentialsFile->c_str(), &file), 0);
    ASSERT_EQ(::stat(provider().credentialsFile->parent_path().c_str(), &folder), 0);
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    // The redirect took its one request and is gone.
    EXPECT_FALSE(browse(asked.at("redirect_uri") + "?code=again").response);
}

TEST_F(OidcSignInTest, RestoresWithoutTheBrowserAndRefreshesWhenTheTokensRanOut) {
    const auto first = account(signIn());
    const auto opened = sim.application().openedExternally.size();

    auto nextRun = newClient();
    const auto restored = account(restore(*nextRun));
    EXPECT_EQ(restored.idToken, first.idToken);
    // One token request in total, the one made by the sign-in, shows that the second client
    // answered from the file.
    EXPECT_EQ(requestsTo("/token"), 1u);

    // 7200 seconds outlast the tokens, so this restore has to refresh and the count goes from 1 to
    // 2. The refresh token carries over, while the access and ID tokens are replaced.
    sim.loop().advanceClock(2 * 3600);
    const auto refreshed = account(restore(*newClient()));
    EXPECT_EQ(requestsTo("/token"), 2u);
    EXPECT_EQ(refreshed.userId, first.userId);
    EXPECT_EQ(refreshed.refreshToken, first.refreshToken);
    EXPECT_NE(refreshed.accessToken, first.accessToken);
    EXPECT_NE(refreshed.idToken, first.idToken);
    EXPECT_EQ(sim.application().openedExternally.size(), opened);
}

TEST_F(OidcSignInTest, AProfileLeftOutOfTheIdTokenIsAskedOfTheUserinfoEndpointOnSignInAndRefresh) {
    idp.setIdTokensCarryOnlyRequiredClaims(true);
    // What the userinfo endpoint was asked with, last.
    const auto lastBearer = [this] {
        // Overwritten on each match, so the last request wins; it stays empty if the endpoint was
        // not asked.
        std::optional<std::string> bearer;
        for (const auto& request : idp.requests()) {
            if (request.target == "/userinfo") bearer = request.header("Authorization");
        }
        return bearer;
    };

    const auto first = account(signIn());
    // Shows that the ID token really came without the email, so the address checked below must
    // stem from the userinfo endpoint.
    const auto token = platform::oidc::parseCompactJws(first.idToken.value_or(""));
    ASSERT_TRUE(std::holds_alternative<platform::oidc::CompactJws>(token));
    EXPECT_FALSE(std::get<platform::oidc::CompactJws>(token).payload.contains("email"));
    expectAdasProfile(first);
    EXPECT_EQ(requestsTo("/userinfo"), 1u);
    EXPECT_EQ(lastBearer(), "Bearer " + first.accessToken.value_or("?"));

    // Kept with the profile: a restore while the tokens last asks nothing.
    expectAdasProfile(account(restore(*newClient())));
    EXPECT_EQ(requestsTo("/userinfo"), 1u);

    // A refreshed ID token is as bare; the profile is asked for with the new access token.
    sim.loop().advanceClock(2 * 3600);
    const auto refreshed = account(restore(*newClient()));
    EXPECT_NE(refreshed.idToken, first.idToken);
    expectAdasProfile(refreshed);
    EXPECT_EQ(requestsTo("/userinfo"), 2u);
    EXPECT_EQ(lastBearer(), "Bearer " + refreshed.accessToken.value_or("?"));
}

TEST_F(OidcSignInTest, AUserinfoAnswerAboutAnotherUserOrNoneLeavesTheProfileOutButSignsIn) {
    idp.setIdTokensCarryOnlyRequiredClaims(true);
    const struct {
        const char* name;
        bool anotherUser, unavailable;
        const char* logged;
    } cases[] = {
        {"another sub", true, false,
         "Sign-in: the provider's user information is not about the signed-in user; it is ignored"},
        {"unavailable", false, true,
         "Sign-in: the provider's user information could not be fetched: "
         "The sign-in provider answered with HTTP status 503."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        idp.setUserinfoNamesAnotherUser(c.anotherUser);
        idp.setUserinfoUnavailable(c.unavailable);
        // The provider's record is not reset between cases, so the difference is what counts: one
        // request for the sign-in and one for the refresh.
        const auto before = requestsTo("/userinfo");
        // The sign-in has to come first, because it leaves the account on disk that the refresh
        // starts from.
        for (const bool refresh : {false, true}) {
            SCOPED_TRACE(refresh ? "refresh" : "sign-in");
            if (refresh) sim.loop().advanceClock(2 * 3600);
            const auto user = account(refresh ? restore(*newClient()) : signIn());
            EXPECT_EQ(user.userId, "248289761001");
            EXPECT_TRUE(user.idToken && user.accessToken && user.refreshToken);
            EXPECT_FALSE(user.email || user.displayName || user.givenName || user.familyName || user.imageUrl);
            EXPECT_TRUE(kept());
        }
        EXPECT_EQ(requestsTo("/userinfo"), before + 2);
        EXPECT_EQ(logs->count(c.logged), 2u);
    }
    // Neither tokens nor the profile the provider answered reach the log.
    auto secrets = idp.issuedSecrets();
    for (const char* personal : {"ada@example.org", "Lovelace", "pictures.example.org", "another-248289761001"}) {
        secrets.push_back(personal);
    }
    for (const auto& secret : secrets) EXPECT_EQ(logs->count(secret), 0u) << secret;
}

TEST_F(OidcSignInTest, ARefusedRefreshForgetsTheAccount) {
    const auto first = account(signIn());
    // Revoked behind the app's back.
    platform::HttpTransferRequest revoke;
    // Sent straight to the provider, because client->disconnect() would also delete the kept file
    // and leave nothing to refresh.
    revoke.method = "POST";
    revoke.url = idp.issuer() + "/revoke";
    const auto body = "client_id=pallad-test-client&token=" + *first.refreshToken;
    revoke.body.assign(body.begin(), body.end());
    platform::http().start(revoke, [](platform::HttpTransferResult) {});
    sim.runUntilIdle();
    sim.loop().advanceClock(2 * 3600);

    const auto refused = error(restore(*newClient()));
    // The provider's OAuth code becomes the description. The file has to go as well, otherwise
    // each later restore would try the same dead token again.
    EXPECT_EQ(refused.kind, SignInErrorKind::Provider);
    EXPECT_EQ(refused.description, "invalid_grant");
    EXPECT_FALSE(kept());
}

TEST_F(OidcSignInTest, NothingKeptMeansNothingToRestore) {
    EXPECT_EQ(error(restore(*client)).kind, SignInErrorKind::NoStoredSignIn);
    // Without a kept file the answer comes without a single request, discovery included.
    EXPECT_TRUE(idp.requests().empty());
}

TEST_F(OidcSignInTest, RefusesIdTokensThatFailTheirChecksAndKeepsNothing) {
        const auto now = [this] { return static_cast<std::int64_t>(sim.loop().now()); };
    // The HS256 row uses the public key as the shared secret, which would verify if the client let
    // the token's own header choose the algorithm. The last row leaves the token as it is: when a
    // hosted domain is asked for, a token without that claim is refused too.
    const struct {
        const char* name;
        IdTokenSigning signing;
        std::function<void(Json&, Json&)> tweak;
        std::optional<std::string> hostedDomain;
    } cases[] = {
        {"bad signature", test::IdTokenSigning::UnpublishedKey, {}, {}},
        {"alg none", test::IdTokenSigning::None, {}, {}},
        {"HS256 keyed with the public key", test::IdTokenSigning::Hs256WithPublicKey, {}, {}},
        {"unknown kid", test::IdTokenSigning::Rsa, [](Json& header, Json&) { header["kid"] = "retired"; }, {}},
        {"wrong issuer", test::IdTokenSigning::Rsa, [](Json&, Json& claims) { claims["iss"] = "https://evil.example"; }, {}},
        {"wrong audience", test::IdTokenSigning::Rsa,
         [](Json&, Json& claims) {
             claims["aud"] = "another-client";
             claims.erase("azp");
         },
         {}},
        {"expired", test::IdTokenSigning::Rsa,
         [now](Json&, Json& claims) {
             // Issued two hours ago and expired one hour ago, so the two times are in a sensible
             // order and it is the expiry that fails. The clock is read when the tweak runs, not
             // when the table is built.
             claims["iat"] = now() - 7200;
             claims["exp"] = now() - 3600;
         },
         {}},
        {"wrong nonce", test::IdTokenSigning::Rsa, [](Json&, Json& claims) { claims["nonce"] = "replayed"; }, {}},
        {"wrong hosted domain", test::IdTokenSigning::Rsa, [](Json&, Json& claims) { claims["hd"] = "evil.example"; },
         "example.org"},
        {"no hosted domain", test::IdTokenSigning::Rsa, {}, "example.org"},
    };
    // The same client goes through all rows, so a refusal must also leave it able to start the
    // next sign-in.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        idp.setSigning(c.signing);
        idp.setTokenTweak(c.tweak);
        SignInRequest request;
        request.hostedDomain = c.hostedDomain;
        const auto refused = error(signIn(request));
        EXPECT_EQ(refused.kind, SignInErrorKind::InvalidResponse) << refused.description;
        EXPECT_TRUE(refused.description.starts_with("The sign-in provider's ID token was refused")) << refused.description;
        EXPECT_FALSE(kept());
    }
}

TEST_F(OidcSignInTest, AcceptsBothKeyTypesAndFetchesTheKeysAgainOnceAfterTheyRolledOver) {
    // One client signs in three times. The first fetches the keys, the second meets a rolled-over
    // key and fetches once more, and the third meets a kid that a fresh fetch does not supply
    // either and gives up after it. The totals are therefore 1, 2 and 3.
    idp.setSigning(test::IdTokenSigning::Ec);
    account(signIn());
    EXPECT_EQ(idp.keySetFetches(), 1u);
    idp.rotateKeys();
    idp.setSigning(test::IdTokenSigning::Rsa);
    account(signIn());
    EXPECT_EQ(idp.keySetFetches(), 2u);
    // An unknown key after the fresh fetch is not fetched for again.
    idp.setTokenTweak([](Json& header, Json&) { header["kid"] = "retired"; });
    error(signIn());
    EXPECT_EQ(idp.keySetFetches(), 3u);
}

TEST_F(OidcSignInTest, AnAnswerWithAnotherStateIsRefusedAndTheRealOneStillSignsIn) {
    std::optional<SignInOutcome> outcome;
    startSignIn(*client, outcome);
    idp.setAnswersWrongState(true);
    // The empty string means that no error is set, so both a normal answer and an error answer
    // arrive with the wrong state, and neither may end the sign-in. browse() follows the same page
    // each time, which works only while the client keeps listening.
    for (const char* error : {"", "access_denied"}) {
        idp.setAuthorizationError(*error ? std::optional<std::string>(error) : std::nullopt);
        const auto page = browse();
        ASSERT_TRUE(page.response);
        EXPECT_EQ(page.response->statusCode, 400);
    }
    EXPECT_FALSE(outcome);
    EXPECT_EQ(requestsTo("/token"), 0u);
    EXPECT_FALSE(kept());

    idp.setAnswersWrongState(false);
    idp.setAuthorizationError(std::nullopt);
    browse();
    ASSERT_TRUE(outcome);
    account(*outcome);
}

TEST_F(OidcSignInTest, AnOAuthErrorOfTheProviderEndsTheSignIn) {
    idp.setAuthorizationError("access_denied");
    const auto denied = error(signIn());
    EXPECT_EQ(denied.kind, SignInErrorKind::Provider);
    EXPECT_EQ(denied.description, "access_denied");
    EXPECT_EQ(requestsTo("/token"), 0u);
    EXPECT_FALSE(kept());
}

TEST_F(OidcSignInTest, AClientThatKeepsNothingStillSignsIn) {
    auto provider = this->provider();
    provider.credentialsFile.reset();
    client = std::make_shared<OidcSignInClient>(provider);
    account(signIn());
    EXPECT_FALSE(std::filesystem::exists(home.path() / "SignIn"));
    // Even the client that has just signed in finds nothing to restore: restoring goes by the file
    // and not by what the client holds in memory.
    EXPECT_EQ(error(restore(*client)).kind, SignInErrorKind::NoStoredSignIn);
}

TEST_F(OidcSignInTest, AUserWhoNeverFinishesTimesOutAndTheRedirectCloses) {
    idp.setNeverRedirects(true);
    std::optional<SignInOutcome> outcome;
    startSignIn(*client, outcome);
    browse();
    // The provider's page leads nowhere, so the redirect address is taken from the request that
    // the provider recorded.
    const auto redirect = idp.lastAuthorization().at("redirect_uri");
    EXPECT_FALSE(outcome);
    // Exactly the 300 seconds set in provider(); the check before it shows that the sign-in was
    // still open until then.
    sim.loop().advanceBy(300);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(error(*outcome).kind, SignInErrorKind::Failed);
    EXPECT_EQ(error(*outcome).description, "The sign-in timed out.");
    EXPECT_FALSE(browse(redirect).response);
}

TEST_F(OidcSignInTest, ANewSignInCancelsTheRunningOneAndEachAnswersItsOwnCaller) {
    std::optional<SignInOutcome> first, second;
    startSignIn(*client, first);
    // Saved now, because the second sign-in puts its own page last in the list.
    const auto firstPage = sim.application().openedExternally.back();
    startSignIn(*client, second);
    ASSERT_TRUE(first);
    EXPECT_EQ(error(*first).kind, SignInErrorKind::Canceled);
    EXPECT_EQ(error(*first).description, "The user canceled the sign-in flow.");
    // The first page leads nowhere now; the second signs in.
    EXPECT_TRUE(browse(firstPage).error);
    EXPECT_FALSE(second);
    browse();
    ASSERT_TRUE(second);
    account(*second);
}

TEST_F(OidcSignInTest, SigningOutWhileARefreshRunsKeepsNothingAfterwards) {
    account(signIn());
    sim.loop().advanceClock(2 * 3600);
    std::optional<SignInOutcome> restored;
    // The loop is not run between this call and signOut(), so the sign-out meets a restore that
    // has not answered yet. If the refresh could still write its tokens afterwards, it would bring
    // the account back, hence the check on the file at the end.
    client->restorePreviousSignIn([&restored](SignInOutcome answer) { restored = std::move(answer); });
    client->signOut();
    sim.runUntilIdle();
    ASSERT_TRUE(restored);
    EXPECT_EQ(error(*restored).kind, SignInErrorKind::Canceled);
    EXPECT_FALSE(kept());
}

TEST_F(OidcSignInTest, SignOutAndDisconnectForgetTheAccountAtOnceAndDisconnectRevokesIt) {
    const auto user = account(signIn());
    client->signOut();
    // Checked before the loop runs: the file must be gone when signOut() returns, not some time
    // later.
    EXPECT_FALSE(kept());
    sim.runUntilIdle();
    EXPECT_TRUE(idp.revokedTokens().empty());

    const auto again = account(signIn());
    client->disconnect();
    EXPECT_FALSE(kept());
    sim.runUntilIdle();
    // Exactly one revocation, of the refresh token, and it comes from disconnect(); the earlier
    // signOut() told the provider nothing.
    EXPECT_EQ(idp.revokedTokens(), std::vector<std::string>{*again.refreshToken});
    EXPECT_EQ(error(restore(*client)).kind, SignInErrorKind::NoStoredSignIn);
}

TEST_F(OidcSignInTest, NoSecretReachesTheLog) {
    SignInRequest request;
    request.loginHint = "ada.secret.hint@example.org";
    account(signIn(request));
    const auto asked = idp.lastAuthorization();
    sim.loop().advanceClock(2 * 3600);
    account(restore(*newClient()));
    client->disconnect();
    sim.runUntilIdle();
    // With an empty log the counts below would all be zero without proving anything.
    ASSERT_FALSE(logs->lines().empty());
    auto secrets = idp.issuedSecrets();
    // These values travel in the authorization URL, so they would show up if that address were
    // logged in full.
    for (const char* name : {"state", "nonce", "code_challenge", "login_hint"}) secrets.push_back(asked.at(name));
    for (const auto& secret : secrets) {
        EXPECT_EQ(logs->count(secret), 0u) << secret;
    }
}

TEST_F(OidcSignInTest, AProviderThatCannotBeReachedOrUsedFailsWithoutOpeningTheBrowser) {
    // The first issuer is turned down for its scheme. The second has the right scheme, but nothing
    // is expected to listen on port 1, so the connection fails; its text is compared only as far
    // as the prefix given here.
    const struct {
        const char* issuer;
        const char* description;
    } cases[] = {
        {"http://accounts.example.org", "The sign-in provider's issuer is not an https address."},
        {"https://localhost:1", "The sign-in provider could not be reached"},
    };
    for (const auto& c : cases) {
        auto elsewhere = provider();
        elsewhere.issuer = c.issuer;
        auto other = std::make_shared<OidcSignInClient>(elsewhere);
        std::optional<SignInOutcome> outcome;
        other->signIn({}, {}, [&outcome](SignInOutcome answer) { outcome = std::move(answer); });
        sim.runUntilIdle();
        ASSERT_TRUE(outcome) << c.issuer;
        EXPECT_TRUE(error(*outcome).description.starts_with(c.description)) << error(*outcome).description;
    }
    EXPECT_TRUE(sim.application().openedExternally.empty());
}

}  // namespace
}  // namespace pallad::test
