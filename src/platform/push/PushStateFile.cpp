#include "platform/push/PushStateFile.h"

#include <mutex>
#include <string>
#include <utility>

#include "base/Files.h"
#include "base/JsonParser.h"
#include "base/JsonText.h"
#include "base/Log.h"
#include "platform/Platform.h"

namespace pallad::platform::push {

// Shared with the background tasks that write, which keep it alive.
struct PushStateFile::Writer {
    explicit Writer(std::filesystem::path path) : file(std::move(path)) {}

    // Writes the text waiting, if any. Taking the text and writing it happen
    // under one lock, so writes never overlap and each writes text newer than
    // the one before.
    void writeWaiting() {
        std::lock_guard turn(writing);
        std::optional<std::string> text;
        {
            std::lock_guard lock(mutex);
            text = std::exchange(waiting, std::nullopt);
        }
        if (!text) return;
        if (auto failure = writePrivateFileAtomically(file, *text)) log("Push: cannot keep the state: {}", *failure);
    }

    const std::filesystem::path file;
    std::mutex writing;
    std::mutex mutex;
    // The latest state not yet taken by a write.
    std::optional<std::string> waiting;
    // A background task is on its way to take `waiting`.
    bool scheduled = false;
};

PushStateFile::PushStateFile(std::optional<std::filesystem::path> file)
    : writer_(file ? std::make_shared<Writer>(std::move(*file)) : nullptr) {}

Json PushStateFile::load() const {
    if (!writer_) return Json::object();
    const auto text = readFile(writer_->file);
    if (!text) return Json::object();
    auto state = parseJson(*text);
    if (state && state->is_object()) return std::move(*state);
    log("Push: the kept state in {} is damaged; starting afresh", writer_->file.string());
    return Json::object();
}

void PushStateFile::save(const Json& state) {
    if (!writer_) return;
    std::string text;
    if (!writeJson(state, text, false)) {
        log("Push: the state cannot be written as JSON");
        return;
    }
    {
        std::lock_guard lock(writer_->mutex);
        writer_->waiting = std::move(text);
        if (std::exchange(writer_->scheduled, true)) return;
    }
    backgroundQueue().dispatch("push: write the state", [writer = writer_] {
        {
            std::lock_guard lock(writer->mutex);
            writer->scheduled = false;
        }
        writer->writeWaiting();
    });
}

void PushStateFile::flush() {
    if (writer_) writer_->writeWaiting();
}

}  // namespace pallad::platform::push
