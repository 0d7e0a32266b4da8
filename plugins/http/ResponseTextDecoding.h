#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "HttpMessage.h"

namespace pallad {

// The text encodings a response body may be decoded from, in the order they
// are tried when the response names no charset.
enum class TextEncoding { UTF8, Windows1252, ISOLatin1, ISOLatin2, ASCII, UTF16 };

// What a response's charset says: nothing named, one of the encodings above,
// or a charset outside them (such a body never decodes).
struct ResponseCharset {
    enum class Kind { None, Known, Unsupported } kind = Kind::None;
    TextEncoding encoding = TextEncoding::UTF8;
    bool operator==(const ResponseCharset&) const = default;
};

// The charset parameter of the response's "Content-Type", by its IANA name or
// alias, in any letter case.
ResponseCharset getEncoding(const HttpResponse& response);

// The body as UTF-8 text. With no charset named, the first encoding above that
// decodes it wins (ISO-8859-1 takes any bytes, so only UTF-16 and ASCII are
// never reached); with a charset named, only that one is tried. UTF-16 without
// a byte-order mark is read big-endian. An empty body is always "".
std::optional<std::string> decodeResponseData(std::span<const std::uint8_t> data, ResponseCharset charset);

}  // namespace pallad
