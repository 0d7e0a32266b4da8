/*
 * Drives the HTTP plugin from a page against a loopback server that lives inside the test. Each
 * test sets up its server first, since the server's URL is pasted into the page's script, then
 * writes the bundle and runs the app. The outcome is checked from both ends: what the page
 * reported through its callbacks, and what the server recorded of the requests. The server's
 * handlers mostly echo the body or send a fixed answer, so a changed byte shows up in either
 * place.
 */
#include <gtest/gtest.h>

#include "FilePlugins.h"
#include "HttpPlugins.h"
#include "base/Base64.h"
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
    // Installed before the app runs, so that the page's requests go through a transport that
    // trusts the test authority. The server's certificate chain leads up to that authority's root.
    platform::installHttpTransport(
        std::make_shared<platform::CurlTransport>(platform::CurlTransport::Settings{pki.rootStoreFile()}));
    ServerOptions options;
    options.tls = true;
    // The server's own certificate comes first and its issuer after it, the order TLS expects. A
    // client that knows the root alone can then build the whole chain.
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

    // The identity travels as Base64 because it is binary and has to sit inside a script's string
    // literal; the page turns it back into bytes. The password here must match the one the script
    // passes and the one searched for in the log below.
    const std::string identity = base64Encode(pki.clientPkcs12("page secret"));
    // The calls are nested so that each starts in the callback of the one before: identity, then
    // post, then get. The post cannot leave before the identity is set, and every unexpected
    // callback reports and calls done, so the run still ends.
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
    // The data of the post is the body as text, hence the escaped quotes, and not a parsed object.
    // For the 404 the body arrives in the error field instead.
    EXPECT_EQ(results(), (std::vector<std::string>{R"(["ok",200,"{\"greeting\":\"hello\"}","application/json"])",
                                                   R"(["failed",404,"nothing here"])"}));
    // The first request is the post. A missing client certificate becomes an empty subject, in
    // which the name is not found, so the check fails instead of throwing.
    EXPECT_NE(server.requests().front().clientCertificateSubject.value_or("").find("Pallad Test Client"),
              std::string::npos);
    // The password passes through the bridge as a plain argument, so every log line is checked for
    // it.
    for (const auto& line : logs->lines()) EXPECT_EQ(line.find("page secret"), std::string::npos) << line;
}

// Objects inside a posted message lose their key order in the engine; the
// page's module posts the command as JSON text, so a JSON body reaches the
// server exactly as the page wrote it.
TEST_F(HttpFromThePage, AJsonBodyKeepsThePagesKeyOrder) {
    registerHttpPluginClasses();
    LoopbackHttpServer server({}, [](const ReceivedRequest& request) {
        ServerResponse response;
        response.body = request.body;
        return response;
    });
    // The script points the module at the name the feature is registered under here. The object's
    // keys are out of alphabetical order at each level (d, c, b, a, then z, y, then b, a), so
    // sorting at any depth would change the text.
    makeBundle("<feature name='Http'><param name='ios-package' value='PalladHttpPlugin'/></feature>",
               bridgePage(R"(
  var http = pallad.plugins.http;
  http.service.name = 'Http';
  http.post(')" + server.url("/order") + R"(', {d: 1, c: {z: true, y: [1, {b: 2, a: 1}]}, b: 'x', a: null},
            {serializer: 'json'})
    .then(function (response) { report(['ok', response.status, response.data]); done(); },
          function (error) { report(['failed', String(error)]); done(); });)"));
    ASSERT_EQ(run(), 0);
    const std::string ordered = R"({"d":1,"c":{"z":true,"y":[1,{"b":2,"a":1}]},"b":"x","a":null})";
    // Stops the test here if nothing arrived, since taking the front of an empty list is
    // undefined.
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests().front().body, ordered);
    // The server echoed the body, so the page gets the same text back. Building the expected
    // report with dump escapes its quotes the way the report does.
    EXPECT_EQ(results(), std::vector<std::string>{Json::array({"ok", 200, ordered}).dump()});
}

// The page downloads a picture into its documents, shows it through the
// entry the answer carries, and uploads the saved file again.
TEST_F(HttpFromThePage, DownloadsShowsAndUploadsAFile) {
    registerHttpPluginClasses();
    registerFilePluginClasses();
    const auto pngBytes = *base64Decode(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==");
    // Built from a pair of iterators because the picture contains zero bytes, at which a C string
    // would end.
    const std::string png(pngBytes.begin(), pngBytes.end());
    // The handler holds the picture by reference, so the picture is declared before the server and
    // outlives it.
    LoopbackHttpServer server({}, [&](const ReceivedRequest& request) {
        ServerResponse response;
        if (request.method == "GET") {
            response.headers = {{"Content-Type", "image/png"}};
            response.body = png;
        } else {
            response.body = "received";
        }
        return response;
    });

    makeBundle("<feature name='Http'><param name='ios-package' value='PalladHttpPlugin'/></feature>"
               "<feature name='File'><param name='ios-package' value='PLDFile'/><param name='onload' value='true'/></feature>",
               bridgePage(R"(
  function call(service, action, args) {
    return new Promise(function (resolve, reject) { exec(resolve, reject, service, action, args); });
  }
  var saved;
  call('File', 'requestAllPaths', []).then(function (paths) {
    saved = paths.documentsDirectory + 'pictures/dot.png';
    return call('Http', 'downloadFile', [')" + server.url("/dot.png") + R"(', {}, saved, 0, 10, true, 'd1']);
  }).then(function (record) {
    var file = record.file;
    report(['downloaded', record.status, record.headers['content-type'], 'data' in record, file.name, file.fullPath, file.isFile]);
    return new Promise(function (resolve) {
      var img = new Image();
      img.onload = function () { report(['shown', img.naturalWidth]); resolve(); };
      img.onerror = function () { report(['not shown', img.src]); resolve(); };
      img.src = 'pldfile://localhost/' + file.filesystemName + file.fullPath;
    });
  }).then(function () {
    return call('Http', 'uploadFiles', [')" + server.url("/upload") + R"(', {}, [saved], ['picture'], 0, 10, true, 'text', 'u1']);
  }).then(function (record) {
    report(['uploaded', record.status, record.data]);
  }).catch(function (e) { report(['failed', e]); }).then(done);)"));
    ASSERT_EQ(run(), 0);
    // The download's answer has no data field, only the file's entry. Its full path is relative to
    // the file system's root, so a file saved under the documents directory is /pictures/dot.png.
    EXPECT_EQ(results(), (std::vector<std::string>{R"(["downloaded",200,"image/png",false,"dot.png","/pictures/dot.png",true])",
                                                   R"(["shown",1])", R"(["uploaded",200,"received"])"}));
    // Exactly two requests, the download and the upload: showing the picture through its entry
    // does not reach the server. The upload is therefore at index 1, and its part must end its
    // headers with a blank line followed by the untouched bytes.
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[1].body.find("name=\"picture\"; filename=\"dot.png\"\r\nContent-Type: image/png\r\n\r\n" + png),
              std::string::npos);
}

}  // namespace
}  // namespace pallad::test
