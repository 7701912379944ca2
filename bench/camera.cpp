// The camera components' per-frame cost: the smoothing step alone, the collider extension's pipeline hook
// in a cluttered room, the boom cast, and whole frames of a scene with every camera component running.
#include <benchmark/benchmark.h>

#include "camera/CameraFollow.h"
#include "camera/CameraLook.h"
#include "camera/FixedTouchField.h"
#include "camera/SimpleCameraCollider.h"
#include "camera/SmoothDamp.h"
#include "camera/objectcollision.h"
#include "camera/securitylocklook.h"
#include "platform/core/engine.h"
#include "platform/input/input.h"
#include "platform/input/rect.h"
#include "platform/input/ui.h"
#include "platform/physics/physics.h"
#include "platform/render/camera_rig.h"

namespace {

using namespace platform;

void BM_SmoothDamp(benchmark::State& state) {
    Vec3 value(0.0f), vel(0.0f);
    Vec3 target(40, 120, 0);
    for (auto _ : state) {
        value = camera::SmoothDamp(value, target, vel, 0.05f, camera::kUnlimitedSpeed, 0.02f);
        // Keeps the target moving, so the smoothing does not settle and the loop goes on timing a
        // value in motion.
        target.y += 0.01f;
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_SmoothDamp);

// A room of crates around a player: `crates` boxes, a few of them between the camera and the player.
struct Room {
    // Must stay the first member: the ones below are initialised in declaration order and are
    // created from it.
    Engine engine;
    SceneObject& player = engine.createObject("Player");
    SceneObject& vcamObject = engine.createObject("Vcam");
    VirtualCamera& vcam = vcamObject.addComponent<VirtualCamera>();

    explicit Room(int crates) {
        vcamObject.addComponent<SimpleCameraCollider>();
        vcam.follow = &player;
        vcam.offset = {0, 1, -4};
        for (int i = 0; i < crates; ++i) {
            SceneObject& o = engine.createObject("Crate");
            // Successive crates turn by 2.399 rad, about 137.5 degrees, while the radius cycles
            // from 1 to 17, which scatters them around the origin. Crate 0 lands at (1, 0.5, 0),
            // and crate 17 is back at radius 1 at another angle. With 256 crates, radius 1 holds
            // 16 and the other radii 15 each.
            const float a = static_cast<float>(i) * 2.399f;
            const float r = 1.0f + static_cast<float>(i % 17);
            o.setPosition({r * std::cos(a), 0.5f, r * std::sin(a)});
            o.addComponent<BoxCollider>().size = {0.8f, 0.8f, 0.8f};
        }
        // Runs a first frame here, so its one-time work stays out of the timed loops.
        engine.step();
    }
};

void BM_ColliderHook(benchmark::State& state) {
    Room room(static_cast<int>(state.range(0)));
    CameraRig& rig = room.engine.system<CameraRig>();
    float t = 0;
    for (auto _ : state) {
        t += 0.01f;
        room.player.setPosition({std::sin(t), 0, std::cos(t)});  // moves the cast every run
        // Calls the rig directly instead of stepping the engine, which keeps the rest of the frame
        // out of the measurement.
        rig.updateCamera(room.vcam, 1.0f / 60);
    }
}
BENCHMARK(BM_ColliderHook)->Arg(16)->Arg(256);

void BM_BoomCast(benchmark::State& state) {
    Room room(static_cast<int>(state.range(0)));
    SceneObject& pivot = room.engine.createObject("Pivot");
    SceneObject& cam = room.engine.createObject("Camera", &pivot);
    // The camera sits 3 units above its parent pivot, so pitching the pivot swings it from
    // straight up at 0 degrees to level at 90.
    cam.setLocalPosition({0, 3, 0});
    auto& oc = pivot.addComponent<objectcollision>();
    oc.obj = &cam;
    oc.movetowards = &pivot;
    oc.CollisionRadius = 0.2f;
    oc.CollisionOffset = 0.2f;
    oc.collisionLayer = LayerMask::of({0});
    // The boom component gets a full engine frame before the loop starts calling its update by
    // hand.
    room.engine.step();
    float t = 0;
    for (auto _ : state) {
        t += 0.01f;
        // The angle sweeps between -90 and 90 degrees, so successive casts take different
        // directions through the crates.
        pivot.setEulerAngles({90.0f * std::sin(t), 0, 0});
        oc.update();
    }
}
BENCHMARK(BM_BoomCast)->Arg(16)->Arg(256);

// Whole frames: touch field, follow, look and security cameras, the boom and the collider extension.
void BM_CameraFrame(benchmark::State& state) {
    Room room(64);
    Engine& e = room.engine;
    SceneObject& canvas = e.createObject("Canvas");
    canvas.addComponent<Canvas>();
    SceneObject& area = e.createObject("LookArea", &canvas);
    auto& rect = rectOf(area);
    rect.setAnchor({0, 0});
    rect.setPivot({0, 0});
    rect.setSize({1280, 720});
    // With anchor, pivot and position all at zero, the area spans 0 to 1280 by 0 to 720, which
    // contains every touch sent below.
    rect.setWorldPosition(Vec3(0.0f));
    auto& field = area.addComponent<FixedTouchField>();
    auto& follow = e.createObject("Rig").addComponent<CameraFollow>();
    follow.follow = &room.player;
    follow.TouchField = &field;
    follow.RotationSensitivity = 0.2f;
    follow.RotateMin = -30;
    follow.RotateMax = 60;
    follow.lerpspeed = 5;
    auto& look = e.createObject("Head").addComponent<CameraLook>();
    look.TouchField = &field;
    look.playerscamerafollow = &follow;
    auto& cctv = e.createObject("Cctv").addComponent<securitylocklook>();
    cctv.TouchField = &field;
    // Follow, look and security cameras share one touch field, so a single drag feeds them all.
    cctv.playerscamerafollow = &follow;
    Input& in = e.system<Input>();
    // The touch begins in a frame of its own before timing, so the loop measures an ongoing drag.
    in.setTouch({0, TouchPhase::Began, {600, 300}, {}});
    e.step();
    float x = 600;
    for (auto _ : state) {
        // Moves 3 units per frame and jumps back to 100 once past 1200. The largest value is 1203,
        // reached on the first sweep from 600, so the finger stays inside the 1280-wide area.
        x = x > 1200 ? 100 : x + 3;
        in.setTouch({0, TouchPhase::Moved, {x, 300}, {}});
        e.step();
    }
}
BENCHMARK(BM_CameraFrame);

}  // namespace

BENCHMARK_MAIN();
