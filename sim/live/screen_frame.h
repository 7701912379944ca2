#pragma once
// The live stream's frames: after each engine frame, the screen model and the message that brings a page
// up to date: the members of the model that changed since the previous frame (the members of "world",
// "ui" and "ads" one by one, anything else whole), the log lines and ad-network calls new in this frame,
// and the session's switches. A page that missed messages is sent full(): the whole model, log and calls.
// The text is written into buffers kept from frame to frame (screen_text.h).
//
// Message form (one server-sent event's data):
//   { "full": false, "frame": 601, "model": { "frame": 601, "world": { "items": [...] } },
//     "log": [[10.017, 601, "info", "Admob Initialization Complete"], ...],
//     "calls": [[10.0, 600, "admob", "load", "interstitial"], ...],
//     "live": { "timeScale": 1, "network": "wifi", "app": "foreground", "clock": "2024-05-03 09:00:10" } }
#include <cstdint>
#include <string>

#include "platform/core/engine.h"
#include "platform/screen/screen_model.h"
#include "sim/live/screen_text.h"

namespace sim::live {

class ScreenFrame {
public:
    // Reads the engine after a frame.
    void update(platform::Engine& engine);
    int64_t frame() const { return model_.frame; }
    // The message for a page that has every earlier one.
    const std::string& diff() const { return diff_; }
    // A message that stands alone.
    std::string full(platform::Engine& engine) const;

private:
    void appendModel(std::string& out, bool all) const;
    void appendLog(std::string& out, platform::Engine& e, size_t from, size_t to) const;
    void appendCalls(std::string& out, platform::Engine& e, size_t from, size_t to) const;
    void appendLive(std::string& out, platform::Engine& e) const;

    platform::screen::ScreenModel model_;
    SectionTexts current_, previous_;
    std::string diff_;
    size_t logSeen_ = 0, callsSeen_ = 0;
    mutable int64_t clockSecond_ = -1;
    mutable std::string clockText_;
};

}  // namespace sim::live
