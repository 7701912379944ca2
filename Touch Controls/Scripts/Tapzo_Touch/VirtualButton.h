#pragma once
// A named pressed state published by an on-screen control, with down and up edges.
//
// Edges are stamped with the engine frame in which the pointer event was handled and are read as true only
// in the frame after it, so every reader of that frame sees the same answer whether it runs before or after
// the pointer events.
#include <string>
#include <utility>

namespace Tapzo {

class VirtualButton {
public:
    explicit VirtualButton(std::string name) : Name(std::move(name)) {}

    std::string Name;
    bool IsPressed = false;
    int _lastPressedFrame = -1;   // -1: never
    int _lastReleasedFrame = -1;  // -1: never

    // A press while held is ignored: it must not renew the down edge.
    void Press();
    // Always stamps the release, also for a button that was not pressed.
    void Release();

    bool GetButton() const { return IsPressed; }
    bool GetButtonDown() const;
    bool GetButtonUp() const;

    template <class V>
    void fields(V& v) {
        v("Name", Name);
        v("IsPressed", IsPressed);
        v("_lastPressedFrame", _lastPressedFrame);
        v("_lastReleasedFrame", _lastReleasedFrame);
    }
};

// The running engine's frame count (0 when no engine runs).
int currentEngineFrame();

}  // namespace Tapzo
