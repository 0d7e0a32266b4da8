#pragma once

#include <filesystem>
#include <optional>

#include "base/Json.h"

namespace pallad::platform::push {

// What the push client remembers between runs: one JSON object in a file
// only the user can read (it holds the user's tags, e-mail address and
// number), replaced whole. Without a file nothing is kept.
class PushStateFile {
public:
    explicit PushStateFile(std::optional<std::filesystem::path> file = std::nullopt) : file_(std::move(file)) {}

    // The kept state; an empty object when there is none or it is damaged.
    Json load() const;
    // Keeps `state`; a failure is logged, and the state lives on in memory.
    void save(const Json& state) const;

private:
    std::optional<std::filesystem::path> file_;
};

}  // namespace pallad::platform::push
