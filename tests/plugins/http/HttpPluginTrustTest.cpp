/*
 * Checks which TLS servers the plugin accepts under its trust modes, and when it presents a client
 * certificate. The tests start a loopback TLS server with a chosen leaf, switch the plugin's mode
 * through a command, then send a GET and look at the status in its answer: 200 for an accepted
 * server, -2 for a refused one. The mode and the client identity persist in the plugin between
 * commands, so the order of calls within a test matters.
 */
#include "HttpPluginFixture.h"
#include "support/TempBundle.h"

namespace pallad::test {
namespace {

class HttpPluginTrust : public HttpPluginTest {
protected:
    // A GET to the server: its "status" (200 when the handshake succeeded).
    int statusOf(const LoopbackHttpServer& server) {
        // An answer without a numeric "status" makes get<int>() throw, which fails the test rather
        // than passing for some status.
        return recordOf(call("get", Json::array({server.url(), Json::object(), 0, 10, true, "text", "t"})))["status"]
            .get<int>();
    }
    void setMode(const std::string& mode) {
        EXPECT_EQ(call("setServerTrustMode", Json::array({mode})).status(), PLDCommandStatus_OK);
    }
    // A main bundle whose www/certificates holds `pinned` as .cer files.
    std::unique_ptr<TempBundle> bundlePinning(const std::vector<const TestCertificate*>& pinned) {
        // The text file keeps the certificates folder present even when nothing is pinned, and
        // puts a file there that is not a certificate.
        std::map<std::string, std::string> files{{"www/index.html", ""}, {"www/certificates/readme.txt", "not a cer"}};
        for (std::size_t i = 0; i < pinned.size(); ++i) {
            // The DER bytes are copied unchanged into pin0.cer, pin1.cer and so on.
            files["www/certificates/pin" + std::to_string(i) + ".cer"] =
                std::string(pinned[i]->der.begin(), pinned[i]->der.end());
        }
        return std::make_unique<TempBundle>(files);
    }
    const TestPki& pki = TestPki::shared();
};

TEST_F(HttpPluginTrust, EachModeAgainstEachCertificate) {
    struct Case {
        const TestCertificate* leaf;
        const char* name;
        bool systemTrusted;  // "default" and "legacy" accept it
    };
    const Case cases[] = {
        {&pki.localhostLeaf(), "localhost leaf", true},
        {&pki.otherHostLeaf(), "leaf for another host", false},
        {&pki.expiredLeaf(), "expired leaf", false},
        {&pki.selfSignedLeaf(), "self-signed leaf", false},
    };
    for (const Case& c : cases) {
        auto server = tlsServer(*c.leaf);
        for (const std::string mode : {"default", "legacy", "nocheck"}) {
            SCOPED_TRACE(std::string(c.name) + " with " + mode);
            setMode(mode);
            // The condition groups as (nocheck or systemTrusted) ? 200 : -2. The expired leaf
            // therefore gives -2 under "default" and "legacy" and 200 under "nocheck".
            EXPECT_EQ(statusOf(*server), mode == "nocheck" || c.systemTrusted ? 200 : -2);
        }
    }
}

TEST_F(HttpPluginTrust, PinningAcceptsAChainHoldingAPinnedCertificate) {
    auto server = tlsServer(pki.localhostLeaf());
    // The server sends the leaf and the intermediate but not the root, so accepting the root pin
    // requires matching against the completed chain, not just the certificates received.
    for (const TestCertificate* pinned : {&pki.root(), &pki.intermediate(), &pki.localhostLeaf()}) {
        auto bundle = bundlePinning({pinned});
        // Sent again after each new bundle is in place; the previous round's bundle is already
        // destroyed by then.
        setMode("pinned");
        EXPECT_EQ(statusOf(*server), 200);
    }
    // Pinning something else, or nothing at all, refuses the server.
    for (const auto& pins : {std::vector<const TestCertificate*>{&pki.otherHostLeaf()}, std::vector<const TestCertificate*>{}}) {
        auto bundle = bundlePinning(pins);
        setMode("pinned");
        EXPECT_EQ(statusOf(*server), -2);
    }
    // Back to plain system evaluation.
    setMode("default");
    EXPECT_EQ(statusOf(*server), 200);
    // An unknown mode changes nothing.
    setMode("strict");
    // setMode() also expects an OK status, so an unknown mode is not reported as an error.
    EXPECT_EQ(statusOf(*server), 200);
}

TEST_F(HttpPluginTrust, APinnedSelfSignedCertificateStillNeedsTheSystemsTrust) {
    auto server = tlsServer(pki.selfSignedLeaf());
    auto bundle = bundlePinning({&pki.selfSignedLeaf()});
    setMode("pinned");
    // The server presents exactly the pinned certificate, yet it does not chain to the test root,
    // so a matching pin alone is not enough.
    EXPECT_EQ(statusOf(*server), -2);
}

TEST_F(HttpPluginTrust, AClientCertificateIsOfferedOnlyWhileSet) {
    auto server = tlsServer(pki.localhostLeaf(), {}, true);
    // The client's handshake failure has no fixed status here; the test asks just that the request
    // does not succeed.
    EXPECT_NE(statusOf(*server), 200);

    const Json buffer = PLDPluginResult::messageFromArrayBuffer(pki.clientPkcs12("s3cret"));
    EXPECT_EQ(call("setClientAuthMode", Json::array({"buffer", nullptr, buffer, "s3cret"})).status(),
              PLDCommandStatus_OK);
    EXPECT_EQ(statusOf(*server), 200);
    // back() is the request just made. A missing subject becomes an empty string, in which the
    // name is not found, so it fails the check.
    EXPECT_NE(server->requests().back().clientCertificateSubject.value_or("").find("Pallad Test Client"),
              std::string::npos);

    // A wrong pass phrase fails with no message and keeps the identity.
    auto wrong = call("setClientAuthMode", Json::array({"buffer", nullptr, buffer, "guess"}));
    EXPECT_EQ(wrong.status(), PLDCommandStatus_ERROR);
    EXPECT_FALSE(wrong.message().has_value());
    EXPECT_EQ(statusOf(*server), 200);
    // Covers what has been logged up to here, including the successful import and the failed one.
    for (const auto& line : logs->lines()) EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;

    EXPECT_EQ(call("setClientAuthMode", Json::array({"none"})).status(), PLDCommandStatus_OK);
    EXPECT_NE(statusOf(*server), 200);
    EXPECT_FALSE(plugin->hasClientCredential());
}

TEST_F(HttpPluginTrust, UnsupportedClientModesAnswerErrors) {
    auto systemStore = call("setClientAuthMode", Json::array({"systemstore", "alias"}));
    EXPECT_EQ(systemStore.status(), PLDCommandStatus_ERROR);
    // Comparing the optional with a Json value also requires that a message is present.
    EXPECT_EQ(systemStore.message(), Json("mode 'systemstore' is not supported on iOS"));
    EXPECT_EQ(call("setClientAuthMode", Json::array({"keychain"})).status(), PLDCommandStatus_ERROR);
    // Three bytes cannot form a PKCS#12 container, so the import itself has to fail here.
    auto damaged = call("setClientAuthMode",
                        Json::array({"buffer", nullptr, PLDPluginResult::messageFromArrayBuffer(std::vector<std::uint8_t>{1, 2, 3}), ""}));
    EXPECT_EQ(damaged.status(), PLDCommandStatus_ERROR);
}

}  // namespace
}  // namespace pallad::test
