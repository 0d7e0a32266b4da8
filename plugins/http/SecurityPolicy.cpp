/*
 * Decides whether a server's certificate chain is accepted, from the policy's mode and flags and
 * the certificates bundled with the app. policyWithPinningMode() fills a policy with a copy of the
 * cached bundle certificates, and evaluateServerTrust() then works on that copy alone.
 */
#include "SecurityPolicy.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "base/Files.h"
#include "core/PLDBundle.h"
#include "base/Log.h"

namespace pallad {
namespace {

// Every "*.cer" file of a folder, in name order.
std::vector<platform::DerCertificate> certificatesInDirectory(const std::filesystem::path& directory) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    // The error_code overloads report instead of throwing: a missing folder gives an empty list,
    // and a failure midway keeps the files found so far.
    for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
        if (it->path().extension() == ".cer") files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    std::vector<platform::DerCertificate> certificates;
    for (const auto& file : files) {
        if (auto bytes = readFile(file)) certificates.emplace_back(bytes->begin(), bytes->end());
    }
    return certificates;
}

}  // namespace

SecurityPolicy SecurityPolicy::policyWithPinningMode(SSLPinningMode mode) {
    SecurityPolicy policy;
    policy.pinningMode = mode;
    policy.pinnedCertificates = defaultPinnedCertificates();
    return policy;
}

std::vector<platform::DerCertificate> SecurityPolicy::defaultPinnedCertificates() {
    static std::mutex mutex;
    static std::map<std::filesystem::path, std::vector<platform::DerCertificate>> byBundle;
    const auto bundle = PLDBundle::mainBundle();
    if (!bundle) return {};
    std::lock_guard lock(mutex);
    // Only the first call for a bundle path inserts an entry and reads the folder, under the lock.
    // An empty result is cached too, so files added later are not seen.
    auto [entry, added] = byBundle.try_emplace(bundle->bundlePath());
    if (added) entry->second = certificatesInDirectory(bundle->bundlePath() / "www" / "certificates");
    return entry->second;
}

bool SecurityPolicy::evaluateServerTrust(platform::ServerTrust& trust, const std::optional<std::string>& domain) const {
    if (domain && allowInvalidCertificates && validatesDomainName &&
        (pinningMode == SSLPinningMode::None || pinnedCertificates.empty())) {
        log("In order to validate a domain name for self signed certificates, you MUST use pinning.");
        return false;
    }
    const std::optional<std::string> policyHost = validatesDomainName ? domain : std::nullopt;

    if (pinningMode == SSLPinningMode::None) {
        return allowInvalidCertificates || trust.evaluate(policyHost, nullptr);
    }
    // allowInvalidCertificates excuses a failure of this system evaluation only; the pinned
    // evaluation and the chain search below must still succeed.
    if (!trust.evaluate(policyHost, nullptr) && !allowInvalidCertificates) return false;
    if (!trust.evaluate(policyHost, &pinnedCertificates)) return false;
    const auto chain = trust.certificateChain();
    // Certificates match only when their DER bytes are all equal. With no pinned certificates
    // nothing matches, so the answer is false.
    return std::any_of(chain.rbegin(), chain.rend(), [&](const platform::DerCertificate& certificate) {
        return std::find(pinnedCertificates.begin(), pinnedCertificates.end(), certificate) != pinnedCertificates.end();
    });
}

}  // namespace pallad
