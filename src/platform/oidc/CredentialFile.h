#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/SignIn.h"

namespace pallad::platform::oidc {

// The account a sign-in keeps for the next run: its tokens and profile, and
// the provider and client they belong to.
struct StoredCredentials {
    std::string issuer;
    std::string clientId;
    SignInAccount account;
    // Seconds since 1970 after which the tokens must be refreshed.
    double expiresAt = 0;
};

// One JSON file, readable by its owner alone from the moment it exists (in a
// folder of the owner's alone), replaced whole.
class CredentialFile {
public:
    explicit CredentialFile(std::filesystem::path file) : file_(std::move(file)) {}

    // The kept credentials of this provider and client; nothing when there
    // are none, they are damaged, or they belong to another.
    std::optional<StoredCredentials> load(const std::string& issuer, const std::string& clientId) const;
    // Why it could not be kept, or nothing.
    std::optional<std::string> save(const StoredCredentials& credentials) const;
    // Forgets them; true when nothing is left.
    bool remove() const;

private:
    std::filesystem::path file_;
};

}  // namespace pallad::platform::oidc
