/*
 * Finds the free distance from the pivot to the camera each frame and eases the camera's local y
 * towards it. start() records the resting distance that update() falls back to when the cast hits
 * nothing, and drawGizmos() shows the direction and hit that update() last stored.
 */
#include "camera/objectcollision.h"

#include <algorithm>
#include <cmath>

using namespace platform;

void objectcollision::start() {
    if (refs_.check(obj, *this, "obj", 0)) defaultPosition = obj->localPosition().y;
}

void objectcollision::update() {
    if (!refs_.check(obj, *this, "obj", 0) || !refs_.check(movetowards, *this, "movetowards", 1)) return;

    targetPosition = defaultPosition;
    const Vec3 pivot = movetowards->position();
    direction = normalizedOrZero(obj->position() - pivot);

    // Trigger colliders follow the physics settings' default here.
    if (engine().system<Physics>().sphereCast(pivot, CollisionRadius, direction, hit, std::abs(targetPosition),
                                              collisionLayer.value, TriggerMode::UseGlobal)) {
        distance = glm::distance(pivot, hit.point);
        // Nearer than the offset gives a negative target: the camera crosses to the other side of the pivot.
        targetPosition = distance - CollisionOffset;
    }

    const Vec3 local = obj->localPosition();
    // With y at 4, a target of 2 and lerpTime 0.5, this frame gives 3 and the next 2.5.
    const float y = local.y + (targetPosition - local.y) * std::clamp(lerpTime, 0.0f, 1.0f);
    cameraVectorPosition.y = y;
    // x and z come from cameraVectorPosition, so whatever else moves obj sideways locally is
    // overwritten here.
    obj->setLocalPosition(Vec3(cameraVectorPosition.x, y, cameraVectorPosition.z));
}

void objectcollision::drawGizmos(DebugDraw& draw) {
    if (!movetowards) return;
    const Vec3 pivot = movetowards->position();
    const Vec3 end = pivot + direction * hit.distance;
    draw.sphere(end, CollisionRadius, colors::red, false);
    draw.line(pivot, end, colors::blue);
}
