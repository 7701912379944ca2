#pragma once
// What the phone shows after a frame, as plain data: the 3D items the main camera sees, the 2D items of every
// active canvas in drawing order, and the ads the simulated networks have on screen. Pictures, the runner's
// JSON dump and any live view all read this one model; none of them walks the scene itself.
//
// Build it between frames (or at frame phase 8): buildScreenModel() only reads the engine. It reuses the
// model's storage, so a model kept and rebuilt every frame allocates nothing once its lists have grown to the
// scene's size (names longer than a short string are the exception the first time they are seen).
//
// Units: world items in metres, world space; screen items in pixels with the origin at the bottom left of
// the engine's screen.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ads/ad_networks.h"
#include "platform/core/engine.h"
#include "platform/core/math.h"
#include "platform/input/rect.h"
#include "platform/input/ui.h"

namespace platform::screen {

// A rectangle on the screen: pixels, bottom-left origin.
struct ScreenRect {
    float x = 0, y = 0, width = 0, height = 0;
    bool contains(float px, float py) const { return px >= x && py >= y && px <= x + width && py <= y + height; }
    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

struct CameraView {
    bool present = false;  // false: the scene has no main camera and no 3D view is drawn
    std::string object;    // the camera's object name
    Vec3 position{0.0f};
    Quat rotation{1, 0, 0, 0};
    Vec3 eulerAngles{0.0f};
    float fieldOfView = 60;  // vertical, degrees
    float near = 0.3f;
    float far = 1000;
};

enum class ShapeKind { Box, Sphere, Capsule, Mesh };
std::string_view shapeKindName(ShapeKind k);  // "box", "sphere", "capsule", "mesh"

// One thing of the world inside the main camera's view volume.
struct Item3D {
    ShapeKind kind = ShapeKind::Box;
    std::string object;  // the object's name
    // The object's world transform; a collider's shape is given in the object's local space.
    Vec3 position{0.0f};
    Quat rotation{1, 0, 0, 0};
    Vec3 scale{1.0f};
    Vec3 center{0.0f};  // colliders: local centre of the shape
    Vec3 size{1.0f};    // box
    float radius = 0;   // sphere, capsule
    float height = 0;   // capsule, caps included
    int direction = 1;  // capsule axis: 0 x, 1 y, 2 z
    bool trigger = false;
    // The material's colour (mesh renderers; a collider takes the material of a renderer on its object),
    // else a neutral colour for the shape kind.
    Color color{0.72f, 0.7f, 0.66f, 1};
    bool hasMaterial = false;
    // Mesh: its triangles, already in world space, as ranges of ScreenModel::meshVertices / meshIndices
    // (indices count from firstVertex).
    uint32_t firstVertex = 0, vertexCount = 0;
    uint32_t firstIndex = 0, indexCount = 0;
};

struct CanvasView {
    std::string object;
    RenderMode renderMode = RenderMode::Overlay;
};

enum class UiKind { Image, RawImage, Text, Button, Dropdown };
std::string_view uiKindName(UiKind k);  // "image", "rawImage", "text", "button", "dropdown"

// One element of a canvas. An object can give several, in the order of its components (an image, then the
// button it belongs to).
struct Item2D {
    UiKind kind = UiKind::Image;
    int canvas = 0;      // index into ScreenModel::canvases
    std::string object;  // the object's name
    ScreenRect rect;
    Color color{1, 1, 1, 1};  // image, raw image, text
    std::string texture;      // raw image: the texture's name ("" none: nothing drawn)
    std::string text;         // text: its string; dropdown: the selected option's text
    int fontSize = 0;         // text
    TextAlignment alignment = TextAlignment::Center;
    bool interactable = true;  // button
    int selected = -1;         // dropdown: selected index
    int optionCount = 0;       // dropdown
};

// A banner view (or the medium rectangle) that has loaded and is shown.
struct BannerItem {
    ads::Network network = ads::Network::AdMob;
    ads::AdFormat format = ads::AdFormat::Banner;  // Banner or Mrec
    std::string position;  // "top", "bottom", "topLeft", "topRight", "bottomLeft", "bottomRight", "center", ...
    std::string unitId;
    ScreenRect rect;  // ad sizes are taken at one pixel per density-independent unit
};

struct FullScreenItem {
    std::optional<ads::AdFormat> format;  // none: no full-screen ad is up
    ads::Network network = ads::Network::AdMob;
    double secondsShown = 0;  // real seconds since it came up
    bool rewardPending = false;
};

// A native ad whose registered views are active: the texts its panel's elements hold now.
struct NativePanel {
    std::string panel;  // the panel object's name (the parent of the headline view)
    std::string headline, advertiser, callToAction;
    bool hasRect = false;  // the panel lies wholly in front of the camera and inside its view
    ScreenRect rect;       // its world extent as the camera sees it
};

struct ScreenModel {
    int width = 1280, height = 720;
    int64_t frame = 0;
    double time = 0;      // real seconds since start-up
    double gameTime = 0;  // scaled
    std::string scene;    // the active scene's name

    CameraView camera;
    std::vector<Item3D> items3d;
    std::vector<Vec3> meshVertices;
    std::vector<int> meshIndices;

    std::vector<CanvasView> canvases;  // root canvases, in drawing order
    std::vector<Item2D> items2d;       // in drawing order (later ones on top)

    std::vector<BannerItem> banners;
    FullScreenItem fullScreen;
    std::vector<NativePanel> natives;
};

// Fills `out` from the engine as it is now: the active scene and the objects kept across loads.
void buildScreenModel(Engine& engine, ScreenModel& out);
inline ScreenModel buildScreenModel(Engine& engine) {
    ScreenModel m;
    buildScreenModel(engine, m);
    return m;
}

}  // namespace platform::screen
