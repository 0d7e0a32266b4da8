#include <glib.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "e2e/DesktopAppFixture.h"
#include "platform/Platform.h"
#include "platform/WebView.h"

namespace pallad::test {
namespace {

// Answers every request with a body of its own, owned by a string whose
// going the test can watch.
class OwnedBodies final : public platform::URLSchemeHandler {
public:
    void startTask(const std::shared_ptr<platform::URLSchemeTask>& task) override {
        const bool page = task->url().ends_with("/index.html");
        auto body = std::make_shared<const std::string>(
            page ? "<script>fetch('data.bin').then(function (r) { return r.arrayBuffer(); })"
                   ".then(function (b) { webkit.messageHandlers.read.postMessage(b.byteLength); });</script>"
                 : std::string(4 << 20, 'd'));
        if (!page) dataBodies.push_back(body);
        task->respondPlain(page ? "text/html" : "application/octet-stream",
                           {reinterpret_cast<const std::uint8_t*>(body->data()), body->size(), body});
    }
    void stopTask(const std::shared_ptr<platform::URLSchemeTask>&) override {}

    std::vector<std::weak_ptr<const std::string>> dataBodies;
};

// Runs the main loop until `done` or `seconds` pass.
void runUntil(const std::function<bool()>& done, double seconds) {
    const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(seconds * 1e6);
    while (!done() && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, FALSE);
}

using SchemeBodies = DesktopAppFixture;

// A served body lives only as long as the engine reads it: the web view must
// not keep it once the page has it.
TEST_F(SchemeBodies, AreReleasedOnceThePageHasReadThem) {
    auto view = platform::views().createWebView({0, 0, 200, 200});
    auto handler = std::make_shared<OwnedBodies>();
    view->setURLSchemeHandler("owned", handler);
    std::optional<Json> read;
    view->addScriptMessageHandler("read", [&](Json length) { read = std::move(length); });
    view->loadRequest({"owned://host/index.html"});

    runUntil([&] { return read.has_value(); }, 20);
    ASSERT_EQ(read, Json(4 << 20));
    ASSERT_EQ(handler->dataBodies.size(), 1u);
    runUntil([&] { return handler->dataBodies.front().expired(); }, 5);
    EXPECT_TRUE(handler->dataBodies.front().expired());
}

}  // namespace
}  // namespace pallad::test
