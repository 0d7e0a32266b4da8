#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/WebView.h"
#include "platform/gtk/GlibHandles.h"

typedef struct _WebKitURISchemeRequest WebKitURISchemeRequest;

namespace pallad::platform {

// One request of the page to a custom scheme. Handlers may answer it and
// drop it on any thread; WebKit is only ever called on the main thread, so
// answers given elsewhere and the release of the request cross to it.
class DesktopSchemeTask final : public URLSchemeTask, public std::enable_shared_from_this<DesktopSchemeTask> {
public:
    explicit DesktopSchemeTask(WebKitURISchemeRequest* request);  // takes a reference
    // Unanswered, the page gets an error.
    ~DesktopSchemeTask() override;
    DesktopSchemeTask(const DesktopSchemeTask&) = delete;
    DesktopSchemeTask& operator=(const DesktopSchemeTask&) = delete;

    const std::string& url() const override { return url_; }
    std::optional<std::string> requestHeader(std::string_view name) const override;
    void respond(int status, const std::vector<std::pair<std::string, std::string>>& headers,
                 ResponseBody body) override;
    void respondPlain(const std::string& mimeType, ResponseBody body) override;

    // Main thread only.
    bool answered() const { return answered_; }
    // The page gave up on the request: later answers go nowhere.
    void stop() { answered_ = true; }

private:
    struct Answer {
        // Without a status, a plain answer of `mimeType`.
        std::optional<int> status;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string mimeType;
        ResponseBody body;
    };

    void finish(Answer answer);

    GObjectRef<WebKitURISchemeRequest> request_;
    // Read on the main thread, where the request is made.
    std::vector<std::pair<std::string, std::string>> requestHeaders_;
    std::string url_;
    bool answered_ = false;
};

}  // namespace pallad::platform
