/*
 * Drives the sign-in plugin through a harness against a simulated provider and checks the requests
 * it sends and the JSON it answers. Outcomes are queued on the simulated client before a sign-in,
 * or given afterwards when the test needs one left running. The fixture sets the current app data
 * home and the two preferences that configure the provider; the last test works without the
 * fixture to cover incomplete configuration.
 */
#include <gtest/gtest.h>

#include "SignInWithApple.h"
#include "core/PLDAppDataHome.h"
#include "platform/sim/CapturingLogSink.h"
#include "platform/sim/SimPlatform.h"
#include "support/PluginHarness.h"
#include "support/TempBundle.h"

namespace pallad::test {
namespace {

using platform::SignInAccount;
using platform::SignInError;
using platform::SignInErrorKind;

// Used both as the issuer preference and as the key for looking up the simulated client, so the
// two must stay equal for queued outcomes to reach the plugin.
constexpr const char* kIssuer = "https://appleid.example";

class SignInWithAppleTest : public ::testing::Test {
protected:
    SignInWithAppleTest() {
        PLDAppDataHome::setCurrent(PLDAppDataHome::open(home.path()));
        harness.delegate->preferences = {{"applesigninissuer", kIssuer}, {"applesigninclientid", "org.example.app"}};
    }
    // The current home is static state that outlives the fixture, so it is cleared here, before
    // the home member is destroyed.
    ~SignInWithAppleTest() override { PLDAppDataHome::setCurrent(std::nullopt); }

    platform::SimSignInClient& client() { return sim.signIn().clientFor(kIssuer); }
    // Expects exactly one result per call. EXPECT does not stop the function, and ASSERT cannot be
    // used where a value is returned, so an empty list yields a NO_RESULT placeholder instead of
    // being indexed.
    PLDPluginResult signin(Json options = Json::object()) {
        const auto results = harness.call("signin", Json::array({options}));
        EXPECT_EQ(results.size(), 1u);
        return results.empty() ? PLDPluginResult::resultWithStatus(PLDCommandStatus_NO_RESULT) : results[0];
    }

    // Declared first so that the sink is installed before the harness is constructed and can catch
    // what is logged from then on.
    std::shared_ptr<platform::CapturingLogSink> logs = platform::CapturingLogSink::install();
    TempDir home;
    platform::SimPlatform sim;
    // Holds on to sim, so it must be declared after it; members are destroyed in reverse order.
    PluginHarness<SignInWithApple> harness{sim};
};

TEST_F(SignInWithAppleTest, AsksForTheScopesItKnowsInTheGivenOrder) {
    // 0 maps to profile and 1 to email; other numbers are dropped, so {0, 1, 7} gives profile and
    // email. Within an array, the string "0" and null are skipped while 1.0 counts as 1. A value
    // that is not an array, such as "0 1", asks for no scopes, just like a missing key.
    const std::pair<Json, std::vector<std::string>> cases[] = {
        {{{"requestedScopes", {1}}}, {"email"}},
        {{{"requestedScopes", {0, 1, 7}}}, {"profile", "email"}},
        {{{"requestedScopes", {7}}}, {}},
        {{{"requestedScopes", {"0", nullptr, 1.0}}}, {"email"}},
        {{{"requestedScopes", "0 1"}}, {}},
        {Json::object(), {}},
    };
    for (const auto& [options, scopes] : cases) {
        // An empty account is enough to let the sign-in finish; only the recorded request matters
        // here.
        client().outcomes.push_back(SignInAccount{});
        signin(options);
        ASSERT_FALSE(client().requests.empty());
        EXPECT_EQ(client().requests.back().scopes, scopes) << options;
    }
    // Six sign-ins have run by now, yet one provider was created, so it is reused between calls.
    ASSERT_EQ(sim.signIn().providers.size(), 1u);
    EXPECT_EQ(sim.signIn().providers[0].clientId, "org.example.app");
    // Nothing restores an Apple sign-in: no tokens are kept.
    EXPECT_FALSE(sim.signIn().providers[0].credentialsFile);
    EXPECT_TRUE(logs->contains("SignInWithApple initialize"));
    EXPECT_TRUE(logs->contains("SignInWithApple signin()"));
}

TEST_F(SignInWithAppleTest, AnswersTheCredentialWithEveryKeyPresent) {
    SignInAccount named;
    named.userId = "001234.abcd";
    named.email = "ada@example.org";
    named.idToken = "id.token.sig";
    named.authorizationCode = "code-1";
    named.givenName = "Ada";
    named.familyName = "Lovelace";
    SignInAccount bare;
    bare.userId = "001234.abcd";
    // These two bytes are not valid UTF-8, and the answer is expected to carry an empty
    // identityToken in their place.
    bare.idToken = std::string("\xff\xfe", 2);
    // Outcomes are taken in order: the first sign-in gets named, the second gets bare.
    client().outcomes = {named, bare};

    const auto result = signin();
    EXPECT_EQ(result.status(), PLDCommandStatus_OK);
    // Name parts that the account does not supply are still present as empty strings, and state is
    // empty too.
    EXPECT_EQ(result.message(), (Json{{"user", "001234.abcd"},
                                      {"state", ""},
                                      {"fullName",
                                       {{"namePrefix", ""},
                                        {"givenName", "Ada"},
                                        {"middleName", ""},
                                        {"familyName", "Lovelace"},
                                        {"nameSuffix", ""},
                                        {"nickname", ""},
                                        {"phoneticRepresentation", Json::object()}}},
                                      {"email", "ada@example.org"},
                                      {"identityToken", "id.token.sig"},
                                      {"authorizationCode", "code-1"}}));
    // Without a given or family name, fullName is an empty object rather than a set of blank
    // parts. The other keys stay, with empty strings.
    EXPECT_EQ(signin().message(), (Json{{"user", "001234.abcd"},
                                        {"state", ""},
                                        {"fullName", Json::object()},
                                        {"email", ""},
                                        {"identityToken", ""},
                                        {"authorizationCode", ""}}));
}

TEST_F(SignInWithAppleTest, AnswersFailuresAsAuthorisationErrorRecords) {
    // The code depends on the error kind, except that a Provider error is also judged by its
    // description: access_denied gives 1001, like a cancel, while server_error gives 1004.
    // Description and failure reason are passed on unchanged.
    const struct {
        SignInError error;
        const char* code;
    } cases[] = {
        {{SignInErrorKind::Canceled, "The user canceled the sign-in flow.", ""}, "1001"},
        {{SignInErrorKind::InvalidResponse, "The sign-in provider's ID token was refused: bad", ""}, "1002"},
        // Declining at the provider is a cancel.
        {{SignInErrorKind::Provider, "access_denied", "the user said no"}, "1001"},
        {{SignInErrorKind::Provider, "server_error", ""}, "1004"},
        {{SignInErrorKind::Failed, "The sign-in timed out.", ""}, "1004"},
        {{SignInErrorKind::Unknown, "", ""}, "1000"},
    };
    for (const auto& c : cases) {
        client().outcomes.push_back(c.error);
        const auto result = signin();
        EXPECT_EQ(result.status(), PLDCommandStatus_ERROR);
        EXPECT_EQ(result.message(), (Json{{"error", "ASAUTHORIZATION_ERROR"},
                                          {"code", c.code},
                                          {"localizedDescription", c.error.description},
                                          {"localizedFailureReason", c.error.failureReason}}));
    }
    EXPECT_TRUE(logs->contains(" error => access_denied "));
}

TEST_F(SignInWithAppleTest, ANewSignInCancelsTheRunningOneAndEachAnswersItsOwnCommand) {
    auto first = PLDInvokedUrlCommand::withArguments(Json::array({Json::object()}), "first", "SignInWithApple", "signin");
    // Invoked directly with no outcome queued, so this sign-in is still running when the second
    // one starts.
    harness.plugin->invokeAction("signin", *first);
    auto second = PLDInvokedUrlCommand::withArguments(Json::array({Json::object()}), "second", "SignInWithApple", "signin");
    harness.plugin->invokeAction("signin", *second);
    SignInAccount ada;
    ada.userId = "ada";
    // Answers the sign-in still running, which is the second; the first has already been
    // displaced.
    client().answer(ada);
    sim.runUntilIdle();
    const auto firstResults = harness.delegate->resultsFor("first");
    // Exactly one result also shows that the displaced command does not receive the later account
    // as a second answer.
    ASSERT_EQ(firstResults.size(), 1u);
    EXPECT_EQ(firstResults[0].message()->at("code"), "1001");
    const auto secondResults = harness.delegate->resultsFor("second");
    ASSERT_EQ(secondResults.size(), 1u);
    EXPECT_EQ(secondResults[0].message()->at("user"), "ada");
}

// Uses no fixture because that would fill in both preferences.
TEST(SignInWithAppleUnconfigured, AnswersThatSignInIsNotAvailable) {
    TempDir home;
    PLDAppDataHome::setCurrent(PLDAppDataHome::open(home.path()));
    platform::SimPlatform sim;
    PluginHarness<SignInWithApple> harness{sim};
    // Tries no preferences at all, then an issuer without a client id. Both go through the same
    // harness, so preferences changed between calls must still give the error.
    for (const Json& preferences : {Json::object(), Json{{"applesigninissuer", "https://appleid.example"}}}) {
        harness.delegate->preferences = preferences;
        const auto results = harness.call("signin", Json::array({Json::object()}));
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].status(), PLDCommandStatus_ERROR);
        EXPECT_EQ(results[0].message(), (Json{{"error", "PLUGIN_ERROR"},
                                              {"code", ""},
                                              {"localizedDescription", ""},
                                              {"localizedFailureReason", ""}}));
    }
    // The refusal comes before any provider is created.
    EXPECT_TRUE(sim.signIn().providers.empty());
    PLDAppDataHome::setCurrent(std::nullopt);
}

}  // namespace
}  // namespace pallad::test
