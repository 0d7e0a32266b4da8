#include "core/PLDCommandQueue.h"

#include <exception>

#include "base/JsonParser.h"
#include "base/JsonText.h"
#include "core/PLDCommandDelegateImpl.h"
#include "core/PLDPlugin.h"
#include "core/PLDViewController.h"
#include "core/PLDWebViewEngineProtocol.h"
#include "base/Log.h"
#include "base/ScopeExit.h"
#include "platform/Platform.h"

namespace pallad {
namespace {

constexpr double kThreadWarningMilliseconds = 10;
constexpr const char* kFetchMessagesScript = "pallad.require('pallad/exec').nativeFetchMessages()";

// A command for a feature or an action the app does not have is answered,
// "Class not found: Toast" or "Invalid action: shine", so that the page's
// call settles instead of waiting for ever; so is one with an argument that
// cannot be read. A command without a callback id asked for no answer.
void refuse(PLDCommandDelegate* delegate, const std::optional<std::string>& callbackId, PLDCommandStatus status,
            const std::string& detail) {
    if (!delegate || !callbackId) return;
    delegate->sendPluginResult(PLDPluginResult::resultWithStatusMessageAsString(
                                   status, org_orrin_pallad_CommandStatusMsgs(status) + ": " + detail),
                               callbackId);
}

// A command as it goes into a log line: its compact JSON, cut after 1024
// characters, on one line.
std::string commandForLog(const Json& command) { return oneLine(truncatedForLog(jsonForLog(command))); }

}  // namespace

PLDCommandQueue::PLDCommandQueue(std::weak_ptr<PLDViewController> viewController)
    : viewController_(std::move(viewController)) {}

void PLDCommandQueue::dispose() { viewController_.reset(); }

// A batch that does not decode to an array yields an empty batch rather than
// leaving its holder empty: an empty holder at the front would stop every
// later pass, as if its batch were still being decoded.
std::deque<Json> PLDCommandQueue::decodeBatch(const std::string& batchJson) {
    std::deque<Json> entries;
    auto decoded = pld_JSONObject(batchJson);
    if (!decoded) return entries;
    if (!decoded->is_array()) {
        log("ERROR: A command batch must be an array of commands; dropped: {}", oneLine(truncatedForLog(batchJson)));
        return entries;
    }
    for (auto& entry : *decoded) entries.push_back(std::move(entry));
    return entries;
}

void PLDCommandQueue::enqueueCommandBatch(std::string batchJson) {
    if (batchJson.empty()) return;
    auto holder = std::make_shared<BatchHolder>();
    queue_.push_back(holder);  // reserves the batch's place in arrival order
    if (batchJson.size() < kBackgroundDecodeLength) {
        holder->batch = decodeBatch(batchJson);
        return;
    }
    platform::backgroundQueue().dispatch(
        "decode command batch", [holder, weak = weak_from_this(), text = std::move(batchJson)] {
            auto entries = decodeBatch(text);
            {
                std::lock_guard lock(holder->mutex);
                holder->batch = std::move(entries);
            }
            platform::mainQueue().post("execute decoded command batch", [weak] {
                if (auto self = weak.lock()) self->executePending();
            });
        });
}

void PLDCommandQueue::executePending() {
    if (executing_) return;  // a pass is already running further up the stack
    executing_ = true;
    startExecutionTime_ = platform::clock().monotonic();
    // However the pass ends, the queue is idle afterwards.
    const ScopeExit idleOnExit([this] {
        executing_ = false;
        startExecutionTime_ = 0;
    });

    while (!queue_.empty()) {
        auto holder = queue_.front();
        std::deque<Json>* batch;
        {
            std::lock_guard lock(holder->mutex);
            if (!holder->batch) return;  // still decoding; the decoder resumes the pass
            batch = &*holder->batch;
        }
        if (batch->empty()) {
            queue_.pop_front();
            continue;
        }
        while (!batch->empty()) {
            Json entry = std::move(batch->front());
            batch->pop_front();
            if (batch->empty()) queue_.pop_front();
            if (auto failed = run(entry)) {
                log("{} [Line {}] FAILED pluginJSON = {}", __PRETTY_FUNCTION__, __LINE__, commandForLog(*failed));
            }
            if (!queue_.empty() && platform::clock().monotonic() - startExecutionTime_ > kMaxExecutionTime) {
                platform::mainQueue().post("executePending after yield", [weak = weak_from_this()] {
                    if (auto self = weak.lock()) self->executePending();
                });
                return;
            }
        }
    }
}

void PLDCommandQueue::executeBridgeMessage(Json body) {
    if (body.is_string()) {
        std::string error;
        auto parsed = parseJson(body.get_ref<const std::string&>(), &error);
        if (!parsed) {
            log("{}: its JSON text does not parse ({}).", kNotACommandArray, error);
            log("FAILED pluginJSON = {}", commandForLog(body));
            return;
        }
        body = std::move(*parsed);
    }
    if (auto failed = run(body)) log("FAILED pluginJSON = {}", commandForLog(*failed));
}

std::optional<Json> PLDCommandQueue::run(Json& entry) {
    std::string argumentError;
    auto command = PLDInvokedUrlCommand::takeCommandFromJson(entry, &argumentError);
    if (!command) {
        if (!argumentError.empty()) {
            auto controller = viewController_.lock();
            auto delegate = controller ? controller->commandDelegate() : nullptr;
            refuse(delegate.get(), entry[0].is_string() ? entry[0].get<std::string>() : std::optional<std::string>(),
                   PLDCommandStatus_JSON_EXCEPTION, argumentError);
        }
        return std::move(entry);
    }
    if (execute(*command)) return std::nullopt;
    return command->asJson();
}

bool PLDCommandQueue::execute(const PLDInvokedUrlCommand& command) {
    auto controller = viewController_.lock();
    auto delegate = controller ? controller->commandDelegate() : nullptr;
    if (command.className().empty() || command.methodName().empty()) {
        log("ERROR: Classname and/or methodName not found for command.");
        if (command.className().empty())
            refuse(delegate.get(), command.callbackId(), PLDCommandStatus_CLASS_NOT_FOUND_EXCEPTION,
                   command.className());
        else
            refuse(delegate.get(), command.callbackId(), PLDCommandStatus_INVALID_ACTION, command.methodName());
        return false;
    }
    auto plugin = delegate ? delegate->getCommandInstance(command.className()) : nullptr;
    if (!plugin) {
        log("ERROR: Plugin '{}' not found, or is not a PLDPlugin. Check your plugin mapping in config.xml.",
            oneLine(command.className()));
        refuse(delegate.get(), command.callbackId(), PLDCommandStatus_CLASS_NOT_FOUND_EXCEPTION, command.className());
        return false;
    }

    const double started = platform::clock().monotonic() * 1000;
    bool called = false;
    if (plugin->respondsToAction(command.methodName())) {
        try {
            plugin->invokeAction(command.methodName(), command);
            called = true;
        } catch (const std::exception& e) {
            // An action that throws has not answered; the page hears of it
            // rather than waiting forever, and the bridge goes on.
            log("ERROR: Method '{}:' of Plugin '{}' failed: {}", oneLine(command.methodName()),
                oneLine(command.className()), oneLine(e.what()));
            delegate->sendPluginResult(
                PLDPluginResult::resultWithStatusMessageAsString(PLDCommandStatus_ERROR, e.what()),
                command.callbackId());
        }
    } else {
        log("ERROR: Method '{}:' not defined in Plugin '{}'", oneLine(command.methodName()),
            oneLine(command.className()));
        refuse(delegate.get(), command.callbackId(), PLDCommandStatus_INVALID_ACTION, command.methodName());
    }
    const double elapsed = platform::clock().monotonic() * 1000 - started;
    if (elapsed > kThreadWarningMilliseconds) {
        log("THREAD WARNING: ['{}'] took '{:f}' ms. Plugin should use a background thread.",
            oneLine(command.className()), elapsed);
    }
    return called;
}

void PLDCommandQueue::fetchCommandsFromJs() {
    auto controller = viewController_.lock();
    auto engine = controller ? controller->webViewEngine() : nullptr;
    if (!engine) return;
    engine->evaluateJavaScript(kFetchMessagesScript, [weak = weak_from_this()](platform::ScriptResult result) {
        auto self = weak.lock();
        if (!self || result.error || !result.value || !result.value->is_string()) return;
        self->enqueueCommandBatch(result.value->get<std::string>());
        self->executePending();
    });
}

}  // namespace pallad
