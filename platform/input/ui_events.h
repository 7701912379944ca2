#pragma once
// The UI event system: pointer-down, drag and pointer-up delivered to UI elements.
//
// Every frame at FramePhase::Input, after the input is published, each pointer is handled in turn: the touches in
// the order of the touch list (pointer id = finger id), then the mouse's primary button (pointer id -1).
//   - Press (a touch begins, the mouse button goes down): the element hit is the topmost active element
//     under the point that is a target (below). From it, the nearest object upwards (itself included)
//     with a component that handles pointer-down gets onPointerDown; the drag and pointer-up receivers
//     are chosen the same way at the press and kept for the whole press.
//   - Drag: while pressed, whenever the pointer's position differs from its previous event's (no
//     threshold), onDrag goes to the press's drag receiver, wherever the pointer now is.
//   - Release (a touch ends, is cancelled or vanishes from the list; the mouse button goes up): a last
//     drag if the pointer moved, then onPointerUp to the press's pointer-up receiver.
// Every component of a receiving object that implements the handler is called, in component order.
// A receiver that has been destroyed or is inactive in the hierarchy is skipped.
//
// Targets: an element is an object under a canvas with a RectTransform. It is a target when it carries
// a graphic (Image, RawImage, Text) with `raycastTarget` set; an element with no graphic at all is a
// target when it carries a pointer handler itself. Elements whose rectangle does not contain the point
// (seen through their canvas's event camera) are not hit.
// Topmost: overlay canvases lie above camera canvases; otherwise the element drawn later is on top, and
// drawing runs depth first through the scene: roots in creation order, a parent before its children,
// children in order.
//
// Handlers run inside the dispatch: they may change fields and transforms and request destruction, and
// must not destroy objects at once. The dispatch reuses its records: nothing is allocated per frame once
// the number of simultaneous pointers has been seen.
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/core/ref.h"
#include "platform/render/camera.h"

namespace platform {
class Canvas;
class RectTransform;
class UiEvents;

// One pointer's event. The dispatch owns one record per pointer and reuses it; components that feed a
// control themselves make one of their own, bound to the event system, and fill it.
class PointerEvent {
public:
    explicit PointerEvent(UiEvents& events) : events_(&events) {}
    UiEvents& events() const { return *events_; }

    int pointerId = -1;             // a touch's finger id; the mouse: -1
    Vec2 position{0.0f};            // screen pixels
    Vec2 delta{0.0f};               // since this pointer's previous event; zero at the press
    Vec2 pressPosition{0.0f};       // where the press happened
    Ref<Camera> pressEventCamera;   // the pressed element's canvas world camera; none for overlay
    Ref<SceneObject> pointerPress;  // the object that received the pointer-down (none if no receiver)

private:
    UiEvents* events_;
};

class PointerDownHandler {
public:
    virtual ~PointerDownHandler() = default;
    virtual void onPointerDown(PointerEvent& event) = 0;
};

class DragHandler {
public:
    virtual ~DragHandler() = default;
    virtual void onDrag(PointerEvent& event) = 0;
};

class PointerUpHandler {
public:
    virtual ~PointerUpHandler() = default;
    virtual void onPointerUp(PointerEvent& event) = 0;
};

class UiEvents final : public System {
public:
    explicit UiEvents(Engine& engine);  // makes sure the Input system exists and publishes before it

    void publishInput() override;     // layout pass, then dispatch
    void afterLateUpdate() override;  // layout pass

    // The topmost target under the screen point, or nullptr.
    SceneObject* elementAt(Vec2 screenPoint);
    // Whether that pointer is pressed (it had a press and has not been released).
    bool isPressed(int pointerId) const;
    // Brings every canvas and rectangle in step with its fields (see rect.h).
    void layout();

    // Rectangles and canvases register themselves when created.
    void add(RectTransform& rect);
    void add(Canvas& canvas);

private:
    struct Pointer {
        explicit Pointer(UiEvents& events) : event(events) {}
        int id = 0;
        bool pressed = false;
        bool seen = false;  // present in this frame's input
        Vec2 last{0.0f};    // position of the previous event
        Ref<SceneObject> downTarget, dragTarget, upTarget;
        PointerEvent event;
    };

    Pointer& pointer(int id);
    void press(Pointer& p, Vec2 position);
    void move(Pointer& p, Vec2 position);
    void release(Pointer& p, Vec2 position);
    void hitTest(SceneObject& o, Vec2 point, Canvas* canvas, SceneObject*& best, bool& bestOverlay);

    std::vector<Pointer> pointers_;  // touches, by finger id
    Pointer mouse_;
    std::vector<Ref<RectTransform>> rects_;
    std::vector<Ref<Canvas>> canvases_;
};

}  // namespace platform
