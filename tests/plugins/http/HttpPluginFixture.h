#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "PalladHttpPlugin.h"
#include "core/PLDPluginResult.h"
#include "platform/net/CurlTransport.h"
#include "platform/sim/CapturingLogSink.h"
#include "platform/sim/SimPlatform.h"
#include "support/LoopbackHttpServer.h"
#include "support/RecordingCommandDelegate.h"
#include "support/TestPki.h"

namespace pallad::test {

// The HTTP plugin on the simulated main loop over the real transport, which
// trusts the test root as its system store. Servers run on loopback.
class HttpPluginTest : public ::testing::Test {
protected:
    HttpPluginTest();
    ~HttpPluginTest() override;

    // Sends the command and runs the loop until every transfer has ended;
    // the one result sent for it.
    PLDPluginResult call(const std::string& action, Json arguments);
    // Sends the command without waiting; its callback id.
    std::string send(const std::string& action, Json arguments);
    // Runs the loop until every transfer has ended.
    void settle() { sim.runUntilIdle(); }
    PLDPluginResult resultFor(const std::string& callbackId) const;

    // A TLS server with `leaf` (issued by the intermediate unless it is the
    // self-signed one) that answers every request with `response`.
    static std::unique_ptr<LoopbackHttpServer> tlsServer(const TestCertificate& leaf, ServerResponse response = {},
                                                         bool requireClientCertificate = false);
    static std::unique_ptr<LoopbackHttpServer> plainServer(LoopbackHttpServer::Handler handler);

    std::shared_ptr<platform::CapturingLogSink> logs = platform::CapturingLogSink::install();
    platform::SimPlatform sim;
    std::shared_ptr<platform::CurlTransport> transport;
    std::shared_ptr<RecordingCommandDelegate> delegate = std::make_shared<RecordingCommandDelegate>();
    std::shared_ptr<PalladHttpPlugin> plugin = std::make_shared<PalladHttpPlugin>();

private:
    int nextCallback_ = 0;
};

// The message of a result as a JSON object (null when there is none).
Json recordOf(const PLDPluginResult& result);

}  // namespace pallad::test
