/*
 * Answers the page's "signin" action by running a sign-in through the platform's client and
 * turning the outcome into a JSON record. The client is made on the first call that finds both an
 * installed service and a configured provider, and is then kept for later calls. On the way in,
 * the page's scope numbers become the provider's scope names; on the way out, an account becomes a
 * credential record and a failure an error record. When no client can be made, the page still gets
 * an error record with the same keys.
 */
#include "SignInWithApple.h"

#include <cmath>

#include "SignInSettings.h"
#include "core/Preferences.h"
#include "base/Log.h"
#include "core/PLDCommandDelegate.h"
#include "platform/Platform.h"

namespace pallad {

namespace {

// The authorisation error codes the page knows. A user who declines at the
// provider cancelled as much as one who closed the page.
int errorCode(const platform::SignInError& error) {
    using Kind = platform::SignInErrorKind;
    switch (error.kind) {
        case Kind::Unknown: return 1000;
        case Kind::Canceled: return 1001;
        case Kind::InvalidResponse: return 1002;
        // Only the exact description "access_denied" gives 1001 here; any other provider error
        // ends as 1004, like the kinds not listed.
        case Kind::Provider: return error.description == "access_denied" ? 1001 : 1004;
        default: return 1004;
    }
}

Json nameRecord(const platform::SignInAccount& account) {
    const auto text = pageTextOrEmpty;
    // The provider knows no prefixes, suffixes or phonetic names.
    return {
        {"namePrefix", ""},
        {"givenName", text(account.givenName)},
        {"middleName", text(account.middleName)},
        {"familyName", text(account.familyName)},
        {"nameSuffix", ""},
        {"nickname", text(account.nickname)},
        {"phoneticRepresentation", Json::object()},
    };
}

// Tests the parts after the same conversion nameRecord uses, so a part that converts to empty text
// does not count. An account with no name at all then gets an empty fullName object instead of a
// record of empty strings.
bool hasFullName(const platform::SignInAccount& account) {
    for (const auto* part : {&account.givenName, &account.middleName, &account.familyName, &account.nickname}) {
        if (!pageTextOrEmpty(*part).empty()) return true;
    }
    return false;
}

}  // namespace

SignInWithApple::SignInWithApple() : PLDPlugin(kClassName) { addAction("signin", &SignInWithApple::signin); }

void SignInWithApple::pluginInitialize() { log("SignInWithApple initialize"); }

// The number is compared as a double, so 0 and 0.0 both give "profile", while 0.5 matches nothing
// instead of being cut down to a scope.
std::optional<std::string> SignInWithApple::convertScope(const Json& number) {
    if (!number.is_number()) return std::nullopt;
    const double value = number.get<double>();
    if (value == kScopeFullName) return "profile";
    if (value == kScopeEmail) return "email";
    return std::nullopt;
}

// Entries that match no scope are dropped, and order and duplicates are kept: [1, 7, 0] gives
// "email", "profile". Anything but an array gives an empty list.
std::vector<std::string> SignInWithApple::convertScopes(const Json& numbers) {
    std::vector<std::string> scopes;
    if (!numbers.is_array()) return scopes;
    for (const auto& number : numbers) {
        if (auto scope = convertScope(number)) scopes.push_back(std::move(*scope));
    }
    return scopes;
}

Json SignInWithApple::credentialRecord(const platform::SignInAccount& account) {
    const auto text = pageTextOrEmpty;
    return {
        {"user", text(account.userId)},
        // The request sets no state.
        {"state", ""},
        {"fullName", hasFullName(account) ? nameRecord(account) : Json::object()},
        {"email", text(account.email)},
        {"identityToken", text(account.idToken)},
        {"authorizationCode", text(account.authorizationCode)},
    };
}

Json SignInWithApple::errorRecord(const platform::SignInError& error) {
    return {
        {"error", "ASAUTHORIZATION_ERROR"},
        {"code", std::to_string(errorCode(error))},
        {"localizedDescription", pageTextOrEmpty(error.description)},
        {"localizedFailureReason", pageTextOrEmpty(error.failureReason)},
    };
}

Json SignInWithApple::unavailableRecord() {
    return {{"error", "PLUGIN_ERROR"}, {"code", ""}, {"localizedDescription", ""}, {"localizedFailureReason", ""}};
}

void SignInWithApple::signin(const PLDInvokedUrlCommand& command) {
    const auto options = command.argumentAtIndex(0, Json::object(), PLDArgumentKind::Dictionary);
    log("SignInWithApple signin()");
    // A failed attempt leaves client_ empty, so the next call looks at the service and the
    // preferences again. Once a client exists, later changes to the preferences have no effect on
    // it.
    if (!client_) {
        auto* service = platform::signInIfInstalled();
        const auto& preferences = commandDelegate()->settings();
        // Nothing restores an Apple sign-in, so no tokens are kept for one.
        const auto provider = signInProvider(preferences, {"AppleSignIn", std::nullopt, false},
                                             palladTextSettingForKey(preferences, "AppleSignInClientId").value_or(""),
                                             kClassName);
        if (service && provider) client_ = service->client(*provider);
    }
    if (!client_) {
        log("SignInWithApple signin() ignored because no sign-in provider is configured");
        commandDelegate()->sendPluginResult(
            PLDPluginResult::resultWithStatusMessageAsDictionary(PLDCommandStatus_ERROR, unavailableRecord()),
            command.callbackId());
        return;
    }
    platform::SignInRequest request;
    // Without the key the request keeps its default scopes; a key holding nothing recognisable
    // replaces them with an empty list.
    if (const auto scopes = options.find("requestedScopes"); scopes != options.end()) {
        request.scopes = convertScopes(*scopes);
    }
    // The callback captures the reply sender and not the plugin itself; the record builders it
    // calls are static, so it needs no member.
    client_->signIn(request, {}, [reply = resultSender(command)](const platform::SignInOutcome& outcome) {
        if (const auto* account = std::get_if<platform::SignInAccount>(&outcome)) {
            reply(PLDPluginResult::resultWithStatusMessageAsDictionary(PLDCommandStatus_OK, credentialRecord(*account)));
            return;
        }
        // This relies on the outcome being an error whenever it is not an account, since std::get
        // throws for any other alternative.
        const auto& error = std::get<platform::SignInError>(outcome);
        log(" error => {} ", error.description);
        reply(PLDPluginResult::resultWithStatusMessageAsDictionary(PLDCommandStatus_ERROR, errorRecord(error)));
    });
}

}  // namespace pallad
