/*
 * Holds input twice: the frame that readers see and the next one, which the setters describe.
 * Publishing copies the next side over the current one, then rewrites the next side into what
 * should follow if nobody sets anything, so a pressed key turns into a held one. A value that has
 * been set is therefore invisible to reads until publishInput runs. Keys, buttons and axes live in
 * lists that grow when a new name is set or defined and do not shrink.
 */
#include "platform/input/input.h"

#include <string>

namespace platform {

namespace {

constexpr std::string_view kMouseX = "Mouse X";
constexpr std::string_view kMouseY = "Mouse Y";
// The engine's mouse axes read pixels times this.
constexpr float kMouseAxisScale = 0.1f;

// touch() returns a reference, so its out-of-range answer needs an object that outlives the call.
const Touch kNoTouch{};

// True for a finger that is still on the screen and so belongs in the following frame as well.
bool carried(TouchPhase p) { return p != TouchPhase::Ended && p != TouchPhase::Cancelled; }

}  // namespace

// The mouse axes get slots like the others so that axisDefined finds them, but axisRaw answers for
// them before looking at any slot.
constexpr std::string_view kAxes[] = {"Horizontal", "Vertical", "Mouse X", "Mouse Y", "Mouse ScrollWheel"};
constexpr std::string_view kButtons[] = {"Fire1", "Fire2", "Fire3", "Jump", "Submit", "Cancel"};
constexpr std::string_view kKeys[] = {"Escape",
                                      "Return",
                                      "Space",
                                      "Tab",
                                      "Backspace",
                                      "Delete",
                                      "Insert",
                                      "Home",
                                      "End",
                                      "PageUp",
                                      "PageDown",
                                      "UpArrow",
                                      "DownArrow",
                                      "LeftArrow",
                                      "RightArrow",
                                      "LeftShift",
                                      "RightShift",
                                      "LeftControl",
                                      "RightControl",
                                      "LeftAlt",
                                      "RightAlt",
                                      "Menu",
                                      "A",
                                      "B",
                                      "C",
                                      "D",
                                      "E",
                                      "F",
                                      "G",
                                      "H",
                                      "I",
                                      "J",
                                      "K",
                                      "L",
                                      "M",
                                      "N",
                                      "O",
                                      "P",
                                      "Q",
                                      "R",
                                      "S",
                                      "T",
                                      "U",
                                      "V",
                                      "W",
                                      "X",
                                      "Y",
                                      "Z",
                                      "Alpha0",
                                      "Alpha1",
                                      "Alpha2",
                                      "Alpha3",
                                      "Alpha4",
                                      "Alpha5",
                                      "Alpha6",
                                      "Alpha7",
                                      "Alpha8",
                                      "Alpha9",
                                      "F1",
                                      "F2",
                                      "F3",
                                      "F4",
                                      "F5",
                                      "F6",
                                      "F7",
                                      "F8",
                                      "F9",
                                      "F10",
                                      "F11",
                                      "F12"};

std::span<const std::string_view> Input::keyNames() { return kKeys; }
std::span<const std::string_view> Input::engineAxisNames() { return kAxes; }
std::span<const std::string_view> Input::engineButtonNames() { return kButtons; }
bool Input::isKeyName(std::string_view name) {
    for (auto k : kKeys)
        if (k == name) return true;
    return false;
}

// Defining the names up front makes them count as defined before anyone sets them. The reserved
// room lets both touch lists hold ten fingers without allocating.
Input::Input(Engine& engine) : System(engine) {
    for (auto name : kAxes) defineAxis(name);
    for (auto name : kButtons) defineButton(name);
    touches_.reserve(10);
    next_.reserve(10);
}

// ---- reads ----

const Touch& Input::touch(int index) const {
    // Negative indices have to be caught before the cast to size_t, which would turn -1 into a
    // huge index.
    if (index < 0 || index >= touchCount()) return kNoTouch;
    return touches_[static_cast<size_t>(index)];
}

const Touch* Input::findTouch(int fingerId) const {
    for (const auto& t : touches_)
        if (t.fingerId == fingerId) return &t;
    return nullptr;
}

bool Input::key(std::string_view name) const {
    auto* k = findNamed(keys_, name);
    // A name without a slot gives a null pointer, which the && turns into false. The other key and
    // button reads work the same way.
    return k && k->now.held;
}
bool Input::keyDown(std::string_view name) const {
    auto* k = findNamed(keys_, name);
    return k && k->now.down;
}
bool Input::keyUp(std::string_view name) const {
    auto* k = findNamed(keys_, name);
    return k && k->now.up;
}

float Input::axisRaw(std::string_view name) const {
    // Derived from the published movement rather than stored: a mouse that moved 30 pixels right
    // reads 3.0 here, and 0 in the next frame if it rests.
    if (name == kMouseX) return mouse_.delta.x * kMouseAxisScale;
    if (name == kMouseY) return mouse_.delta.y * kMouseAxisScale;
    auto* a = findAxis(name);
    return a ? a->now : 0.0f;
}
float Input::axis(std::string_view name) const { return axisRaw(name); }

bool Input::button(std::string_view name) const {
    auto* b = findNamed(buttons_, name);
    return b && b->now.held;
}
bool Input::buttonDown(std::string_view name) const {
    auto* b = findNamed(buttons_, name);
    return b && b->now.down;
}
bool Input::buttonUp(std::string_view name) const {
    auto* b = findNamed(buttons_, name);
    return b && b->now.up;
}
// Defined means that a slot exists, whatever its value, so names first introduced by a setter
// count too.
bool Input::axisDefined(std::string_view name) const { return findAxis(name) != nullptr; }
bool Input::buttonDefined(std::string_view name) const { return findNamed(buttons_, name) != nullptr; }

// ---- feeding ----

TouchInput Input::withDelta(const TouchInput& t) const {
    TouchInput out = t;
    // A delta given by the caller is kept, even if it disagrees with the positions.
    if (out.delta) return out;
    // The lookup is in the current frame's list, not in next_, so describing a finger twice
    // between frames does not add up: from x = 100, setting 110 and then 130 gives a delta of 30.
    // A beginning touch has no past, even when its finger id was in use in the current frame.
    const Touch* prev = t.phase == TouchPhase::Began ? nullptr : findTouch(t.fingerId);
    out.delta = prev ? t.position - prev->position : Vec2(0.0f);
    return out;
}

void Input::setTouches(std::span<const TouchInput> touches) {
    // This also drops the stationary fingers that publishing carried over. A finger listed twice
    // ends up as one entry with the later data, because each goes through setTouch.
    next_.clear();
    for (const auto& t : touches) setTouch(t);
}

void Input::setTouch(const TouchInput& in) {
    TouchInput t = withDelta(in);
    // withDelta has filled the delta in every path, so it can be dereferenced without a check.
    Touch touch{t.fingerId, t.position, *t.delta, t.phase};
    for (auto& n : next_)
        if (n.fingerId == t.fingerId) {
            // Overwriting in place keeps the finger's index in the list and keeps finger ids
            // unique.
            n = touch;
            return;
        }
    next_.push_back(touch);
}

// Carried fingers are simply absent from the next frame; they do not pass through Ended.
void Input::clearTouches() { next_.clear(); }

void Input::setMouse(Vec2 position, ButtonState button) {
    setMousePosition(position);
    setMouseButton(button);
}

void Input::setMousePosition(Vec2 position) {
    nextMousePosition_ = position;
    // Stays set from here on. Later frames without a new position subtract equal positions and so
    // get a zero delta.
    nextMouseSet_ = true;
}

void Input::setMouseButton(ButtonState button) { nextMouseButton_ = button; }

void Input::setKey(std::string_view name, ButtonState state) {
    Named& k = namedSlot(keys_, name);
    k.next = state;
    // An explicit state cancels a pending tap. Otherwise setting Down after pressKey would release
    // the key by itself one frame later.
    k.tap = false;
}

void Input::pressKey(std::string_view name) {
    Named& k = namedSlot(keys_, name);
    k.next = ButtonState::Down;
    // The flag makes publish follow the Down with an Up instead of a Held.
    k.tap = true;
}

void Input::setAxis(std::string_view name, float value) {
    // Refused before axisSlot is reached, so the stored value of the mouse axes stays 0.
    if (name == kMouseX || name == kMouseY) {
        engine().log().error("Input: the axis \"" + std::string(name) +
                             "\" follows the mouse's movement; set the mouse position instead");
        return;
    }
    axisSlot(name).next = value;
}

void Input::setButton(std::string_view name, ButtonState state) { namedSlot(buttons_, name).next = state; }

void Input::defineAxis(std::string_view name) { axisSlot(name); }
void Input::defineButton(std::string_view name) { namedSlot(buttons_, name); }

// ---- publishing ----

Input::Edges Input::publish(Named& n) {
    // Starts with all three flags false, so an edge lasts for one publish unless it is set again.
    Edges e;
    switch (n.next) {
        case ButtonState::None: break;
        // A press counts as held in the same frame, while a release reports up without held.
        case ButtonState::Down: e.held = e.down = true; break;
        case ButtonState::Held: e.held = true; break;
        case ButtonState::Up: e.up = true; break;
    }
    // What the frame after this one sees unless the caller says otherwise.
    if (n.tap && n.next == ButtonState::Down) {
        // A tap runs over three publishes: down and held, then up, then nothing. The flag has to
        // survive this one; it is cleared when the Up is published.
        n.next = ButtonState::Up;
    } else {
        // Down and Held both continue as Held until the caller says otherwise; Up and None both
        // end as None.
        n.next = e.held ? ButtonState::Held : ButtonState::None;
        n.tap = false;
    }
    return e;
}

void Input::publishInput() {
    // Has to come before the loop, which rewrites next_ and would lose the phases and deltas being
    // published.
    touches_ = next_;  // same capacity once warmed up: no allocation
    // The carried list for the frame after: still-down fingers rest, lifted ones go.
    size_t kept = 0;
    // Compacts in place: kept is never ahead of i, so a write touches only entries already read.
    // Began, Ended, Moved leaves two stationary fingers, in their old order.
    for (size_t i = 0; i < next_.size(); ++i) {
        Touch t = next_[i];
        if (!carried(t.phase)) continue;
        t.phase = TouchPhase::Stationary;
        // The position is kept, so a later setTouch can measure its movement from there.
        t.deltaPosition = Vec2(0.0f);
        next_[kept++] = t;
    }
    next_.resize(kept);

    if (nextMouseSet_) {
        // The difference must be taken before the position is overwritten. The first known
        // position gives zero instead of a jump from (0, 0).
        mouse_.delta = mouseSeen_ ? nextMousePosition_ - mouse_.position : Vec2(0.0f);
        mouse_.position = nextMousePosition_;
        mouseSeen_ = true;
    } else {
        // Taken only until a mouse position has been set for the first time.
        mouse_.delta = Vec2(0.0f);
    }
    Named mouseButton;  // same carrying rules as a named button
    mouseButton.next = nextMouseButton_;
    mouse_.button = publish(mouseButton);
    // The temporary slot is gone after this call, so its carried state is written back for the
    // next frame.
    nextMouseButton_ = mouseButton.next;

    for (auto& k : keys_) k.now = publish(k);
    for (auto& b : buttons_) b.now = publish(b);
    // Unlike a button state, the next value is left alone, which is how an axis keeps its value.
    for (auto& a : axes_) a.now = a.next;
}

// ---- name lists ----

Input::Named* Input::findNamed(std::vector<Named>& list, std::string_view name) {
    for (auto& n : list)
        if (n.name == name) return &n;
    return nullptr;
}

const Input::Named* Input::findNamed(const std::vector<Named>& list, std::string_view name) const {
    for (const auto& n : list)
        if (n.name == name) return &n;
    return nullptr;
}

// The reference is good until another name is added to the same list, since push_back may move the
// elements. Callers use it at once and do not store it.
Input::Named& Input::namedSlot(std::vector<Named>& list, std::string_view name) {
    if (auto* n = findNamed(list, name)) return *n;
    // A new name starts as None with no edges, so merely defining it reads as not pressed.
    list.push_back(Named{std::string(name), ButtonState::None, false, {}});
    return list.back();
}

const Input::AxisSlot* Input::findAxis(std::string_view name) const {
    for (const auto& a : axes_)
        if (a.name == name) return &a;
    return nullptr;
}

Input::AxisSlot& Input::axisSlot(std::string_view name) {
    for (auto& a : axes_)
        if (a.name == name) return a;
    // Both values start at zero, which is also what an undefined axis reads.
    axes_.push_back(AxisSlot{std::string(name), 0, 0});
    return axes_.back();
}

}  // namespace platform
