#pragma once
// A world for the camera components: an engine whose frames and physics steps the test controls, a
// full-screen look area with a FixedTouchField under an overlay canvas, and helpers to drag a finger.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "camera/FixedTouchField.h"
#include "platform/core/engine.h"
#include "platform/input/input.h"
#include "platform/input/rect.h"
#include "platform/input/ui.h"
#include "platform/input/ui_events.h"
#include "platform/physics/physics.h"

struct CameraWorld {
    platform::Engine engine;
    platform::Input& in = engine.system<platform::Input>();
    platform::UiEvents& ui = engine.system<platform::UiEvents>();
    platform::SceneObject& canvasObject = engine.createObject("Canvas");
    platform::Canvas& canvas = canvasObject.addComponent<platform::Canvas>();
    platform::SceneObject& lookArea = engine.createObject("LookArea", &canvasObject);
    FixedTouchField& field = makeField();

    // One physics step per frame unless a test says otherwise.
    CameraWorld() { engine.setFrameDuration(0.02); }

    FixedTouchField& makeField() {
        auto& r = platform::rectOf(lookArea);
        r.setAnchor({0, 0});
        r.setPivot({0, 0});
        r.setSize({1280, 720});
        r.setWorldPosition(platform::Vec3(0.0f));
        return lookArea.addComponent<FixedTouchField>();
    }

    platform::SceneObject& object(std::string name, platform::Vec3 position = platform::Vec3(0.0f),
                                  platform::SceneObject* parent = nullptr) {
        platform::SceneObject& o = engine.createObject(std::move(name), parent);
        o.setPosition(position);
        return o;
    }
    // An axis-aligned box collider centred at `centre`.
    platform::SceneObject& box(std::string name, platform::Vec3 centre, platform::Vec3 size, int layer = 0,
                               bool trigger = false) {
        platform::SceneObject& o = object(std::move(name), centre);
        o.setLayer(layer);
        auto& c = o.addComponent<platform::BoxCollider>();
        c.size = size;
        c.isTrigger = trigger;
        return o;
    }

    // Finger 0 in the next frame; `frame` steps that frame.
    void touch(platform::TouchPhase phase, platform::Vec2 position, bool frame = true) {
        in.setTouch({0, phase, position, {}});
        if (frame) engine.step();
    }
    // Presses finger 0 at `at` (a frame) and moves it by `drag` in the next frame.
    void pressAndDrag(platform::Vec2 at, platform::Vec2 drag) {
        touch(platform::TouchPhase::Began, at);
        touch(platform::TouchPhase::Moved, at + drag);
    }
    void step(int frames = 1) { engine.stepFrames(frames); }
    // One frame of the given duration (the fixed step is 0.02 s).
    void frame(double seconds) {
        engine.setFrameDuration(seconds);
        engine.step();
    }
};

// Rotations that turn every vector the same way (q and -q are one rotation).
inline bool sameRotation(platform::Quat a, platform::Quat b, float eps = 1e-5f) {
    return std::abs(glm::dot(a, b)) > 1.0f - eps;
}
