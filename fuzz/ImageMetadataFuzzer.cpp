// Arbitrary bytes as a picture's metadata: nothing or metadata that can be
// described, updated and written back. Never a crash, leak or hang; exiv2's
// own errors end as results.

#include <cstdint>
#include <span>

#include "ImageCodec.h"
#include "ImageMetadata.h"

using namespace pallad::camera;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    auto metadata = ImageMetadata::read(bytes);
    if (!metadata) return 0;
    static_cast<void>(metadata->describe().dump());
    static_cast<void>(metadata->orientation());
    metadata->describeOutput({8, 8}, true);
    metadata->setGps({45.5, -73.25, 12.0, 1'700'000'000});
    static_cast<void>(metadata->writeInto(bytes));
    return 0;
}
