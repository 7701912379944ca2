#pragma once
// Canvases and rectangle transforms: where UI elements sit on the screen and in the world.
//
// Canvas units are screen pixels. A root canvas (a Canvas with no Canvas above it) spans the whole screen,
// width x height, with its pivot in the middle, and places its own object every layout pass:
//   - overlay: the canvas lies on the world plane z = 0 with world units = screen pixels, so an element's
//     world x, y are its screen point (the canvas object sits at (width / 2, height / 2, 0));
//   - camera (with a world camera): the canvas faces the camera at `planeDistance` in front of it,
//     turned with it and scaled so that it exactly fills the camera's view. Camera mode without a camera
//     behaves as overlay.
// A Canvas below another canvas is laid out as a plain element of the outer one.
//
// An element's rectangle: `size` in canvas units; `pivot` is the point of the rectangle (0..1 each way,
// from its bottom left) that sits at the object's position; `anchor` is the point of the parent's
// rectangle (0..1 each way) that `anchoredPosition` is measured from. The object's local position is kept
// in step with these: setting the anchored position moves the object, and moving the object (through its
// transform or setWorldPosition) changes the anchored position. Fields written directly (scene loads,
// `set` steps) take effect at the next layout pass (FramePhase::Input and FramePhase::AfterUpdates of every
// frame) or the next query on that rectangle.
#include <array>

#include "platform/core/fields.h"
#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/core/ref.h"
#include "platform/render/camera.h"

namespace platform {

enum class RenderMode { Overlay, Camera };

template <>
struct EnumNames<RenderMode> {
    static constexpr std::array<EnumName, 2> values{{{"overlay", 0}, {"camera", 1}}};
};

class Canvas : public Component {
    PLATFORM_COMPONENT(Canvas)
public:
    RenderMode renderMode = RenderMode::Overlay;
    Ref<Camera> worldCamera;
    float planeDistance = 10;  // camera mode: distance of the canvas plane in front of the camera

    template <class V>
    void fields(V& v) {
        v("renderMode", renderMode);
        v("worldCamera", worldCamera);
        v("planeDistance", planeDistance);
    }

    // The camera pointer events on this canvas are seen through: the world camera in camera mode, none
    // for overlay (or when camera mode has no live camera).
    Camera* eventCamera() const;
    // Canvas units of the whole canvas: the screen size in pixels.
    Vec2 size() const;
    // Puts the canvas object where its mode says (a root canvas only; others are left alone).
    void place();
    bool isRoot() const;
    // The root canvas above (or on) this object, or nullptr when it is not under a canvas.
    static Canvas* rootOf(const SceneObject& object);

    void onCreate() override;
};

// A rectangle given in a rectangle's own local space: the origin is its pivot.
struct Rect {
    Vec2 min{0.0f};
    Vec2 size{0.0f};
    Vec2 max() const { return min + size; }
    bool contains(Vec2 p) const {
        return p.x >= min.x && p.y >= min.y && p.x <= min.x + size.x && p.y <= min.y + size.y;
    }
};

class RectTransform : public Component {
    PLATFORM_COMPONENT(RectTransform)
public:
    template <class V>
    void fields(V& v) {
        v("anchor", anchor_);
        v("pivot", pivot_);
        v("anchoredPosition", anchoredPosition_);
        v("size", size_);
    }

    Vec2 anchor() const { return anchor_; }
    Vec2 pivot() const { return pivot_; }
    Vec2 size() const { return size_; }
    // Reads the object's transform first, so a move made through it is seen.
    Vec2 anchoredPosition();
    void setAnchor(Vec2 a);
    void setPivot(Vec2 p);
    void setSize(Vec2 s);
    void setAnchoredPosition(Vec2 p);

    // World position of the pivot; setting it updates the anchored position.
    Vec3 worldPosition();
    void setWorldPosition(Vec3 p);
    // The rectangle in the object's local space (canvas units, origin at the pivot).
    Rect rect() const { return Rect{-pivot_ * size_, size_}; }
    Canvas* canvas() const { return Canvas::rootOf(object()); }
    // Containment as the rectangle is laid out now, without a sync (hit tests inside a layout pass).
    bool containsScreenPoint(Vec2 screenPoint, const Camera* camera) const;

    // Brings the object's local position and the fields in step (see the header comment). Local: the
    // parent's transform is not touched.
    void sync();
    // sync() of every rectangle above this one and of this one, with the root canvas placed first.
    void syncChain();

    void onCreate() override;

private:
    // Local position of the parent rectangle's anchor point for this element, minus the anchored position.
    Vec2 anchorOrigin() const;

    Vec2 anchor_{0.5f};
    Vec2 pivot_{0.5f};
    Vec2 anchoredPosition_{0.0f};
    Vec2 size_{100.0f};
    Vec3 written_{0.0f};  // the local position this rectangle last wrote
    bool hasWritten_ = false;
};

// The rectangle on the object, added when missing (scene loaders: "rect" makes the object a UI element).
RectTransform& rectOf(SceneObject& object);

// Where the ray through the screen point seen by `camera` (none: the overlay's straight ray) meets the
// plane of the rectangle. False, and worldPoint untouched, when the ray runs parallel to the plane.
bool screenPointToWorldPointInRectangle(RectTransform& rect, Vec2 screenPoint, const Camera* camera, Vec3& worldPoint);
// Whether the screen point seen by `camera` falls inside the rectangle (edges included).
bool rectangleContainsScreenPoint(RectTransform& rect, Vec2 screenPoint, const Camera* camera);

}  // namespace platform
