/*
 * Turns each frame of a running engine into at most one line of JSON by comparing the engine's
 * present state with what was kept from earlier frames. frame() builds the record from the log,
 * the scene, the state machines and the objects, has device() add the ads, app state, network and
 * store, then attaches the notes and writes the line. Growing lists are read through indexes that
 * move forward, while positions, names and store values are kept as copies. Both advance while the
 * record is built, so a skipped call merges its changes into the next record.
 */
#include "sim/trace.h"

#include <cmath>

#include "platform/ads/ad_networks.h"
#include "platform/fsm/state_machine.h"
#include "platform/render/audio_source.h"
#include "platform/services/services.h"
#include "sim/field_io.h"

namespace sim {

namespace {
// Positions rounded to a millimetre keep the file readable and free of float noise.
double mm(float v) { return std::round(static_cast<double>(v) * 1000.0) / 1000.0; }
}  // namespace

// A failed open throws nothing; it leaves the stream in a failed state, which ok() reports. Binary
// mode keeps each newline at one byte, so written_ counts the same bytes as the file holds.
Trace::Trace(platform::Engine& engine, const std::filesystem::path& file, std::uintmax_t maxBytes)
    : engine_(engine), maxBytes_(maxBytes) {
    out_.open(file, std::ios::binary | std::ios::trunc);
}

// What the ad flows need beside the log: every request to the ad libraries, the full-screen ad on screen,
// the app's state, reachability and every store key that changed.
void Trace::device(nlohmann::ordered_json& rec) {
    auto& ads = engine_.system<platform::ads::AdNetworks>();
    // adCalls_ is the index of the first call not yet recorded: with 5 calls listed and 3
    // recorded, entries 3 and 4 go out. This relies on the list only growing.
    if (adCalls_ < ads.calls().size()) {
        nlohmann::ordered_json calls = nlohmann::ordered_json::array();
        for (; adCalls_ < ads.calls().size(); ++adCalls_) {
            const auto& c = ads.calls()[adCalls_];
            calls.push_back({{"network", platform::ads::networkName(c.network)},
                             {"op", c.op},
                             {"format", c.format ? std::string(platform::ads::adFormatName(*c.format)) : std::string()},
                             {"unit", c.unitId}});
            // The outcome key appears only when there is one, whereas a call without a format
            // still gets its key with an empty text.
            if (!c.outcome.empty()) calls.back()["outcome"] = c.outcome;
        }
        rec["ads"] = std::move(calls);
    }
    // onScreen_ starts as "none" and appState_ as "Foreground", so a run that begins that way
    // records neither until it changes.
    if (ads.onScreenName() != onScreen_) {
        onScreen_ = std::string(ads.onScreenName());
        rec["onScreen"] = onScreen_;
    }
    if (platform::ads::appStateName(ads.appState()) != appState_) {
        appState_ = std::string(platform::ads::appStateName(ads.appState()));
        rec["app"] = appState_;
    }
    auto& services = engine_.system<platform::Services>();
    const std::string network(platform::reachabilityName(services.device().reachability()));
    if (network != network_) {
        // The first reading only sets the baseline, so the network a run starts with is not
        // recorded.
        if (!network_.empty()) rec["network"] = network;
        network_ = network;
    }
    const auto& values = services.store().values();
    // store_ starts empty, so every key present at the first call counts as changed. Going from
    // {a:1, b:2} to {a:1, c:3} records c as 3 and b as null.
    if (values != store_) {
        nlohmann::ordered_json changed = nlohmann::ordered_json::object();
        for (const auto& [key, value] : values) {
            auto old = store_.find(key);
            if (old != store_.end() && old->second == value) continue;
            std::visit([&, &k = key](const auto& v) { changed[k] = v; }, value);
        }
        for (const auto& [key, value] : store_)
            if (values.find(key) == values.end()) changed[key] = nullptr;
        rec["store"] = std::move(changed);
        store_ = values;
    }
}

bool Trace::frame() {
    // An error is final: once set, later calls return here before they read the engine or touch
    // the file.
    if (!error_.empty()) return false;
    const platform::Time& t = engine_.time();
    nlohmann::ordered_json rec = nlohmann::ordered_json::object();
    rec["frame"] = t.frameCount;
    // Unscaled time keeps advancing while the time scale is 0, so paused frames stay
    // distinguishable. It is rounded to a microsecond.
    rec["time"] = std::round(t.unscaledTime * 1e6) / 1e6;

    const auto& lines = engine_.log().lines();
    if (logged_ < lines.size()) {
        nlohmann::ordered_json log = nlohmann::ordered_json::array();
        for (; logged_ < lines.size(); ++logged_) {
            const auto& l = lines[logged_];
            log.push_back({{"level", l.level == platform::LogLevel::Error ? "error" : "info"}, {"text", l.text}});
        }
        rec["log"] = std::move(log);
    }
    const platform::SceneInfo& scene = engine_.activeScene();
    if (scene.id != sceneId_) {
        sceneId_ = scene.id;
        rec["scene"] = {{"buildIndex", scene.buildIndex}, {"name", scene.name}};
    }

    nlohmann::ordered_json states = nlohmann::ordered_json::array(), events = states, moved = states,
                           activated = states, audioChanges = states;
    for (auto& o : engine_.allObjects()) {
        if (!o->alive()) continue;
        for (auto& c : o->components()) {
            auto* m = dynamic_cast<platform::StateMachine*>(c.get());
            if (!m) continue;
            Machine* known = nullptr;
            for (auto& k : machines_)
                if (k.machine.get() == m) known = &k;
            // A new machine starts with both counters at 0, so whatever it did before it was first
            // seen is recorded now. emplace_back may move the vector's storage, so this pointer
            // must not be kept beyond the current component.
            if (!known) known = &machines_.emplace_back(Machine{platform::Ref<platform::Component>(m), 0, 0});
            const std::string where = objectPath(*o) + "#" + m->name();
            for (; known->changes < m->stateChanges().size(); ++known->changes) {
                const auto& ch = m->stateChanges()[known->changes];
                states.push_back({{"fsm", where}, {"from", ch.from}, {"to", ch.to}, {"event", ch.event}});
            }
            for (; known->events < m->receivedEvents().size(); ++known->events)
                events.push_back({{"fsm", where}, {"name", m->receivedEvents()[known->events].name}});
        }
        Placed* p = nullptr;
        for (auto& k : placed_)
            if (k.object.get() == o.get()) p = &k;
        const platform::Vec3 pos = o->position();
        const auto* audio = o->getComponent<platform::AudioSource>();
        const bool playing = audio && audio->isPlaying();
        // An object seen for the first time only gives the baseline; its starting position, active
        // flag and sound are not reported as changes.
        if (!p) {
            placed_.push_back(
                {platform::Ref<platform::SceneObject>(o.get()), o->transformVersion(), pos, o->activeSelf(), playing});
            continue;
        }
        if (p->active != o->activeSelf()) {
            p->active = o->activeSelf();
            activated.push_back({{"object", objectPath(*o)}, {"active", p->active}});
        }
        if (p->playing != playing) {
            p->playing = playing;
            // A playing source that was removed from its object also lands here, as stopped and
            // with an empty clip.
            audioChanges.push_back(
                {{"object", objectPath(*o)}, {"playing", playing}, {"clip", audio ? audio->clip : ""}});
        }
        // The version is a cheap filter before the rounding. The active and audio checks stand
        // above it because this continue would skip them for an object that did not move.
        if (p->version == o->transformVersion()) continue;
        p->version = o->transformVersion();
        // The kept position stays as it was when the rounded values agree, so slow drift adds up:
        // from 0, a move to 0.0003 is dropped, and the next to 0.0006 rounds to 0.001 and is
        // recorded.
        if (mm(p->position.x) == mm(pos.x) && mm(p->position.y) == mm(pos.y) && mm(p->position.z) == mm(pos.z))
            continue;
        p->position = pos;
        moved.push_back({{"object", objectPath(*o)}, {"position", {mm(pos.x), mm(pos.y), mm(pos.z)}}});
    }
    std::erase_if(machines_, [](const Machine& m) { return !m.machine; });
    std::erase_if(placed_, [](const Placed& p) { return !p.object; });
    if (!states.empty()) rec["states"] = std::move(states);
    if (!events.empty()) rec["events"] = std::move(events);
    if (!moved.empty()) rec["moved"] = std::move(moved);
    if (!activated.empty()) rec["activated"] = std::move(activated);
    if (!audioChanges.empty()) rec["audio"] = std::move(audioChanges);
    device(rec);
    if (!notes_.empty()) {
        rec["steps"] = notes_;
        notes_.clear();
    }
    // The 2 counts the keys set unconditionally above. Another unconditional key must raise it, or
    // every idle frame would write a line.
    if (rec.size() == 2) return true;  // only the frame and the time: nothing happened
    const std::string line = rec.dump() + "\n";
    // Checked before writing, so the file ends on a whole line: with a limit of 100 bytes and 90
    // written, a 10-byte line still fits and an 11-byte one does not.
    if (written_ + line.size() > maxBytes_) {
        error_ = "the trace reached the limit of " + platform::numberText(static_cast<double>(maxBytes_) / 1048576.0) +
                 " MiB (--max-trace-mb raises it)";
        return false;
    }
    out_ << line;
    written_ += line.size();
    if (!out_) {
        error_ = "cannot be written any more";
        return false;
    }
    return true;
}

}  // namespace sim
