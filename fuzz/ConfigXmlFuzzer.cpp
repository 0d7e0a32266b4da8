// Arbitrary bytes as config.xml: the parser collects or reports an error,
// and never crashes, leaks or hangs.

#include <cstdint>
#include <string_view>

#include "core/PLDConfigParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    pallad::PLDConfigParser parser;
    pallad::XmlParseError error;
    pallad::parseXml(std::string_view(reinterpret_cast<const char*>(data), size), parser, &error);
    return 0;
}
