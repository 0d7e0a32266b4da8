/*
 * Runs the GooglePlus plugin in a harness over a simulated platform and checks both ends: what
 * reaches the sign-in client, and what is answered to the page. The fixture gives the plugin a
 * temporary bundle, whose Info.plist carries the URL types, and a temporary app data home. A test
 * queues outcomes on the simulated client, or answers a pending sign-in by hand, then invokes
 * actions and reads the results. Redirect URLs take another route, through the notification
 * center. The missing client id is tested without the fixture, because it needs bundles of its
 * own.
 */
#include <gtest/gtest.h>

#include "GooglePlus.h"
#include "core/PLDAppDataHome.h"
#include "core/PLDNotificationCenter.h"
#include "platform/sim/CapturingLogSink.h"
#include "platform/sim/SimPlatform.h"
#include "support/PluginHarness.h"
#include "support/TempBundle.h"

namespace pallad::test {
namespace {

using platform::SignInAccount;
using platform::SignInError;
using platform::SignInErrorKind;

// The first entry has the right name but no schemes, so the lookup must go on to the second one.
// There, the first of the two schemes is the expected one and "other" must be ignored.
constexpr const char* kUrlTypes = R"(<key>CFBundleURLTypes</key><array>
  <dict><key>CFBundleURLName</key><string>REVERSED_CLIENT_ID</string></dict>
  <dict><key>CFBundleURLName</key><string>REVERSED_CLIENT_ID</string>
        <key>CFBundleURLSchemes</key><array><string>com.example.apps.client-7</string><string>other</string></array></dict>
</array>)";

// Members are built in the order declared, and that order matters: the log sink must be in place
// before the plugin can log anything, and the harness needs the simulated platform to exist.
class GooglePlusTest : public ::testing::Test {
protected:
    GooglePlusTest() {
        PLDAppDataHome::setCurrent(PLDAppDataHome::open(home.path()));
        // Subscribes it to the open-URL notifications, as the registry does.
        harness.plugin->initWithWebViewEngine(nullptr);
    }
    // The current home is shared by the whole process, so it is cleared here. This body runs
    // before the members are destroyed, so the setting never outlives the temporary directory it
    // points to.
    ~GooglePlusTest() override { PLDAppDataHome::setCurrent(std::nullopt); }

    // Tests queue outcomes here before an action and read requests after it, which works only
    // while the plugin signs in with the default issuer.
    platform::SimSignInClient& client() { return sim.signIn().clientFor(GooglePlus::kDefaultIssuer); }
    // Any count other than one becomes a text such as "(2 results)", so a comparison fails with
    // the count in its output instead of indexing an empty vector. A single result without a
    // message gives null.
    static Json message(const std::vector<PLDPluginResult>& results) {
        return results.size() == 1 ? results[0].message().value_or(nullptr) : Json("(" + std::to_string(results.size()) + " results)");
    }
    // Callers check the effect straight after the post, without running the simulation, so they
    // rely on the notification being handled before this returns.
    void openURL(const std::string& url) {
        PLDNotificationCenter::defaultCenter().post(PLDPluginHandleOpenURLWithAppSourceAndAnnotationNotification, nullptr,
                                                    Json{{"url", url}});
    }

    std::shared_ptr<platform::CapturingLogSink> logs = platform::CapturingLogSink::install();
    TempDir home;
    TempBundle bundle{{{"Info.plist", TempBundle::infoPlist(kUrlTypes)}}};
    platform::SimPlatform sim;
    PluginHarness<GooglePlus> harness{sim};
};

TEST_F(GooglePlusTest, FindsTheClientIdInTheFirstUrlTypeWithSchemes) {
    EXPECT_EQ(GooglePlus::getreversedClientId(), "com.example.apps.client-7");
    // The dot-separated parts swap order but are not changed themselves. An empty part counts too,
    // which is why "a..b" below gives "b..a" with both dots kept.
    EXPECT_EQ(GooglePlus::reverseUrlScheme("com.example.apps.client-7"), "client-7.apps.example.com");
    EXPECT_EQ(GooglePlus::reverseUrlScheme("single"), "single");
    EXPECT_EQ(GooglePlus::reverseUrlScheme("a..b"), "b..a");

    client().outcomes.push_back(SignInAccount{});
    // The timeout preference is text and has to arrive at the provider as the number 90.
    harness.delegate->preferences = {{"googlesigninclientsecret", "s3cret"}, {"signintimeout", "90"}};
    harness.call("login", Json::array({Json::object()}));
    ASSERT_EQ(sim.signIn().providers.size(), 1u);
    const auto& provider = sim.signIn().providers[0];
    EXPECT_EQ(provider.issuer, "https://accounts.google.com");
    EXPECT_EQ(provider.clientId, "client-7.apps.example.com");
    EXPECT_EQ(provider.clientSecret, "s3cret");
    EXPECT_EQ(provider.timeoutSeconds, 90);
    // The path lies under the temporary home set by the fixture, so it also shows that the plugin
    // follows the current app data home.
    EXPECT_EQ(provider.credentialsFile, home.path() / "Library" / "SignIn" / "GooglePlus.json");
}

TEST(GooglePlusWithoutClientId, AnswersTheMissingSchemeAndStartsNothing) {
    // Two ways to have no client id: a plist without URL types, and one whose named entry lists no
    // schemes. Both must give the same answer.
    for (const std::string& info : {std::string(), std::string(R"(<key>CFBundleURLTypes</key><array>
        <dict><key>CFBundleURLName</key><string>REVERSED_CLIENT_ID</string></dict></array>)")}) {
        const auto logs = platform::CapturingLogSink::install();
        TempBundle bundle{{{"Info.plist", TempBundle::infoPlist(info)}}};
        platform::SimPlatform sim;
        PluginHarness<GooglePlus> harness{sim};
        for (const char* action : {"login", "trySilentLogin"}) {
            const auto results = harness.call(action, Json::array({Json::object()}));
            ASSERT_EQ(results.size(), 1u);
            EXPECT_EQ(results[0].status(), PLDCommandStatus_ERROR);
            EXPECT_EQ(results[0].message(), "Could not find REVERSED_CLIENT_ID url scheme in app .plist");
        }
        // The client id is checked before a provider is set up, so a failed login leaves none
        // behind. Logout does not depend on the client id and still answers.
        EXPECT_TRUE(sim.signIn().providers.empty());
        EXPECT_EQ(harness.call("logout").at(0).message(), "logged out");
    }
}

TEST_F(GooglePlusTest, PassesTheOptionsOnAsTheSignInRequest) {
    // Each row holds the options and then the four expected request fields, where {} means no
    // scopes or no value. For example, webClientId "server.apps" becomes serverClientId only when
    // offline is the boolean true; with offline missing, false or "yes" it stays unset.
    const struct {
        Json options;
        std::vector<std::string> scopes;
        std::optional<std::string> serverClientId;
        std::optional<std::string> loginHint;
        std::optional<std::string> hostedDomain;
    } cases[] = {
        {{{"scopes", "email profile"}}, {"email", "profile"}, {}, {}, {}},
        // Repeated blanks leave no empty scope.
        {{{"scopes", " email  profile "}}, {"email", "profile"}, {}, {}, {}},
        {{{"webClientId", "server.apps"}}, {}, {}, {}, {}},
        {{{"webClientId", "server.apps"}, {"offline", false}}, {}, {}, {}, {}},
        {{{"webClientId", "server.apps"}, {"offline", true}, {"loginHint", "ada@example.org"}, {"hostedDomain", "example.org"}},
         {}, "server.apps", "ada@example.org", "example.org"},
        // Values of the wrong type are left out, never a crash.
        {{{"scopes", 7}, {"offline", "yes"}, {"webClientId", "server.apps"}, {"loginHint", false}}, {}, {}, {}, {}},
        {Json("not options"), {}, {}, {}, {}},
    };
    // All rows share one client and its requests pile up, so each pass queues its own outcome and
    // looks at the last request. The emptiness check has to stop the test first, since back() on
    // an empty vector is undefined.
    for (const auto& c : cases) {
        client().outcomes.push_back(SignInAccount{});
        harness.call("login", Json::array({c.options}));
        ASSERT_FALSE(client().requests.empty());
        const auto& request = client().requests.back();
        EXPECT_EQ(request.scopes, c.scopes) << c.options;
        EXPECT_EQ(request.serverClientId, c.serverClientId) << c.options;
        EXPECT_EQ(request.loginHint, c.loginHint) << c.options;
        EXPECT_EQ(request.hostedDomain, c.hostedDomain) << c.options;
    }
}

TEST_F(GooglePlusTest, AnswersTheAccountWithEveryKeyPresent) {
    SignInAccount full;
    full.userId = "248289761001";
    full.email = "ada@example.org";
    full.idToken = "id.token.sig";
    full.accessToken = "access";
    full.refreshToken = "refresh";
    full.serverAuthCode = "server-code";
    full.displayName = "Ada Lovelace";
    full.givenName = "Ada";
    full.familyName = "Lovelace";
    full.imageUrl = "https://pictures.example.org/ada.png";
    SignInAccount bare;
    // Bytes that are not UTF-8 could not reach the page as text.
    bare.idToken = std::string("\xff\xfe", 2);
    // 0xC3 opens a two-byte UTF-8 sequence that never ends here, and 0xFF above cannot occur in
    // UTF-8 at all. Both fields must come out as if they had not been set: idToken as "" and
    // givenName as null.
    bare.givenName = std::string("\xc3", 1);
    // Outcomes are used in order: login gets the full account, trySilentLogin the bare one.
    client().outcomes = {full, bare};
    const auto results = harness.call("login", Json::array({Json::object()}));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].status(), PLDCommandStatus_OK);
    EXPECT_FALSE(results[0].keepCallback());
    EXPECT_EQ(results[0].message(), (Json{{"email", "ada@example.org"},
                                          {"idToken", "id.token.sig"},
                                          {"serverAuthCode", "server-code"},
                                          {"accessToken", "access"},
                                          {"refreshToken", "refresh"},
                                          {"userId", "248289761001"},
                                          {"displayName", "Ada Lovelace"},
                                          {"givenName", "Ada"},
                                          {"familyName", "Lovelace"},
                                          {"imageUrl", "https://pictures.example.org/ada.png"}}));
    // Missing values differ by field: email, tokens, codes and the user id become empty strings,
    // while the names and the picture become null.
    EXPECT_EQ(message(harness.call("trySilentLogin", Json::array({Json::object()}))),
              (Json{{"email", ""},
                    {"idToken", ""},
                    {"serverAuthCode", ""},
                    {"accessToken", ""},
                    {"refreshToken", ""},
                    {"userId", ""},
                    {"displayName", nullptr},
                    {"givenName", nullptr},
                    {"familyName", nullptr},
                    {"imageUrl", nullptr}}));
    // Only trySilentLogin restores a stored sign-in; the login before it must not add to the
    // count.
    EXPECT_EQ(client().restores, 1);
}

TEST_F(GooglePlusTest, TellsThePageWhatWentWrongInTheTextsItKnows) {
    // The kind decides whether the error's own message is shown. Canceled and Storage replace it
    // with a fixed text, so "disk full" never reaches the page, while Provider, Failed and
    // InvalidResponse pass it on. An empty message turns into "Unknown error".
    const struct {
        SignInError error;
        const char* text;
    } cases[] = {
        {{SignInErrorKind::Canceled, "whatever", ""}, "The user canceled the sign-in flow."},
        {{SignInErrorKind::Provider, "access_denied", ""}, "access_denied"},
        {{SignInErrorKind::Storage, "The account could not be kept: disk full", ""}, "keychain error"},
        {{SignInErrorKind::NoStoredSignIn, "none kept", ""},
         "The operation couldn\u2019t be completed. (pallad.signin error -4.)"},
        {{SignInErrorKind::Unknown, "", ""}, "Unknown error"},
        {{SignInErrorKind::Failed, "", ""}, "Unknown error"},
        {{SignInErrorKind::Failed, "The sign-in timed out.", ""}, "The sign-in timed out."},
        {{SignInErrorKind::InvalidResponse, "The sign-in provider's ID token was refused: bad", ""},
         "The sign-in provider's ID token was refused: bad"},
    };
    for (const auto& c : cases) {
        client().outcomes.push_back(c.error);
        const auto results = harness.call("login", Json::array({Json::object()}));
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].status(), PLDCommandStatus_ERROR);
        EXPECT_EQ(results[0].message(), c.text);
    }
}

TEST_F(GooglePlusTest, ANewSignInCancelsTheRunningOneAndEachAnswersItsOwnCommand) {
    // The two commands carry different callback ids, so the answers can be told apart below.
    auto first = PLDInvokedUrlCommand::withArguments(Json::array({Json::object()}), "first", "GooglePlus", "login");
    harness.plugin->invokeAction("login", *first);
    // No outcome is queued, so the sign-in is still open once the simulation has nothing left to
    // do.
    sim.runUntilIdle();
    EXPECT_TRUE(harness.plugin->isSigningIn());
    auto second = PLDInvokedUrlCommand::withArguments(Json::array({Json::object()}), "second", "GooglePlus", "login");
    harness.plugin->invokeAction("login", *second);
    sim.runUntilIdle();
    // The replaced sign-in's outcome leaves the running one signing in.
    EXPECT_TRUE(harness.plugin->isSigningIn());
    SignInAccount ada;
    ada.userId = "ada";
    // By now only the second sign-in is pending, so this account must go to "second" alone.
    client().answer(ada);
    sim.runUntilIdle();
    EXPECT_FALSE(harness.plugin->isSigningIn());

    const auto firstResults = harness.delegate->resultsFor("first");
    // Exactly one result: the cancellation answers the first command, and the later account must
    // not answer it again.
    ASSERT_EQ(firstResults.size(), 1u);
    EXPECT_EQ(firstResults[0].message(), "The user canceled the sign-in flow.");
    const auto secondResults = harness.delegate->resultsFor("second");
    ASSERT_EQ(secondResults.size(), 1u);
    EXPECT_EQ(secondResults[0].message()->at("userId"), "ada");
}

TEST_F(GooglePlusTest, HandsBackOnlyRedirectsOfItsSchemeWhileSigningIn) {
    openURL("com.example.apps.client-7:/oauth2redirect?code=early");
    harness.call("isAvailable");
    auto running = PLDInvokedUrlCommand::withArguments(Json::array({Json::object()}), "running", "GooglePlus", "login");
    harness.plugin->invokeAction("login", *running);
    sim.runUntilIdle();
    // The redirect that came before the login was neither handled nor kept for the sign-in started
    // afterwards.
    EXPECT_TRUE(client().handledURLs.empty());
    openURL("other.scheme:/oauth2redirect?code=1");
    EXPECT_TRUE(client().handledURLs.empty());
    openURL("com.example.apps.client-7:/oauth2redirect?code=2");
    EXPECT_EQ(client().handledURLs, std::vector<std::string>{"com.example.apps.client-7:/oauth2redirect?code=2"});
    // The accepted redirect ends the sign-in at once, with no run of the simulation in between.
    // The next URL has the right scheme but comes too late, so the count stays at one.
    EXPECT_FALSE(harness.plugin->isSigningIn());
    openURL("com.example.apps.client-7:/oauth2redirect?code=3");
    EXPECT_EQ(client().handledURLs.size(), 1u);
    // A cancelled sign-in is no longer signing in either.
    client().presents = true;
    harness.plugin->invokeAction("login", *running);
    sim.runUntilIdle();
    // Unlike the redirect, the cancellation is given a run of the simulation before the state is
    // checked.
    client().cancel();
    sim.runUntilIdle();
    EXPECT_FALSE(harness.plugin->isSigningIn());
}

TEST_F(GooglePlusTest, AnswersAvailabilityLogoutAndDisconnectAtOnce) {
    EXPECT_TRUE(logs->contains("GooglePlus pluginInitizalize"));
    EXPECT_EQ(message(harness.call("isAvailable")), true);
    EXPECT_EQ(message(harness.call("logout")), "logged out");
    // Read before disconnect is called, so this count covers logout alone. Neither action needs an
    // earlier login to reach the client.
    EXPECT_EQ(client().signOuts, 1);
    EXPECT_EQ(message(harness.call("disconnect")), "disconnected");
    EXPECT_EQ(client().disconnects, 1);
}

}  // namespace
}  // namespace pallad::test
