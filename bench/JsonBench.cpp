/*
 * Times parseJson against the JSON library's own parser on the same text and prints both speeds in
 * MB/s. Both benchmarks read the text from commandBatch(), and printJsonSummaries() divides its
 * size by their mean times, so it has to be called after the benchmarks have run.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "Summary.h"
#include "base/JsonParser.h"
#include "base/JsonText.h"

namespace pallad::bench {
namespace {

// A batch of bridge commands as the page sends them: short strings, numbers,
// nested arguments and long text, about 4 MiB in all.
const std::string& commandBatch() {
    // Built on the first call and then shared, so both parsers get the same bytes.
    static const std::string text = [] {
        Json batch = Json::array();
        for (int i = 0; i < 4000; ++i) {
            // Json::array keeps a list an array, while a braced list of pairs led by strings
            // becomes an object. The notes alone come to 4000 * 900 bytes, or 3.6 MB.
            batch.push_back(Json::array({"Http" + std::to_string(i), "PalladHttpPlugin", "post",
                                         Json::array({"https://example.test/api/items?page=" + std::to_string(i),
                                                      Json{{"name", "item " + std::to_string(i)},
                                                           {"price", i * 1.25},
                                                           {"tags", Json::array({"a", "b", "c"})},
                                                           {"note", std::string(900, 'n')}},
                                                      "json", Json{{"Accept", "application/json"}}, 30, true})}));
        }
        std::string out;
        writeJson(batch, out, false);
        return out;
    }();
    return text;
}

void JsonParseOurs(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(parseJson(commandBatch()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * commandBatch().size()));
}

// The baseline: the JSON library's own parser into the same value type.
void JsonParseLibrary(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(Json::parse(commandBatch()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * commandBatch().size()));
}

BENCHMARK(JsonParseOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(JsonParseLibrary)->Unit(benchmark::kMillisecond);

}  // namespace

void printJsonSummaries() {
    // These strings repeat the names registered with BENCHMARK, so a renamed function must be
    // renamed here too.
    const double ours = secondsPerIteration("JsonParseOurs");
    const double library = secondsPerIteration("JsonParseLibrary");
    const double megabytes = static_cast<double>(commandBatch().size()) / 1e6;
    // A time of 0 gives a speed of 0 instead of a division by zero; 4 MB in 0.02 s gives 200 MB/s.
    printSummary("json-parse", ours > 0 ? megabytes / ours : 0, library > 0 ? megabytes / library : 0, "MB/s");
}

}  // namespace pallad::bench
