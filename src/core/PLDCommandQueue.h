#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/PLDInvokedUrlCommand.h"
#include "base/Json.h"

namespace pallad {

class PLDViewController;

// Runs the page's commands on the main thread, in arrival order, yielding to
// the run loop when a pass has taken more than its budget.
class PLDCommandQueue : public std::enable_shared_from_this<PLDCommandQueue> {
public:
    // Budget of one execution pass, checked after each command.
    static constexpr double kMaxExecutionTime = 0.008;
    // Batches this long or longer are decoded on the background queue.
    static constexpr std::size_t kBackgroundDecodeLength = 4096;

    explicit PLDCommandQueue(std::weak_ptr<PLDViewController> viewController);

    // Queues a batch: JSON text of an array of command arrays.
    void enqueueCommandBatch(std::string batchJson);
    // Runs queued commands; main thread only.
    void executePending();
    // Runs one command; false when it could not be dispatched.
    bool execute(const PLDInvokedUrlCommand& command);
    // One script message from the page: build the command and run it now.
    // The command comes as an array or as its JSON text (which keeps the
    // order of object keys that the engine's own conversion may not).
    // Whatever cannot run is logged with the message and dropped.
    void executeBridgeMessage(Json body);
    // Asks the page for its queued commands and runs them.
    void fetchCommandsFromJs();
    void dispose();

    bool currentlyExecuting() const { return executing_; }

private:
    // A batch in arrival order: empty while still being decoded.
    struct BatchHolder {
        std::mutex mutex;
        std::optional<std::deque<Json>> batch;
    };

    static std::deque<Json> decodeBatch(const std::string& batchJson);
    // Builds and executes a command from `entry`; what could not run comes
    // back as JSON for the log. One refused for an argument it cannot read is
    // answered with a JSON error.
    std::optional<Json> run(Json& entry);

    std::weak_ptr<PLDViewController> viewController_;
    std::deque<std::shared_ptr<BatchHolder>> queue_;
    bool executing_ = false;
    double startExecutionTime_ = 0;
};

}  // namespace pallad
