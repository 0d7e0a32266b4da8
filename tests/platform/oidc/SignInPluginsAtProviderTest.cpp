/*
 * Drives the two sign-in plugins through whole commands, from the invoked action to its one
 * result, and checks the record that reaches the page. The fixture's answer() runs the simulated
 * loop, fetches any page the action opened, runs the loop again and returns the result's message.
 * Plugins, client and provider share one simulated clock, which decides when tokens are old, and
 * one temporary home, so a second harness can stand for the next run. The provider keeps its
 * requests, and the tests count those made to the userinfo endpoint.
 */
#include <gtest/gtest.h>

#include "GooglePlus.h"
#include "SignInWithApple.h"
#include "core/PLDAppDataHome.h"
#include "platform/net/CurlTransport.h"
#include "platform/oidc/OidcSignInClient.h"
#include "platform/sim/CapturingLogSink.h"
#include "platform/sim/SimPlatform.h"
#include "support/PluginHarness.h"
#include "support/TempBundle.h"
#include "support/TestIdentityProvider.h"
#include "support/TestPki.h"

namespace pallad::test {
namespace {

constexpr const char* kClientId = "client-7.apps.example.com";

// Both sign-in plugins on the real OpenID client, against a provider on
// loopback TLS whose ID tokens carry only the claims every ID token must: the
// profile the pages get comes from its userinfo endpoint. The test is the
// user's browser, following the page the client opens.
class SignInPluginsAtProviderTest : public ::testing::Test {
protected:
    SignInPluginsAtProviderTest() {
        PLDAppDataHome::setCurrent(PLDAppDataHome::open(home.path()));
        // All members are built before this body runs, so the transport and service installed here
        // come after whatever SimPlatform set up.
        platform::installHttpTransport(transport);
        platform::installSignInService(std::make_shared<platform::oidc::OidcSignInService>());
        idp.setIdTokensCarryOnlyRequiredClaims(true);
    }
    // The current home is process-wide, so it is cleared before the temporary folder behind it
    // goes away with the members.
    ~SignInPluginsAtProviderTest() override { PLDAppDataHome::setCurrent(std::nullopt); }

    Json preferences() const {
        return {{"googlesigninissuer", idp.issuer()},
                {"applesigninissuer", idp.issuer()},
                {"applesigninclientid", kClientId}};
    }

    // Runs the action, signs in at the page it opened when it opened one, and
    // answers the command's one result.
    template <typename Plugin>
    Json answer(PluginHarness<Plugin>& harness, const std::string& action, Json options = Json::object()) {
        harness.delegate->preferences = preferences();
        // Pages opened by earlier commands stay in the list, so only growth past this count means
        // that this action opened one.
        const auto opened = sim.application().openedExternally.size();
        // The running number keeps callback ids apart within a test, as in login1 and
        // trySilentLogin2, so resultsFor() finds this command's results alone.
        const std::string callbackId = action + std::to_string(++commands);
        auto command = PLDInvokedUrlCommand::withArguments(Json::array({options}), callbackId,
                                                           harness.plugin->className(), action);
        harness.plugin->invokeAction(action, *command);
        sim.runUntilIdle();
        if (sim.application().openedExternally.size() > opened) {
            platform::HttpTransferRequest page;
            page.method = "GET";
            page.url = sim.application().openedExternally.back();
            // The answer to the fetch is dropped: what counts is the result the command gives once
            // the loop has run again.
            platform::http().start(page, [](platform::HttpTransferResult) {});
            sim.runUntilIdle();
        }
        const auto results = harness.delegate->resultsFor(callbackId);
        EXPECT_EQ(results.size(), 1u) << action;
        // ASSERT_EQ cannot be used in a function that returns a value, so a wrong count leaves
        // here with null before results[0] is read.
        if (results.size() != 1) return nullptr;
        EXPECT_EQ(results[0].status(), PLDCommandStatus_OK) << results[0].message().value_or(nullptr);
        return results[0].message().value_or(nullptr);
    }
    std::size_t userinfoRequests() const {
        std::size_t count = 0;
        for (const auto& request : idp.requests()) count += request.target == "/userinfo";
        return count;
    }

    std::shared_ptr<platform::CapturingLogSink> logs = platform::CapturingLogSink::install();
    TempDir home;
    // The URL scheme is kClientId with its dot-separated labels reversed:
    // client-7.apps.example.com becomes com.example.apps.client-7. The preferences name a client
    // id for Apple only.
    TempBundle bundle{{{"Info.plist", TempBundle::infoPlist(R"(<key>CFBundleURLTypes</key><array>
        <dict><key>CFBundleURLName</key><string>REVERSED_CLIENT_ID</string>
        <key>CFBundleURLSchemes</key><array><string>com.example.apps.client-7</string></array></dict></array>)")}}};
    platform::SimPlatform sim;
    std::shared_ptr<platform::CurlTransport> transport = std::make_shared<platform::CurlTransport>(
        platform::CurlTransport::Settings{TestPki::shared().rootStoreFile()});
    // The provider takes its time from the simulated loop, so advancing that clock ages its tokens
    // too. sim is declared earlier and therefore outlives the provider that calls into it.
    TestIdentityProvider idp{{true, kClientId, std::nullopt, [this] { return sim.loop().now(); }}};
    int commands = 0;
};

TEST_F(SignInPluginsAtProviderTest, GooglePlusAnswersTheProfileOnLoginAndOnARefreshingSilentLogin) {
    const auto expectProfile = [](const Json& record) {
        EXPECT_EQ(record.value("userId", ""), "248289761001") << record;
        EXPECT_EQ(record.value("email", ""), "ada@example.org") << record;
        EXPECT_EQ(record.value("displayName", Json()), "Ada Lovelace");
        EXPECT_EQ(record.value("givenName", Json()), "Ada");
        EXPECT_EQ(record.value("familyName", Json()), "Lovelace");
        EXPECT_EQ(record.value("imageUrl", Json()), "https://pictures.example.org/ada.png");
    };
    PluginHarness<GooglePlus> google{sim};
    const auto signedIn = answer(google, "login", {{"scopes", "email profile"}});
    expectProfile(signedIn);
    EXPECT_EQ(userinfoRequests(), 1u);

    // The next run, after the tokens ran out.
    sim.loop().advanceClock(2 * 3600);
    PluginHarness<GooglePlus> nextRun{sim};
    const auto restored = answer(nextRun, "trySilentLogin");
    expectProfile(restored);
    // A different ID token shows that the silent login got a new one and did not hand out the
    // first again.
    EXPECT_NE(restored.value("idToken", ""), signedIn.value("idToken", ""));
    // The count covers the whole test: one request for each of the two sign-ins.
    EXPECT_EQ(userinfoRequests(), 2u);
}

TEST_F(SignInPluginsAtProviderTest, SignInWithAppleAnswersTheNameAndEmailOfTheUserinfoEndpoint) {
    PluginHarness<SignInWithApple> apple{sim};
    const auto record = answer(apple, "signin", {{"requestedScopes", {0, 1}}});
    EXPECT_EQ(record.value("user", ""), "248289761001") << record;
    EXPECT_EQ(record.value("email", ""), "ada@example.org");
    const auto name = record.value("fullName", Json());
    EXPECT_EQ(name.value("givenName", ""), "Ada") << record;
    EXPECT_EQ(name.value("familyName", ""), "Lovelace");
    EXPECT_EQ(userinfoRequests(), 1u);
}

TEST_F(SignInPluginsAtProviderTest, AUserinfoAnswerAboutAnotherUserGivesThePagesNoProfile) {
    idp.setUserinfoNamesAnotherUser(true);
    PluginHarness<GooglePlus> google{sim};
    const auto record = answer(google, "login");
    EXPECT_EQ(record.value("userId", ""), "248289761001") << record;
    // The fallback "?" tells a missing key from an empty one: the email key must be there with an
    // empty string, and displayName with null.
    EXPECT_EQ(record.value("email", "?"), "");
    EXPECT_EQ(record.value("displayName", Json("?")), nullptr);
    PluginHarness<SignInWithApple> apple{sim};
    const auto credential = answer(apple, "signin");
    EXPECT_EQ(credential.value("user", ""), "248289761001") << credential;
    EXPECT_EQ(credential.value("email", "?"), "");
    EXPECT_EQ(credential.value("fullName", Json()), Json::object());
    // One line from each plugin's sign-in.
    EXPECT_EQ(logs->count("it is ignored"), 2u);
}

}  // namespace
}  // namespace pallad::test
