#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/Platform.h"
#include "platform/gtk/DesktopRunLoop.h"
#include "platform/gtk/DesktopWebView.h"

namespace pallad::test {
namespace {

// The desktop loop, noting the hops that other threads post to it.
class WatchedMainQueue final : public platform::MainQueue {
public:
    void post(std::string_view label, platform::Task task) override {
        if (!loop.isMainThread()) {
            std::lock_guard lock(mutex_);
            postedFromWorkers_.emplace_back(label);
        }
        loop.post(label, std::move(task));
    }
    bool isMainThread() const override { return loop.isMainThread(); }

    std::vector<std::string> postedFromWorkers() const {
        std::lock_guard lock(mutex_);
        return postedFromWorkers_;
    }

    platform::DesktopRunLoop loop;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> postedFromWorkers_;
};

// Serves the page itself and hands every other request to a worker thread,
// which takes over the last reference once the web view has let go of its
// own: "answered" is answered there, "dropped" is dropped unanswered.
class WorkerHandler final : public platform::URLSchemeHandler {
public:
    explicit WorkerHandler(platform::MainQueue& mainQueue) : mainQueue_(mainQueue) {}
    ~WorkerHandler() override {
        for (auto& worker : workers_) worker.join();
    }

    void startTask(const std::shared_ptr<platform::URLSchemeTask>& task) override {
        if (task->url().ends_with("/page.html")) {
            static const std::string page =
                "<script>Promise.all([fetch('answered').then(function (r) { return r.text(); }),"
                "fetch('dropped').then(function () { return 'loaded'; }, function () { return 'failed'; })])"
                ".then(function (v) { webkit.messageHandlers.done.postMessage(v); });</script>";
            task->respondPlain("text/html", {reinterpret_cast<const std::uint8_t*>(page.data()), page.size(), nullptr});
            return;
        }
        // The web view drops its reference when this call returns; the
        // worker waits for a later turn of the loop.
        auto handedOver = std::make_shared<std::promise<void>>();
        mainQueue_.post("test: hand over", [handedOver] { handedOver->set_value(); });
        workers_.emplace_back([task = task, handedOver]() mutable {
            handedOver->get_future().wait();
            if (task->url().ends_with("/answered")) {
                static const std::string body = "from a worker";
                task->respondPlain("text/plain",
                                   {reinterpret_cast<const std::uint8_t*>(body.data()), body.size(), nullptr});
            }
            task.reset();
        });
    }
    void stopTask(const std::shared_ptr<platform::URLSchemeTask>&) override {}

private:
    platform::MainQueue& mainQueue_;
    std::vector<std::thread> workers_;
};

// WebKit may be called on the main thread only: a task answered or dropped
// by a worker hands its WebKit work to the main thread, and the page still
// gets its answer, or its error.
TEST(DesktopSchemeTask, AnsweredOrDroppedOnAWorkerReachesWebKitOnTheMainThread) {
    auto queue = std::make_shared<WatchedMainQueue>();
    platform::Services services;
    services.mainQueue = queue;
    platform::install(std::move(services));
    {
        auto handler = std::make_shared<WorkerHandler>(*queue);
        auto view = std::make_shared<platform::DesktopWebView>();
        view->setURLSchemeHandler("offmain", handler);
        std::optional<Json> outcome;
        view->addScriptMessageHandler("done", [&](Json value) { outcome = std::move(value); });
        view->loadRequest({"offmain://host/page.html"});
        while (!outcome) g_main_context_iteration(nullptr, TRUE);

        EXPECT_EQ(*outcome, Json::array({"from a worker", "failed"}));
        const auto hops = queue->postedFromWorkers();
        for (const char* hop : {"answer scheme request", "release scheme request"}) {
            EXPECT_NE(std::find(hops.begin(), hops.end(), hop), hops.end())
                << hop << " in " << ::testing::PrintToString(hops);
        }
    }
    platform::install({});
}

}  // namespace
}  // namespace pallad::test
