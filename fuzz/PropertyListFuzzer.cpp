// Arbitrary bytes as an information list: a value or a reason, never a
// crash, leak or hang.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    auto value = pallad::parsePropertyList(std::string_view(reinterpret_cast<const char*>(data), size), &error);
    if (!value && error.empty()) std::abort();
    return 0;
}
