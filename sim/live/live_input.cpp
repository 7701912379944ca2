/*
 * Turns one JSON request body into a checked Command, then feeds pointer events to the frames at a
 * pace that keeps every press and release visible. parseCommand limits the size, parses the text
 * and hands the object to parse, which picks a branch by "kind" and returns a Pointer, an Action
 * holding a ready step, or an AdScript. The helpers report a bad field by throwing Refused, which
 * parseCommand turns into the returned reason string. PointerQueue::takeFrame is called once per
 * frame: it drains what fits from pending_ and remembers in down_ which fingers still touch, so
 * its result depends on the calls before it.
 */
#include "sim/live/live_input.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/services/datetime.h"
#include "platform/services/device.h"

namespace sim::live {

namespace {

// takeFrame compares these phase names as literals, so a renamed entry here must be renamed there
// too. Refusal messages list them in this order.
constexpr std::array<std::string_view, 5> kTouchPhases = {"began", "moved", "stationary", "ended", "cancelled"};
constexpr std::array<std::string_view, 4> kMouseButtons = {"down", "held", "up", "none"};

// Carries a refusal out of nested helpers to parseCommand, the one place that catches it.
struct Refused {
    std::string reason;
};

// Being noreturn lets oneOf and parse end in a refusal without a return value after it.
[[noreturn]] void refuse(std::string reason) { throw Refused{std::move(reason)}; }

// Refuses misspelt or misplaced fields instead of ignoring them. The message reads j["kind"] from
// a const object, which is undefined for an absent key, so call this only after "kind" was read as
// a string.
void onlyKeys(const Json& j, std::initializer_list<std::string_view> keys) {
    for (auto it = j.begin(); it != j.end(); ++it)
        if (std::find(keys.begin(), keys.end(), it.key()) == keys.end())
            refuse("unknown key \"" + it.key() + "\" for kind \"" + j["kind"].get<std::string>() + "\"");
}

// The reference points into j and lives no longer than j does. A key whose value is null counts as
// present; the caller's type check then refuses it.
const Json& need(const Json& j, std::string_view key) {
    auto it = j.find(std::string(key));
    if (it == j.end()) refuse("missing \"" + std::string(key) + "\"");
    return *it;
}

std::string text(const Json& j, std::string_view key, size_t maxLength = 64) {
    const Json& v = need(j, key);
    if (!v.is_string()) refuse("\"" + std::string(key) + "\": expected a string, found " + kindName(v));
    const std::string& s = v.get_ref<const std::string&>();
    if (s.empty() || s.size() > maxLength)
        refuse("\"" + std::string(key) + "\": expected 1 to " + std::to_string(maxLength) + " characters");
    return s;
}

// Both bounds are inclusive. For 0 to 100, the value 100 passes and 100.5 is refused as "100.5 is
// outside 0.0..100.0".
double number(const Json& j, std::string_view key, double lo, double hi) {
    const Json& v = need(j, key);
    if (!v.is_number()) refuse("\"" + std::string(key) + "\": expected a number, found " + kindName(v));
    double d = v.get<double>();
    if (!std::isfinite(d) || d < lo || d > hi)
        refuse("\"" + std::string(key) + "\": " + v.dump() + " is outside " + Json(lo).dump() + ".." + Json(hi).dump());
    return d;
}

template <size_t N>
std::string oneOf(const Json& j, std::string_view key, const std::array<std::string_view, N>& names) {
    std::string s = text(j, key);
    if (std::find(names.begin(), names.end(), s) != names.end()) return s;
    std::string list;
    for (auto n : names) list += (list.empty() ? "" : ", ") + std::string(n);
    refuse("\"" + std::string(key) + "\": expected one of " + list + ", found \"" + s + "\"");
}

// Screen positions are kept to a hundredth of a pixel: the recorded number is exactly what the engine got.
float pixel(double v) { return static_cast<float>(std::round(v * 100.0) / 100.0); }

// Leaves p untouched unless both coordinates pass.
void position(const Json& j, int width, int height, Pointer& p) {
    const Json& pos = need(j, "pos");
    if (!pos.is_array() || pos.size() != 2 || !pos[0].is_number() || !pos[1].is_number())
        refuse("\"pos\": expected [x, y] in pixels, found " + pos.dump());
    double x = pos[0].get<double>(), y = pos[1].get<double>();
    // The far edges count as on the screen: x equal to width passes. Since width and height are
    // whole numbers, rounding afterwards cannot push a point outside; at width 1080, 1079.999
    // becomes 1080.
    if (!std::isfinite(x) || !std::isfinite(y) || x < 0 || y < 0 || x > width || y > height)
        refuse("\"pos\": " + pos.dump() + " is outside the " + std::to_string(width) + " x " + std::to_string(height) +
               " screen");
    p.x = pixel(x);
    p.y = pixel(y);
}

// Spelled-out ASCII ranges keep the answer independent of the locale. An empty name would pass
// here, but text has already refused it.
bool keyName(std::string_view k) {
    return std::all_of(k.begin(), k.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    });
}

// The formats each network's client library serves.
bool formOf(platform::ads::Network n, platform::ads::AdFormat f) {
    // A default config is enough for the question: a null list from outcomes means the network has
    // no such format.
    platform::ads::AdsConfig probe;
    return n == platform::ads::Network::AdMob ? probe.admob.outcomes(f) != nullptr
                                              : probe.mediation.outcomes(f) != nullptr;
}

// Each branch checks for unknown keys before it reads its fields, so a stray key is reported ahead
// of a missing or bad one.
Command parse(const Json& j, int width, int height) {
    if (!j.is_object()) refuse("expected an object with a \"kind\", found " + kindName(j));
    const std::string kind = text(j, "kind");
    // The nested braces at the call sites make a one-member object: {{"key", k}} becomes {"key":
    // k}.
    auto action = [](Json step) { return Command{Action{std::move(step)}}; };

    if (kind == "touch") {
        onlyKeys(j, {"kind", "id", "phase", "pos"});
        Pointer p;
        const Json& id = need(j, "id");
        // An unsigned id of 2^63 or more turns negative when read as int64_t, so the lower bound
        // refuses it too. Only after this check is the narrowing to int below harmless.
        if (!id.is_number_integer() || id.get<int64_t>() < 0 || id.get<int64_t>() > kMaxFinger)
            refuse("\"id\": expected a finger 0.." + std::to_string(kMaxFinger) + ", found " + id.dump());
        p.finger = id.get<int>();
        p.phase = oneOf(j, "phase", kTouchPhases);
        position(j, width, height, p);
        return p;
    }
    if (kind == "mouse") {
        onlyKeys(j, {"kind", "button", "pos"});
        Pointer p;
        p.mouse = true;
        p.phase = oneOf(j, "button", kMouseButtons);
        position(j, width, height, p);
        return p;
    }
    if (kind == "key") {
        onlyKeys(j, {"kind", "key"});
        std::string k = text(j, "key", 24);
        if (!keyName(k)) refuse("\"key\": expected a key name of letters and digits, found \"" + k + "\"");
        return action({{"key", k}});
    }
    if (kind == "timeScale") {
        onlyKeys(j, {"kind", "value"});
        return action({{"timeScale", number(j, "value", 0, 100)}});
    }
    if (kind == "app") {
        onlyKeys(j, {"kind", "state"});
        static constexpr std::array<std::string_view, 2> states = {"background", "foreground"};
        return action({{"app", oneOf(j, "state", states)}});
    }
    if (kind == "network") {
        onlyKeys(j, {"kind", "value"});
        static constexpr std::array<std::string_view, 3> values = {"wifi", "carrier", "none"};
        return action({{"network", oneOf(j, "value", values)}});
    }
    if (kind == "clock") {
        onlyKeys(j, {"kind", "jump"});
        std::string jump = text(j, "jump", 16);
        auto offset = platform::parseClockOffset(jump);
        // Zero and backward offsets are refused as well as unreadable text. The parsed offset
        // serves only this check; the step carries the text as it was sent.
        if (!offset || *offset <= 0)
            refuse("\"jump\": expected a forward jump such as \"+4h\", found \"" + jump + "\"");
        return action({{"clock", jump}});
    }
    if (kind == "closeAd") {
        onlyKeys(j, {"kind"});
        return action({{"closeAd", true}});
    }
    if (kind == "call") {
        onlyKeys(j, {"kind", "op"});
        return action({{"call", text(j, "op", 128)}});  // the catalog check comes with the step's own
    }
    if (kind == "load") {
        onlyKeys(j, {"kind", "index"});
        const Json& i = need(j, "index");
        if (!i.is_number_integer()) refuse("\"index\": expected a build index, found " + i.dump());
        return action({{"load", i}});
    }
    if (kind == "adNext") {
        onlyKeys(j, {"kind", "network", "format", "outcome"});
        const std::string net = text(j, "network", 16);
        auto n = platform::ads::parseNetwork(net);
        if (!n) refuse("\"network\": expected \"admob\" or \"mediation\", found \"" + net + "\"");
        const std::string format = text(j, "format", 16);
        auto f = platform::ads::parseAdFormat(format);
        if (!f || !formOf(*n, *f)) refuse("\"format\": " + net + " has no format \"" + format + "\"");
        const Json& outcome = need(j, "outcome");
        if (!outcome.is_object()) refuse("\"outcome\": expected one outcome object, found " + kindName(outcome));
        const char* section = *n == platform::ads::Network::AdMob ? "admob" : "mediation";
        platform::ads::AdsConfig cfg;
        try {
            // The single outcome is wrapped as a whole ads config, so the config parser's own
            // rules apply to it.
            cfg = platform::ads::parseAdsConfig(Json{{section, {{format, outcome}}}}, "ads");
        } catch (const platform::ads::AdsConfigError& e) {
            std::string where = e.path();
            std::string prefix = std::string("ads.") + section + "." + format;
            // Errors name a place in the wrapper, which the sender never wrote. For admob and a
            // format f, "ads.admob.f.x" is reported as "outcome.x".
            if (where.rfind(prefix, 0) == 0) where = "outcome" + where.substr(prefix.size());
            std::string what = e.what();
            // Drops the leading path and the two characters after it from what(), since the path
            // is already in the message. The min keeps substr from throwing when the text is
            // shorter than that.
            refuse("\"" + where + "\": " + what.substr(std::min(what.size(), e.path().size() + 2)));
        }
        AdScript s;
        s.network = *n;
        s.format = *f;
        // The same lookup as in formOf, which has already ruled out a null list for this network
        // and format.
        const platform::ads::Outcomes* list =
            *n == platform::ads::Network::AdMob ? cfg.admob.outcomes(*f) : cfg.mediation.outcomes(*f);
        s.outcome = list->front();
        // The outcome is kept in its JSON form beside the parsed one.
        s.source = outcome;
        return s;
    }
    refuse("unknown kind \"" + kind + "\"");
}

}  // namespace

std::variant<Command, std::string> parseCommand(std::string_view body, int screenWidth, int screenHeight) {
    // Checked before parsing, so an oversized body costs no parse. A body of exactly kMaxBody
    // bytes is accepted.
    if (body.size() > kMaxBody)
        return "body too large (" + std::to_string(body.size()) + " bytes, at most " + std::to_string(kMaxBody) + ")";
    // With exceptions off, a syntax error yields a discarded value. Unlike parseJson, this call
    // does not allow comments.
    Json j = Json::parse(body, nullptr, false);
    if (j.is_discarded()) return std::string("body is not JSON");
    try {
        return parse(j, screenWidth, screenHeight);
    } catch (const Refused& r) {
        return r.reason;
    }
}

// Takes at most one event per pointer each frame, merging runs of movement, and appends up to two
// steps to out: touches first, then mouse. Without pending events it appends nothing, even while
// fingers are down.
void PointerQueue::takeFrame(std::vector<Json>& out) {
    if (pending_.empty()) return;
    // Maps a pointer to its event of this frame. An index survives the growth of `taken`, where a
    // stored pointer could dangle.
    struct Slot {
        bool mouse;
        int finger;
        size_t at;  // index in `taken`
    };
    std::vector<Pointer> taken;
    std::vector<Slot> slots;
    std::vector<std::pair<bool, int>> blocked;  // pointers with an event waiting: later ones wait too
    auto isBlocked = [&](const Pointer& p) {
        return std::find(blocked.begin(), blocked.end(), std::pair{p.mouse, p.finger}) != blocked.end();
    };
    std::deque<Pointer> rest;
    for (Pointer& p : pending_) {
        if (isBlocked(p)) {
            rest.push_back(std::move(p));
            continue;
        }
        auto slot = std::find_if(slots.begin(), slots.end(),
                                 [&](const Slot& s) { return s.mouse == p.mouse && s.finger == p.finger; });
        if (slot == slots.end()) {
            slots.push_back({p.mouse, p.finger, taken.size()});
            taken.push_back(std::move(p));
            continue;
        }
        Pointer& prev = taken[slot->at];
        // Only movement may merge, because a swallowed press or release would never reach the
        // engine. Queued began, moved to 20, moved to 30, ended for one finger take three frames:
        // began, then moved at 30, then ended. For the mouse, repeated "held" or repeated "none"
        // merges, while "down" then "held" does not.
        const bool moves = p.mouse ? (prev.phase == p.phase && (p.phase == "held" || p.phase == "none"))
                                   : (prev.phase == "moved" && p.phase == "moved");
        if (moves) {
            prev.x = p.x;
            prev.y = p.y;
        } else {
            blocked.emplace_back(p.mouse, p.finger);
            rest.push_back(std::move(p));
        }
    }
    // `rest` was filled in arrival order, so each pointer's waiting events keep their sequence for
    // the next frame.
    pending_ = std::move(rest);

    // A touches step is the whole touch list of its frame: fingers still down and not in this frame's
    // events stay in it, resting where they are.
    auto at = [](float x, float y) { return Json::array({static_cast<double>(x), static_cast<double>(y)}); };
    Json touches = Json::array();
    // Stays null when the frame has no mouse event, which the last line tests.
    Json mouse;
    bool anyTouch = false;
    for (const Pointer& p : taken) {
        if (p.mouse) {
            mouse = {{"mouse", {{"pos", at(p.x, p.y)}, {"button", p.phase}}}};
            continue;
        }
        anyTouch = true;
        touches.push_back({{"id", p.finger}, {"phase", p.phase}, {"pos", at(p.x, p.y)}});
    }
    if (anyTouch) {
        // With finger 0 resting at (10, 10) and finger 1 beginning at (50, 50), the list holds
        // finger 1 as began, then finger 0 as stationary at (10, 10).
        for (const auto& d : down_)
            if (std::none_of(taken.begin(), taken.end(),
                             [&](const Pointer& p) { return !p.mouse && p.finger == d.finger; }))
                touches.push_back({{"id", d.finger}, {"phase", "stationary"}, {"pos", at(d.x, d.y)}});
        // Brings down_ up to date for later frames: a lifted finger leaves it, others are added or
        // get their new position. Lifting a finger that is not in it changes nothing here, though
        // its event is still sent.
        for (const Pointer& p : taken) {
            if (p.mouse) continue;
            auto d = std::find_if(down_.begin(), down_.end(), [&](const Pointer& q) { return q.finger == p.finger; });
            const bool lifted = p.phase == "ended" || p.phase == "cancelled";
            if (lifted && d != down_.end())
                down_.erase(d);
            else if (!lifted && d != down_.end())
                *d = p;
            else if (!lifted)
                down_.push_back(p);
        }
        out.push_back({{"touches", std::move(touches)}});
    }
    if (!mouse.is_null()) out.push_back(std::move(mouse));
}

}  // namespace sim::live
