/*
 * Keeps the object tree, its active state and its transforms consistent, and passes component and
 * removal work on to the engine. Local position, rotation and scale are the stored truth; world
 * values are a cache that setters mark stale down the whole subtree and getters rebuild on demand
 * through the parents. Active state likewise flows from parent to children, but at once, with the
 * engine told of each change once an object's hooks are live. Re-parenting touches both, so it
 * reads the old world values first, relinks, then refreshes transforms and activity.
 */
#include "platform/core/object.h"

#include <algorithm>

#include "platform/core/engine.h"

namespace platform {

namespace {
// One counter serves all objects, so each change yields a number no earlier change had.
uint64_t g_transformVersion = 1;
uint64_t g_watchedTransformVersion = 1;

// An axis with zero scale cannot be undone, so it gives 0 instead of infinity or NaN: (6, 4, 2) by
// (2, 0, 4) is (3, 0, 0.5).
Vec3 safeDivide(Vec3 a, Vec3 b) {
    return {b.x != 0 ? a.x / b.x : 0.0f, b.y != 0 ? a.y / b.y : 0.0f, b.z != 0 ? a.z / b.z : 0.0f};
}
}  // namespace

// ---- Component ----

Engine& Component::engine() const { return object_->engine(); }

RoutineHandle Component::startRoutine(Routine routine) { return engine().startRoutine(*this, std::move(routine)); }
void Component::stopRoutine(RoutineHandle handle) { engine().stopRoutine(handle); }
void Component::stopAllRoutines() { engine().stopAllRoutines(*this); }

// ---- SceneObject ----

SceneObject::SceneObject(Engine& engine, std::string name) : engine_(&engine), name_(std::move(name)) {}

SceneObject::~SceneObject() = default;

const SceneInfo& SceneObject::scene() const {
    const SceneObject* o = this;
    while (o->parent_) o = o->parent_;
    return engine_->sceneById(o->sceneId_);
}

SceneObject* SceneObject::root() {
    SceneObject* o = this;
    while (o->parent_) o = o->parent_;
    return o;
}

void SceneObject::destroy() { engine_->requestDestroy(*this); }

void SceneObject::setActive(bool active) {
    activeSelf_ = active;
    // Under an inactive parent only the own flag changes; it takes effect when the parent becomes
    // active.
    bool inHierarchy = active && (!parent_ || parent_->activeInHierarchy_);
    setActiveInHierarchy(inHierarchy);
}

void SceneObject::setActiveInHierarchy(bool value) {
    if (activeInHierarchy_ == value) return;
    activeInHierarchy_ = value;
    if (hooksLive_) {
        if (value)
            engine_->objectActivated(*this);
        else
            engine_->objectDeactivated(*this);
    }
    // Hooks above may have re-parented or toggled children; walk the list as it is now.
    for (size_t i = 0; i < children_.size(); ++i) {
        SceneObject* ch = children_[i];
        // Reads the member again rather than `value`, since a hook may have toggled this object
        // meanwhile.
        ch->setActiveInHierarchy(ch->activeSelf_ && activeInHierarchy_);
    }
}

void SceneObject::setParent(SceneObject* parent, bool worldPositionStays) {
    if (parent == parent_) return;
    for (SceneObject* p = parent; p; p = p->parent_)
        if (p == this) return;  // would make a cycle

    // Must be read before relinking, because a stale cache is rebuilt through parent_.
    Vec3 wp = position();
    Quat wr = rotation();
    Vec3 ws = lossyScale();
    if (parent_) {
        auto& sib = parent_->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
        // A child's own id may be stale, since scene() asks the root; copying the old root's id
        // keeps a detached object in that scene.
        sceneId_ = parent_->root()->sceneId_;
    }
    parent_ = parent;
    if (parent_) parent_->children_.push_back(this);

    if (worldPositionStays) {
        if (parent_) {
            Quat inv = glm::inverse(parent_->rotation());
            localRotation_ = inv * wr;
            localScale_ = safeDivide(ws, parent_->lossyScale());
            // With an unrotated parent at x = 10 and scale 2, a world x of 14 becomes local (14 -
            // 10) / 2 = 2.
            localPosition_ = safeDivide(inv * (wp - parent_->position()), parent_->lossyScale());
        } else {
            localPosition_ = wp;
            localRotation_ = wr;
            localScale_ = ws;
        }
    }
    markTransformDirty();
    // Comes last so that hooks see the finished links and transform.
    setActiveInHierarchy(activeSelf_ && (!parent_ || parent_->activeInHierarchy_));
}

// An empty path returns this object. The first sibling with a matching name is taken with no
// backtracking, so "a/b" fails if the first "a" lacks a "b", even when a second "a" has one.
SceneObject* SceneObject::find(std::string_view path) const {
    const SceneObject* cur = this;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const SceneObject* next = nullptr;
        for (auto* ch : cur->children_)
            if (ch->name_ == part) {
                next = ch;
                break;
            }
        if (!next) return nullptr;
        cur = next;
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return const_cast<SceneObject*>(cur);
}

void SceneObject::setLocalPosition(Vec3 p) {
    localPosition_ = p;
    markTransformDirty();
}
void SceneObject::setLocalRotation(Quat q) {
    localRotation_ = glm::normalize(q);
    markTransformDirty();
}
void SceneObject::setLocalScale(Vec3 s) {
    localScale_ = s;
    markTransformDirty();
}

// Recurses even when already stale, because versions must still advance. Marking the whole subtree
// also guarantees that a clean object has clean ancestors, which updateWorld() relies on for its
// early return.
void SceneObject::markTransformDirty() {
    worldDirty_ = true;
    version_ = ++g_transformVersion;
    if (transformWatchers_) g_watchedTransformVersion = version_;
    for (auto* ch : children_) ch->markTransformDirty();
}

void SceneObject::updateWorld() const {
    if (!worldDirty_) return;
    if (parent_) {
        parent_->updateWorld();
        worldRotation_ = parent_->worldRotation_ * localRotation_;
        worldScale_ = parent_->worldScale_ * localScale_;
        // The parent's scale applies before its rotation, then its position;
        // inverseTransformPoint() undoes these in reverse.
        worldPosition_ = parent_->worldPosition_ + parent_->worldRotation_ * (parent_->worldScale_ * localPosition_);
    } else {
        worldRotation_ = localRotation_;
        worldScale_ = localScale_;
        worldPosition_ = localPosition_;
    }
    worldDirty_ = false;
}

uint64_t SceneObject::watchedTransformEpoch() { return g_watchedTransformVersion; }

Vec3 SceneObject::position() const {
    updateWorld();
    return worldPosition_;
}
Quat SceneObject::rotation() const {
    updateWorld();
    return worldRotation_;
}
Vec3 SceneObject::lossyScale() const {
    updateWorld();
    return worldScale_;
}

void SceneObject::setPosition(Vec3 p) {
    if (parent_)
        localPosition_ = parent_->inverseTransformPoint(p);
    else
        localPosition_ = p;
    markTransformDirty();
}

void SceneObject::setRotation(Quat q) {
    q = glm::normalize(q);
    localRotation_ = parent_ ? glm::normalize(glm::inverse(parent_->rotation()) * q) : q;
    markTransformDirty();
}

void SceneObject::setPositionAndRotation(Vec3 p, Quat q) {
    setPosition(p);
    setRotation(q);
}

Vec3 SceneObject::transformPoint(Vec3 local) const {
    updateWorld();
    return worldPosition_ + worldRotation_ * (worldScale_ * local);
}

Vec3 SceneObject::inverseTransformPoint(Vec3 world) const {
    updateWorld();
    return safeDivide(glm::inverse(worldRotation_) * (world - worldPosition_), worldScale_);
}

Mat4 SceneObject::localToWorld() const {
    updateWorld();
    Mat4 m = glm::mat4_cast(worldRotation_);
    // Scaling the rotation's columns applies scale first, matching transformPoint().
    m[0] *= worldScale_.x;
    m[1] *= worldScale_.y;
    m[2] *= worldScale_.z;
    m[3] = Vec4(worldPosition_, 1.0f);
    return m;
}

Mat4 SceneObject::worldToLocal() const { return glm::inverse(localToWorld()); }

// Matches the exact kind name, whereas the template overload also finds derived types.
Component* SceneObject::getComponent(std::string_view typeName) const {
    for (const auto& c : components_)
        if (c->typeName() == typeName) return c.get();
    return nullptr;
}

void SceneObject::attach(std::unique_ptr<Component> c) {
    // The owner must be set before registration, as Component::engine() goes through it.
    c->object_ = this;
    Component& ref = *c;
    components_.push_back(std::move(c));
    engine_->registerComponent(ref);
}

}  // namespace platform
