#pragma once
// Collider components: the scene side of the collision world. A collider describes one shape in its object's
// local space; the Physics system (physics.h) keeps one collision-world record per collider that is active in
// the hierarchy and maps hits back to the component.
//
// Fields are plain public members, as scenes and scripts set them. Changes to a transform are seen by the
// next query. Shape fields (center, size, radius, isTrigger, ...) and the object's layer are read when the
// collider is enabled and again by the first query after that (so fields set right after addComponent count),
// then at every frame start and physics step, or at once after markChanged().
#include <array>
#include <cstdint>
#include <optional>

#include "platform/core/fields.h"
#include "platform/core/object.h"
#include "platform/physics/shapes.h"

namespace platform {

class Physics;

// Marks a body of colliders: every collider on its object and on its children (down to the next Rigidbody)
// belongs to it, and hits on them report the body's object as the struck object. The headless engine has no
// dynamics: a body only groups colliders.
class Rigidbody : public Component {
    PLATFORM_COMPONENT(Rigidbody)
public:
    bool isKinematic = true;

    Rigidbody() { ++generation_; }
    ~Rigidbody() override { ++generation_; }
    // Changes whenever a body is made or destroyed anywhere (lets colliders keep the body they belong to).
    static uint64_t generation() { return generation_; }

    template <class V>
    void fields(V& v) {
        v("isKinematic", isKinematic);
    }

private:
    static inline uint64_t generation_ = 0;
};

class Collider : public Component {
public:
    Collider() { withoutFrameHooks(); }
    Vec3 center{0.0f};
    bool isTrigger = false;

    // The body this collider belongs to: the nearest Rigidbody on its object or an ancestor; nullptr if none.
    // Kept between calls: the answer is looked up again only after the collider's object or one of its
    // ancestors has been re-parented or moved (which changes the object's transform version) or a body has
    // been made or destroyed.
    Rigidbody* attachedRigidbody() const;
    // The object a hit on this collider strikes: its body's object, or else its own object.
    SceneObject& struckObject() const {
        Rigidbody* body = attachedRigidbody();
        return body ? body->object() : object();
    }
    // Exact world-space box of the shape as it is now (no need to be registered or synced).
    Bounds bounds() const;
    // Whether the Physics system currently holds a record for this collider.
    bool registered() const { return slot_ != kNoSlot; }
    // Shape fields were changed by code: the next query sees them.
    void markChanged();

    // The record the collision world gets for this collider, from its fields and its object's pose and layer.
    ColliderDesc describe() const;
    virtual ShapeType shapeType() const = 0;

    void onEnable() override;
    void onDisable() override;

protected:
    // The shape part of the record (type, size, radius, ...); describe() adds centre, pose, layer and trigger.
    virtual void describeShape(ColliderDesc& d) const = 0;

private:
    friend class Physics;
    static constexpr uint32_t kNoSlot = 0xFFFFFFFFu;
    uint32_t slot_ = kNoSlot;  // index in the Physics system's collider table
    mutable Rigidbody* body_ = nullptr;
    mutable uint64_t bodyVersion_ = 0;     // the object's transformVersion() when body_ was found
    mutable uint64_t bodyGeneration_ = 0;  // Rigidbody::generation() then
};

class BoxCollider : public Collider {
    PLATFORM_COMPONENT(BoxCollider)
public:
    Vec3 size{1.0f};

    ShapeType shapeType() const override { return ShapeType::Box; }
    template <class V>
    void fields(V& v) {
        v("center", center);
        v("size", size);
        v("isTrigger", isTrigger);
    }
    std::optional<FieldProblem> checkFields() const {
        for (float e : {size.x, size.y, size.z})
            if (!(e >= 0)) return FieldProblem{"size", mustBe("0 or more on every axis", e)};
        return std::nullopt;
    }

protected:
    void describeShape(ColliderDesc& d) const override;
};

class SphereCollider : public Collider {
    PLATFORM_COMPONENT(SphereCollider)
public:
    float radius = 0.5f;

    ShapeType shapeType() const override { return ShapeType::Sphere; }
    template <class V>
    void fields(V& v) {
        v("center", center);
        v("radius", radius);
        v("isTrigger", isTrigger);
    }
    std::optional<FieldProblem> checkFields() const {
        if (!(radius >= 0)) return FieldProblem{"radius", mustBe("0 or more", radius)};
        return std::nullopt;
    }

protected:
    void describeShape(ColliderDesc& d) const override;
};

class CapsuleCollider : public Collider {
    PLATFORM_COMPONENT(CapsuleCollider)
public:
    float radius = 0.5f;
    float height = 2.0f;  // full height, caps included
    int direction = 1;    // axis: 0 x, 1 y, 2 z

    ShapeType shapeType() const override { return ShapeType::Capsule; }
    template <class V>
    void fields(V& v) {
        v("center", center);
        v("radius", radius);
        v("height", height);
        v("direction", direction);
        v("isTrigger", isTrigger);
    }
    std::optional<FieldProblem> checkFields() const {
        if (!(radius >= 0)) return FieldProblem{"radius", mustBe("0 or more", radius)};
        if (!(height >= 0)) return FieldProblem{"height", mustBe("0 or more", height)};
        if (direction < 0 || direction > 2)
            return FieldProblem{"direction", mustBe("0 (x), 1 (y) or 2 (z)", direction)};
        return std::nullopt;
    }

protected:
    void describeShape(ColliderDesc& d) const override;
};

class ComponentRegistry;
// BoxCollider, SphereCollider, CapsuleCollider, Rigidbody, CharacterController.
void registerPhysicsComponents(ComponentRegistry& registry);

}  // namespace platform
