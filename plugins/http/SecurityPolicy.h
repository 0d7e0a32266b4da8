#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/Http.h"

namespace pallad {

enum class SSLPinningMode { None, Certificate };

// How the HTTP plugin judges a server's certificate chain.
class SecurityPolicy {
public:
    // A policy that validates the domain name, refuses invalid certificates
    // and pins the default pinned certificates (used only in certificate
    // mode).
    static SecurityPolicy policyWithPinningMode(SSLPinningMode mode);

    // Every "*.cer" file of the folder "www/certificates" of the main bundle,
    // read once per bundle; a file that cannot be read adds nothing.
    static std::vector<platform::DerCertificate> defaultPinnedCertificates();

    // True when the chain may be trusted for `domain`: the system's
    // evaluation first, then (when pinning) the pinned certificates as the
    // only anchors and a pinned certificate found in the chain.
    bool evaluateServerTrust(platform::ServerTrust& trust, const std::optional<std::string>& domain) const;

    SSLPinningMode pinningMode = SSLPinningMode::None;
    bool allowInvalidCertificates = false;
    bool validatesDomainName = true;
    std::vector<platform::DerCertificate> pinnedCertificates;
};

}  // namespace pallad
