// The plugin host's error output cut into lines, as the console's reader does it: output that
// never ends a line (a plugin that babbles) against ordinary lines of 80 bytes, fed in the reader's
// chunks of 64 KiB. Bytes per second is the measure; what is held stays under 4 KiB either way.
#include "camera/plugin/HostSession.h"

#include <benchmark/benchmark.h>

#include <string>

namespace parklane::pluginhost {
namespace {

constexpr std::size_t Chunk = 1 << 16;

void Feed(benchmark::State& state, const std::string& chunk) {
    std::size_t lines = 0;
    OutputLines cutter([&](std::string line) {
        benchmark::DoNotOptimize(line.data());
        ++lines;
    });
    for (auto _ : state) {
        cutter.Append(chunk.data(), chunk.size());
    }
    cutter.Finish();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * chunk.size()));
    state.counters["lines"] =
        benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
}

void BM_OutputWithoutLineFeeds(benchmark::State& state) {
    Feed(state, std::string(Chunk, 'x'));
}

void BM_OutputInLinesOf80Bytes(benchmark::State& state) {
    std::string chunk;
    while (chunk.size() + 81 <= Chunk) {
        chunk += std::string(80, 'x') + '\n';
    }
    Feed(state, chunk);
}

BENCHMARK(BM_OutputWithoutLineFeeds);
BENCHMARK(BM_OutputInLinesOf80Bytes);

} // namespace
} // namespace parklane::pluginhost

BENCHMARK_MAIN();
