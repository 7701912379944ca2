/*
 * Prepares what the input helpers share, one reusable pointer event and the camera of the canvas
 * above, both set up at creation.
 */
#include "Touch Controls/Scripts/Controllers/InputHelpers/BaseInputHelper.h"

#include "platform/core/engine.h"
#include "platform/input/rect.h"

namespace Tapzo {

void BaseInputHelper::onCreate() {
    PointerEventDataCache.emplace(engine().system<platform::UiEvents>());
    platform::Canvas* canvas = object().getComponentInParent<platform::Canvas>();
    UiRootCamera = canvas ? canvas->worldCamera.get() : nullptr;
}

}  // namespace Tapzo
