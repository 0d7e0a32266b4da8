/*
 * Turns one signed-in account into a flat JSON object and back. A single table pairs each JSON
 * name with a pointer to an account member, and both loading and saving walk it, so an entry added
 * there is written and read alike. Provider, client and expiry stand beside those fields and are
 * handled by hand.
 */
#include "platform/oidc/CredentialFile.h"

#include "base/Files.h"
#include "base/JsonMembers.h"
#include "base/JsonParser.h"
#include "base/JsonText.h"

namespace pallad::platform::oidc {

namespace {

using Field = std::optional<std::string> SignInAccount::*;

// The account's fields by the names they are kept under.
constexpr std::pair<const char*, Field> kAccountFields[] = {
    {"userId", &SignInAccount::userId},
    {"email", &SignInAccount::email},
    {"idToken", &SignInAccount::idToken},
    {"accessToken", &SignInAccount::accessToken},
    {"refreshToken", &SignInAccount::refreshToken},
    {"displayName", &SignInAccount::displayName},
    {"givenName", &SignInAccount::givenName},
    {"middleName", &SignInAccount::middleName},
    {"familyName", &SignInAccount::familyName},
    {"nickname", &SignInAccount::nickname},
    {"imageUrl", &SignInAccount::imageUrl},
};

}  // namespace

std::optional<StoredCredentials> CredentialFile::load(const std::string& issuer, const std::string& clientId) const {
    const auto text = readFile(file_);
    const auto document = text ? parseJson(*text) : std::nullopt;
    if (!document || !document->is_object()) return std::nullopt;
    if (stringMemberCopy(*document, "issuer") != issuer || stringMemberCopy(*document, "clientId") != clientId) {
        return std::nullopt;
    }
    StoredCredentials credentials{issuer, clientId, {}, 0};
    for (const auto& [name, field] : kAccountFields) credentials.account.*field = stringMemberCopy(*document, name);
    // An expiry that is missing or no number does not fail the load: expiresAt keeps the 0 set
    // above, a time long past.
    if (const auto expires = document->find("expiresAt"); expires != document->end() && expires->is_number()) {
        credentials.expiresAt = expires->get<double>();
    }
    return credentials;
}

std::optional<std::string> CredentialFile::save(const StoredCredentials& credentials) const {
    Json document = {{"issuer", credentials.issuer}, {"clientId", credentials.clientId}};
    for (const auto& [name, field] : kAccountFields) {
        // Fields without a value are left out rather than written as null.
        if (const auto& value = credentials.account.*field) document[name] = *value;
    }
    document["expiresAt"] = credentials.expiresAt;
    std::string text;
    // Returning here leaves an earlier file as it was, since nothing has touched it yet.
    if (!writeJson(document, text, false)) return std::string("the credentials cannot be written as JSON");
    return writePrivateFileAtomically(file_, text);
}

bool CredentialFile::remove() const {
    std::error_code error;
    // A file that was not there is no error to remove(), so its result is not looked at.
    std::filesystem::remove(file_, error);
    return !error && !std::filesystem::exists(file_, error);
}

}  // namespace pallad::platform::oidc
