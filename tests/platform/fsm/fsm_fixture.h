#pragma once
// A world with one object carrying the machine "Brain", and a probe action whose hooks are set per test and
// whose calls are written to a shared trace ("A.enter", "B.update", ...).
#include <functional>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/fsm/fsm.h"

namespace platform::testing {

class Probe : public StateAction {
    PLATFORM_ACTION(Probe)
public:
    using Hook = std::function<void(Probe&)>;
    Probe(std::string label, std::vector<std::string>* trace) : label(std::move(label)), trace(trace) {}

    std::string label;
    std::vector<std::string>* trace;
    Hook onPreprocess, onEnter, onUpdate, onFixed, onLate, onExit;
    int updates = 0, fixedUpdates = 0, lateUpdates = 0;

    void preprocess() override { run("preprocess", onPreprocess); }
    void enter() override { run("enter", onEnter); }
    void update() override {
        ++updates;
        run("update", onUpdate);
    }
    void fixedUpdate() override {
        ++fixedUpdates;
        run("fixed", onFixed);
    }
    void lateUpdate() override {
        ++lateUpdates;
        run("late", onLate);
    }
    void exit() override { run("exit", onExit); }

private:
    void run(const char* hook, const Hook& h) {
        if (trace) trace->push_back(label + "." + hook);
        if (h) h(*this);
    }
};

class FsmFixture : public ::testing::Test {
protected:
    Engine engine;
    SceneObject& owner = engine.createObject("Enemy");
    StateMachine& fsm = owner.addComponent<StateMachine>("Brain");
    std::vector<std::string> trace;

    Probe& probe(std::string_view state, std::string label) {
        return fsm.addState(std::string(state)).addAction<Probe>(std::move(label), &trace);
    }
    // The trace so far; clears it.
    std::vector<std::string> take() { return std::exchange(trace, {}); }
    int logged(std::string_view text) { return engine.log().count(text); }
};

}  // namespace platform::testing
