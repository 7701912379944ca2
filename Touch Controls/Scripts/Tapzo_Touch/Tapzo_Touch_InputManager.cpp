/*
 * Answers axis and button queries by name from the engine's input and from registered virtual
 * controls, with the engine asked first. Controls share their axis and button objects through
 * per-name lists, so several can serve one name. They change those objects directly, and queries
 * read the current state on demand. The lists live in a single instance made at first need. Button
 * edges are found by comparing an object's frame stamp with the previous frame, so no per-frame
 * update is needed here.
 */
#include "Touch Controls/Scripts/Tapzo_Touch/Tapzo_Touch_InputManager.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/core/engine.h"

namespace Tapzo {

namespace {

// The running engine's input, or nullptr between engines (then the engine side reads as 0 / false).
const platform::Input* engineInput() {
    platform::Engine* engine = platform::Engine::currentOrNull();
    return engine ? &engine->system<platform::Input>() : nullptr;
}

float engineAxis(std::string_view name, bool isRaw) {
    const platform::Input* in = engineInput();
    if (!in) return 0;
    return isRaw ? in->axisRaw(name) : in->axis(name);
}

void logError(const std::string& text) {
    if (platform::Engine* engine = platform::Engine::currentOrNull()) engine->log().error(text);
}

// Compares pointers, not names, and removes one entry, so an object registered twice remains
// listed once.
template <class List, class T>
bool removeFirst(List& list, const std::shared_ptr<T>& item) {
    auto it = std::find(list.begin(), list.end(), item);
    if (it == list.end()) return false;
    list.erase(it);
    return true;
}

}  // namespace

std::unique_ptr<Tapzo_Touch_InputManager> Tapzo_Touch_InputManager::_instance;

// There is no locking here, so all callers must be on one thread.
Tapzo_Touch_InputManager& Tapzo_Touch_InputManager::Instance() {
    if (!_instance) _instance = std::make_unique<Tapzo_Touch_InputManager>();
    return *_instance;
}

// Drops all registrations. A control that is still enabled is not found again until it registers
// anew, and unregistering it before that logs an error.
void Tapzo_Touch_InputManager::resetForTests() { _instance.reset(); }

void Tapzo_Touch_InputManager::RegisterVirtualAxis(const std::shared_ptr<VirtualAxis>& virtualAxis) {
    if (!virtualAxis) return;
    auto& map = Instance()._virtualAxisDictionary;
    auto it = map.find(std::string_view(virtualAxis->Name));
    if (it == map.end()) it = map.emplace(virtualAxis->Name, AxisList{}).first;
    // Appended without a duplicate check: the earliest registered axis is asked first, and each
    // registration needs its own unregistration.
    it->second.push_back(virtualAxis);
}

void Tapzo_Touch_InputManager::UnregisterVirtualAxis(const std::shared_ptr<VirtualAxis>& virtualAxis) {
    if (!virtualAxis) return;
    auto& map = Instance()._virtualAxisDictionary;
    // The list is found through the object's present name, so `Name` must not change while the
    // axis is registered.
    const std::string& name = virtualAxis->Name;
    auto it = map.find(std::string_view(name));
    if (it == map.end()) {
        logError("Trying to unregister an axis " + name + " that was never registered");
        return;
    }
    // An emptied list stays in the map. AxisExists therefore still reports the name, and GetAxis
    // still goes through GetVirtualAxisValue, which then gives the engine's value or 0.
    if (!removeFirst(it->second, virtualAxis))
        logError("Requested axis " + name +
                 " exists, but there's no such virtual axis that you're trying to unregister");
}

void Tapzo_Touch_InputManager::RegisterVirtualButton(const std::shared_ptr<VirtualButton>& virtualButton) {
    if (!virtualButton) return;
    auto& map = Instance()._virtualButtonsDictionary;
    auto it = map.find(std::string_view(virtualButton->Name));
    if (it == map.end()) it = map.emplace(virtualButton->Name, ButtonList{}).first;
    it->second.push_back(virtualButton);
}

void Tapzo_Touch_InputManager::UnregisterVirtualButton(const std::shared_ptr<VirtualButton>& virtualButton) {
    if (!virtualButton) return;
    auto& map = Instance()._virtualButtonsDictionary;
    auto it = map.find(std::string_view(virtualButton->Name));
    if (it == map.end()) {
        logError("Trying to unregister a button that was never registered");
        return;
    }
    // As with axes, the name stays known after its last button is removed.
    if (!removeFirst(it->second, virtualButton))
        logError("Requested button axis exists, but there's no such virtual button that you're trying to unregister");
}

// Covers virtual axes only; a name known just to the engine gives false.
bool Tapzo_Touch_InputManager::AxisExists(std::string_view axisName) {
    auto& map = Instance()._virtualAxisDictionary;
    return map.find(axisName) != map.end();
}

bool Tapzo_Touch_InputManager::ButtonExists(std::string_view buttonName) {
    auto& map = Instance()._virtualButtonsDictionary;
    return map.find(buttonName) != map.end();
}

float Tapzo_Touch_InputManager::GetAxis(std::string_view axisName, bool isRaw) {
    auto& map = Instance()._virtualAxisDictionary;
    auto it = map.find(axisName);
    // For a name no control has registered, the engine's value is passed on unfiltered, however
    // small.
    if (it == map.end()) return engineAxis(axisName, isRaw);
    return GetVirtualAxisValue(it->second, axisName, isRaw);
}

float Tapzo_Touch_InputManager::GetVirtualAxisValue(const AxisList& virtualAxisList, std::string_view axisName,
                                                    bool isRaw) {
    float engineValue = engineAxis(axisName, isRaw);
    // Sources are never added: an engine value that passes the threshold hides a stick at -1.
    if (std::abs(engineValue) > AlmostZero) return engineValue;
    // Registration order decides, not size: with 0.2 and then 0.9 both above the threshold, the
    // result is 0.2.
    for (const auto& axis : virtualAxisList)
        if (std::abs(axis->Value) > AlmostZero) return axis->Value;
    // Exactly zero, not a tiny value that was skipped.
    return 0.0f;
}

bool Tapzo_Touch_InputManager::GetButton(std::string_view buttonName) {
    const platform::Input* in = engineInput();
    // One held source is enough, and a name without virtual buttons still gets the engine's
    // answer.
    if (in && in->button(buttonName)) return true;
    auto& map = Instance()._virtualButtonsDictionary;
    auto it = map.find(buttonName);
    return it != map.end() && GetAnyVirtualButton(it->second);
}

bool Tapzo_Touch_InputManager::GetButtonDown(std::string_view buttonName) {
    const platform::Input* in = engineInput();
    if (in && in->buttonDown(buttonName)) return true;
    auto& map = Instance()._virtualButtonsDictionary;
    auto it = map.find(buttonName);
    // The engine's edge belongs to the current frame, a virtual one to the frame before.
    return it != map.end() && GetAnyVirtualButtonDown(it->second);
}

bool Tapzo_Touch_InputManager::GetButtonUp(std::string_view buttonName) {
    const platform::Input* in = engineInput();
    if (in && in->buttonUp(buttonName)) return true;
    auto& map = Instance()._virtualButtonsDictionary;
    auto it = map.find(buttonName);
    return it != map.end() && GetAnyVirtualButtonUp(it->second);
}

bool Tapzo_Touch_InputManager::GetAnyVirtualButton(const ButtonList& virtualButtons) {
    for (const auto& b : virtualButtons)
        if (b->IsPressed) return true;
    return false;
}

bool Tapzo_Touch_InputManager::GetAnyVirtualButtonDown(const ButtonList& virtualButtons) {
    // A press stamped 41 reads as down throughout frame 42 and in no other, so a caller that skips
    // that frame misses it. In frame 0 the previous frame is -1, the same as the mark for no
    // press, hence the separate test below.
    const int previousFrame = currentEngineFrame() - 1;
    for (const auto& b : virtualButtons)
        if (b->_lastPressedFrame != -1 && b->_lastPressedFrame == previousFrame) return true;
    return false;
}

bool Tapzo_Touch_InputManager::GetAnyVirtualButtonUp(const ButtonList& virtualButtons) {
    // Follows the same rule as a press; a press and a release stamped in one frame are both
    // reported in the next.
    const int previousFrame = currentEngineFrame() - 1;
    for (const auto& b : virtualButtons)
        if (b->_lastReleasedFrame != -1 && b->_lastReleasedFrame == previousFrame) return true;
    return false;
}

int Tapzo_Touch_InputManager::TouchCount() {
    const platform::Input* in = engineInput();
    return in ? in->touchCount() : 0;
}

const platform::Touch& Tapzo_Touch_InputManager::GetTouch(int touchIndex) {
    // Static, so the returned reference stays valid after the call; without an engine it is
    // returned for any index.
    static const platform::Touch none;
    const platform::Input* in = engineInput();
    return in ? in->touch(touchIndex) : none;
}

}  // namespace Tapzo
