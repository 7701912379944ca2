#pragma once
// The --trace file: one JSON line per frame with what changed in it: log lines, state changes and events
// of state machines, objects that moved, the scene loaded, and notes of the runner's steps.
// Objects are visited in creation order and machines in the order they were first seen, so the same
// scenario gives the same file byte for byte.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/ref.h"

namespace sim {

class Trace {
public:
    Trace(platform::Engine& engine, const std::filesystem::path& file);
    bool ok() const { return static_cast<bool>(out_); }
    // A line for what a step did or found; written with the next frame's record.
    void note(std::string text) { notes_.push_back(std::move(text)); }
    // Writes the record of the frame that just ended.
    void frame();

private:
    struct Machine {
        platform::Ref<platform::Component> machine;
        size_t changes = 0;
        size_t events = 0;
    };
    struct Placed {
        platform::Ref<platform::SceneObject> object;
        uint64_t version = 0;
        platform::Vec3 position{0.0f};
    };

    platform::Engine& engine_;
    std::ofstream out_;
    size_t logged_ = 0;
    int sceneId_ = 0;
    std::vector<std::string> notes_;
    std::vector<Machine> machines_;
    std::vector<Placed> placed_;
};

}  // namespace sim
