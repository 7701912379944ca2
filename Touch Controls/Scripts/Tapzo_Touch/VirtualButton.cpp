/*
 * Stamps presses and releases with the engine's frame count, then derives each edge by comparing
 * its stamp with the present frame.
 */
#include "Touch Controls/Scripts/Tapzo_Touch/VirtualButton.h"

#include "platform/core/engine.h"

namespace Tapzo {

int currentEngineFrame() {
    platform::Engine* engine = platform::Engine::currentOrNull();
    return engine ? static_cast<int>(engine->time().frameCount) : 0;
}

void VirtualButton::Press() {
    if (IsPressed) return;
    IsPressed = true;
    _lastPressedFrame = currentEngineFrame();
}

void VirtualButton::Release() {
    IsPressed = false;
    _lastReleasedFrame = currentEngineFrame();
}

// A press stamped in frame 10 reads true in frame 11 only. Without the -1 test, a never-pressed
// button would match frame 0.
bool VirtualButton::GetButtonDown() const {
    return _lastPressedFrame != -1 && currentEngineFrame() == _lastPressedFrame + 1;
}

bool VirtualButton::GetButtonUp() const {
    return _lastReleasedFrame != -1 && currentEngineFrame() == _lastReleasedFrame + 1;
}

}  // namespace Tapzo
