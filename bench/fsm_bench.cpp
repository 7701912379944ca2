// Per-frame cost of state machines: the update pass over bound, every-frame actions, and event sends.
#include <benchmark/benchmark.h>

#include "platform/core/engine.h"
#include "platform/fsm/fsm.h"
#include "platform/fsm/stock_actions.h"

namespace {

using namespace platform;

// 100 machines of 10 every-frame SetFloat actions each, bound to machine variables.
void BM_UpdatePassBoundActions(benchmark::State& state) {
    Engine engine;
    for (int m = 0; m < 100; ++m) {
        auto& fsm = engine.createObject("Enemy").addComponent<StateMachine>("Brain");
        FsmVariable& from = *fsm.addVariable("from", 1.0f);
        FsmVariable& to = *fsm.addVariable("to", 0.0f);
        State& s = fsm.addState("Watch");
        for (int i = 0; i < 10; ++i) {
            auto& a = s.addAction<SetFloat>();
            a.reset();
            a.value.bind(from);
            a.variable.bind(to);
            a.everyFrame = true;
        }
    }
    engine.step();
    for (auto _ : state) engine.step();
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_UpdatePassBoundActions);

// An event that flips between two states, each with two actions.
void BM_StateChange(benchmark::State& state) {
    Engine engine;
    auto& fsm = engine.createObject("Enemy").addComponent<StateMachine>("Brain");
    for (const char* name : {"A", "B"}) {
        State& s = fsm.addState(name);
        s.addAction<SetInt>().reset();
        s.addAction<SetBool>().reset();
        s.addTransition("flip", name[0] == 'A' ? "B" : "A");
    }
    engine.step();
    for (auto _ : state) {
        fsm.sendEvent("flip");
        engine.time().frameCount++;  // stays under the per-frame change limit
    }
}
BENCHMARK(BM_StateChange);

}  // namespace

BENCHMARK_MAIN();
