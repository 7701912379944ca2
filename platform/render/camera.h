#pragma once
// A perspective camera on a scene object. It looks along its object's forward axis (+z) with the object's up
// axis (+y) up; the image covers the engine's screen (pixels, origin at the bottom left).
#include <array>
#include <optional>

#include "platform/core/engine.h"
#include "platform/core/object.h"
#include "platform/physics/frustum.h"
#include "platform/physics/physics.h"

namespace platform {

class Camera : public Component {
    PLATFORM_COMPONENT(Camera)
public:
    float fieldOfView = 60.0f;  // vertical, degrees
    float near = 0.3f;
    float far = 1000.0f;

    template <class V>
    void fields(V& v) {
        v("fieldOfView", fieldOfView);
        v("near", near);
        v("far", far);
    }
    std::optional<FieldProblem> checkFields() const {
        if (!(fieldOfView > 0 && fieldOfView < 180))
            return FieldProblem{"fieldOfView", mustBe("between 0 and 180 degrees (both excluded)", fieldOfView)};
        if (!(near > 0)) return FieldProblem{"near", mustBe("above 0", near)};
        if (!(near < far)) return FieldProblem{"far", mustBe("beyond near (" + numberText(near) + ")", far)};
        return std::nullopt;
    }

    // The scene's main camera: the first camera, in creation order, on an object tagged "MainCamera" that is
    // active in the hierarchy. nullptr when there is none.
    static Camera* main();
    static Camera* main(const Engine& engine);

    // Width over height of the engine's screen.
    float aspect() const;
    int pixelWidth() const;
    int pixelHeight() const;

    // Screen points are (x, y) in pixels and z = depth along the camera's forward axis, in world units.
    // A point behind the camera gets a negative z (its x, y are mirrored, as a projection gives them).
    Vec3 worldToScreenPoint(Vec3 world) const;
    // Inverse of worldToScreenPoint: the world point at depth z under the pixel (x, y).
    Vec3 screenToWorldPoint(Vec3 screen) const;
    // From the near plane through the pixel, unit direction.
    Ray screenPointToRay(Vec2 screen) const;
    Ray screenPointToRay(Vec3 screen) const { return screenPointToRay(Vec2(screen.x, screen.y)); }
    // Viewport points: (0, 0) bottom left to (1, 1) top right, z as above.
    Vec3 worldToViewportPoint(Vec3 world) const;

    // The six planes of the view volume (left, right, bottom, top, near, far; facing inwards).
    std::array<Plane, 6> frustumPlanes() const;
    // The box lies at least partly inside the view volume (conservative, as culling is).
    bool isVisible(const Bounds& box) const { return testPlanesAABB(frustumPlanes(), box); }
};

}  // namespace platform
