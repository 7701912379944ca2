/*
 * Turns scenario JSON into a Scenario whose steps carry a resolved kind, body and time, or throws
 * BadInput at the first fault. readScenario loads the file and hands the parsed value and its
 * source text to readScenarioJson, which fills the scene list and settings first and then calls
 * readStep for each entry of "steps". That order matters, because the validators of the check and
 * action tables receive the partly built Scenario through StepCheck. Doubts that do not stop a run
 * collect in Scenario::warnings instead, from the scene validation and from the event-name pass
 * that ends the reading.
 */
#include "sim/scenario.h"

#include <algorithm>

#include "sim/monitors.h"
#include "sim/runner.h"
#include "sim/steps/step_support.h"
#include "sim/suggest.h"

namespace sim {

namespace {

// Time keys are legal beside an action or an "expect" alike, so each pass over a step's keys uses
// this to set them apart from the rest.
bool isTimeKey(std::string_view k) { return k == "frame" || k == "at" || k == "after"; }

}  // namespace

// Reads the time key first, then takes one of three ways out: a check when "expect" is present, a
// bare wait when only a time key is found, or an action. Kinds are looked up in the tables behind
// findCheckKind and findActionKind, so a new kind or extra key is accepted here once its table
// entry lists it. The step's line stays 0 here; readScenarioJson fills it in afterwards.
Step readStep(const Json& j, size_t index, const Scenario& scenario, const Catalog& catalog,
              steps::ProbeWorld* probes) {
    Step s;
    s.number = static_cast<int>(index) + 1;
    s.path = JsonPath("steps").index(index);
    s.step = j;
    auto fail = [&](const JsonPath& p, const std::string& m) { throw BadInput(scenario.file, p.str(), m); };
    if (!j.is_object()) fail(s.path, "expected a step object, found " + kindName(j));

    // Without a time key the step keeps its defaults, When::After with amount 0. With several,
    // each value is still checked for form before the count is refused below the loop.
    int timeKeys = 0;
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (!isTimeKey(it.key())) continue;
        ++timeKeys;
        const Json& v = *it;
        JsonPath p = s.path.key(it.key());
        if (it.key() == "frame") {
            // Frames must be written as integers: 60 passes, 60.0 and -1 do not. The type test
            // comes first so that the conversion is only tried on a number.
            if (!v.is_number_integer() || v.get<int64_t>() < 0)
                fail(p, "expected a frame count 0 or more, found " + v.dump());
            s.when = Step::When::Frame;
        } else {
            if (!v.is_number() || v.get<double>() < 0) fail(p, "expected seconds, 0 or more, found " + v.dump());
            s.when = it.key() == "at" ? Step::When::At : Step::When::After;
        }
        s.amount = v.get<double>();
    }
    if (timeKeys > 1) fail(s.path, "a step has one time key: \"frame\", \"at\" or \"after\"");

    // The check object refers to s and does not copy it, so a validator sees the kind and body
    // assigned further down. Both must therefore be set before validate is called.
    StepCheck check{scenario, catalog, s, probes};
    if (j.contains("expect")) {
        s.check = true;
        s.body = j["expect"];
        JsonPath ep = s.path.key("expect");
        for (auto it = j.begin(); it != j.end(); ++it)
            if (!isTimeKey(it.key()) && it.key() != "expect")
                fail(s.path.key(it.key()), "a step has one action or one \"expect\"; \"" + it.key() + "\" is extra");
        if (!s.body.is_object()) fail(ep, "expected a check object, found " + kindName(s.body));
        // A check's own extra keys may spell another check ("logged" with "count"): the check is the key
        // that all other candidates are extras of.
        std::vector<const CheckKind*> candidates;
        // Collects each key of the body that names a check, including those meant as extras of
        // another one; the loop below decides between them.
        for (auto it = s.body.begin(); it != s.body.end(); ++it)
            if (const CheckKind* k = findCheckKind(it.key())) candidates.push_back(k);
        const CheckKind* kind = nullptr;
        // A lone candidate wins at once, since it is only compared with itself. For "logged" with
        // "count", "logged" wins if its extraKeys hold "count", while "count" loses unless it
        // lists "logged" in turn. When neither lists the other, kind stays null and the body is
        // refused as two checks.
        for (const CheckKind* k : candidates) {
            bool others = true;
            for (const CheckKind* o : candidates)
                others = others &&
                         (o == k || std::find(k->extraKeys.begin(), k->extraKeys.end(), o->name) != k->extraKeys.end());
            if (others) kind = k;
        }
        if (!kind && candidates.size() > 1)
            fail(ep.key(std::string(candidates[1]->name)),
                 "one check per \"expect\"; \"" + std::string(candidates[0]->name) + "\" came first");
        // Null here means that no key named a check: a single candidate would have won, and
        // several without a winner have already thrown. The first key of the body is the one
        // reported.
        if (!kind) {
            std::string first = s.body.empty() ? std::string() : s.body.begin().key();
            std::vector<std::string> names;
            for (const auto& k : checkKinds()) names.emplace_back(k.name);
            fail(first.empty() ? ep : ep.key(first),
                 first.empty() ? "empty check" : "unknown check \"" + first + "\"" + didYouMean(first, names));
        }
        // Time keys get no exemption here, unlike in the step itself: inside "expect" a key such
        // as "after" is refused unless the check lists it as an extra.
        for (auto it = s.body.begin(); it != s.body.end(); ++it)
            if (it.key() != kind->name &&
                std::find(kind->extraKeys.begin(), kind->extraKeys.end(), it.key()) == kind->extraKeys.end())
                fail(ep.key(it.key()), "unknown key \"" + it.key() + "\" of check \"" + std::string(kind->name) + "\"");
        s.kind = std::string(kind->name);
        if (kind->validate) kind->validate(s.body, ep, check);
        return s;
    }
    // Actions have no rule for overlapping names as checks do. A second key that names an action
    // is refused even if the first action lists it as an extra, so an action's extra keys must not
    // share a name with another action.
    const ActionKind* kind = nullptr;
    for (auto it = j.begin(); it != j.end(); ++it)
        if (const ActionKind* k = findActionKind(it.key())) {
            if (kind) fail(s.path.key(it.key()), "one action per step; \"" + std::string(kind->name) + "\" came first");
            kind = k;
        }
    if (!kind) {
        for (auto it = j.begin(); it != j.end(); ++it)
            if (!isTimeKey(it.key())) {
                // The time keys and "expect" join the candidates because a slip in one of them
                // also ends up here: { "afer": 2 } is no action, and the hint can then offer
                // "after".
                std::vector<std::string> names{"frame", "at", "after", "expect"};
                for (const auto& k : actionKinds()) names.emplace_back(k.name);
                fail(s.path.key(it.key()), "unknown step \"" + it.key() + "\"" + didYouMean(it.key(), names));
            }
        // Reached only when the step has no keys other than time keys, so a count of 0 means an
        // empty object.
        if (timeKeys == 0) fail(s.path, "a step needs a time key, an action or an \"expect\"");
        // Such a step leaves with an empty kind, a null body and check false; code that looks a
        // step up by kind has to allow for that.
        return s;  // only a time: the run waits until then
    }
    for (auto it = j.begin(); it != j.end(); ++it)
        if (!isTimeKey(it.key()) && it.key() != kind->name &&
            std::find(kind->extraKeys.begin(), kind->extraKeys.end(), it.key()) == kind->extraKeys.end())
            fail(s.path.key(it.key()), "unknown key \"" + it.key() + "\" of step \"" + std::string(kind->name) + "\"");
    s.kind = std::string(kind->name);
    // An action's body is only the value under its key, while a check's body is the whole "expect"
    // object. The extra keys of an action are therefore found in s.step, not in s.body.
    s.body = j[s.kind];
    if (kind->validate) kind->validate(s.body, s.path.key(s.kind), check);
    return s;
}

namespace {

// Events that steps send or checks count but that no machine of any scene declares: legal (a machine
// records every event it receives), but more likely a slip of the name.
void warnUndeclaredEvents(Scenario& sc, const Catalog& catalog) {
    // Names from all scenes go into one list, so an event declared only in a scene that loads
    // later raises no warning.
    std::vector<std::string> declared;
    for (const auto& scene : sc.scenes) {
        auto events = declaredEvents(scene, catalog);
        declared.insert(declared.end(), events.begin(), events.end());
    }
    for (const Step& s : sc.steps) {
        const Json* name = nullptr;
        // An event action names its event in "name"; an fsm check names it in "received" inside
        // its "fsm" value. Steps with neither, or with a name that is not a string, are passed
        // over.
        if (!s.check && s.kind == "event" && s.body.contains("name")) name = &s.body["name"];
        if (s.check && s.kind == "fsm" && s.body["fsm"].contains("received")) name = &s.body["fsm"]["received"];
        if (!name || !name->is_string()) continue;
        const std::string event = name->get<std::string>();
        if (std::find(declared.begin(), declared.end(), event) != declared.end()) continue;
        // Uses the line number when the step has one and its path otherwise, so this pass must run
        // after readScenarioJson has set the lines.
        sc.warnings.push_back(joinPlace(sc.file, s.line > 0 ? std::to_string(s.line) : s.path.str(),
                                        "warning: " + s.name() + ": no machine declares the event \"" + event + "\"" +
                                            didYouMean(event, declared)));
    }
}

}  // namespace

// The match is exact, including case; readScenarioJson turns the absent result into a BadInput
// that lists both spellings.
std::optional<bool> parseAdCallbacks(std::string_view text) {
    if (text == "threaded") return true;
    if (text == "main-thread") return false;
    return std::nullopt;
}

Scenario readScenario(const std::filesystem::path& path, const Catalog& catalog) {
    std::string text;
    // The source text is kept beside the parsed value because the step line numbers are worked out
    // from it.
    Json j = readJsonFile(path, &text);
    return readScenarioJson(j, path, catalog, text);
}

Scenario readScenarioJson(const Json& j, const std::filesystem::path& path, const Catalog& catalog,
                          std::string_view text) {
    Scenario sc;
    // Only the name shown in messages is normalized; the folder comes from the path as given. For
    // "a/../b.json" messages say "b.json" while scene files are looked up under "a/..", which can
    // be a different place when "a" is a symbolic link.
    sc.file = path.lexically_normal().string();
    sc.folder = path.parent_path();
    auto fail = [&](const std::string& place, const std::string& m) { throw BadInput(sc.file, place, m); };
    if (!j.is_object()) fail("", "a scenario file is an object with \"scenes\" and \"steps\"");
    static const char* known[] = {"scenes", "frameTime", "fixedStep", "screen",      "clock",      "network", "store",
                                  "ads",    "steps",     "seconds",   "adCallbacks", "invariants", "chaos"};
    // Unknown keys are refused before anything is read, so a misspelled optional key cannot
    // silently leave its default in force.
    for (auto it = j.begin(); it != j.end(); ++it)
        if (std::find(std::begin(known), std::end(known), it.key()) == std::end(known))
            fail(it.key(), "unknown scenario key \"" + it.key() + "\"");

    if (!j.contains("scenes") || !j["scenes"].is_array() || j["scenes"].empty())
        fail("scenes", "expected a list of scene files, build index 0 first");
    for (size_t i = 0; i < j["scenes"].size(); ++i) {
        const Json& s = j["scenes"][i];
        if (!s.is_string()) fail(JsonPath("scenes").index(i).str(), "expected a scene file name, found " + kindName(s));
        // Joining with the folder makes relative names relative to the scenario; an absolute scene
        // path replaces the folder altogether. The position in the list becomes the build index,
        // so the order must be kept.
        sc.scenes.push_back(readSceneFile(sc.folder / s.get<std::string>()));
    }
    // Leaves the default in place when the key is absent, and refuses 0 as well as negative
    // values. "seconds" is read separately below because 0 is allowed there.
    auto positive = [&](const char* key, double& out) {
        if (!j.contains(key)) return;
        if (!j[key].is_number() || j[key].get<double>() <= 0)
            fail(key, "expected seconds above 0, found " + j[key].dump());
        out = j[key].get<double>();
    };
    positive("frameTime", sc.frameTime);
    positive("fixedStep", sc.fixedStep);
    if (j.contains("seconds")) {
        if (!j["seconds"].is_number() || j["seconds"].get<double>() < 0)
            fail("seconds", "expected seconds, 0 or more, found " + j["seconds"].dump());
        sc.seconds = j["seconds"].get<double>();
    }
    if (j.contains("screen")) {
        const Json& s = j["screen"];
        // The array and size tests must come before the element tests, which index into s. The
        // bounds are tested on 64-bit values, so that only 1 to 100000 reaches the conversion to
        // int.
        if (!s.is_array() || s.size() != 2 || !s[0].is_number_integer() || !s[1].is_number_integer() ||
            s[0].get<int64_t>() <= 0 || s[1].get<int64_t>() <= 0 || s[0].get<int64_t>() > 100000 ||
            s[1].get<int64_t>() > 100000)
            fail("screen", "expected [width, height] in pixels, found " + s.dump());
        sc.screenWidth = s[0].get<int>();
        sc.screenHeight = s[1].get<int>();
    }
    if (j.contains("clock")) {
        const Json& c = j["clock"];
        // The type is tested before the conversion, since get<std::string> on another type would
        // throw the JSON library's own exception and not a BadInput with a place. The network and
        // adCallbacks values below follow the same pattern.
        auto t = c.is_string() ? platform::parseDateTime(c.get<std::string>()) : std::nullopt;
        if (!t) fail("clock", "expected \"yyyy-MM-dd HH:mm:ss\", found " + c.dump());
        sc.clock = *t;
    }
    if (j.contains("network")) {
        const Json& n = j["network"];
        auto r = n.is_string() ? platform::parseReachability(n.get<std::string>()) : std::nullopt;
        if (!r) fail("network", "expected \"wifi\", \"carrier\" or \"none\", found " + n.dump());
        sc.network = *r;
    }
    if (j.contains("store")) {
        std::string error;
        auto values = platform::KeyValueStore::loadFromJson(j["store"], error);
        if (!values) fail("store", error);
        sc.store = std::move(*values);
    }
    if (j.contains("ads")) {
        try {
            sc.ads = platform::ads::parseAdsConfig(j["ads"], "ads");
        } catch (const platform::ads::AdsConfigError& e) {
            // BadInput carries the place separately, so a message that already starts with it is
            // cut to avoid naming it twice: with the path "ads.x", "ads.x: bad value" becomes "bad
            // value".
            std::string what = e.what();
            std::string prefix = e.path() + ": ";
            fail(e.path(), what.rfind(prefix, 0) == 0 ? what.substr(prefix.size()) : what);
        }
    }
    if (j.contains("adCallbacks")) {
        const Json& m = j["adCallbacks"];
        auto mode = m.is_string() ? parseAdCallbacks(m.get<std::string>()) : std::nullopt;
        if (!mode) fail("adCallbacks", "expected \"threaded\" or \"main-thread\", found " + m.dump());
        sc.threadedAds = *mode;
    }
    if (j.contains("invariants")) {
        const Json& inv = j["invariants"];
        if (!inv.is_object()) fail("invariants", "expected { \"off\": [names], \"allocations\": true }");
        for (auto it = inv.begin(); it != inv.end(); ++it) {
            const std::string place = "invariants." + it.key();
            if (it.key() == "allocations") {
                if (!it->is_boolean()) fail(place, "expected true or false, found " + it->dump());
                sc.allocationCheck = it->get<bool>();
            } else if (it.key() == "off") {
                if (!it->is_array()) fail(place, "expected a list of invariant names, found " + it->dump());
                for (size_t i = 0; i < it->size(); ++i) {
                    const Json& n = (*it)[i];
                    const auto& names = Monitors::names();
                    // A name must match an entry of Monitors::names(); otherwise a slip would
                    // leave a monitor running that the scenario meant to turn off. The message
                    // lists the known names.
                    if (!n.is_string() || std::find(names.begin(), names.end(), n.get<std::string>()) == names.end()) {
                        std::string known;
                        for (auto k : names) known += (known.empty() ? "" : ", ") + std::string(k);
                        fail(place + "[" + std::to_string(i) + "]",
                             "unknown invariant " + n.dump() + " (" + known + ")");
                    }
                    sc.invariantsOff.push_back(n.get<std::string>());
                }
            } else {
                fail(place, "unknown key \"" + it.key() + "\" (off, allocations)");
            }
        }
    }
    if (j.contains("chaos")) {
        if (!j["chaos"].is_object()) fail("chaos", "expected an object with \"seed\" and rates");
        // Only the outer type is checked here; the seed and rates are stored as they stand.
        sc.chaos = j["chaos"];
    }
    if (j.contains("steps")) {
        if (!j["steps"].is_array()) fail("steps", "expected a list of steps, found " + kindName(j["steps"]));
        const std::vector<int> lines = topLevelListLines(text, "steps");
        // One probe world serves the whole list and lives until the last step is read.
        steps::ProbeWorld probes;
        for (size_t i = 0; i < j["steps"].size(); ++i) {
            // The line list may be shorter than the steps, for instance when no text was given;
            // such steps get 0 and are named by their path.
            const int line = i < lines.size() ? lines[i] : 0;
            try {
                // Steps join the scenario one by one, so while step 3 is validated sc.steps holds
                // only steps 1 and 2.
                sc.steps.push_back(readStep(j["steps"][i], i, sc, catalog, &probes));
            } catch (const BadInput& e) {
                // Steps are named by their number from 1 and their line, as at run time.
                const std::string prefix = JsonPath("steps").index(i).str();
                // The prefix includes the closing bracket, so "steps[1]" does not match
                // "steps[10]". A fault placed elsewhere is passed on unchanged.
                if (e.place().rfind(prefix, 0) != 0) throw;
                std::string rest = e.place().substr(prefix.size());
                if (!rest.empty() && rest[0] == '.') rest.erase(0, 1);
                throw BadInput(
                    e.file(), line > 0 ? std::to_string(line) : prefix,
                    "step " + std::to_string(i + 1) + ": " + (rest.empty() ? "" : rest + ": ") + e.message());
            }
            sc.steps.back().line = line;
        }
    }
    // Every scene is checked now, not only the one loaded first.
    for (auto& s : sc.scenes) validateScene(s, catalog, &sc.warnings);
    // Needs both the scenes and the finished steps, and adds its warnings after those of the
    // scenes.
    warnUndeclaredEvents(sc, catalog);
    return sc;
}

}  // namespace sim
