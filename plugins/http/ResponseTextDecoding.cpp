#include "ResponseTextDecoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/TextCase.h"

namespace pallad {
namespace {

struct EncodingNames {
    TextEncoding encoding;
    const char* iconvName;
    // The IANA name and aliases, lower case.
    std::vector<std::string_view> charsetNames;
};

const std::vector<EncodingNames>& encodings() {
    static const std::vector<EncodingNames> table = {
        {TextEncoding::UTF8, "UTF-8", {"utf-8", "utf8"}},
        {TextEncoding::Windows1252, "WINDOWS-1252", {"windows-1252", "cp1252", "x-cp1252"}},
        {TextEncoding::ISOLatin1,
         "ISO-8859-1",
         {"iso-8859-1", "iso_8859-1", "iso_8859-1:1987", "latin1", "l1", "iso-ir-100", "ibm819", "cp819",
          "csisolatin1"}},
        {TextEncoding::ISOLatin2,
         "ISO-8859-2",
         {"iso-8859-2", "iso_8859-2", "iso_8859-2:1987", "latin2", "l2", "iso-ir-101", "csisolatin2"}},
        {TextEncoding::ASCII,
         "ASCII",
         {"us-ascii", "ascii", "ansi_x3.4-1968", "ansi_x3.4-1986", "iso646-us", "iso_646.irv:1991", "iso-ir-6", "us",
          "ibm367", "cp367", "csascii"}},
        {TextEncoding::UTF16, "UTF-16BE", {"utf-16", "utf16"}},  // see iconvName()
    };
    return table;
}

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The value of the "charset" parameter of a media type, unquoted.
std::optional<std::string> charsetParameter(std::string_view contentType) {
    std::size_t semicolon;
    while ((semicolon = contentType.find(';')) != std::string_view::npos) {
        contentType.remove_prefix(semicolon + 1);
        std::string_view parameter = contentType.substr(0, contentType.find(';'));
        const auto equals = parameter.find('=');
        if (equals == std::string_view::npos || lowercased(trimmed(parameter.substr(0, equals))) != "charset") continue;
        std::string_view value = trimmed(parameter.substr(equals + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        if (!value.empty()) return std::string(value);
    }
    return std::nullopt;
}

// `data` converted from `charset` to UTF-8; nothing when it is not valid in
// that charset.
std::optional<std::string> convertToUtf8(std::span<const std::uint8_t> data, const char* charset) {
    iconv_t opened = iconv_open("UTF-8", charset);
    if (opened == reinterpret_cast<iconv_t>(static_cast<std::intptr_t>(-1))) return std::nullopt;
    std::unique_ptr<void, decltype(&iconv_close)> converter(opened, &iconv_close);

    // Converts what `in` holds (all of it, or with null arguments the
    // converter's pending state) in rounds of one buffer.
    std::string out;
    auto convert = [&](char** in, std::size_t* inLeft) {
        char buffer[4096];
        while (true) {
            char* cursor = buffer;
            std::size_t room = sizeof buffer;
            const std::size_t result = iconv(converter.get(), in, inLeft, &cursor, &room);
            out.append(buffer, static_cast<std::size_t>(cursor - buffer));
            if (result != static_cast<std::size_t>(-1)) return true;
            if (errno != E2BIG) return false;  // EILSEQ: not valid; EINVAL: cut short
        }
    };
    // iconv takes non-const input but never writes to it.
    char* in = const_cast<char*>(reinterpret_cast<const char*>(data.data()));
    std::size_t inLeft = data.size();
    if (!convert(&in, &inLeft) || !convert(nullptr, nullptr)) return std::nullopt;
    return out;
}

// The converter for `entry`. UTF-16 without a byte-order mark is read
// big-endian, as the charset's definition says ("UTF-16" in glibc would take
// the machine's own order); with one, the mark decides.
const char* iconvName(const EncodingNames& entry, std::span<const std::uint8_t> data) {
    const bool marked =
        data.size() >= 2 && ((data[0] == 0xFE && data[1] == 0xFF) || (data[0] == 0xFF && data[1] == 0xFE));
    return entry.encoding == TextEncoding::UTF16 && marked ? "UTF-16" : entry.iconvName;
}

}  // namespace

ResponseCharset getEncoding(const HttpResponse& response) {
    auto contentType = response.headerFields.value("Content-Type");
    auto name = contentType ? charsetParameter(*contentType) : std::nullopt;
    if (!name) return {};
    const std::string lower = lowercased(*name);
    for (const auto& entry : encodings())
        for (std::string_view alias : entry.charsetNames)
            if (alias == lower) return {ResponseCharset::Kind::Known, entry.encoding};
    return {ResponseCharset::Kind::Unsupported};
}

std::optional<std::string> decodeResponseData(std::span<const std::uint8_t> data, ResponseCharset charset) {
    if (data.empty()) return std::string();
    if (charset.kind == ResponseCharset::Kind::Unsupported) return std::nullopt;
    for (const auto& entry : encodings()) {
        if (charset.kind == ResponseCharset::Kind::Known && charset.encoding != entry.encoding) continue;
        if (auto text = convertToUtf8(data, iconvName(entry, data))) return text;
    }
    return std::nullopt;
}

}  // namespace pallad
