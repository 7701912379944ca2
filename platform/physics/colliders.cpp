/*
 * Supplies the collision world with records built from collider components. describe() takes the
 * shape part from the subclass through describeShape() and adds the object's pose, layer and
 * trigger flag; bounds() works from the same record. onEnable() and onDisable() add and remove the
 * collider in the Physics system, which the scene side reaches through engine().
 */
#include "platform/physics/colliders.h"

#include "platform/core/component_registry.h"
#include "platform/core/engine.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/physics.h"

namespace platform {

Rigidbody* Collider::attachedRigidbody() const {
    const SceneObject& o = object();
    // Re-parenting marks the object and everything below it as moved, so the version covers the hierarchy.
    if (bodyVersion_ != o.transformVersion() || bodyGeneration_ != Rigidbody::generation()) {
        // A null result is kept as well, so a collider without a body does not climb its ancestors
        // on each call.
        body_ = o.getComponentInParent<Rigidbody>();
        bodyVersion_ = o.transformVersion();
        bodyGeneration_ = Rigidbody::generation();
    }
    return body_;
}

ColliderDesc Collider::describe() const {
    ColliderDesc d;
    describeShape(d);
    d.center = center;
    d.isTrigger = isTrigger;
    const SceneObject& o = object();
    d.layer = o.layer();
    d.position = o.position();
    d.rotation = o.rotation();
    d.scale = o.lossyScale();
    d.enabled = true;
    return d;
}

Bounds Collider::bounds() const {
    WorldShape shape;
    ColliderDesc d = describe();
    // A shape that cannot be built yields a zero-size box at the object's position, without the
    // centre offset.
    if (!makeWorldShape(d, shape)) return Bounds{d.position, Vec3(0.0f)};
    return shapeBounds(shape);
}

void Collider::markChanged() {
    // Without a record there is nothing to refresh; enabling reads the fields anyway.
    if (registered()) engine().system<Physics>().markChanged(*this);
}

void Collider::onEnable() { engine().system<Physics>().add(*this); }

void Collider::onDisable() {
    if (registered()) engine().system<Physics>().remove(*this);
}

void BoxCollider::describeShape(ColliderDesc& d) const {
    d.type = ShapeType::Box;
    d.size = size;
}

void SphereCollider::describeShape(ColliderDesc& d) const {
    d.type = ShapeType::Sphere;
    d.radius = radius;
}

void CapsuleCollider::describeShape(ColliderDesc& d) const {
    d.type = ShapeType::Capsule;
    d.radius = radius;
    d.height = height;
    d.direction = direction;
}

void registerPhysicsComponents(ComponentRegistry& registry) {
    registry.add<BoxCollider>();
    registry.add<SphereCollider>();
    registry.add<CapsuleCollider>();
    registry.add<Rigidbody>();
    registry.add<CharacterController>();
}

}  // namespace platform
