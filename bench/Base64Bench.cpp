/*
 * Times Base64 encoding and decoding of one shared 16 MiB buffer against a plain copy of it. The
 * registered benchmarks run first; printBase64Summaries then looks their times up by name, so its
 * strings must match the function names.
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Summary.h"
#include "base/Base64.h"

namespace pallad::bench {
namespace {

constexpr std::size_t kSize = 16 << 20;

const std::vector<std::uint8_t>& bytes() {
    static const std::vector<std::uint8_t> data = [] {
        std::vector<std::uint8_t> d(kSize);
        // The multiplication comes before the shift, and the cast keeps the low 8 bits: i = 1
        // gives 324027, stored as 187.
        for (std::size_t i = 0; i < d.size(); ++i) d[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
        return d;
    }();
    return data;
}

void Base64Encode16MiB(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(base64Encode(bytes()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

void Base64Decode16MiB(benchmark::State& state) {
    // Encoded before the loop, so that only decoding is timed.
    const std::string text = base64Encode(bytes());
    for (auto _ : state) benchmark::DoNotOptimize(base64Decode(text));
    // Counts the decoded bytes, not the longer text, so that both directions compare with the
    // copy.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

// The baseline: copying the same bytes into a fresh buffer.
void Memcpy16MiB(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<std::uint8_t> copy(kSize);
        std::memcpy(copy.data(), bytes().data(), kSize);
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

BENCHMARK(Base64Encode16MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(Base64Decode16MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(Memcpy16MiB)->Unit(benchmark::kMillisecond);

double gbPerSecond(const char* name) {
    const double seconds = secondsPerIteration(name);
    // A benchmark without a time yields 0 instead of a division by zero; 0.004 s gives about 4.19
    // GB/s.
    return seconds > 0 ? static_cast<double>(kSize) / seconds / 1e9 : 0;
}

}  // namespace

void printBase64Summaries() {
    const double encode = gbPerSecond("Base64Encode16MiB");
    const double decode = gbPerSecond("Base64Decode16MiB");
    const double copy = gbPerSecond("Memcpy16MiB");
    // The combined line takes the slower direction.
    printSummary("base64", std::min(encode, decode), copy, "GB/s");
    printSummary("base64-encode", encode, copy, "GB/s");
    printSummary("base64-decode", decode, copy, "GB/s");
}

}  // namespace pallad::bench
