// The hand-over of ad-network answers from the networks' threads to the main thread. A frame with nothing
// due must cost next to nothing (the drain reads two numbers); a frame with answers due wakes the workers
// once and runs them. Every benchmark reports the heap allocations per answer or per frame in the steady
// state, counted by the replaced global operator new of alloc_count/alloc_count.h: the queue itself allocates nothing.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "alloc_count/alloc_count.h"
#include "platform/ads/ad_networks.h"
#include "platform/core/engine.h"

using namespace platform;

namespace {

struct Owner : Tracked {};

// A frame's drain while no answer is outstanding.
void BM_DrainEmpty(benchmark::State& state) {
    Engine engine;
    auto& net = engine.system<ads::AdNetworks>();
    engine.step();
    const uint64_t before = alloc_count::allocations();
    for (auto _ : state) net.deliverCallbacks();
    state.counters["allocs/frame"] = benchmark::Counter(static_cast<double>(alloc_count::allocations() - before) /
                                                        static_cast<double>(state.iterations()));
}
BENCHMARK(BM_DrainEmpty);

// A frame's drain while the workers hold answers that are not due yet (a load that answers in a minute).
void BM_DrainNothingDue(benchmark::State& state) {
    Engine engine;
    auto& net = engine.system<ads::AdNetworks>();
    Owner owner;
    int ran = 0;
    net.post(
        60.0, [&ran] { ++ran; }, nullptr, owner.lifeBlock());
    net.post(
        60.0, [&ran] { ++ran; }, nullptr, owner.lifeBlock(), false, ads::Network::IronSource);
    engine.step();
    const uint64_t before = alloc_count::allocations();
    for (auto _ : state) net.deliverCallbacks();
    state.counters["allocs/frame"] = benchmark::Counter(static_cast<double>(alloc_count::allocations() - before) /
                                                        static_cast<double>(state.iterations()));
    if (ran != 0) state.SkipWithError("an answer ran before its moment");
}
BENCHMARK(BM_DrainNothingDue);

// A frame in which `range(0)` answers (from both networks) come due: asked for in the previous frame, handed
// over by the workers, run on the main thread.
void BM_AnswersPerFrame(benchmark::State& state) {
    Engine engine;
    auto& net = engine.system<ads::AdNetworks>();
    Owner owner;
    const int n = static_cast<int>(state.range(0));
    int ran = 0;
    auto ask = [&] {
        for (int i = 0; i < n; ++i)
            net.post(
                0, [&ran] { ++ran; }, nullptr, owner.lifeBlock(), false,
                i % 2 ? ads::Network::IronSource : ads::Network::AdMob);
    };
    for (int warm = 0; warm < 16; ++warm) {
        ask();
        engine.step();
    }
    const uint64_t before = alloc_count::allocations();
    ran = 0;
    for (auto _ : state) {
        ask();
        engine.step();
    }
    state.counters["allocs/answer"] = benchmark::Counter(static_cast<double>(alloc_count::allocations() - before) /
                                                         static_cast<double>(state.iterations() * n));
    state.counters["answers/s"] = benchmark::Counter(static_cast<double>(ran), benchmark::Counter::kIsRate);
    if (ran != static_cast<int>(state.iterations()) * n) state.SkipWithError("answers were lost");
}
BENCHMARK(BM_AnswersPerFrame)->Arg(1)->Arg(16)->Arg(48);

}  // namespace

BENCHMARK_MAIN();
