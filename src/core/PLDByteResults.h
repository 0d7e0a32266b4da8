#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace pallad {

// Byte results the page fetches from the app's own scheme instead of reading
// them as Base64 in a script: each kept under a one-time token nobody can
// guess, handed out once, and let go after a short time when nobody came.
// Any thread.
class PLDByteResults : public std::enable_shared_from_this<PLDByteResults> {
public:
    using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;

    static constexpr double kLifetimeSeconds = 30;
    // The path under which the app scheme serves them.
    static constexpr const char* kPathPrefix = "/_pallad_bytes_/";
    // The request field the page's script asks with. Another origin cannot
    // send it: a request without CORS may carry only the safelisted fields,
    // and one with CORS would first need an OPTIONS answer allowing it,
    // which the app scheme never gives.
    static constexpr const char* kRequestField = "Pallad-Byte-Result";

    // Keeps `bytes`; their token.
    std::string keep(Bytes bytes);
    // The bytes of `token`, once; null for a token unknown, fetched or expired.
    Bytes take(const std::string& token);
    std::size_t size() const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, Bytes> kept_;
};

}  // namespace pallad
