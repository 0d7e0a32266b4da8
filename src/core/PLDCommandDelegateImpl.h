#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "core/PLDByteResults.h"
#include "core/PLDCommandDelegate.h"

namespace pallad {

class PLDCommandQueue;
class PLDViewController;

class PLDCommandDelegateImpl final : public PLDCommandDelegate,
                                     public std::enable_shared_from_this<PLDCommandDelegateImpl> {
public:
    explicit PLDCommandDelegateImpl(const std::shared_ptr<PLDViewController>& viewController);

    std::optional<std::string> pathForResource(std::string_view path) const override;
    std::shared_ptr<PLDPlugin> getCommandInstance(std::string_view pluginName) override;
    std::shared_ptr<PLDPlugin> getCommandInstanceOfClass(std::string_view className) override;
    void sendPluginResult(const PLDPluginResult& result, const std::optional<std::string>& callbackId) override;
    void evalJs(const std::string& js) override;
    void evalJs(const std::string& js, bool scheduledOnRunLoop) override;
    void runInBackground(std::function<void()> work) override;
    Json settings() const override;
    PLDUrlTransformer urlTransformer() const override;
    void setUrlTransformer(PLDUrlTransformer transformer) override;

    // Runs the pending commands with every script they send deferred to a
    // later turn of the main loop.
    void flushCommandQueueWithDelayedJs();

    // Present, at most 100 characters, only letters, digits, ".", "_", "-".
    static bool isValidCallbackId(const std::optional<std::string>& callbackId);

    // The page script that delivers a result, or nothing when the message
    // cannot be encoded.
    static std::optional<std::string> callbackScript(const PLDPluginResult& result, const std::string& callbackId);
    // One script delivering several results in their order: each callback
    // runs even when one before it throws (that error is thrown again on its
    // own turn), and the command batches they return come back as one.
    static std::string resultBatchScript(std::span<const std::string> callbackScripts);

    // Byte results at least this large reach a page that takes them by
    // reference as a record naming where to fetch them. Measured in the web
    // engine: a fetch costs more than Base64 up to about 128 KiB (0.7 of it at
    // 16 KiB), and wins from 256 KiB on (1.1 at 256 KiB, 1.5 at 1 MiB, 1.5 to
    // 2 at 16 MiB).
    static constexpr std::size_t kByteReferenceThreshold = 256 * 1024;

    // What the page's script has said it understands beyond the plain wire
    // format; a new page starts with nothing. With "resultBatches", results
    // waiting for the same later turn of the main loop are delivered in one
    // evaluation; with "byteResults" and `byteResultsURL` (where the app
    // scheme serves them, when it does), large byte results are given by
    // reference: {"PLDType": "ArrayBufferURL", "url": ..., "byteLength": n}.
    void setPageFeatures(const std::vector<std::string>& features,
                         std::optional<std::string> byteResultsURL = std::nullopt);
    // The byte results waiting for the page to fetch them.
    const std::shared_ptr<PLDByteResults>& byteResults() const { return byteResults_; }

private:
    struct WaitingScript {
        std::string script;
        bool isResult;
    };

    // The record a page that takes byte results by reference gets instead
    // of `result`'s bytes, which wait for it under a new token.
    PLDPluginResult byReference(const PLDPluginResult& result, const std::string& baseURL) const;
    // The run-loop decision.
    void evalJsHelper(std::string js, bool isResult);
    // Evaluates now; main thread.
    void evalJsHelper2(const std::string& js);
    // Evaluates the scripts waiting for this turn, in order.
    void evaluateWaiting();

    std::weak_ptr<PLDViewController> viewController_;
    std::weak_ptr<PLDCommandQueue> commandQueue_;
    bool delayResponses_ = false;
    std::atomic<bool> resultBatches_{false};
    mutable std::mutex featuresMutex_;
    std::optional<std::string> byteResultsURL_;
    std::shared_ptr<PLDByteResults> byteResults_ = std::make_shared<PLDByteResults>();
    std::mutex waitingMutex_;
    std::vector<WaitingScript> waiting_;
    mutable std::mutex transformerMutex_;
    PLDUrlTransformer urlTransformer_;
};

}  // namespace pallad
