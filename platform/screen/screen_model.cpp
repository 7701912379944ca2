/*
 * Takes a snapshot of the engine's state into a ScreenModel. A Builder lives for one call and
 * makes three passes: world() for what the main camera sees, canvases() for the UI trees, and
 * ads() for banners, native panels and the full-screen advert. world() must come first, because it
 * sets the camera and view planes that ads() needs to place native panels. Each pass refills the
 * model's lists from the front through nextSlot(), counts the slots used and finally cuts the list
 * to that count, which lets storage carry over from one frame to the next.
 */
#include "platform/screen/screen_model.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/ads/admob.h"
#include "platform/ads/ironsource.h"
#include "platform/physics/colliders.h"
#include "platform/physics/frustum.h"
#include "platform/render/camera.h"
#include "platform/render/mesh.h"

namespace platform::screen {

namespace {

// Used when no material supplies a colour. The box colour equals the default in Item3D, and the
// mesh colour is half transparent.
constexpr Color kBoxColor{0.72f, 0.7f, 0.66f, 1};
constexpr Color kRoundColor{0.55f, 0.6f, 0.75f, 1};
constexpr Color kMeshColor{0.5f, 0.5f, 0.5f, 0.5f};

// The next element of a list that is being refilled: an old one when there is one (its strings keep their
// storage), else a new one.
template <class T>
T& nextSlot(std::vector<T>& list, size_t& used) {
    // The slot comes back with its old contents, so a caller must reset it or assign its fields.
    // The reference lasts only until the next call on the same list, since emplace_back() may move
    // the elements.
    if (used == list.size()) list.emplace_back();
    return list[used++];
}

// Default values, but the strings keep their storage.
void reset(Item3D& item) {
    // Assigning a fresh Item3D over the string would lose its buffer, so the string is moved out,
    // put back and then cleared, which empties it but in practice keeps the capacity.
    std::string name = std::move(item.object);
    item = Item3D{};
    item.object = std::move(name);
    item.object.clear();
}

// A string field added to Item2D needs the same three steps here: move out, move back, clear.
void reset(Item2D& item) {
    std::string name = std::move(item.object), texture = std::move(item.texture), text = std::move(item.text);
    item = Item2D{};
    item.object = std::move(name);
    item.texture = std::move(texture);
    item.text = std::move(text);
    item.object.clear();
    item.texture.clear();
    item.text.clear();
}

// Objects that belong to neither the active nor the persistent scene are left out of the model.
bool inShownScene(const Engine& engine, const SceneObject& o) {
    const SceneInfo& s = o.scene();
    return s == engine.activeScene() || s == engine.persistentScene();
}

// The names are also the input of placeBanner(), which finds the edges from their spelling, so a
// changed name moves the banner.
std::string_view admobPositionName(admob::AdPosition p) {
    switch (p) {
        case admob::AdPosition::Top: return "top";
        case admob::AdPosition::Bottom: return "bottom";
        case admob::AdPosition::TopLeft: return "topLeft";
        case admob::AdPosition::TopRight: return "topRight";
        case admob::AdPosition::BottomLeft: return "bottomLeft";
        case admob::AdPosition::BottomRight: return "bottomRight";
        case admob::AdPosition::Center: return "center";
    }
    return "bottom";
}

std::string_view mediationPositionName(ironsource::BannerPosition p) {
    using P = ironsource::BannerPosition;
    switch (p) {
        case P::TopLeft: return "topLeft";
        // The centred positions drop the word "center", so both networks share the names "top" and
        // "bottom"; "left" and "right" occur only here.
        case P::TopCenter: return "top";
        case P::TopRight: return "topRight";
        case P::CenterLeft: return "left";
        case P::Center: return "center";
        case P::CenterRight: return "right";
        case P::BottomLeft: return "bottomLeft";
        case P::BottomCenter: return "bottom";
        case P::BottomRight: return "bottomRight";
    }
    return "bottom";
}

// Where a banner of that size sits for a position name: its edges on the screen's edges named.
ScreenRect placeBanner(std::string_view position, float w, float h, const Screen& screen) {
    // Shares of the free space to the left of and below the banner: 0 puts it at the left or
    // bottom edge, 1 at the right or top, and 0.5 centres it.
    float ax = 0.5f, ay = 0.5f;
    if (position.starts_with("top")) ay = 1;
    if (position.starts_with("bottom")) ay = 0;
    // The suffix test is case-sensitive: it matches "topLeft" but not the bare "left", which
    // therefore has its own comparison.
    if (position.ends_with("Left") || position == "left") ax = 0;
    if (position.ends_with("Right") || position == "right") ax = 1;
    const float sw = static_cast<float>(screen.width), sh = static_cast<float>(screen.height);
    // On a 1280 x 720 screen a 320 x 50 banner at "topRight" gets x = 1 * 960 and y = 1 * 670; at
    // "bottom" it gets x = 480 and y = 0. A banner wider than the screen gets a negative x unless
    // it is on the left.
    return {ax * (sw - w), ay * (sh - h), w, h};
}

Vec2 mediationSize(ironsource::AdSize size, const Screen& screen) {
    switch (size) {
        case ironsource::AdSize::Banner: return {320, 50};
        case ironsource::AdSize::Large: return {320, 90};
        case ironsource::AdSize::MediumRectangle: return {300, 250};
        // Adaptive banners span the screen and are 90 high from a width of 728 up, else 50: a 1280
        // wide screen gives 1280 x 90.
        case ironsource::AdSize::Adaptive:
            return {static_cast<float>(screen.width), screen.width >= 728 ? 90.0f : 50.0f};
    }
    return {320, 50};
}

// Grows a bounding rectangle point by point. It starts inside out, so the first point sets both
// corners; if none was added, lo.x is still above hi.x and rect() returns an empty rectangle.
struct Extent {
    Vec2 lo{1e30f}, hi{-1e30f};
    void add(Vec2 p) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    ScreenRect rect() const { return lo.x > hi.x ? ScreenRect{} : ScreenRect{lo.x, lo.y, hi.x - lo.x, hi.y - lo.y}; }
};

// A UI element's rectangle on the screen: through the canvas camera in camera mode, else the world's x, y
// (an overlay canvas's world units are pixels).
ScreenRect elementRect(const SceneObject& o, const Camera* camera) {
    Rect r;
    if (auto* rt = o.getComponent<RectTransform>()) r = rt->rect();
    const Vec2 lo = r.min, hi = r.max();
    Extent e;
    // All four corners are transformed because a rotated element needs the box around them: a 100
    // x 100 square turned by 45 degrees covers about 141 x 141. Two opposite corners would not be
    // enough.
    for (Vec2 c : {lo, Vec2(hi.x, lo.y), hi, Vec2(lo.x, hi.y)}) {
        Vec3 world = o.transformPoint(Vec3(c, 0.0f));
        e.add(Vec2(camera ? camera->worldToScreenPoint(world) : world));
    }
    return e.rect();
}

// Holds references to the engine and the model for a single run, plus the main camera and its
// planes, which world() leaves for the later passes.
class Builder {
public:
    Builder(Engine& engine, ScreenModel& out) : engine_(engine), out_(out) {}

    void run() {
        const Time& t = engine_.time();
        out_.width = engine_.screen().width;
        out_.height = engine_.screen().height;
        out_.frame = t.frameCount;
        // The names cross over here: the model's time is the unscaled clock, and its gameTime is
        // the engine's scaled time.
        out_.time = t.unscaledTime;
        out_.gameTime = t.time;
        out_.scene.assign(engine_.activeScene().name);
        world();
        canvases();
        ads();
    }

private:
    // Collects the shapes in the main camera's view. Without a main camera the count stays 0, so
    // the final resize empties the item list and the camera view goes back to its defaults.
    void world() {
        camera_ = Camera::main(engine_);
        CameraView& cv = out_.camera;
        cv.present = camera_ != nullptr;
        // Cleared in either case, because the items' ranges are counted from the start of these
        // lists; clear() keeps the capacity.
        out_.meshVertices.clear();
        out_.meshIndices.clear();
        size_t used = 0;
        if (camera_) {
            const SceneObject& co = camera_->object();
            cv.object.assign(co.name());
            cv.position = co.position();
            cv.rotation = co.rotation();
            cv.eulerAngles = co.eulerAngles();
            cv.fieldOfView = camera_->fieldOfView;
            cv.near = camera_->near;
            cv.far = camera_->far;
            // Must be set before the loop, since addWorldItem() tests each shape against these
            // planes.
            planes_ = camera_->frustumPlanes();
            for (const auto& owned : engine_.allObjects()) {
                const SceneObject& o = *owned;
                // Objects for which a root canvas is found are skipped here; they are UI and come
                // in through canvases().
                if (!o.alive() || !o.activeInHierarchy() || !inShownScene(engine_, o) || Canvas::rootOf(o)) continue;
                // Components are offered one by one, so an object with a collider and a mesh
                // renderer can give two items.
                for (const auto& c : o.components()) addWorldItem(o, *c, used);
            }
        } else {
            cv = CameraView{};
        }
        // Drops slots left from a fuller frame: after 40 items last time and 25 now, the last 15
        // go.
        out_.items3d.resize(used);
    }

    // Turns one component into at most one item; anything other than a collider or a mesh renderer
    // is ignored. The rejecting tests come before nextSlot(), because a slot once taken counts as
    // used and would show up as an item.
    void addWorldItem(const SceneObject& o, const Component& c, size_t& used) {
        if (auto* col = dynamic_cast<const Collider*>(&c)) {
            if (!testPlanesAABB(planes_, col->bounds())) return;
            Item3D& it = nextSlot(out_.items3d, used);
            reset(it);
            fillPose(it, o);
            it.center = col->center;
            it.trigger = col->isTrigger;
            // The shape's measures stay in local space, and the pose from fillPose() places them.
            // A collider of none of these three classes keeps what reset() left: a unit box in the
            // default colour.
            if (auto* box = dynamic_cast<const BoxCollider*>(col)) {
                it.kind = ShapeKind::Box;
                it.size = box->size;
                it.color = kBoxColor;
            } else if (auto* s = dynamic_cast<const SphereCollider*>(col)) {
                it.kind = ShapeKind::Sphere;
                it.radius = s->radius;
                it.color = kRoundColor;
            } else if (auto* cap = dynamic_cast<const CapsuleCollider*>(col)) {
                it.kind = ShapeKind::Capsule;
                it.radius = cap->radius;
                it.height = cap->height;
                // Keeps the axis within 0 to 2 for readers that use it as an index; a direction of
                // 5 becomes 2.
                it.direction = std::clamp(cap->direction, 0, 2);
                it.color = kRoundColor;
            }
            // Runs after the shape was chosen, so that a material on the same object replaces the
            // neutral colour.
            if (auto* mr = o.getComponent<MeshRenderer>(); mr && mr->material) {
                it.color = mr->material->color;
                it.hasMaterial = true;
            }
            return;
        }
        auto* mr = dynamic_cast<const MeshRenderer*>(&c);
        if (!mr || !mr->visible() || !testPlanesAABB(planes_, mr->bounds())) return;
        const Mesh* mesh = mr->mesh();
        if (mesh->triangleCount() == 0) return;
        Item3D& it = nextSlot(out_.items3d, used);
        reset(it);
        fillPose(it, o);
        it.kind = ShapeKind::Mesh;
        it.color = mr->material ? mr->material->color : kMeshColor;
        it.hasMaterial = mr->material != nullptr;
        // Both starts must be read before anything is appended. If the first mesh brought 24
        // vertices and 36 indices, the second one starts at vertex 24 and index 36.
        it.firstVertex = static_cast<uint32_t>(out_.meshVertices.size());
        it.vertexCount = static_cast<uint32_t>(mesh->vertexCount());
        it.firstIndex = static_cast<uint32_t>(out_.meshIndices.size());
        it.indexCount = static_cast<uint32_t>(mesh->indexCount());
        const Mat4 m = o.localToWorld();
        // The fourth component 1 makes the matrix apply its translation as well as rotation and
        // scale.
        for (Vec3 v : mesh->vertices()) out_.meshVertices.push_back(Vec3(m * Vec4(v, 1.0f)));
        // Indices are copied unchanged and still count from the mesh's own first vertex, so a
        // reader of the shared list adds firstVertex.
        out_.meshIndices.insert(out_.meshIndices.end(), mesh->triangles().begin(), mesh->triangles().end());
    }

    static void fillPose(Item3D& it, const SceneObject& o) {
        it.object.assign(o.name());
        it.position = o.position();
        it.rotation = o.rotation();
        it.scale = o.lossyScale();
    }

    // Starts one walk at each root canvas. A nested canvas gets no entry of its own: its elements
    // are reached from the root and carry the root's index.
    void canvases() {
        size_t usedCanvases = 0, usedItems = 0;
        for (const auto& owned : engine_.allObjects()) {
            const SceneObject& o = *owned;
            if (!o.alive() || !o.activeInHierarchy() || !inShownScene(engine_, o)) continue;
            auto* canvas = o.getComponent<Canvas>();
            if (!canvas || !canvas->isRoot()) continue;
            CanvasView& cv = nextSlot(out_.canvases, usedCanvases);
            cv.object.assign(o.name());
            cv.renderMode = canvas->renderMode;
            // nextSlot() has already raised the count, so the canvas just added is at usedCanvases
            // - 1. A null event camera makes elementRect() take world x and y as pixels.
            visitElement(o, static_cast<int>(usedCanvases - 1), canvas->eventCamera(), usedItems);
        }
        out_.canvases.resize(usedCanvases);
        out_.items2d.resize(usedItems);
    }

    // Depth first, parents before children, siblings in order: the order they are drawn in.
    void visitElement(const SceneObject& o, int canvas, const Camera* camera, size_t& used) {
        // Returning here leaves out the whole subtree, since the children are visited only further
        // down.
        if (!o.activeInHierarchy()) return;
        std::optional<ScreenRect> rect;  // worked out for the first drawing component only
        for (const auto& c : o.components()) {
            const Component* comp = c.get();
            // Takes and prepares a slot for one drawing component. The rectangle is computed on
            // the first call and shared by the object's other items; an object that draws nothing
            // never pays for it. The returned reference is good only until the next call.
            auto item = [&](UiKind kind) -> Item2D& {
                if (!rect) rect = elementRect(o, camera);
                Item2D& it = nextSlot(out_.items2d, used);
                reset(it);
                it.kind = kind;
                it.canvas = canvas;
                it.object.assign(o.name());
                it.rect = *rect;
                return it;
            };
            if (auto* img = dynamic_cast<const Image*>(comp)) {
                item(UiKind::Image).color = img->color;
            } else if (auto* raw = dynamic_cast<const RawImage*>(comp)) {
                Item2D& it = item(UiKind::RawImage);
                it.color = raw->color;
                if (raw->texture) it.texture.assign(raw->texture->name);
            } else if (auto* text = dynamic_cast<const Text*>(comp)) {
                Item2D& it = item(UiKind::Text);
                it.text.assign(text->text);
                it.fontSize = text->fontSize;
                it.alignment = text->alignment;
                it.color = text->color;
            } else if (auto* button = dynamic_cast<const Button*>(comp)) {
                item(UiKind::Button).interactable = button->interactable;
            } else if (auto* dd = dynamic_cast<const Dropdown*>(comp)) {
                Item2D& it = item(UiKind::Dropdown);
                it.selected = dd->value;
                it.optionCount = static_cast<int>(dd->options.size());
                // An index outside the list, such as -1 for no selection, leaves the text empty as
                // reset() made it.
                if (dd->value >= 0 && static_cast<size_t>(dd->value) < dd->options.size())
                    it.text.assign(dd->options[static_cast<size_t>(dd->value)]);
            }
        }
        for (const SceneObject* child : o.children()) visitElement(*child, canvas, camera, used);
    }

    // Clears the full-screen entry first, so an advert that has gone does not linger. If the
    // engine has no AdNetworks system, both counts stay 0 and the lists end up empty.
    void ads() {
        out_.fullScreen = FullScreenItem{};
        size_t usedBanners = 0, usedNatives = 0;
        if (auto* net = engine_.findSystem<ads::AdNetworks>()) {
            const Screen& screen = engine_.screen();
            for (const auto& ad : net->liveAds()) {
                if (auto* view = dynamic_cast<const admob::BannerView*>(ad.get())) {
                    if (!view->IsVisible()) continue;
                    BannerItem& b = nextSlot(out_.banners, usedBanners);
                    b.network = ads::Network::AdMob;
                    b.format = view->GetAdSize().IsMediumRectangle() ? ads::AdFormat::Mrec : ads::AdFormat::Banner;
                    b.position.assign(admobPositionName(view->GetPosition()));
                    b.unitId.assign(view->GetAdUnitID());
                    // placeBanner() reads the position name from the slot, so the name has to be
                    // assigned before this.
                    b.rect = placeBanner(b.position, static_cast<float>(view->GetAdSize().Width()),
                                         static_cast<float>(view->GetAdSize().Height()), screen);
                } else if (auto* banner = dynamic_cast<const ironsource::BannerAd*>(ad.get())) {
                    if (!banner->IsVisible()) continue;
                    BannerItem& b = nextSlot(out_.banners, usedBanners);
                    b.network = ads::Network::IronSource;
                    b.format = banner->GetConfig().size == ironsource::AdSize::MediumRectangle ? ads::AdFormat::Mrec
                                                                                               : ads::AdFormat::Banner;
                    b.position.assign(mediationPositionName(banner->GetConfig().position));
                    b.unitId.assign(banner->GetAdUnitId());
                    Vec2 size = mediationSize(banner->GetConfig().size, screen);
                    b.rect = placeBanner(b.position, size.x, size.y, screen);
                } else if (auto* native = dynamic_cast<const admob::NativeAd*>(ad.get())) {
                    addNative(*native, usedNatives);
                }
            }
            if (net->onScreen()) {
                out_.fullScreen.format = net->onScreen();
                out_.fullScreen.network = net->onScreenNetwork().value_or(ads::Network::AdMob);
                // Held at 0 or above, should the start time lie ahead of the network's present
                // time.
                out_.fullScreen.secondsShown = std::max(0.0, net->now() - net->onScreenSince());
                out_.fullScreen.rewardPending = net->onScreenRewardPending();
            }
        }
        out_.banners.resize(usedBanners);
        out_.natives.resize(usedNatives);
    }

    // Adds a panel if the headline or at least one image view is active. The active headline
    // decides which panel it is; failing that, the last active image in the list does.
    void addNative(const admob::NativeAd& ad, size_t& used) {
        const SceneObject* headline = ad.headlineView();
        const SceneObject* shownImage = nullptr;
        for (const auto& v : ad.imageViews())
            if (v && v->activeInHierarchy()) shownImage = v.get();
        const bool shown = (headline && headline->activeInHierarchy()) || shownImage;
        if (!shown) return;
        const SceneObject* view = headline && headline->activeInHierarchy() ? headline : shownImage;
        // The parent of the chosen view stands for the panel; a view without a parent is its own
        // panel.
        const SceneObject* panel = view->parent() ? view->parent() : view;
        if (!inShownScene(engine_, *panel)) return;
        NativePanel& n = nextSlot(out_.natives, used);
        n.panel.assign(panel->name());
        auto textOf = [](const SceneObject* o, std::string& into) {
            const Text* t = o ? o->getComponent<Text>() : nullptr;
            // A missing view or one without a Text gives an empty string. The assignment must
            // still happen, because the slot may hold the text of an earlier frame.
            into.assign(t ? std::string_view(t->text) : std::string_view());
        };
        textOf(headline, n.headline);
        textOf(ad.advertiserView(), n.advertiser);
        textOf(ad.callToActionView(), n.callToAction);
        // On false the rectangle is not written and may be left from an earlier use of the slot,
        // so it counts only together with hasRect.
        n.hasRect = panelRect(*panel, n.rect);
    }

    // The panel's colliders (or a metre around its origin) as the main camera sees them.
    bool panelRect(const SceneObject& panel, ScreenRect& rect) const {
        if (!camera_) return false;
        Vec3 lo(1e30f), hi(-1e30f);
        collectBounds(panel, lo, hi);
        // Still inside out means no collider was found, so a one metre cube is used: an origin of
        // (2, 1, 5) gives (1.5, 0.5, 4.5) to (2.5, 1.5, 5.5).
        if (lo.x > hi.x) lo = panel.position() - Vec3(0.5f), hi = panel.position() + Vec3(0.5f);
        const Bounds box = Bounds::fromMinMax(lo, hi);
        if (!testPlanesAABB(planes_, box)) return false;
        Extent e;
        for (int i = 0; i < 8; ++i) {
            // The three low bits of i pick the low or high side of x, y and z, which gives all
            // eight corners: i = 5 is high x, low y, high z.
            Vec3 corner((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z);
            Vec3 s = camera_->worldToScreenPoint(corner);
            // A single corner not beyond the near plane gives up the rectangle, since projecting
            // points at or behind the eye yields no usable screen position.
            if (s.z <= camera_->near) return false;
            e.add(Vec2(s));
        }
        rect = e.rect();
        return true;
    }

    // Widens lo and hi by the colliders of the object and its active descendants. If there are
    // none, both stay as passed in, which panelRect() relies on to notice the case.
    static void collectBounds(const SceneObject& o, Vec3& lo, Vec3& hi) {
        if (!o.activeInHierarchy()) return;
        for (const auto& c : o.components())
            if (auto* col = dynamic_cast<const Collider*>(c.get())) {
                const Bounds b = col->bounds();
                lo = glm::min(lo, b.min());
                hi = glm::max(hi, b.max());
            }
        for (const SceneObject* child : o.children()) collectBounds(*child, lo, hi);
    }

    Engine& engine_;
    ScreenModel& out_;
    // Null until world() has run, and afterwards if there is no main camera; the planes below mean
    // something only when it is set.
    const Camera* camera_ = nullptr;
    std::array<Plane, 6> planes_{};
};

}  // namespace

// These strings go into the JSON as "kind", so changing one changes the output format.
std::string_view shapeKindName(ShapeKind k) {
    switch (k) {
        case ShapeKind::Box: return "box";
        case ShapeKind::Sphere: return "sphere";
        case ShapeKind::Capsule: return "capsule";
        case ShapeKind::Mesh: return "mesh";
    }
    return "box";
}

std::string_view uiKindName(UiKind k) {
    switch (k) {
        case UiKind::Image: return "image";
        case UiKind::RawImage: return "rawImage";
        case UiKind::Text: return "text";
        case UiKind::Button: return "button";
        case UiKind::Dropdown: return "dropdown";
    }
    return "image";
}

// The Builder is a temporary, so nothing but the storage inside out is carried from one call to
// the next.
void buildScreenModel(Engine& engine, ScreenModel& out) { Builder(engine, out).run(); }

}  // namespace platform::screen
