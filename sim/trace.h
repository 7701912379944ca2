#pragma once
// The --trace file: one JSON line for each frame in which something changed: log lines, state changes and
// events of state machines, objects that moved or were switched on or off, audio sources that started or
// stopped, the scene loaded, what the ad libraries were asked, the full-screen ad on screen, store writes,
// network and app-state changes, and the runner's steps and check results. Frames
// where nothing changed write nothing, so an idle stretch costs no disk; the file stops at a size limit.
// Objects are visited in creation order and machines in the order they were first seen, so the same
// scenario gives the same file byte for byte.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/ref.h"
#include "platform/services/key_value_store.h"

#include <nlohmann/json.hpp>

namespace sim {

class Trace {
public:
    Trace(platform::Engine& engine, const std::filesystem::path& file, std::uintmax_t maxBytes);
    bool ok() const { return static_cast<bool>(out_); }
    // Why frame() returned false.
    const std::string& error() const { return error_; }
    // A line for what a step did or found; written with the next frame's record.
    void note(std::string text) { notes_.push_back(std::move(text)); }
    // Writes the record of the frame that just ended, when something changed in it. False when the file
    // could not take it (write error, size limit): nothing more is written.
    bool frame();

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
        bool active = true;
        bool playing = false;
    };
    void device(nlohmann::ordered_json& rec);

    platform::Engine& engine_;
    std::ofstream out_;
    std::uintmax_t maxBytes_;
    std::uintmax_t written_ = 0;
    std::string error_;
    size_t logged_ = 0;
    int sceneId_ = 0;
    std::vector<std::string> notes_;
    std::vector<Machine> machines_;
    std::vector<Placed> placed_;
    size_t adCalls_ = 0;
    std::string onScreen_ = "none", appState_ = "Foreground", network_;
    platform::KeyValueStore::Values store_;
};

}  // namespace sim
