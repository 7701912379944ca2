#include "Touch Controls/Actions/Tapzo_GetAxisVector.h"

#include "Touch Controls/Scripts/Tapzo_Touch/Tapzo_Touch_InputManager.h"
#include "platform/core/math.h"

namespace Tapzo {

using platform::Vec3;

namespace {

// 0 for a none or empty name: an unset axis contributes nothing.
float axisValue(const platform::StringVar& name) {
    if (name.isNone() || name.value().empty()) return 0.0f;
    return Tapzo_Touch_InputManager::GetAxis(name.value());
}

}  // namespace

void Tapzo_GetAxisVector::reset() {
    horizontalAxis = std::string("Horizontal");
    verticalAxis = std::string("Vertical");
    multiplier = 1.0f;
    mapToPlane = AxisPlane::XZ;
    storeVector.setNone();
    storeMagnitude.setNone();
}

void Tapzo_GetAxisVector::update() {
    Vec3 forward(0.0f), right(0.0f);
    if (platform::SceneObject* reference = relativeTo.object()) {
        const platform::Quat q = reference->rotation();
        if (mapToPlane == AxisPlane::XZ) {
            Vec3 f = q * platform::axis::forward;
            f.y = 0;
            // Looking straight up or down flattens to nothing: the result is zero for any input.
            forward = platform::normalizedOrZero(f);
            right = Vec3(forward.z, 0, -forward.x);
        } else {
            // World up with its z removed and normalised: world up itself, for both planes alike.
            forward = platform::axis::up;
            right = q * platform::axis::right;
        }
    } else {
        switch (mapToPlane) {
            case AxisPlane::XZ:
                forward = platform::axis::forward;
                right = platform::axis::right;
                break;
            case AxisPlane::XY:
                forward = platform::axis::up;
                right = platform::axis::right;
                break;
            case AxisPlane::YZ:
                forward = platform::axis::up;
                right = platform::axis::forward;
                break;
        }
    }

    const float h = axisValue(horizontalAxis);
    const float v = axisValue(verticalAxis);
    // A none multiplier reads 0, and is used all the same.
    const Vec3 direction = (forward * v + right * h) * multiplier.value();
    storeVector.set(direction);
    if (!storeMagnitude.isNone()) storeMagnitude.set(glm::length(direction));
}

}  // namespace Tapzo
