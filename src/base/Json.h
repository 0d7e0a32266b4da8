#pragma once

#include <nlohmann/json.hpp>

namespace pallad {

// The one JSON value type of the project. Objects keep insertion order, so
// what a plugin builds is what the page sees; byte buffers are its binary
// type.
using Json = nlohmann::ordered_json;
using Bytes = Json::binary_t;

}  // namespace pallad
