/*
 * Answers the page's sign-in calls through the platform's sign-in client. That client is built on
 * first need from a URL scheme in the bundle's info dictionary, its dotted parts put in reverse
 * order, and then kept in client_. login and trySilentLogin each take a fresh number from
 * attempts_, and their callbacks touch isSigningIn_ only while that number is still the latest.
 * While the flag is set, a URL opened with the app's own scheme is handed to the client; otherwise
 * it is ignored.
 */
#include "GooglePlus.h"

#include <any>

#include "SignInSettings.h"
#include "base/JsonMembers.h"
#include "base/Log.h"
#include "core/PLDBundle.h"
#include "core/PLDCommandDelegate.h"
#include "platform/Platform.h"

namespace pallad {

namespace {

constexpr const char* kNoClientId = "Could not find REVERSED_CLIENT_ID url scheme in app .plist";
constexpr const char* kUnavailable = "Sign-in is not available on this device.";

// What the platform says of an error it knows only by its domain and code.
constexpr const char* kNoStoredSignIn = "The operation couldn\u2019t be completed. (pallad.signin error -4.)";

PLDPluginResult errorResult(const std::string& message) {
    return PLDPluginResult::resultWithStatusMessageAsString(PLDCommandStatus_ERROR, message);
}

// Split on single blanks, as the page writes them; the empty pieces that
// repeated blanks leave are no scopes.
std::vector<std::string> scopesOf(const std::string& text) {
    std::vector<std::string> scopes;
    std::size_t start = 0;
    // The last piece sets blank to text.size(), so start passes the end and the loop stops. "a  b"
    // gives "a" at 0, nothing at 2, then "b" at 3; an empty text gives no scopes.
    for (std::size_t blank; start <= text.size(); start = blank + 1) {
        blank = text.find(' ', start);
        if (blank == std::string::npos) blank = text.size();
        if (blank > start) scopes.push_back(text.substr(start, blank - start));
    }
    return scopes;
}

platform::SignInRequest requestFrom(const Json& options) {
    platform::SignInRequest request;
    if (auto scopes = stringMemberCopy(options, "scopes")) request.scopes = scopesOf(*scopes);
    request.loginHint = stringMemberCopy(options, "loginHint");
    request.hostedDomain = stringMemberCopy(options, "hostedDomain");
    const auto offline = options.find("offline");
    // Only a JSON true counts: the string "true" or the number 1 leaves serverClientId unset.
    if (offline != options.end() && offline->is_boolean() && offline->get<bool>()) {
        request.serverClientId = stringMemberCopy(options, "webClientId");
    }
    return request;
}

}  // namespace

GooglePlus::GooglePlus() : PLDPlugin(kClassName) {
    addAction("isAvailable", &GooglePlus::isAvailable);
    addAction("login", &GooglePlus::login);
    addAction("trySilentLogin", &GooglePlus::trySilentLogin);
    addAction("logout", &GooglePlus::logout);
    addAction("disconnect", &GooglePlus::disconnect);
}

void GooglePlus::pluginInitialize() { log("GooglePlus pluginInitizalize"); }

// "com.example.app" becomes "app.example.com". Empty parts are kept, so "a..b" gives "b..a", and a
// text without dots comes back unchanged.
std::string GooglePlus::reverseUrlScheme(std::string_view scheme) {
    std::vector<std::string_view> components;
    for (std::size_t start = 0;;) {
        const auto dot = scheme.find('.', start);
        // For the last part dot is npos, and substr cuts the oversized count down to what is left.
        components.push_back(scheme.substr(start, dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    std::string reversed;
    for (auto component = components.rbegin(); component != components.rend(); ++component) {
        if (component != components.rbegin()) reversed += '.';
        reversed += *component;
    }
    return reversed;
}

// The first scheme of the first URL type named REVERSED_CLIENT_ID that has a usable one. A
// matching type whose scheme list is missing, empty or starts with something other than a string
// does not end the search.
std::optional<std::string> GooglePlus::getreversedClientId() {
    const auto bundle = PLDBundle::mainBundle();
    if (!bundle) return std::nullopt;
    const auto& info = bundle->infoDictionary();
    const auto types = info.find("CFBundleURLTypes");
    if (types == info.end() || !types->is_array()) return std::nullopt;
    for (const auto& type : *types) {
        // A type without a name compares as null and is skipped; the object test comes first
        // because value() works on objects only.
        if (!type.is_object() || type.value("CFBundleURLName", Json()) != "REVERSED_CLIENT_ID") continue;
        const auto schemes = type.find("CFBundleURLSchemes");
        if (schemes != type.end() && schemes->is_array() && !schemes->empty() && schemes->front().is_string()) {
            return schemes->front().get<std::string>();
        }
    }
    return std::nullopt;
}

// Absent values reach the page in two ways: the address, the tokens, the code and the user ID as
// empty strings, the names and the image URL as null.
Json GooglePlus::accountRecord(const platform::SignInAccount& account) {
    const auto text = pageTextOrEmpty;
    const auto orNull = [](const std::optional<std::string>& value) {
        const auto valid = pageText(value);
        return valid ? Json(*valid) : Json(nullptr);
    };
    return {
        {"email", text(account.email)},
        {"idToken", text(account.idToken)},
        {"serverAuthCode", text(account.serverAuthCode)},
        {"accessToken", text(account.accessToken)},
        {"refreshToken", text(account.refreshToken)},
        {"userId", text(account.userId)},
        {"displayName", orNull(account.displayName)},
        {"givenName", orNull(account.givenName)},
        {"familyName", orNull(account.familyName)},
        {"imageUrl", orNull(account.imageUrl)},
    };
}

std::string GooglePlus::errorText(const platform::SignInError& error) {
    using Kind = platform::SignInErrorKind;
    switch (error.kind) {
        case Kind::Canceled: return platform::SignInError::canceled().description;
        case Kind::Storage: return "keychain error";
        case Kind::NoStoredSignIn: return kNoStoredSignIn;
        default: break;
    }
    const auto description = pageText(error.description);
    // The whole && chain is the condition of the ?:, so the description is read only once it is
    // known to exist. An Unknown error gets the fixed text even when it carries a description.
    return description && !description->empty() && error.kind != Kind::Unknown ? *description : "Unknown error";
}

void GooglePlus::isAvailable(const PLDInvokedUrlCommand& command) {
    commandDelegate()->sendPluginResult(PLDPluginResult::resultWithStatusMessageAsBool(PLDCommandStatus_OK, true),
                                        command.callbackId());
}

// Null when the scheme, the service, the delegate or the provider is lacking. Only success is
// stored, so a later call tries again after a failure.
std::shared_ptr<platform::SignInClient> GooglePlus::client() {
    if (client_) return client_;
    const auto reversed = getreversedClientId();
    auto* service = platform::signInIfInstalled();
    auto delegate = commandDelegate();
    if (!reversed || !service || !delegate) return nullptr;
    const auto provider =
        signInProvider(delegate->settings(), {"GoogleSignIn", kDefaultIssuer}, reverseUrlScheme(*reversed), kClassName);
    if (provider) client_ = service->client(*provider);
    return client_;
}

// On null the error has already been sent, so the caller must return without answering again. The
// scheme is tested separately because client() gives null for every cause and could not tell the
// two messages apart.
std::shared_ptr<platform::SignInClient> GooglePlus::configuredClient(const PLDInvokedUrlCommand& command) {
    if (!getreversedClientId()) {
        commandDelegate()->sendPluginResult(errorResult(kNoClientId), command.callbackId());
        return nullptr;
    }
    auto signIn = client();
    if (!signIn) commandDelegate()->sendPluginResult(errorResult(kUnavailable), command.callbackId());
    return signIn;
}

std::function<void(platform::SignInOutcome)> GooglePlus::answer(const PLDInvokedUrlCommand& command,
                                                                 std::uint64_t attempt) {
    // A weak pointer, so that a pending sign-in does not keep the plugin alive. The reply does not
    // depend on it: it is made even if the plugin is gone or a newer attempt has begun.
    std::weak_ptr<PLDPlugin> weak = weak_from_this();
    return [weak, attempt, reply = resultSender(command)](const platform::SignInOutcome& outcome) {
        // If attempt 1 ends after attempt 2 has started, attempts_ is 2 and the flag, now
        // belonging to attempt 2, is left alone.
        if (auto self = std::static_pointer_cast<GooglePlus>(weak.lock()); self && self->attempts_ == attempt) {
            self->isSigningIn_ = false;
        }
        if (const auto* account = std::get_if<platform::SignInAccount>(&outcome)) {
            reply(PLDPluginResult::resultWithStatusMessageAsDictionary(PLDCommandStatus_OK, accountRecord(*account)));
        } else {
            reply(errorResult(errorText(std::get<platform::SignInError>(outcome))));
        }
    };
}

void GooglePlus::login(const PLDInvokedUrlCommand& command) {
    auto signIn = configuredClient(command);
    if (!signIn) return;
    const auto options = command.argumentAtIndex(0, Json::object(), PLDArgumentKind::Dictionary);
    // Taken before the client is called, so callbacks of earlier attempts stop matching from here
    // on.
    const auto attempt = ++attempts_;
    isSigningIn_ = false;
    std::weak_ptr<PLDPlugin> weak = weak_from_this();
    signIn->signIn(
        requestFrom(options),
        [weak, attempt] {
            // Only this callback sets the flag, which lets
            // handleOpenURLWithApplicationSourceAndAnnotation pass a URL on.
            if (auto self = std::static_pointer_cast<GooglePlus>(weak.lock()); self && self->attempts_ == attempt) {
                self->isSigningIn_ = true;
            }
        },
        answer(command, attempt));
}

// Never sets isSigningIn_, so no opened URL is passed on for it. The new number also keeps an
// earlier login from setting the flag late.
void GooglePlus::trySilentLogin(const PLDInvokedUrlCommand& command) {
    auto signIn = configuredClient(command);
    if (!signIn) return;
    const auto attempt = ++attempts_;
    isSigningIn_ = false;
    signIn->restorePreviousSignIn(answer(command, attempt));
}

// Uses client() rather than configuredClient(), so having no client is no error: the page is still
// told "logged out". client_ is kept for the next login.
void GooglePlus::logout(const PLDInvokedUrlCommand& command) {
    if (auto signIn = client()) signIn->signOut();
    commandDelegate()->sendPluginResult(
        PLDPluginResult::resultWithStatusMessageAsString(PLDCommandStatus_OK, "logged out"), command.callbackId());
}

void GooglePlus::disconnect(const PLDInvokedUrlCommand& command) {
    if (auto signIn = client()) signIn->disconnect();
    commandDelegate()->sendPluginResult(
        PLDPluginResult::resultWithStatusMessageAsString(PLDCommandStatus_OK, "disconnected"), command.callbackId());
}

void GooglePlus::handleOpenURLWithApplicationSourceAndAnnotation(const PLDNotification& notification) {
    // The pointer form of any_cast gives null for another type instead of throwing.
    const auto* info = std::any_cast<Json>(&notification.object);
    if (!info || !info->is_object()) return;
    const auto url = info->find("url");
    if (url == info->end() || !url->is_string()) return;
    const auto text = url->get<std::string>();
    // Without a colon, find gives npos and the whole text is compared as the scheme.
    const auto scheme = text.substr(0, text.find(':'));
    const auto reversed = getreversedClientId();
    // Tests client_ itself, so an opened URL never causes a client to be built.
    if (!reversed || scheme != *reversed || !isSigningIn_ || !client_) return;
    // Cleared before the URL is handed over, so a second URL for the same attempt is ignored.
    isSigningIn_ = false;
    client_->handleURL(text);
}

}  // namespace pallad
