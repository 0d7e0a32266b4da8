#pragma once

#include <exception>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/Log.h"

namespace pallad {

// Logs what escaped a callback at a C boundary. Never throws.
void logEscapedException(std::string_view where, std::exception_ptr escaped) noexcept;

// Runs the body of a callback that C code (GLib, WebKit, libcurl, OpenSSL,
// expat) makes into ours. No C++ exception may unwind through C frames:
// whatever escapes `body` is logged under `where` and the callback answers
// `failure`, the value that tells its library the callback failed.
template <typename Body, typename Result = std::invoke_result_t<Body&>>
    requires(!std::is_void_v<Result>)
Result guardCallback(std::string_view where, Result failure, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        logEscapedException(where, std::current_exception());
        return failure;
    }
}

// The same for callbacks that answer nothing.
template <typename Body>
    requires std::is_void_v<std::invoke_result_t<Body&>>
void guardCallback(std::string_view where, Body&& body) noexcept {
    try {
        body();
    } catch (...) {
        logEscapedException(where, std::current_exception());
    }
}

}  // namespace pallad
