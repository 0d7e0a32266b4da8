#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "base/Json.h"

namespace pallad::platform::push {

// What the push client remembers between runs: one JSON object in a file
// only the user can read (it holds the user's tags, e-mail address and
// number), replaced whole. Without a file nothing is kept.
//
// The file is written on the background queue, so that a fast stream of
// deliveries (each moving the resume point on) never waits for the disk on
// the main thread. Writes coalesce: while one is under way, only the latest
// state given meanwhile waits, and it is the next one written.
class PushStateFile {
public:
    explicit PushStateFile(std::optional<std::filesystem::path> file = std::nullopt);

    // The kept state; an empty object when there is none or it is damaged.
    Json load() const;
    // Keeps `state` soon; a failure is logged, and the state lives on in
    // memory. Main thread only.
    void save(const Json& state);
    // Writes the state still waiting on the calling thread, after any write
    // under way: for the client going away, when the background queue may
    // already be finished.
    void flush();

private:
    struct Writer;
    std::shared_ptr<Writer> writer_;
};

}  // namespace pallad::platform::push
