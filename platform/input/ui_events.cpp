/*
 * Turns the frame's touches and mouse state into press, drag and release calls on UI objects.
 * publishInput() lays out the canvases and rectangles, then feeds each pointer to press(), move()
 * or release(). press() runs the hit test and stores the receivers in the pointer's record, and
 * the later calls use that record without testing again. The hit test walks the scene from its
 * roots and brings canvases and rectangles up to date on its way, so elementAt() also works
 * between layout passes.
 */
#include "platform/input/ui_events.h"

#include <algorithm>

#include "platform/input/input.h"
#include "platform/input/rect.h"
#include "platform/input/ui.h"

namespace platform {

namespace {

template <class H>
bool hasHandler(const SceneObject& o) {
    for (const auto& c : o.components())
        if (dynamic_cast<H*>(c.get())) return true;
    return false;
}

// The nearest object upwards from the element hit (itself included) that handles H.
template <class H>
SceneObject* receiver(SceneObject* hit) {
    for (SceneObject* o = hit; o; o = o->parent())
        if (hasHandler<H>(*o)) return o;
    return nullptr;
}

// Calls every H of the receiver. Indexed: a handler may add components to its object.
template <class H>
void deliver(const Ref<SceneObject>& target, PointerEvent& event, void (H::*call)(PointerEvent&)) {
    SceneObject* o = target.get();
    if (!o || !o->activeInHierarchy()) return;
    for (size_t i = 0; i < o->components().size(); ++i)
        if (auto* h = dynamic_cast<H*>(o->components()[i].get())) (h->*call)(event);
}

// A graphic with `raycastTarget` off makes the element transparent to pointers even if it carries
// a handler: an Image switched off beside a DragHandler gives false.
bool isTarget(const SceneObject& o) {
    bool hasGraphic = false;
    for (const auto& c : o.components())
        if (auto* g = dynamic_cast<const Graphic*>(c.get())) {
            if (g->raycastTarget) return true;
            hasGraphic = true;
        }
    if (hasGraphic) return false;
    return hasHandler<PointerDownHandler>(o) || hasHandler<DragHandler>(o) || hasHandler<PointerUpHandler>(o);
}

template <class T>
void pruneDead(std::vector<Ref<T>>& list) {
    list.erase(std::remove_if(list.begin(), list.end(), [](const Ref<T>& r) { return !r; }), list.end());
}

}  // namespace

UiEvents::UiEvents(Engine& engine) : System(engine), mouse_(*this) {
    engine.system<Input>();
    mouse_.id = -1;
    pointers_.reserve(10);
}

void UiEvents::add(RectTransform& rect) { rects_.emplace_back(rect); }
void UiEvents::add(Canvas& canvas) { canvases_.emplace_back(canvas); }

void UiEvents::layout() {
    // Pruning first lets the loops below dereference the refs without a test.
    pruneDead(canvases_);
    pruneDead(rects_);
    for (auto& c : canvases_) c->place();
    for (auto& r : rects_) r->sync();
}

void UiEvents::afterLateUpdate() { layout(); }

bool UiEvents::isPressed(int pointerId) const {
    if (pointerId == -1) return mouse_.pressed;
    for (const auto& p : pointers_)
        if (p.id == pointerId) return p.pressed;
    return false;
}

UiEvents::Pointer& UiEvents::pointer(int id) {
    // A slot with the same id wins over a free one, so the search goes on after a free slot is
    // found. With slot 0 released (id 0) and slot 1 pressed (id 3), id 3 returns slot 1 and id 5
    // takes over slot 0. The returned reference holds until a slot is added, which may move the
    // vector's records.
    Pointer* free = nullptr;
    for (auto& p : pointers_) {
        if (p.id == id) return p;
        if (!free && !p.pressed) free = &p;
    }
    // Slots of released fingers are reused; a new slot only for more fingers down at once than ever.
    if (!free) free = &pointers_.emplace_back(*this);
    free->id = id;
    return *free;
}

void UiEvents::publishInput() {
    layout();
    Input& in = engine().system<Input>();

    for (auto& p : pointers_) p.seen = false;
    for (const Touch& t : in.touches()) {
        Pointer& p = pointer(t.fingerId);
        p.seen = true;
        switch (t.phase) {
            case TouchPhase::Began:
                if (p.pressed) release(p, p.last);  // its end never came
                press(p, t.position);
                break;
            case TouchPhase::Moved:
            case TouchPhase::Stationary:
                // A touch that moves without a press behind it is ignored.
                if (p.pressed) move(p, t.position);
                break;
            case TouchPhase::Ended:
            case TouchPhase::Cancelled:
                if (p.pressed) release(p, t.position);
                break;
        }
    }
    // A finger that left the list without ending is released where it was last seen.
    for (auto& p : pointers_)
        if (p.pressed && !p.seen) release(p, p.last);

    Vec2 pos = in.mousePosition();
    if (in.mouseButtonDown()) {
        // The button went up and down again since the last frame: the old press ends before the
        // new one begins.
        if (mouse_.pressed) release(mouse_, pos);
        press(mouse_, pos);
    } else if (mouse_.pressed) {
        // A click shorter than a frame is pressed in one frame and released here in the next.
        if (in.mouseButton())
            move(mouse_, pos);
        else
            release(mouse_, pos);
    }
}

void UiEvents::press(Pointer& p, Vec2 position) {
    SceneObject* hit = elementAt(position);
    Canvas* canvas = hit ? Canvas::rootOf(*hit) : nullptr;
    p.pressed = true;
    p.last = position;
    // With nothing hit, the three receivers are empty, yet the pointer counts as pressed until its
    // release.
    p.downTarget = Ref<SceneObject>(receiver<PointerDownHandler>(hit));
    p.dragTarget = Ref<SceneObject>(receiver<DragHandler>(hit));
    p.upTarget = Ref<SceneObject>(receiver<PointerUpHandler>(hit));

    PointerEvent& e = p.event;
    e.pointerId = p.id;
    e.position = position;
    e.delta = Vec2(0.0f);
    e.pressPosition = position;
    e.pressEventCamera = Ref<Camera>(canvas ? canvas->eventCamera() : nullptr);
    e.pointerPress = p.downTarget;
    deliver(p.downTarget, e, &PointerDownHandler::onPointerDown);
}

void UiEvents::move(Pointer& p, Vec2 position) {
    if (position == p.last) return;
    PointerEvent& e = p.event;
    e.position = position;
    e.delta = position - p.last;
    p.last = position;
    deliver(p.dragTarget, e, &DragHandler::onDrag);
}

void UiEvents::release(Pointer& p, Vec2 position) {
    // The drag comes first, so its receiver gets the last stretch. From (100, 50) to a release at
    // (130, 50), onDrag sees delta (30, 0) and onPointerUp then sees zero. isPressed() is already
    // false inside onPointerUp.
    move(p, position);
    PointerEvent& e = p.event;
    e.position = position;
    e.delta = Vec2(0.0f);
    p.pressed = false;
    deliver(p.upTarget, e, &PointerUpHandler::onPointerUp);
    p.downTarget.reset();
    p.dragTarget.reset();
    p.upTarget.reset();
    e.pointerPress.reset();
}

SceneObject* UiEvents::elementAt(Vec2 screenPoint) {
    SceneObject* best = nullptr;
    bool bestOverlay = false;
    for (const auto& o : engine().allObjects())
        if (!o->parent()) hitTest(*o, screenPoint, nullptr, best, bestOverlay);
    return best;
}

// Depth first in drawing order, so a later hit lies above an earlier one of the same kind of canvas.
void UiEvents::hitTest(SceneObject& o, Vec2 point, Canvas* canvas, SceneObject*& best, bool& bestOverlay) {
    if (!o.activeInHierarchy()) return;
    // The first canvas met on the way down is the root canvas. It is handed to the whole subtree,
    // so a canvas nested below it is not looked up.
    if (!canvas) {
        canvas = o.getComponent<Canvas>();
        if (canvas) canvas->place();
    }
    if (canvas) {
        if (auto* r = o.getComponent<RectTransform>()) {
            // containsScreenPoint() does not sync by itself. Parents are synced before the
            // recursion reaches their children.
            r->sync();
            if (isTarget(o)) {
                const Camera* cam = canvas->eventCamera();
                bool overlay = cam == nullptr;
                // An overlay hit replaces whatever was found before, while a camera hit replaces
                // only another camera hit. If overlay element A comes first and camera element B
                // later, A stays; in the reverse order A replaces B.
                if ((overlay || !bestOverlay) && r->containsScreenPoint(point, cam)) {
                    best = &o;
                    bestOverlay = overlay;
                }
            }
        }
    }
    for (size_t i = 0; i < o.children().size(); ++i) hitTest(*o.children()[i], point, canvas, best, bestOverlay);
}

}  // namespace platform
