#include "platform/gtk/DesktopRunLoop.h"

#include <glib.h>

#include <cmath>
#include <iterator>
#include <memory>

#include "base/CBoundary.h"

namespace pallad::platform {

namespace {

// How long one turn of posted tasks may hold the loop before other sources
// (input, drawing, timers) get a turn.
constexpr gint64 kDrainBudgetMicroseconds = 4000;

}  // namespace

DesktopRunLoop::DesktopRunLoop() : mainThread_(std::this_thread::get_id()) {}

void DesktopRunLoop::LabelledTask::run() noexcept { guardCallback(label, task); }

void DesktopRunLoop::post(std::string_view label, Task task) {
    std::lock_guard lock(mutex_);
    tasks_.push_back({label, std::move(task)});
    if (drainScheduled_) return;
    drainScheduled_ = true;
    g_idle_add_full(G_PRIORITY_DEFAULT, &DesktopRunLoop::drain, this, nullptr);
}

// Runs the tasks posted before this turn began; later ones wait for the next
// turn, so that input and page events get their turn in between. A batch that
// runs longer than its budget also yields, keeping its remaining tasks first
// in line.
int DesktopRunLoop::drain(void* data) noexcept {
    auto* self = static_cast<DesktopRunLoop*>(data);
    std::deque<LabelledTask> batch;
    {
        std::lock_guard lock(self->mutex_);
        batch.swap(self->tasks_);
        self->drainScheduled_ = false;
    }
    const gint64 deadline = g_get_monotonic_time() + kDrainBudgetMicroseconds;
    while (!batch.empty()) {
        LabelledTask next = std::move(batch.front());
        batch.pop_front();
        next.run();
        if (batch.empty() || g_get_monotonic_time() < deadline) continue;
        std::lock_guard lock(self->mutex_);
        self->tasks_.insert(self->tasks_.begin(), std::make_move_iterator(batch.begin()),
                            std::make_move_iterator(batch.end()));
        if (self->drainScheduled_) return G_SOURCE_REMOVE;
        self->drainScheduled_ = true;
        return G_SOURCE_CONTINUE;
    }
    return G_SOURCE_REMOVE;
}

bool DesktopRunLoop::isMainThread() const { return std::this_thread::get_id() == mainThread_; }

TimerId DesktopRunLoop::schedule(std::string_view label, double seconds, Task task) {
    auto* owned = new LabelledTask{label, std::move(task)};
    const auto milliseconds = static_cast<guint>(std::round(timerSeconds(seconds) * 1000));
    return g_timeout_add_full(
        G_PRIORITY_DEFAULT, milliseconds,
        [](gpointer data) noexcept -> gboolean {
            static_cast<LabelledTask*>(data)->run();
            return G_SOURCE_REMOVE;
        },
        owned, [](gpointer data) noexcept { delete static_cast<LabelledTask*>(data); });
}

void DesktopRunLoop::cancel(TimerId id) {
    if (id == 0) return;
    // A timer that fired already has no source any more; removing it is a no-op.
    if (GSource* source = g_main_context_find_source_by_id(nullptr, static_cast<guint>(id))) g_source_destroy(source);
}

double DesktopRunLoop::now() const { return static_cast<double>(g_get_real_time()) / 1e6; }

double DesktopRunLoop::monotonic() const { return static_cast<double>(g_get_monotonic_time()) / 1e6; }

}  // namespace pallad::platform
