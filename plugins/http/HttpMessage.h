#pragma once

#include <cassert>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "HttpHeaderFields.h"
#include "base/URL.h"
#include "base/Json.h"

namespace pallad {

// A request ready for the transport: everything that reaches the server.
struct HttpRequest {
    std::string method;
    URL url;
    // Seconds; the command's request timeout.
    double timeoutInterval = 60;
    HttpHeaderFields headerFields;
    Bytes body;
};

// What the transport received, without the body.
struct HttpResponse {
    int statusCode = 0;
    // The absolute URL of the response, after any redirects followed.
    std::string url;
    HttpHeaderFields headerFields;
};

// Why a request could not be built. The plugin answers it with "status" -1.
struct SerializationError {
    std::string message;
    bool operator==(const SerializationError&) const = default;
};

// A value or the reason there is none: failures reach callers as values.
template <typename T>
class SerializationResult {
public:
    SerializationResult(T value) : state_(std::move(value)) {}
    SerializationResult(SerializationError error) : state_(std::move(error)) {}

    bool ok() const { return std::holds_alternative<T>(state_); }
    explicit operator bool() const { return ok(); }

    T& value() {
        assert(ok());
        return std::get<T>(state_);
    }
    const T& value() const {
        assert(ok());
        return std::get<T>(state_);
    }
    const SerializationError& error() const {
        assert(!ok());
        return std::get<SerializationError>(state_);
    }

private:
    std::variant<T, SerializationError> state_;
};

inline Bytes bytesFromText(std::string_view text) { return Bytes(std::vector<std::uint8_t>(text.begin(), text.end())); }

}  // namespace pallad
