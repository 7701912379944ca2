// Cost of the touch controls' hot paths: registry reads (one hash look-up with a string_view plus a short
// scan) and the controls' per-frame work. Each benchmark counts heap allocations inside its timed loop with
// a replaced global operator new and fails when a path that must not allocate does.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Touch Controls/Actions/Tapzo_GetAxis.h"
#include "Touch Controls/Actions/Tapzo_GetAxisVector.h"
#include "Touch Controls/Actions/Tapzo_GetButtonDown.h"
#include "Touch Controls/Scripts/Controllers/InputHelpers/TouchpadInputHelper.h"
#include "Touch Controls/Scripts/Controllers/SensitiveJoystick.h"
#include "Touch Controls/Scripts/Controllers/Touchpad.h"
#include "Touch Controls/Scripts/Tapzo_Touch/Tapzo_Touch_InputManager.h"
#include "alloc_count/alloc_count.h"
#include "platform/core/engine.h"
#include "platform/fsm/fsm.h"
#include "platform/input/input.h"
#include "platform/input/rect.h"
#include "platform/input/ui.h"

namespace {

using namespace platform;
using Registry = Tapzo::Tapzo_Touch_InputManager;

// Allocations made by the timed loop, per iteration; `mustBeZero` turns any into a failure.
struct AllocationCount {
    benchmark::State& state;
    bool mustBeZero;
    std::uint64_t start = alloc_count::allocations();
    ~AllocationCount() {
        const std::uint64_t made = alloc_count::allocations() - start;
        state.counters["allocs/iter"] = benchmark::Counter(
            static_cast<double>(made) / static_cast<double>(std::max<int64_t>(1, state.iterations())));
        if (mustBeZero && made != 0) state.SkipWithError("the steady state allocated");
    }
};

// A registry as a game scene fills it: a few dozen names, two joysticks on "Horizontal" / "Vertical".
struct FilledRegistry {
    std::vector<std::shared_ptr<Tapzo::VirtualAxis>> axes;
    std::vector<std::shared_ptr<Tapzo::VirtualButton>> buttons;
    FilledRegistry() {
        Registry::resetForTests();
        for (int i = 0; i < 30; ++i) {
            axes.push_back(std::make_shared<Tapzo::VirtualAxis>("Axis" + std::to_string(i)));
            Registry::RegisterVirtualAxis(axes.back());
            buttons.push_back(std::make_shared<Tapzo::VirtualButton>("Button" + std::to_string(i)));
            Registry::RegisterVirtualButton(buttons.back());
        }
        for (const char* name : {"Horizontal", "Vertical", "Horizontal", "Vertical"}) {
            axes.push_back(std::make_shared<Tapzo::VirtualAxis>(name));
            Registry::RegisterVirtualAxis(axes.back());
        }
        axes.back()->Value = 0.5f;  // the second "Vertical": the first one reads 0
        buttons.push_back(std::make_shared<Tapzo::VirtualButton>("Fire1"));
        Registry::RegisterVirtualButton(buttons.back());
    }
    ~FilledRegistry() { Registry::resetForTests(); }
};

void BM_GetAxisVirtual(benchmark::State& state) {
    Engine engine;
    FilledRegistry filled;
    engine.system<Input>();
    engine.step();
    AllocationCount count{state, true};
    for (auto _ : state) benchmark::DoNotOptimize(Registry::GetAxis("Vertical"));
}
BENCHMARK(BM_GetAxisVirtual);

void BM_GetAxisEngineOnly(benchmark::State& state) {
    Engine engine;
    FilledRegistry filled;
    engine.system<Input>().setAxis("Throttle", 0.25f);
    engine.step();
    AllocationCount count{state, true};
    for (auto _ : state) benchmark::DoNotOptimize(Registry::GetAxis("Throttle"));
}
BENCHMARK(BM_GetAxisEngineOnly);

void BM_GetButtonEdges(benchmark::State& state) {
    Engine engine;
    FilledRegistry filled;
    engine.system<Input>();
    engine.step();
    filled.buttons.back()->Press();
    engine.step();
    AllocationCount count{state, true};
    for (auto _ : state) {
        benchmark::DoNotOptimize(Registry::GetButton("Fire1"));
        benchmark::DoNotOptimize(Registry::GetButtonDown("Fire1"));
        benchmark::DoNotOptimize(Registry::GetButtonUp("Fire1"));
    }
}
BENCHMARK(BM_GetButtonEdges);

// One frame's work of the controls, called as the frame would: a joystick drag, the pad's and its helper's
// per-frame steps with a finger moving on the pad.
void BM_ControlsPerFrame(benchmark::State& state) {
    Registry::resetForTests();
    Engine engine;
    Input& in = engine.system<Input>();
    UiEvents& ui = engine.system<UiEvents>();
    SceneObject& canvas = engine.createObject("Canvas");
    canvas.addComponent<Canvas>();

    SceneObject& joy = engine.createObject("Joystick", &canvas);
    rectOf(joy).setSize({300, 300});
    joy.setActive(false);
    SceneObject& base = engine.createObject("Base", &joy);
    SceneObject& stick = engine.createObject("Stick", &joy);
    auto& joystick = joy.addComponent<Tapzo::SensitiveJoystick>();
    joystick.JoystickBase = &base.addComponent<Image>();
    joystick.Stick = &stick.addComponent<Image>();
    joy.setActive(true);

    SceneObject& padObject = engine.createObject("LookPad", &canvas);
    rectOf(padObject).setSize({400, 400});
    padObject.addComponent<Image>().raycastTarget = false;
    auto& pad = padObject.addComponent<Tapzo::Touchpad>();
    auto& helper = padObject.addComponent<Tapzo::TouchpadInputHelper>();

    in.setTouch({0, TouchPhase::Began, {640, 360}, {}});
    engine.step();
    in.setTouch({0, TouchPhase::Moved, {650, 370}, {}});
    engine.step();

    PointerEvent event(ui);
    event.position = {640, 360};
    joystick.onPointerDown(event);
    float x = 0;
    AllocationCount count{state, true};
    for (auto _ : state) {
        x = x > 80 ? -80 : x + 1;
        event.position = {640 + x, 360 + x / 2};
        joystick.onDrag(event);
        pad.update();
        helper.update();
    }
    benchmark::DoNotOptimize(Registry::GetAxis("Horizontal"));
    Registry::resetForTests();
}
BENCHMARK(BM_ControlsPerFrame);

// Whole frames of 50 machines reading the registry every frame (the engine's own frame work included, so
// the count is reported, not enforced: it belongs to the platform as much as to the actions).
void BM_ActionsFrame(benchmark::State& state) {
    Registry::resetForTests();
    Engine engine;
    engine.system<Input>();
    auto h = std::make_shared<Tapzo::VirtualAxis>("Horizontal");
    auto v = std::make_shared<Tapzo::VirtualAxis>("Vertical");
    h->Value = 0.3f;
    v->Value = -0.7f;
    Registry::RegisterVirtualAxis(h);
    Registry::RegisterVirtualAxis(v);
    for (int m = 0; m < 50; ++m) {
        auto& fsm = engine.createObject("Player").addComponent<StateMachine>("Move");
        State& s = fsm.addState("Walk");
        auto& axis = s.addAction<Tapzo::Tapzo_GetAxis>();
        axis.reset();
        axis.AxisName = std::string("Horizontal");
        axis.Store.bind(*fsm.addVariable("h", 0.0f));
        auto& vec = s.addAction<Tapzo::Tapzo_GetAxisVector>();
        vec.reset();
        vec.storeVector.bind(*fsm.addVariable("move", Vec3(0.0f)));
        vec.storeMagnitude.bind(*fsm.addVariable("speed", 0.0f));
        auto& down = s.addAction<Tapzo::Tapzo_GetButtonDown>();
        down.reset();
        down.StoreResult.bind(*fsm.addVariable("jump", false));
    }
    engine.stepFrames(2);
    AllocationCount count{state, false};
    for (auto _ : state) engine.step();
    state.SetItemsProcessed(state.iterations() * 150);
    Registry::resetForTests();
}
BENCHMARK(BM_ActionsFrame);

}  // namespace

BENCHMARK_MAIN();
