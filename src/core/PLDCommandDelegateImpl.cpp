/*
 * Carries plugin results and scripts from native code to the page and brings the page's answers
 * back as commands. A result becomes a callback script, which is either evaluated at once or joins
 * a waiting list that a later main-loop turn empties. Both routes end in evalJsHelper2, which
 * treats a string returned by the page as a new command batch and runs the queue on it. The view
 * controller and the command queue are held weakly, so once they are gone look-ups come back empty
 * and scripts are dropped. The object must be owned by a shared_ptr, since the posted turn reaches
 * it through weak_from_this.
 */
#include "core/PLDCommandDelegateImpl.h"

#include <algorithm>

#include <fmt/format.h>

#include "core/PLDCommandQueue.h"
#include "core/PLDViewController.h"
#include "core/PLDWebViewEngineProtocol.h"
#include "base/Log.h"
#include "platform/Platform.h"

namespace pallad {
namespace {

constexpr std::size_t kMaxCallbackIdLength = 100;

// ASCII ranges are compared directly, so the locale plays no part and the bytes of a multi-byte
// UTF-8 character are refused.
bool isCallbackIdCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
}

}  // namespace

// The controller must not be null, and its queue must already exist: the queue is read only here,
// and without it no script is evaluated at once and no returned batch is run.
PLDCommandDelegateImpl::PLDCommandDelegateImpl(const std::shared_ptr<PLDViewController>& viewController)
    : viewController_(viewController), commandQueue_(viewController->commandQueue()) {}

std::optional<std::string> PLDCommandDelegateImpl::pathForResource(std::string_view path) const {
    auto controller = viewController_.lock();
    if (!controller) return std::nullopt;
    return controller->pathForResource(path);
}

std::shared_ptr<PLDPlugin> PLDCommandDelegateImpl::getCommandInstance(std::string_view pluginName) {
    auto controller = viewController_.lock();
    return controller ? controller->getCommandInstance(pluginName) : nullptr;
}

std::shared_ptr<PLDPlugin> PLDCommandDelegateImpl::getCommandInstanceOfClass(std::string_view className) {
    auto controller = viewController_.lock();
    return controller ? controller->instanceOfClassName(className) : nullptr;
}

bool PLDCommandDelegateImpl::isValidCallbackId(const std::optional<std::string>& callbackId) {
    // An empty but present id passes, as the loop then has nothing to refuse.
    if (!callbackId || callbackId->size() > kMaxCallbackIdLength) return false;
    for (char c : *callbackId)
        if (!isCallbackIdCharacter(c)) return false;
    return true;
}

std::optional<std::string> PLDCommandDelegateImpl::callbackScript(const PLDPluginResult& result,
                                                                  const std::string& callbackId) {
    // The message is written straight into the script: it may be megabytes.
    std::string script =
        fmt::format("pallad.require('pallad/exec').nativeCallback('{}',{},", callbackId, static_cast<unsigned>(result.status()));
    // On failure the half-written script is discarded, and sendPluginResult builds an error in its
    // place.
    if (!result.appendArgumentsAsJSON(script)) return std::nullopt;
    // For id Cam7 with status OK and no further results to come, the script reads
    // nativeCallback('Cam7',1,...,0, 1), with the message where the dots are.
    fmt::format_to(std::back_inserter(script), ",{}, {})", result.keepCallback() ? 1 : 0, 1);
    return script;
}

void PLDCommandDelegateImpl::sendPluginResult(const PLDPluginResult& result,
                                              const std::optional<std::string>& callbackId) {
    // This id has only permitted characters and would pass the check below, so it is dropped here,
    // without a log line. A missing id does not match and goes on to be logged.
    if (callbackId == "INVALID") return;
    // The id is pasted between single quotes in the script; the permitted characters include no
    // quote or backslash, so it cannot end that literal early.
    if (!isValidCallbackId(callbackId)) {
        log("Invalid callback id received by sendPluginResult");
        return;
    }
    std::optional<std::string> byteResultsURL;
    // 262143 bytes still travel inside the script; 262144 go by reference if the page gave a URL.
    // The URL is copied under the lock, so building the script does not hold it.
    if (result.bytes() && result.bytes()->size() >= kByteReferenceThreshold) {
        std::lock_guard lock(featuresMutex_);
        byteResultsURL = byteResultsURL_;
    }
    auto script = byteResultsURL ? callbackScript(byReference(result, *byteResultsURL), *callbackId)
                                 : callbackScript(result, *callbackId);
    if (!script) {
        // A message that is not JSON must not leave the page waiting forever:
        // its callback gets an error instead.
        log("ERROR: The result for callback id '{}' is not JSON; the page receives an error instead.", *callbackId);
        auto failure = PLDPluginResult::resultWithStatusMessageAsString(PLDCommandStatus_ERROR,
                                                                       "The plugin result could not be encoded.");
        // The error carries the original flag, so the page keeps or releases the callback just as
        // the real result would have had it.
        failure.setKeepCallback(result.keepCallback());
        script = callbackScript(failure, *callbackId);
    }
    evalJsHelper(std::move(*script), true);
}

// The result must have bytes, as the size is read without a check. Base URL and token are joined
// with no separator, so the base must already end in whatever has to come before the token.
PLDPluginResult PLDCommandDelegateImpl::byReference(const PLDPluginResult& result, const std::string& baseURL) const {
    const auto size = result.bytes()->size();
    Json record = Json::object();
    record["PLDType"] = "ArrayBufferURL";
    record["url"] = baseURL + byteResults_->keep(result.bytes());
    record["byteLength"] = size;
    PLDPluginResult reference(result.status(), std::move(record));
    reference.setKeepCallback(result.keepCallback());
    return reference;
}

std::string PLDCommandDelegateImpl::resultBatchScript(std::span<const std::string> callbackScripts) {
    // Reserving once avoids copying large scripts again as the string grows. The text around each
    // script takes 81 characters, within the 96 allowed, and the opening and closing fit in the
    // 256.
    std::size_t size = 256;
    for (const auto& script : callbackScripts) size += script.size() + 96;
    std::string batch;
    batch.reserve(size);
    batch += "(function(){var b=[],v;";
    for (const auto& script : callbackScripts) {
        batch += "try{v=";
        batch += script;
        batch += ";if(typeof v==='string')b.push(v)}catch(e){setTimeout(function(){throw e})}";
    }
    // No returned string gives undefined and a single one is passed on unparsed. Several are
    // parsed and joined, so '[1]' and '[2,3]' come back as '[1,2,3]'.
    batch +=
        "return b.length<2?b[0]:JSON.stringify(b.reduce(function(a,s){return a.concat(JSON.parse(s))},[]))})()";
    return batch;
}

void PLDCommandDelegateImpl::evalJs(const std::string& js) { evalJs(js, true); }

void PLDCommandDelegateImpl::evalJs(const std::string& js, bool scheduledOnRunLoop) {
    // The doubled braces are fmt escapes for single ones. The script is pasted in as a function
    // body, so a syntax error in it stops the whole text from parsing and the catch does not see
    // it.
    std::string wrapped = fmt::format(
        "try{{pallad.require('pallad/exec').nativeEvalAndFetch(function(){{{}}})}}catch(e){{console.log('exception "
        "nativeEvalAndFetch : '+e);}};",
        js);
    // Passing false evaluates at once, past the waiting list and the delay flag, so it belongs on
    // the main thread.
    if (scheduledOnRunLoop) evalJsHelper(std::move(wrapped), false);
    else evalJsHelper2(wrapped);
}

void PLDCommandDelegateImpl::evalJsHelper(std::string js, bool isResult) {
    // The thread is checked first: the flag and the queue's state belong to
    // the main thread, and results may be sent from any thread.
    if (platform::mainQueue().isMainThread() && !delayResponses_) {
        auto queue = commandQueue_.lock();
        if (queue && queue->currentlyExecuting()) {
            evalJsHelper2(js);
            return;
        }
    }
    // Scripts wait in the order sent; the first to wait posts the turn that
    // evaluates them all.
    bool first = false;
    {
        std::lock_guard lock(waitingMutex_);
        first = waiting_.empty();
        // Whether a result may be batched is settled when it is sent; a later change of page
        // features does not affect scripts already waiting.
        waiting_.push_back({std::move(js), isResult && resultBatches_});
    }
    if (!first) return;
    platform::mainQueue().post("evaluate script in page", [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->evaluateWaiting();
    });
}

void PLDCommandDelegateImpl::setPageFeatures(const std::vector<std::string>& features,
                                             std::optional<std::string> byteResultsURL) {
    const auto announced = [&](std::string_view name) {
        return std::find(features.begin(), features.end(), name) != features.end();
    };
    // Each call replaces both settings, so an empty feature list turns both off.
    resultBatches_ = announced("resultBatches");
    std::lock_guard lock(featuresMutex_);
    byteResultsURL_ = announced("byteResults") ? std::move(byteResultsURL) : std::nullopt;
}

void PLDCommandDelegateImpl::evaluateWaiting() {
    std::vector<WaitingScript> scripts;
    {
        std::lock_guard lock(waitingMutex_);
        // Swapping under the lock leaves the list empty, so a script sent during the evaluations
        // below counts as first again and posts its own turn.
        scripts.swap(waiting_);
    }
    // Results next to one another become one evaluation; any other script
    // keeps its own, in its place.
    std::vector<std::string> results;
    // With results A and B, then a plain script, then result C, there are three evaluations: A and
    // B as a batch, the script, then C alone.
    const auto deliverResults = [&] {
        if (results.size() == 1) evalJsHelper2(results.front());
        if (results.size() > 1) evalJsHelper2(resultBatchScript(results));
        results.clear();
    };
    for (auto& waiting : scripts) {
        if (waiting.isResult) {
            results.push_back(std::move(waiting.script));
            continue;
        }
        deliverResults();
        evalJsHelper2(waiting.script);
    }
    // Results at the end of the list have no plain script after them to trigger their delivery.
    deliverResults();
}

void PLDCommandDelegateImpl::evalJsHelper2(const std::string& js) {
    auto controller = viewController_.lock();
    auto engine = controller ? controller->webViewEngine() : nullptr;
    if (!engine) return;
    engine->evaluateJavaScript(js, [queue = commandQueue_](platform::ScriptResult result) {
        auto commandQueue = queue.lock();
        if (!commandQueue || !result.value || !result.value->is_string()) return;
        commandQueue->enqueueCommandBatch(result.value->get<std::string>());
        // If a pass is already running this returns at once, and that pass finds the new batch in
        // the queue.
        commandQueue->executePending();
    });
}

void PLDCommandDelegateImpl::runInBackground(std::function<void()> work) {
    platform::backgroundQueue().dispatch("runInBackground", std::move(work));
}

Json PLDCommandDelegateImpl::settings() const {
    auto controller = viewController_.lock();
    return controller ? controller->settings() : Json::object();
}

PLDUrlTransformer PLDCommandDelegateImpl::urlTransformer() const {
    std::lock_guard lock(transformerMutex_);
    // The caller gets a copy and can use it without holding the lock.
    return urlTransformer_;
}

void PLDCommandDelegateImpl::setUrlTransformer(PLDUrlTransformer transformer) {
    std::lock_guard lock(transformerMutex_);
    urlTransformer_ = std::move(transformer);
}

void PLDCommandDelegateImpl::flushCommandQueueWithDelayedJs() {
    // A plain bool that evalJsHelper reads only on the main thread, so this must be called there
    // too.
    delayResponses_ = true;
    if (auto queue = commandQueue_.lock()) queue->executePending();
    delayResponses_ = false;
}

}  // namespace pallad
