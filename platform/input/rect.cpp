/*
 * Places canvases and the rectangles below them, and tests screen points against the result. A
 * root canvas fits its object to the screen or to its camera's view; a rectangle then derives its
 * local position from its parent's size and pivot. Work happens on demand, when a position is read
 * or a property set, and must run from the top of the hierarchy down, which syncChain takes care
 * of. Hit tests turn the screen point into a line and intersect it with the rectangle's plane.
 */
#include "platform/input/rect.h"

#include <cmath>

#include "platform/core/engine.h"
#include "platform/input/ui_events.h"

namespace platform {

namespace {

struct Line {
    Vec3 origin;
    Vec3 direction;
    bool isRay;  // false: a line through the screen point (overlay), crossing planes on either side
};

// The camera's ray through the pixel; without a camera, the overlay's line straight through the screen point.
Line lineThrough(Vec2 screenPoint, const Camera* camera) {
    // Starts on the plane z = 0. As it is not a ray, a rectangle on either side of that plane can
    // be hit.
    if (!camera) return Line{Vec3(screenPoint, 0.0f), axis::forward, false};
    Ray r = camera->screenPointToRay(screenPoint);
    return Line{r.origin, r.direction, true};
}

// Finds the distance t along the line at which it meets the plane. From the origin along (0, 0,
// 1), a plane at z = 5 facing the line gives t = 5. On failure, out is left untouched.
bool hitPlane(const Line& line, Vec3 planePoint, Vec3 normal, Vec3& out) {
    float denom = glm::dot(line.direction, normal);
    if (std::abs(denom) < 1e-6f) return false;  // edge-on to the view
    float t = glm::dot(planePoint - line.origin, normal) / denom;
    // The plane lies behind the camera.
    if (line.isRay && t < 0) return false;
    out = line.origin + line.direction * t;
    return true;
}

bool pointOnRectPlane(const RectTransform& rect, Vec2 screenPoint, const Camera* camera, Vec3& out) {
    const SceneObject& o = rect.object();
    return hitPlane(lineThrough(screenPoint, camera), o.position(), o.forward(), out);
}

// Exact on purpose of its callers: sync takes even a tiny difference as a move made elsewhere.
bool sameVec(Vec3 a, Vec3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// Parents come first because a child's place depends on their size and transform. On one object
// the canvas is placed before its rectangle is synced.
void syncUp(SceneObject& o) {
    if (auto* p = o.parent()) syncUp(*p);
    if (auto* c = o.getComponent<Canvas>()) c->place();
    if (auto* r = o.getComponent<RectTransform>()) r->sync();
}

}  // namespace

// ---- Canvas ----

Camera* Canvas::eventCamera() const { return renderMode == RenderMode::Camera ? worldCamera.get() : nullptr; }

Vec2 Canvas::size() const {
    const Screen& s = engine().screen();
    return Vec2(static_cast<float>(s.width), static_cast<float>(s.height));
}

bool Canvas::isRoot() const {
    for (SceneObject* p = object().parent(); p; p = p->parent())
        if (p->getComponent<Canvas>()) return false;
    return true;
}

Canvas* Canvas::rootOf(const SceneObject& object) {
    Canvas* found = nullptr;
    // Later matches overwrite earlier ones while climbing, so the outermost canvas wins; null
    // means there is none.
    for (const SceneObject* o = &object; o; o = o->parent())
        if (auto* c = o->getComponent<Canvas>()) found = c;
    return found;
}

void Canvas::place() {
    // A nested canvas is left where its own transform or rectangle puts it.
    if (!isRoot()) return;
    SceneObject& o = object();
    Vec2 sz = size();
    // Without a camera one unit is one pixel: a 1920 by 1080 screen centres the canvas at (960,
    // 540, 0) with scale 1.
    Vec3 position(sz * 0.5f, 0.0f);
    Quat rotation(1, 0, 0, 0);
    float scale = 1.0f;
    if (Camera* cam = eventCamera()) {
        const SceneObject& co = cam->object();
        rotation = co.rotation();
        position = co.position() + co.forward() * planeDistance;
        // Canvas height (screen pixels) spans the view's height at the plane.
        float viewHeight = 2.0f * planeDistance * std::tan(glm::radians(cam->fieldOfView) * 0.5f);
        // At distance 10 with a 60 degree field of view the view is about 11.55 units high, so
        // 1080 pixels give a scale of about 0.0107. A screen of zero height falls back to 1.
        scale = sz.y > 0 ? viewHeight / sz.y : 1.0f;
    }
    // Written only when different, so that caches keyed on the transform version stay valid.
    if (!sameVec(o.position(), position)) o.setPosition(position);
    if (o.rotation() != rotation) o.setRotation(rotation);
    // Dividing by the parent's scale cancels it: a wanted scale of 1 under a parent scaled by 2
    // becomes 0.5. A zero component is treated as 1 to avoid dividing by zero.
    Vec3 parentScale = o.parent() ? o.parent()->lossyScale() : Vec3(1.0f);
    Vec3 local(scale / (parentScale.x != 0 ? parentScale.x : 1.0f), scale / (parentScale.y != 0 ? parentScale.y : 1.0f),
               scale / (parentScale.z != 0 ? parentScale.z : 1.0f));
    if (!sameVec(o.localScale(), local)) o.setLocalScale(local);
}

void Canvas::onCreate() {
    engine().system<UiEvents>().add(*this);
    place();
}

// ---- RectTransform ----

Vec2 RectTransform::anchorOrigin() const {
    // The result is the anchor's offset from the parent's pivot. Anchor (0, 1) in a 1920 by 1080
    // parent with a centred pivot gives (-960, 540). With no rectangle above, the size stays zero
    // and so does the offset.
    Vec2 parentSize(0.0f), parentPivot(0.5f);
    if (SceneObject* p = object().parent()) {
        Canvas* c = p->getComponent<Canvas>();
        // The size comes straight from the canvas, so its object needs no RectTransform of its
        // own.
        if (c && c->isRoot()) {
            parentSize = c->size();
        } else if (auto* r = p->getComponent<RectTransform>()) {
            parentSize = r->size_;
            parentPivot = r->pivot_;
        }
    }
    return (anchor_ - parentPivot) * parentSize;
}

void RectTransform::sync() {
    if (auto* c = object().getComponent<Canvas>(); c && c->isRoot()) {
        // The canvas's own rectangle is the screen; the canvas places its object itself.
        size_ = c->size();
        pivot_ = Vec2(0.5f);
        return;
    }
    SceneObject& o = object();
    Vec3 local = o.localPosition();
    // written_ is the local position left by the last sync, so any difference means other code
    // moved the object. The first sync has nothing to compare with and applies the layout.
    if (hasWritten_ && !sameVec(local, written_)) {
        // Moved through the transform: the move wins.
        anchoredPosition_ = Vec2(local) - anchorOrigin();
        written_ = local;
        return;
    }
    // Computed afresh each time, so a changed parent size takes effect at the next sync. Depth is
    // not part of the layout and is kept.
    Vec3 want(anchorOrigin() + anchoredPosition_, local.z);
    if (!sameVec(want, local)) o.setLocalPosition(want);
    written_ = want;
    hasWritten_ = true;
}

void RectTransform::syncChain() { syncUp(object()); }

Vec2 RectTransform::anchoredPosition() {
    sync();
    return anchoredPosition_;
}

void RectTransform::setAnchoredPosition(Vec2 p) {
    // Absorbs any outside move first. Without this, the second sync would see that move, let it
    // win and discard p.
    sync();
    anchoredPosition_ = p;
    sync();
}

void RectTransform::setAnchor(Vec2 a) {
    // An outside move is converted using the old anchor. The anchored position then stays the same
    // and the object shifts: in a parent 200 wide, going from anchor x 0.5 to 1 moves it 100
    // right.
    sync();
    anchor_ = a;
    sync();
}

void RectTransform::setPivot(Vec2 p) {
    // The pivot does not enter this object's own local position; children pick it up at their next
    // sync.
    sync();
    pivot_ = p;
    sync();
}

void RectTransform::setSize(Vec2 s) {
    sync();
    size_ = s;
    sync();
}

Vec3 RectTransform::worldPosition() {
    syncChain();
    return object().position();
}

void RectTransform::setWorldPosition(Vec3 p) {
    // Ancestors must be in place before the world position is set, or a later correction of theirs
    // would carry this object away from p.
    syncChain();
    object().setPosition(p);
    sync();  // takes the move into the anchored position
}

bool RectTransform::containsScreenPoint(Vec2 screenPoint, const Camera* camera) const {
    Vec3 world;
    // Works with the transforms as they stand, without syncing; rectangleContainsScreenPoint
    // brings them up to date first.
    if (!pointOnRectPlane(*this, screenPoint, camera, world)) return false;
    return rect().contains(Vec2(object().inverseTransformPoint(world)));
}

void RectTransform::onCreate() {
    engine().system<UiEvents>().add(*this);
    sync();
}

// Adding the component on demand means the caller always gets a rectangle, at the price of
// changing the object.
RectTransform& rectOf(SceneObject& object) {
    if (auto* r = object.getComponent<RectTransform>()) return *r;
    return object.addComponent<RectTransform>();
}

bool screenPointToWorldPointInRectangle(RectTransform& rect, Vec2 screenPoint, const Camera* camera, Vec3& worldPoint) {
    // The plane follows from the world transform, so the whole chain has to be current before the
    // test.
    rect.syncChain();
    return pointOnRectPlane(rect, screenPoint, camera, worldPoint);
}

bool rectangleContainsScreenPoint(RectTransform& rect, Vec2 screenPoint, const Camera* camera) {
    rect.syncChain();
    return rect.containsScreenPoint(screenPoint, camera);
}

}  // namespace platform
