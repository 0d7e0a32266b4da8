/*
 * Wires the plugin, a recording delegate and a curl-backed transport together for a test and takes
 * the wiring down afterwards. send() builds a command and hands it straight to the plugin,
 * settle() runs the simulated loop, and resultFor() reads the answer back from the delegate by
 * callback id; call() chains the three. The server helpers build loopback servers with or without
 * TLS.
 */
#include "HttpPluginFixture.h"

namespace pallad::test {

HttpPluginTest::HttpPluginTest()
    : transport(std::make_shared<platform::CurlTransport>(
          platform::CurlTransport::Settings{TestPki::shared().rootStoreFile()})) {
    platform::installHttpTransport(transport);
    plugin->setCommandDelegate(delegate);
    plugin->pluginInitialize();
}

HttpPluginTest::~HttpPluginTest() {
    // Transfers still running end here, while the plugin and delegate members exist and before the
    // installed transport is taken away.
    settle();
    platform::installHttpTransport(nullptr);
    platform::CapturingLogSink::uninstall();
}

std::string HttpPluginTest::send(const std::string& action, Json arguments) {
    const std::string callbackId = "PalladHttpPlugin" + std::to_string(++nextCallback_);
    auto command = PLDInvokedUrlCommand::withArguments(std::move(arguments), callbackId, "PalladHttpPlugin", action);
    EXPECT_TRUE(command.has_value());
    if (command) plugin->invokeAction(action, *command);
    return callbackId;
}

PLDPluginResult HttpPluginTest::call(const std::string& action, Json arguments) {
    const std::string callbackId = send(action, std::move(arguments));
    settle();
    return resultFor(callbackId);
}

PLDPluginResult HttpPluginTest::resultFor(const std::string& callbackId) const {
    const auto results = delegate->resultsFor(callbackId);
    EXPECT_EQ(results.size(), 1u) << "results for " << callbackId;
    // front() needs an element, so a command without an answer yields NO_RESULT after the failure
    // above is recorded; with two answers the first is returned.
    return results.empty() ? PLDPluginResult::resultWithStatus(PLDCommandStatus_NO_RESULT) : results.front();
}

std::unique_ptr<LoopbackHttpServer> HttpPluginTest::tlsServer(const TestCertificate& leaf, ServerResponse response,
                                                              bool requireClientCertificate) {
    const TestPki& pki = TestPki::shared();
    ServerOptions options;
    options.tls = true;
    options.certificateChainPem = leaf.certificatePem;
    // Compared by address, so a copy of the self-signed leaf would get the intermediate appended
    // too.
    if (&leaf != &pki.selfSignedLeaf()) options.certificateChainPem += pki.intermediate().certificatePem;
    options.privateKeyPem = leaf.privateKeyPem;
    options.requireClientCertificate = requireClientCertificate;
    options.clientCaPem = pki.intermediate().certificatePem + pki.root().certificatePem;
    return std::make_unique<LoopbackHttpServer>(std::move(options),
                                                [response](const ReceivedRequest&) { return response; });
}

std::unique_ptr<LoopbackHttpServer> HttpPluginTest::plainServer(LoopbackHttpServer::Handler handler) {
    return std::make_unique<LoopbackHttpServer>(ServerOptions{}, std::move(handler));
}

Json recordOf(const PLDPluginResult& result) { return result.message().value_or(nullptr); }

}  // namespace pallad::test
