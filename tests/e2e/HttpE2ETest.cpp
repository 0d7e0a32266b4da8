#include <gtest/gtest.h>

#include "HttpPlugins.h"
#include "core/Base64.h"
#include "e2e/DesktopAppFixture.h"
#include "platform/Platform.h"
#include "platform/net/CurlTransport.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestPki.h"

namespace pallad::test {
namespace {

using HttpFromThePage = DesktopAppFixture;

// The page sets a client identity from an ArrayBuffer, posts JSON to a server
// that requires it, and gets a 404 on its failure callback.
TEST_F(HttpFromThePage, RequestsWithAClientCertificateAnswerThePage) {
    registerHttpPluginClasses();
    const TestPki& pki = TestPki::shared();
    platform::installHttpTransport(
        std::make_shared<platform::CurlTransport>(platform::CurlTransport::Settings{pki.rootStoreFile()}));
    ServerOptions options;
    options.tls = true;
    options.certificateChainPem = pki.localhostLeaf().certificatePem + pki.intermediate().certificatePem;
    options.privateKeyPem = pki.localhostLeaf().privateKeyPem;
    options.requireClientCertificate = true;
    options.clientCaPem = pki.root().certificatePem + pki.intermediate().certificatePem;
    LoopbackHttpServer server(options, [](const ReceivedRequest& request) {
        ServerResponse response;
        if (request.target == "/missing") {
            response.status = 404;
            response.reason = "Not Found";
            response.body = "nothing here";
        } else {
            response.headers = {{"Content-Type", "application/json"}};
            response.body = request.body;
        }
        return response;
    });

    const std::string identity = base64Encode(pki.clientPkcs12("page secret"));
    makeBundle("<feature name='Http'><param name='ios-package' value='PalladHttpPlugin'/></feature>",
               bridgePage(R"(
  var identity = Uint8Array.from(atob(')" + identity + R"('), function (c) { return c.charCodeAt(0); });
  exec(function () {
    exec(function (record) {
      report(['ok', record.status, record.data, record.headers['content-type']]);
      exec(null, function (record) {
        report(['failed', record.status, record.error]);
        done();
      }, 'Http', 'get', [')" + server.url("/missing") + R"(', {}, 0, 10, true, 'arraybuffer', 2]);
    }, function (record) { report(['post failed', record]); done(); },
    'Http', 'post', [')" + server.url("/echo") + R"(', {greeting: 'hello'}, 'json', {}, 0, 10, true, 'json', 1]);
  }, function (e) { report(['identity refused', e]); done(); },
  'Http', 'setClientAuthMode', ['buffer', null, identity.buffer, 'page secret']);)"));
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(results(), (std::vector<std::string>{R"(["ok",200,"{\"greeting\":\"hello\"}","application/json"])",
                                                   R"(["failed",404,"nothing here"])"}));
    EXPECT_NE(server.requests().front().clientCertificateSubject.value_or("").find("Pallad Test Client"),
              std::string::npos);
    for (const auto& line : logs->lines()) EXPECT_EQ(line.find("page secret"), std::string::npos) << line;
}

}  // namespace
}  // namespace pallad::test
