// The live server's work per frame for its stream, on the bundled demo: the screen model built from the
// engine, its JSON form, the diff against the previous frame and the message's text (ScreenFrame::update).
// Measured in the game scene while the player walks into the watcher's cone (both cones cast and their
// meshes change every frame), the engine's own frame not counted. The goal is 0.3 ms per frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <streambuf>

#include "sim/catalog.h"
#include "sim/live/screen_frame.h"
#include "sim/runner.h"

namespace {

struct NullBuffer : std::streambuf {
    int overflow(int c) override { return c; }
};

void BM_LiveStreamFrame(benchmark::State& state) {
    sim::Catalog catalog;
    sim::registerAll(catalog);
    const sim::Scenario scenario = sim::readScenario(ESCAPE_SOURCE_DIR "/scenes/demo/demo.scenario.json", catalog);
    NullBuffer nothing;
    std::ostream out(&nothing);
    std::unique_ptr<sim::Runner> runner;
    std::unique_ptr<sim::live::ScreenFrame> stream;
    // 7.5 s in: the game scene, the player on the move toward the living room's watcher.
    auto start = [&] {
        runner = std::make_unique<sim::Runner>(scenario, catalog, sim::RunOptions{}, out);
        runner->begin();
        while (runner->engine().time().unscaledTime < 7.5) runner->advance();
        stream = std::make_unique<sim::live::ScreenFrame>();
        stream->update(runner->engine());
    };
    start();
    size_t bytes = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        runner->advance();
        const auto t0 = std::chrono::steady_clock::now();
        stream->update(runner->engine());
        const auto t1 = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        bytes += stream->diff().size();
        // Stay inside the walk: back to its start every two seconds of play.
        if (++frames % 120 == 0) start();
    }
    state.counters["bytes_per_frame"] = benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(frames));
}
BENCHMARK(BM_LiveStreamFrame)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(600);

}  // namespace

BENCHMARK_MAIN();
