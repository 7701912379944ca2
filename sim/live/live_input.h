#pragma once
// What the live page may post, checked before anything runs: a pointer on the phone screen, a scenario
// action (the same forms a scenario's steps use), or the outcome of an ad network's next request.
// Anything else is refused with a one-line reason; nothing here names a file or touches the engine.
#include <deque>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/ads/ad_config.h"
#include "platform/ads/ad_networks.h"
#include "sim/json_file.h"

namespace sim::live {

// Posted bodies above this are refused unread.
constexpr size_t kMaxBody = 16 * 1024;

// A touch (finger 0..kMaxFinger) or the mouse, in screen pixels (bottom-left origin).
constexpr int kMaxFinger = 31;
struct Pointer {
    bool mouse = false;
    int finger = 0;
    std::string
        phase;  // touch: "began", "moved", "stationary", "ended", "cancelled"; mouse: "down", "held", "up", "none"
    float x = 0, y = 0;
};

struct AdScript {
    platform::ads::Network network = platform::ads::Network::AdMob;
    platform::ads::AdFormat format = platform::ads::AdFormat::Banner;
    platform::ads::AdOutcome outcome;
    Json source;  // the outcome as posted, for the session's own log
};

// A scenario action, e.g. {"key": "Escape"} or {"timeScale": 0}: run and recorded as a step.
struct Action {
    Json step;
};

using Command = std::variant<Pointer, Action, AdScript>;

// Parses one posted body against a screen of that size. Returns the command, or the reason it is refused.
std::variant<Command, std::string> parseCommand(std::string_view body, int screenWidth, int screenHeight);

// The pointer events of the coming frames. Each frame takes at most one event per finger (and one for the
// mouse): a move that follows a move of the same frame replaces it, anything else waits for the next
// frame, so that a press and its release never fall in the same frame and no event is lost.
class PointerQueue {
public:
    void push(const Pointer& p) { pending_.push_back(p); }
    bool empty() const { return pending_.empty(); }
    // The actions for the next frame, appended to `out`: one {"touches": [...]} and one {"mouse": {...}} at most.
    void takeFrame(std::vector<Json>& out);

private:
    std::deque<Pointer> pending_;
    std::vector<Pointer> down_;  // fingers down after the frames taken so far
};

}  // namespace sim::live
