#include "platform/physics/character_controller.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"

namespace platform {
namespace {

constexpr int kIterations = 5;      // collide-and-slide rounds per pass: enough for a corner and a crease
constexpr float kTinyMove = 1e-6f;  // moves shorter than this are dropped
const Vec3 kUp{0.0f, 1.0f, 0.0f};

bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

void CharacterController::describeShape(ColliderDesc& d) const {
    d.type = ShapeType::Capsule;
    d.radius = radius;
    d.height = height;
    d.direction = 1;
}

// One pass of collide-and-slide. Each round sweeps the rest of the motion, stops skinWidth short of the
// surface it meets (measured along that surface's normal), and carries on along the surface. Walls seen while
// walking count as vertical (a slope is climbed by the step passes, not by the side pass); the down pass stops
// on walkable ground and slides off steeper surfaces.
void CharacterController::slide(Vec3& position, Vec3 motion, Pass pass, Physics& physics) {
    const float r = std::max(radius, 1e-3f);
    const float half = std::max(height * 0.5f - r, 0.0f);
    const float skin = std::clamp(skinWidth, 1e-4f, r * 0.5f);
    // Sweeps use the capsule shrunk by the skin, kept a skin away from what it meets: the capsule itself then
    // rests exactly against surfaces (a character placed standing on the floor is not inside it), and rounding
    // can never make the swept capsule start inside a surface it touches.
    const float swept = r - skin;
    const float walkable = std::cos(glm::radians(std::clamp(slopeLimit, 0.0f, 90.0f)));
    Vec3 rest = motion;
    Vec3 previous{0.0f};
    for (int i = 0; i < kIterations; ++i) {
        float len = glm::length(rest);
        if (len < kTinyMove) return;
        Vec3 d = rest / len;
        Vec3 c = position + center;
        RaycastHit hit;
        if (!physics.capsuleCast(c - kUp * half, c + kUp * half, swept, d, hit, len + skin, collisionMask.value,
                                 TriggerMode::Ignore, &object())) {
            position += rest;
            return;
        }
        Vec3 n = hit.normal;
        float into = -glm::dot(d, n);
        float advance = std::clamp(hit.distance - skin / std::max(into, 1e-3f), 0.0f, len);
        if (into <= 0 || hit.distance - skin / std::max(into, 1e-3f) >= len) {
            position += rest;  // the surface lies beyond the end of the move, with room to spare
            return;
        }
        position += d * advance;
        rest = d * (len - advance);
        switch (pass) {
            case Pass::Up: collisionFlags |= CollidedAbove; return;
            case Pass::Step: return;  // a low ceiling only limits the step
            case Pass::Side: {
                collisionFlags |= CollidedSides;
                Vec3 flat(n.x, 0.0f, n.z);
                float fl = glm::length(flat);
                if (fl < 1e-6f) return;
                n = flat / fl;
                break;
            }
            case Pass::Down: {
                if (n.y >= walkable || walkableBelow(hit.point, position, walkable, physics)) {
                    collisionFlags |= CollidedBelow;
                    return;
                }
                steepLanding_ = true;
                collisionFlags |= CollidedSides;
                break;
            }
        }
        rest -= n * glm::dot(rest, n);
        if (i > 0 && glm::dot(rest, previous) < 0) {
            // Pushed back into the previous surface: follow the crease between the two.
            Vec3 crease = glm::cross(previous, n);
            float cl = glm::length(crease);
            rest = cl > 1e-6f ? crease * (glm::dot(rest, crease) / (cl * cl)) : Vec3(0.0f);
        }
        if (pass == Pass::Side) rest.y = 0;
        previous = n;
    }
}

// A steep contact in the down pass is often the rounded bottom resting on an edge (of a step, say) rather than
// a steep surface: a short ray down just beside the contact, towards the capsule's axis, tells which.
bool CharacterController::walkableBelow(Vec3 contact, Vec3 position, float walkable, Physics& physics) {
    Vec3 toAxis(position.x + center.x - contact.x, 0.0f, position.z + center.z - contact.z);
    toAxis = normalizedOrZero(toAxis);
    const Vec3 from = contact + toAxis * 0.02f + kUp * 0.02f;
    RaycastHit ground;
    return physics.raycast(from, -kUp, ground, std::max(stepOffset, 0.0f) + 0.1f, collisionMask.value,
                           TriggerMode::Ignore) &&
           ground.normal.y >= walkable;
}

uint8_t CharacterController::Move(Vec3 motion) {
    collisionFlags = CollidedNone;
    if (!finite(motion)) {
        if (!reportedBadMotion_)
            engine().log().error("CharacterController on \"" + object().name() + "\": motion is not finite; not moved");
        reportedBadMotion_ = true;
        return collisionFlags;
    }
    Physics& physics = engine().system<Physics>();
    SceneObject& o = object();
    const Vec3 start = o.position();
    Vec3 position = start;
    const Vec3 horizontal(motion.x, 0.0f, motion.z);
    if (motion.y > 0) slide(position, kUp * motion.y, Pass::Up, physics);
    float climbed = 0;
    const bool walking = glm::dot(horizontal, horizontal) > kTinyMove * kTinyMove;
    const Vec3 beforeWalk = position;
    const uint8_t flagsBeforeWalk = collisionFlags;
    if (walking) {
        if (stepOffset > 0) {
            const float before = position.y;
            slide(position, kUp * stepOffset, Pass::Step, physics);
            climbed = position.y - before;
        }
        slide(position, horizontal, Pass::Side, physics);
    }
    steepLanding_ = false;
    if (climbed + std::max(-motion.y, 0.0f) > 0)
        slide(position, -kUp * (climbed + std::max(-motion.y, 0.0f)), Pass::Down, physics);
    if (steepLanding_ && climbed > 0) {
        // The step took it onto ground too steep to stand on: walk again without stepping, so the slope acts as
        // a wall.
        position = beforeWalk;
        collisionFlags = flagsBeforeWalk;
        slide(position, horizontal, Pass::Side, physics);
        if (motion.y < 0) slide(position, kUp * motion.y, Pass::Down, physics);
    }
    isGrounded = (collisionFlags & CollidedBelow) != 0;
    const float dt = static_cast<float>(engine().time().deltaTime);
    velocity = dt > 0 ? (position - start) / dt : Vec3(0.0f);
    if (position != start) o.setPosition(position);
    return collisionFlags;
}

}  // namespace platform
