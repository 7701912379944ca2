/*
 * Converts points between world space and the screen with a symmetric perspective projection. A
 * world point goes into the camera's local frame, is divided by its depth and the half-angle
 * tangent to give -1..1, and is then mapped to 0..1 and to pixels; the screen functions take the
 * same path backwards. Pose and screen size are read on each call.
 */
#include "platform/render/camera.h"

#include <cmath>

namespace platform {

namespace {

// Keeps a projection finite for points on the camera plane.
float safeDepth(float z) {
    constexpr float kTiny = 1e-12f;
    if (std::abs(z) >= kTiny) return z;
    // The sign is kept so that a point just behind the plane stays mirrored; exactly 0 counts as
    // in front.
    return z < 0 ? -kTiny : kTiny;
}

}  // namespace

Camera* Camera::main() { return main(Engine::current()); }

// A tagged object without a Camera does not end the search.
Camera* Camera::main(const Engine& engine) {
    for (const auto& o : engine.allObjects())
        if (o->activeInHierarchy() && o->compareTag("MainCamera"))
            if (auto* c = o->getComponent<Camera>()) return c;
    return nullptr;
}

float Camera::aspect() const { return engine().screen().aspect(); }
int Camera::pixelWidth() const { return engine().screen().width; }
int Camera::pixelHeight() const { return engine().screen().height; }

Vec3 Camera::worldToViewportPoint(Vec3 world) const {
    const SceneObject& o = object();
    Vec3 local = glm::inverse(o.rotation()) * (world - o.position());
    float tanHalf = std::tan(glm::radians(fieldOfView) * 0.5f);
    float z = safeDepth(local.z);
    // With a 90 degree field of view (tanHalf 1) and aspect 2, local (5, 0, 10) gives 5 / 20 =
    // 0.25, so viewport x is 0.625.
    float ndcX = local.x / (z * tanHalf * aspect());
    float ndcY = local.y / (z * tanHalf);
    return {ndcX * 0.5f + 0.5f, ndcY * 0.5f + 0.5f, local.z};
}

Vec3 Camera::worldToScreenPoint(Vec3 world) const {
    Vec3 v = worldToViewportPoint(world);
    return {v.x * static_cast<float>(pixelWidth()), v.y * static_cast<float>(pixelHeight()), v.z};
}

Vec3 Camera::screenToWorldPoint(Vec3 screen) const {
    const SceneObject& o = object();
    float w = static_cast<float>(pixelWidth()), h = static_cast<float>(pixelHeight());
    // A zero-sized screen yields the centre instead of a division by zero.
    float ndcX = w > 0 ? screen.x / w * 2.0f - 1.0f : 0.0f;
    float ndcY = h > 0 ? screen.y / h * 2.0f - 1.0f : 0.0f;
    float tanHalf = std::tan(glm::radians(fieldOfView) * 0.5f);
    Vec3 local(ndcX * tanHalf * aspect() * screen.z, ndcY * tanHalf * screen.z, screen.z);
    return o.position() + o.rotation() * local;
}

Ray Camera::screenPointToRay(Vec2 screen) const {
    const SceneObject& o = object();
    float w = static_cast<float>(pixelWidth()), h = static_cast<float>(pixelHeight());
    float ndcX = w > 0 ? screen.x / w * 2.0f - 1.0f : 0.0f;
    float ndcY = h > 0 ? screen.y / h * 2.0f - 1.0f : 0.0f;
    float tanHalf = std::tan(glm::radians(fieldOfView) * 0.5f);
    Vec3 local(ndcX * tanHalf * aspect(), ndcY * tanHalf, 1.0f);  // depth 1
    Quat rot = o.rotation();
    Ray r;
    // Scaled before normalizing, so the origin lies on the flat near plane: (1, 0, 1) * 0.3 has
    // depth 0.3, whereas the unit vector would give about 0.21.
    r.origin = o.position() + rot * (local * near);
    r.direction = normalizedOrZero(rot * local);
    return r;
}

std::array<Plane, 6> Camera::frustumPlanes() const {
    const SceneObject& o = object();
    return platform::frustumPlanes(o.position(), o.rotation(), fieldOfView, aspect(), near, far);
}

}  // namespace platform
