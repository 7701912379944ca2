// Input steps: what the player's fingers, mouse, keys and the engine's axes and buttons do this frame.
#include "platform/input/input.h"
#include "sim/steps/families.h"
#include "sim/suggest.h"

namespace sim::steps {

namespace {

using platform::ButtonState;
using platform::Input;

std::string buttonStates() { return enumList<ButtonState>(); }

// Gives each touch its own form and indexed path, so an error points at the touch at fault. An
// empty list passes.
void checkTouches(const Json& j, const JsonPath& p, const StepCheck& c) {
    if (!j.is_array()) c.fail(p, "expected a list of touches, found " + kindName(j));
    for (size_t i = 0; i < j.size(); ++i) {
        Form f{j[i], p.index(i), c};
        f.object({"id", "phase", "pos", "delta"});
        f.integer("id");
        f.vec("pos", 2);
        f.vec("delta", 2, false);
        // Presence is checked apart from the value because the lookup on the next line needs the
        // member to exist.
        f.present("phase");
        if (!enumNamed<platform::TouchPhase>(j[i]["phase"]))
            c.fail(f.path.key("phase"),
                   "expected one of " + enumList<platform::TouchPhase>() + ", found " + j[i]["phase"].dump());
    }
}

// Collects the touches first and hands them over in a single call, which is also made for an empty
// list. A touch without "delta" keeps the default of TouchInput, and the phase is dereferenced
// untested because checkTouches has matched it.
void runTouches(const Step& s, Runner& r) {
    std::vector<platform::TouchInput> list;
    for (auto& t : s.body) {
        platform::TouchInput in;
        in.fingerId = t["id"].get<int>();
        in.phase = *enumNamed<platform::TouchPhase>(t["phase"]);
        in.position = vec2(t["pos"]);
        if (t.contains("delta")) in.delta = vec2(t["delta"]);
        list.push_back(in);
    }
    r.engine().system<Input>().setTouches(list);
}

void checkDrag(const Json& j, const JsonPath& p, const StepCheck& c) {
    Form f{j, p, c};
    f.object({"id", "from", "to", "frames", "hold"});
    f.integer("id", false);
    f.vec("from", 2);
    f.vec("to", 2);
    f.integer("frames", false, 1);
    f.boolean("hold", false);
}

// Sets no input itself: it fills in a drag and leaves it with the runner, since the movement lasts
// several frames. A body with just "from" and "to" becomes finger 0 moving over 10 frames without
// a hold.
void runDrag(const Step& s, Runner& r) {
    Runner::Drag d;
    d.finger = s.body.value("id", 0);
    d.from = vec2(s.body["from"]);
    d.to = vec2(s.body["to"]);
    d.frames = s.body.value("frames", 10);
    d.hold = s.body.value("hold", false);
    r.addDrag(d);
}

void checkMouse(const Json& j, const JsonPath& p, const StepCheck& c) {
    Form f{j, p, c};
    f.object({"pos", "button"});
    f.vec("pos", 2, false);
    // Without the contains test a step that only moves the mouse would be refused for lacking a
    // button state.
    if (j.contains("button") && !enumNamed<ButtonState>(j["button"]))
        c.fail(p.key("button"), "expected one of " + buttonStates() + ", found " + j["button"].dump());
}

// Either member may be left out, and then this step makes no call for it: { "pos": [10, 20] }
// moves the mouse and does not set the button.
void runMouse(const Step& s, Runner& r) {
    auto& in = r.engine().system<Input>();
    if (s.body.contains("pos")) in.setMousePosition(vec2(s.body["pos"]));
    if (s.body.contains("button")) in.setMouseButton(*enumNamed<ButtonState>(s.body["button"]));
}

// Every member of `j` names a button state.
void checkStates(const Json& j, const JsonPath& p, const StepCheck& c) {
    // Needs an object, because key() throws when iterating a list. Both callers, checkKey and
    // checkButton, test that before they come here.
    for (auto it = j.begin(); it != j.end(); ++it)
        if (!enumNamed<ButtonState>(*it))
            c.fail(p.key(it.key()), "expected one of " + buttonStates() + ", found " + it->dump());
}

// Makes owned strings out of the engine's views, the form in which checkName passes candidates to
// didYouMean.
std::vector<std::string> names(std::span<const std::string_view> list) { return {list.begin(), list.end()}; }

// A name the engine knows, or a clear error with the nearest one.
void checkName(const std::string& name, const JsonPath& p, const StepCheck& c, std::string_view what,
               std::span<const std::string_view> known) {
    // The comparison is exact, so "escape" does not pass for "Escape". The list is copied for the
    // suggestion only after the search has failed.
    for (auto k : known)
        if (k == name) return;
    c.fail(p, "the engine has no " + std::string(what) + " \"" + name + "\"" + didYouMean(name, names(known)) +
                  "; --describe " + std::string(what) + " lists them");
}

// "Escape" taps the key; { "Escape": "held" } gives each named key that state.
void checkKey(const Json& j, const JsonPath& p, const StepCheck& c) {
    // The string form ends here, as it has no states to check. For the object form the names are
    // looked at before the states, and an empty object passes and later does nothing.
    if (j.is_string()) return checkName(j.get<std::string>(), p, c, "key", Input::keyNames());
    if (!j.is_object()) c.fail(p, "expected a key name, found " + kindName(j));
    for (auto it = j.begin(); it != j.end(); ++it) checkName(it.key(), p.key(it.key()), c, "key", Input::keyNames());
    checkStates(j, p, c);
}

void runKey(const Step& s, Runner& r) {
    auto& in = r.engine().system<Input>();
    // The two forms take different calls: the plain name goes to pressKey as a tap, while the
    // object form sets the given state key by key. Those states are dereferenced on the strength
    // of checkStates.
    if (s.body.is_string()) return in.pressKey(s.body.get<std::string>());
    for (auto it = s.body.begin(); it != s.body.end(); ++it) in.setKey(it.key(), *enumNamed<ButtonState>(*it));
}

void checkAxis(const Json& j, const JsonPath& p, const StepCheck& c) {
    // An empty object is refused here, unlike in checkKey, so an axis step names at least one
    // axis.
    if (!j.is_object() || j.empty()) c.fail(p, "expected { \"Horizontal\": 0.5, ... }, found " + j.dump());
    for (auto it = j.begin(); it != j.end(); ++it) {
        const JsonPath at = p.key(it.key());
        checkName(it.key(), at, c, "axis", Input::engineAxisNames());
        // The mouse axes follow the mouse; the others are a stick's or the arrow keys' reading.
        if (it.key() == "Mouse X" || it.key() == "Mouse Y")
            c.fail(at, "\"" + it.key() + "\" follows the mouse; move it with a \"mouse\" step");
        if (!it->is_number()) c.fail(at, "expected a number, found " + it->dump());
        const double v = it->get<double>();
        // The wheel is exempt from the range: 1.5 is refused for "Horizontal" but accepted for
        // "Mouse ScrollWheel". The test is made on the double, so 1.0000000001 is refused although
        // it would round to 1 as a float.
        if (it.key() != "Mouse ScrollWheel" && !(v >= -1 && v <= 1))
            c.fail(at, "an axis reads from -1 to 1, found " + it->dump());
    }
}

// Narrows each reading to float, after checkAxis has tested it at full precision.
void runAxis(const Step& s, Runner& r) {
    auto& in = r.engine().system<Input>();
    for (auto it = s.body.begin(); it != s.body.end(); ++it) in.setAxis(it.key(), it->get<float>());
}

void checkButton(const Json& j, const JsonPath& p, const StepCheck& c) {
    if (!j.is_object() || j.empty()) c.fail(p, "expected { \"Jump\": \"down\", ... }, found " + j.dump());
    for (auto it = j.begin(); it != j.end(); ++it)
        checkName(it.key(), p.key(it.key()), c, "button", Input::engineButtonNames());
    // Comes after the object test and the names, because checkStates walks members by key and
    // looks only at their values.
    checkStates(j, p, c);
}

void runButton(const Step& s, Runner& r) {
    auto& in = r.engine().system<Input>();
    // The dereference relies on checkButton having matched each state by the same enumNamed
    // lookup.
    for (auto it = s.body.begin(); it != s.body.end(); ++it) in.setButton(it.key(), *enumNamed<ButtonState>(*it));
}

}  // namespace

// Each entry pairs a check with its run function. The run functions read members and dereference
// parsed names without testing them, so a new entry needs a check that covers everything its run
// function assumes.
void addInputActions(std::vector<ActionKind>& a) {
    a.push_back({"touches", {}, checkTouches, runTouches});
    a.push_back({"drag", {}, checkDrag, runDrag});
    a.push_back({"mouse", {}, checkMouse, runMouse});
    a.push_back({"key", {}, checkKey, runKey});
    a.push_back({"axis", {}, checkAxis, runAxis});
    a.push_back({"button", {}, checkButton, runButton});
}

}  // namespace sim::steps
