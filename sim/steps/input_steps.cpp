// Input steps: what the player's fingers, mouse, keys and the engine's axes and buttons do this frame.
#include "platform/input/input.h"
#include "sim/steps/families.h"

namespace sim::steps {

namespace {

using platform::ButtonState;
using platform::Input;

std::string buttonStates() { return enumList<ButtonState>(); }

void checkTouches(const Json& j, const JsonPath& p, const StepCheck& c) {
    if (!j.is_array()) c.fail(p, "expected a list of touches, found " + kindName(j));
    for (size_t i = 0; i < j.size(); ++i) {
        Form f{j[i], p.index(i), c};
        f.object({"id", "phase", "pos", "delta"});
        f.integer("id");
        f.vec("pos", 2);
        f.vec("delta", 2, false);
        f.present("phase");
        if (!enumNamed<platform::TouchPhase>(j[i]["phase"]))
            c.fail(f.path.key("phase"),
                   "expected one of " + enumList<platform::TouchPhase>() + ", found " + j[i]["phase"].dump());
    }
}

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
    if (j.contains("button") && !enumNamed<ButtonState>(j["button"]))
        c.fail(p.key("button"), "expected one of " + buttonStates() + ", found " + j["button"].dump());
}

void runMouse(const Step& s, Runner& r) {
    auto& in = r.engine().system<Input>();
    if (s.body.contains("pos")) in.setMousePosition(vec2(s.body["pos"]));
    if (s.body.contains("button")) in.setMouseButton(*enumNamed<ButtonState>(s.body["button"]));
}

// Every member of `j` names a button state.
void checkStates(const Json& j, const JsonPath& p, const StepCheck& c) {
    for (auto it = j.begin(); it != j.end(); ++it)
        if (!enumNamed<ButtonState>(*it))
            c.fail(p.key(it.key()), "expected one of " + buttonStates() + ", found " + it->dump());
}

// "Escape" taps the key; { "Escape": "held" } gives each named key that state.
void checkKey(const Json& j, const JsonPath& p, const StepCheck& c) {
    if (j.is_string()) return;
    if (!j.is_object()) c.fail(p, "expected a key name, found " + kindName(j));
    checkStates(j, p, c);
}

void runKey(const Step& s, Runner& r) {
    auto& in = r.engine().system<Input>();
    if (s.body.is_string()) return in.pressKey(s.body.get<std::string>());
    for (auto it = s.body.begin(); it != s.body.end(); ++it) in.setKey(it.key(), *enumNamed<ButtonState>(*it));
}

void checkAxis(const Json& j, const JsonPath& p, const StepCheck& c) {
    if (!j.is_object() || j.empty()) c.fail(p, "expected { \"Horizontal\": 0.5, ... }, found " + j.dump());
    for (auto it = j.begin(); it != j.end(); ++it)
        if (!it->is_number()) c.fail(p.key(it.key()), "expected a number, found " + it->dump());
}

void runAxis(const Step& s, Runner& r) {
    auto& in = r.engine().system<Input>();
    for (auto it = s.body.begin(); it != s.body.end(); ++it) in.setAxis(it.key(), it->get<float>());
}

void checkButton(const Json& j, const JsonPath& p, const StepCheck& c) {
    if (!j.is_object() || j.empty()) c.fail(p, "expected { \"Jump\": \"down\", ... }, found " + j.dump());
    checkStates(j, p, c);
}

void runButton(const Step& s, Runner& r) {
    auto& in = r.engine().system<Input>();
    for (auto it = s.body.begin(); it != s.body.end(); ++it) in.setButton(it.key(), *enumNamed<ButtonState>(*it));
}

}  // namespace

void addInputActions(std::vector<ActionKind>& a) {
    a.push_back({"touches", {}, checkTouches, runTouches});
    a.push_back({"drag", {}, checkDrag, runDrag});
    a.push_back({"mouse", {}, checkMouse, runMouse});
    a.push_back({"key", {}, checkKey, runKey});
    a.push_back({"axis", {}, checkAxis, runAxis});
    a.push_back({"button", {}, checkButton, runButton});
}

}  // namespace sim::steps
