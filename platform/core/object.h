#pragma once
// Scene graph: objects with a name, tag, layer, active flags, a hide flag, a parent, a transform and
// components. Objects are owned by the engine's world; everyone else holds Ref<SceneObject> or a raw
// pointer that does not outlive the current call.
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/core/math.h"
#include "platform/core/ref.h"
#include "platform/core/routine.h"

namespace platform {

class Engine;
class SceneObject;
struct SceneInfo;

// Base of every component. Hooks run on the main thread in the frame order of the engine; none may throw.
class Component : public Tracked {
public:
    ~Component() override = default;

    SceneObject& object() const { return *object_; }
    Engine& engine() const;
    // Name of the component kind, as scenes and messages spell it.
    virtual std::string_view typeName() const = 0;

    // Hooks. Creation runs once, when the object is first active in the hierarchy; enable / disable each time
    // it becomes active / inactive; start once before the first per-frame hook; removal when destroyed.
    virtual void onCreate() {}
    virtual void onEnable() {}
    virtual void onDisable() {}
    virtual void start() {}
    virtual void update() {}
    virtual void fixedUpdate() {}
    virtual void lateUpdate() {}
    virtual void onDestroy() {}

    // Routines run on this component: they end when it is destroyed or its object becomes inactive.
    // Starting one on an inactive object does nothing and returns an empty handle.
    RoutineHandle startRoutine(Routine routine);
    void stopRoutine(RoutineHandle handle);
    void stopAllRoutines();

    bool created() const { return created_; }
    bool started() const { return started_; }

protected:
    // For kinds whose per-frame, physics-step and after-updates hooks do nothing (colliders): the frame's
    // loops skip them, so that a scene of many such components costs no more per frame than a small one.
    void withoutFrameHooks() { frameHooks_ = false; }

private:
    friend class SceneObject;
    friend class Engine;
    SceneObject* object_ = nullptr;
    bool created_ = false;
    bool enabledHookRan_ = false;  // onEnable ran more recently than onDisable
    bool started_ = false;
    bool startQueued_ = false;  // in the engine's list of components waiting for their start hook
    bool frameHooks_ = true;    // update(), fixedUpdate() and lateUpdate() may do something
};

// Declares the component's kind name once: `PLATFORM_COMPONENT(Admanager)` inside the class body.
#define PLATFORM_COMPONENT(Name)                         \
public:                                                  \
    static constexpr std::string_view kTypeName = #Name; \
    std::string_view typeName() const override { return kTypeName; }

class SceneObject : public Tracked {
public:
    ~SceneObject() override;

    Engine& engine() const { return *engine_; }

    const std::string& name() const { return name_; }
    void setName(std::string n) { name_ = std::move(n); }
    const std::string& tag() const { return tag_; }
    void setTag(std::string t) { tag_ = std::move(t); }
    bool compareTag(std::string_view t) const { return tag_ == t; }
    int layer() const { return layer_; }
    void setLayer(int layer) { layer_ = layer & 31; }
    bool hidden() const { return hidden_; }
    void setHidden(bool h) { hidden_ = h; }

    // Own flag, and own flag of this object and all its ancestors.
    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void setActive(bool active);

    // The scene the object belongs to (its root's scene).
    const SceneInfo& scene() const;
    // Removal at the end of the current frame (with its children).
    void destroy();
    bool destroyRequested() const { return destroyRequested_; }

    // Hierarchy.
    SceneObject* parent() const { return parent_; }
    const std::vector<SceneObject*>& children() const { return children_; }
    SceneObject* root();
    // worldPositionStays: keep world position, rotation and scale (local values recomputed); otherwise keep
    // the local values. nullptr makes it a root of its scene.
    void setParent(SceneObject* parent, bool worldPositionStays = true);
    // Direct child by name, or a path "a/b/c" of names below this object.
    SceneObject* find(std::string_view path) const;

    // Transform. Local values are relative to the parent.
    Vec3 localPosition() const { return localPosition_; }
    Quat localRotation() const { return localRotation_; }
    Vec3 localScale() const { return localScale_; }
    Vec3 localEulerAngles() const { return toEuler(localRotation_); }
    void setLocalPosition(Vec3 p);
    void setLocalRotation(Quat q);
    void setLocalScale(Vec3 s);
    void setLocalEulerAngles(Vec3 e) { setLocalRotation(fromEuler(e)); }

    Vec3 position() const;
    Quat rotation() const;
    Vec3 lossyScale() const;
    Vec3 eulerAngles() const { return toEuler(rotation()); }
    void setPosition(Vec3 p);
    void setRotation(Quat q);
    void setEulerAngles(Vec3 e) { setRotation(fromEuler(e)); }
    void setPositionAndRotation(Vec3 p, Quat q);

    Vec3 forward() const { return rotation() * axis::forward; }
    Vec3 right() const { return rotation() * axis::right; }
    Vec3 up() const { return rotation() * axis::up; }

    // Points and directions between this object's local space (position, rotation, scale) and the world.
    Vec3 transformPoint(Vec3 local) const;
    Vec3 inverseTransformPoint(Vec3 world) const;
    Vec3 transformDirection(Vec3 local) const { return rotation() * local; }
    Vec3 inverseTransformDirection(Vec3 world) const { return glm::inverse(rotation()) * world; }
    Mat4 localToWorld() const;
    Mat4 worldToLocal() const;

    // Changes whenever this object's world transform may have changed (for caches of other systems).
    uint64_t transformVersion() const { return version_; }
    // A system that caches something of this object's transform (the physics, for its colliders) watches it;
    // watchedTransformEpoch() changes whenever the transform of a watched object may have changed, so that
    // the system skips its scan while only other objects move. Calls pair up: on, then off.
    void watchTransform(bool on) { transformWatchers_ += on ? 1 : (transformWatchers_ > 0 ? -1 : 0); }
    static uint64_t watchedTransformEpoch();

    // Components.
    template <class T, class... Args>
    T& addComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *c;
        attach(std::move(c));
        return ref;
    }
    template <class T>
    T* getComponent() const {
        for (const auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    // This object first, then its children depth first; inactive children only when asked.
    template <class T>
    T* getComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy_) return nullptr;
        if (auto* t = getComponent<T>()) return t;
        for (auto* ch : children_)
            if (auto* t = ch->getComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    // Nearest ancestor (this object included) with the component.
    template <class T>
    T* getComponentInParent() const {
        for (const SceneObject* o = this; o; o = o->parent_)
            if (auto* t = o->getComponent<T>()) return t;
        return nullptr;
    }
    Component* getComponent(std::string_view typeName) const;
    std::span<const std::unique_ptr<Component>> components() const { return components_; }

private:
    friend class Engine;
    SceneObject(Engine& engine, std::string name);
    void attach(std::unique_ptr<Component> c);
    void markTransformDirty();
    void updateWorld() const;
    void setActiveInHierarchy(bool value);

    Engine* engine_;
    std::string name_;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    bool hidden_ = false;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool destroyRequested_ = false;
    bool hooksLive_ = false;  // false while a scene is being built: hooks wait until it is complete
    int sceneId_ = 0;
    SceneObject* parent_ = nullptr;
    std::vector<SceneObject*> children_;
    std::vector<std::unique_ptr<Component>> components_;

    Vec3 localPosition_{0.0f};
    Quat localRotation_{1, 0, 0, 0};
    Vec3 localScale_{1.0f};

    // World transform cache.
    mutable bool worldDirty_ = true;
    mutable Vec3 worldPosition_{0.0f};
    mutable Quat worldRotation_{1, 0, 0, 0};
    mutable Vec3 worldScale_{1.0f};
    mutable uint64_t version_ = 1;
    int transformWatchers_ = 0;
};

}  // namespace platform
