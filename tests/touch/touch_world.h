#pragma once
// A world for the touch controls: an engine with its input and UI events, an overlay canvas on the default
// 1280 x 720 screen, and a fresh registry (it is process-wide, so every test starts from an empty one).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Touch Controls/Scripts/Tapzo_Touch/Tapzo_Touch_InputManager.h"
#include "platform/core/engine.h"
#include "platform/input/input.h"
#include "platform/input/rect.h"
#include "platform/input/ui.h"
#include "platform/input/ui_events.h"

struct TouchWorld : ::testing::Test {
    using Registry = Tapzo::Tapzo_Touch_InputManager;

    TouchWorld() { Registry::resetForTests(); }
    ~TouchWorld() override { Registry::resetForTests(); }

    platform::Engine engine;
    platform::Input& in = engine.system<platform::Input>();
    platform::UiEvents& ui = engine.system<platform::UiEvents>();
    platform::SceneObject& canvasObject = engine.createObject("Canvas");
    platform::Canvas& canvas = canvasObject.addComponent<platform::Canvas>();
    platform::PointerEvent event{ui};

    // A UI element of the overlay canvas (or of `parent` on it) whose pivot sits at the screen point `centre`.
    platform::SceneObject& element(const char* name, platform::Vec2 centre, platform::Vec2 size,
                                   platform::SceneObject* parent = nullptr) {
        auto& o = engine.createObject(name, parent ? parent : &canvasObject);
        auto& r = platform::rectOf(o);
        r.setSize(size);
        r.setWorldPosition(platform::Vec3(centre, 0));
        return o;
    }

    // A pointer event at a screen point, as the UI event system would hand it over.
    platform::PointerEvent& at(platform::Vec2 position, platform::Vec2 delta = platform::Vec2(0.0f)) {
        event.position = position;
        event.delta = delta;
        return event;
    }

    void touch(int finger, platform::TouchPhase phase, platform::Vec2 position) {
        in.setTouch({finger, phase, position, {}});
        engine.step();
    }

    std::vector<std::string> errors() {
        std::vector<std::string> out;
        for (const auto& l : engine.log().lines())
            if (l.level == platform::LogLevel::Error) out.push_back(l.text);
        return out;
    }
};
