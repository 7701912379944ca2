#pragma once
// A world for the gameplay actions: an engine, objects with colliders, and one machine "Brain" on an owner
// object with a single state "Run" that holds the actions under test.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "platform/core/engine.h"
#include "platform/fsm/fsm.h"
#include "platform/physics/physics.h"

struct ActionWorld {
    platform::Engine engine;
    platform::SceneObject& owner;
    platform::StateMachine& brain;
    platform::State& run;

    explicit ActionWorld(std::string ownerName = "Enemy")
        : owner(engine.createObject(std::move(ownerName))),
          brain(owner.addComponent<platform::StateMachine>("Brain")),
          run(brain.addState("Run")) {}

    // An action in state "Run" with its reset values.
    template <class A>
    A& add(platform::State& state) {
        A& a = state.addAction<A>();
        a.reset();
        return a;
    }
    template <class A>
    A& add() {
        return add<A>(run);
    }

    platform::FsmVariable& var(const std::string& name, platform::FsmVariable::Value initial) {
        if (auto* v = brain.variable(name)) return *v;
        return *brain.addVariable(name, std::move(initial));
    }
    template <class T>
    T value(const std::string& name) const {
        return *brain.variableAs<T>(name);
    }

    // A second state "Other", reached by "LEAVE" from "Run" and left by "BACK".
    platform::State& other() {
        run.addTransition("LEAVE", "Other");
        platform::State& o = brain.addState("Other");
        o.addTransition("BACK", "Run");
        return o;
    }

    platform::SceneObject& object(std::string name, platform::Vec3 position = platform::Vec3(0.0f)) {
        platform::SceneObject& o = engine.createObject(std::move(name));
        o.setPosition(position);
        return o;
    }
    platform::SceneObject& box(std::string name, platform::Vec3 position, platform::Vec3 size, int layer = 0) {
        platform::SceneObject& o = object(std::move(name), position);
        o.setLayer(layer);
        o.addComponent<platform::BoxCollider>().size = size;
        return o;
    }

    void step(int frames = 1) { engine.stepFrames(frames); }
    int events(std::string_view name) const { return brain.receivedCount(name); }
};
