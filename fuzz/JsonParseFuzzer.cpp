// The bridge's JSON parser against the JSON library on arbitrary bytes: both
// accept the same texts with the same values (the parser alone also refuses
// nesting beyond its limit, and reads half a surrogate pair as U+FFFD where
// the library refuses it), and what parses writes back to the same value.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/JsonParser.h"
#include "base/JsonText.h"

namespace {

// Whether the text holds a \u escape that may be of half a surrogate pair
// (D800 to DFFF): the library refuses those the parser reads as U+FFFD.
bool mayHoldSurrogateEscape(std::string_view text) {
    for (auto at = text.find("\\u"); at != std::string_view::npos; at = text.find("\\u", at + 1)) {
        if (text.size() - at < 4) return false;
        const char high = text[at + 2];
        const char next = static_cast<char>(text[at + 3] | 0x20);
        if ((high == 'd' || high == 'D') && next >= '8' && (next <= '9' || (next >= 'a' && next <= 'f'))) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using pallad::Json;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    auto ours = pallad::parseJson(text, &error);

    // The library takes a NUL byte for the end of its input; the bridge
    // refuses it. Only texts without one are compared.
    if (text.find('\0') != std::string_view::npos) return 0;
    const Json theirs = Json::parse(text, nullptr, false);
    if (!ours) {
        if (!theirs.is_discarded() && error.find("nesting too deep") == std::string::npos) std::abort();
        return 0;
    }
    if (theirs.is_discarded() ? !mayHoldSurrogateEscape(text) : *ours != theirs) std::abort();
    std::string written;
    if (!pallad::writeJson(*ours, written, false) || pallad::parseJson(written) != ours) std::abort();
    return 0;
}
