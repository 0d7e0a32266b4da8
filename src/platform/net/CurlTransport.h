#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/Http.h"

namespace pallad::platform {

// The HTTP client on libcurl: one multi handle driven by a transfer thread of
// its own. Every transfer gets a new connection (no reuse, no TLS session
// resumption, so each handshake is judged afresh), no cookies and no cache.
class CurlTransport final : public HttpTransport {
public:
    struct Settings {
        // The certificates the system trusts: a PEM bundle or a hashed
        // directory.
        std::filesystem::path systemTrustStore = "/etc/ssl/certs/ca-certificates.crt";
    };

    CurlTransport();
    explicit CurlTransport(Settings settings);
    // Transfers still running end without completing.
    ~CurlTransport() override;
    // Ends the transfer thread before the platform it delivers to goes away:
    // once it has returned no callback of a transfer runs, transfers still
    // running end without completing, and those started later never run.
    // Main thread only.
    void stop();
    CurlTransport(const CurlTransport&) = delete;
    CurlTransport& operator=(const CurlTransport&) = delete;

    std::shared_ptr<HttpTransfer> start(HttpTransferRequest request,
                                        std::function<void(HttpTransferResult)> completion) override;
    std::shared_ptr<const ClientIdentity> importPkcs12(std::span<const std::uint8_t> data,
                                                       const std::string& passphrase) override;
    std::size_t runningTransfers() const override;

    class Transfer;
    struct Loop;

private:
    // Null when stopped before the first transfer.
    Loop* loop();

    Settings settings_;
    std::once_flag started_;
    std::shared_ptr<Loop> loop_;
    std::thread thread_;
};

}  // namespace pallad::platform
