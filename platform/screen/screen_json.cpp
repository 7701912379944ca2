/*
 * Turns a finished ScreenModel into an ordered JSON tree and reads nothing but the model. Small
 * helpers round numbers and pack vectors, colours and rectangles into arrays; item3d() and
 * item2d() write one element each, and toJson() puts the sections together. Keys come out in the
 * order they are inserted, so moving a statement changes the text. Parts that may be absent, such
 * as the camera, are written as null and keep their key.
 */
#include "platform/screen/screen_json.h"

#include <cmath>

namespace platform::screen {

namespace {

using Json = nlohmann::ordered_json;

// To `perUnit` steps of one: dividing by a power of ten gives the double nearest the short decimal.
double rounded(double v, double perUnit) {
    // For example, 0.1f is about 0.1000000015 as a double; times 1e4 and rounded it is 1000, and
    // 1000 / 1e4 is the double that prints as 0.1.
    double r = std::round(v * perUnit) / perUnit;
    // With perUnit 1e4, -0.00003 rounds to negative zero, which compares equal to 0 and is
    // replaced by plain 0.0.
    return r == 0 ? 0.0 : r;  // no "-0.0"
}
double world(float v) { return rounded(v, 1e4); }
double pixels(float v) { return rounded(v, 100); }

Json vec(Vec3 v) { return Json::array({world(v.x), world(v.y), world(v.z)}); }
// The scalar part w goes last, so a reader whose quaternion type takes w first has to reorder.
Json quat(Quat q) { return Json::array({world(q.x), world(q.y), world(q.z), world(q.w)}); }
Json color(Color c) { return Json::array({world(c.r), world(c.g), world(c.b), world(c.a)}); }
Json rect(const ScreenRect& r) { return Json::array({pixels(r.x), pixels(r.y), pixels(r.width), pixels(r.height)}); }

std::string_view alignmentName(TextAlignment a) {
    // A linear search through the enum's name table; a value that is not in the table falls
    // through to "center".
    for (const auto& n : EnumNames<TextAlignment>::values)
        if (n.value == static_cast<int>(a)) return n.name;
    return "center";
}

// The networks' names as the ad networks spell them on screen.
std::string_view networkLabel(ads::Network n) { return n == ads::Network::AdMob ? "AdMob" : "ironSource"; }

// Writes the keys common to all shapes first, then those that only this kind uses, so a reader has
// to look at "kind" before the rest. The model is needed as well because a mesh item holds only
// ranges into its shared vertex and index lists.
Json item3d(const ScreenModel& m, const Item3D& it) {
    Json j = {{"kind", shapeKindName(it.kind)}, {"object", it.object},    {"position", vec(it.position)},
              {"rotation", quat(it.rotation)},  {"scale", vec(it.scale)}, {"color", color(it.color)}};
    switch (it.kind) {
        case ShapeKind::Box:
            j["center"] = vec(it.center);
            j["size"] = vec(it.size);
            break;
        case ShapeKind::Sphere:
            j["center"] = vec(it.center);
            j["radius"] = world(it.radius);
            break;
        case ShapeKind::Capsule:
            j["center"] = vec(it.center);
            j["radius"] = world(it.radius);
            j["height"] = world(it.height);
            j["direction"] = it.direction;
            break;
        // Vertices are flattened to three numbers each, so vertex k starts at element 3 * k. They
        // are already in world space: the position, rotation and scale written above must not be
        // applied to them again.
        case ShapeKind::Mesh: {
            Json vertices = Json::array(), triangles = Json::array();
            for (uint32_t i = 0; i < it.vertexCount; ++i) {
                Vec3 v = m.meshVertices[it.firstVertex + i];
                vertices.push_back(world(v.x));
                vertices.push_back(world(v.y));
                vertices.push_back(world(v.z));
            }
            // The indices count from the item's own first vertex, so they fit the slice written
            // here without any shift.
            for (uint32_t i = 0; i < it.indexCount; ++i) triangles.push_back(m.meshIndices[it.firstIndex + i]);
            j["vertices"] = std::move(vertices);
            j["triangles"] = std::move(triangles);
            break;
        }
    }
    // Written only when true; a missing key means the collider is not a trigger.
    if (it.kind != ShapeKind::Mesh && it.trigger) j["trigger"] = true;
    return j;
}

// The "canvas" number is an index into the "canvases" array that toJson() writes beside the items,
// so both lists have to keep the model's order.
Json item2d(const Item2D& it) {
    Json j = {{"kind", uiKindName(it.kind)}, {"canvas", it.canvas}, {"object", it.object}, {"rect", rect(it.rect)}};
    switch (it.kind) {
        case UiKind::Image: j["color"] = color(it.color); break;
        case UiKind::RawImage:
            j["color"] = color(it.color);
            j["texture"] = it.texture;
            break;
        case UiKind::Text:
            j["text"] = it.text;
            j["fontSize"] = it.fontSize;
            j["alignment"] = alignmentName(it.alignment);
            j["color"] = color(it.color);
            break;
        case UiKind::Button: j["interactable"] = it.interactable; break;
        case UiKind::Dropdown:
            j["selected"] = it.selected;
            j["options"] = it.optionCount;
            // Empty when the selected index is outside the option list; "selected" still carries
            // the index as it was.
            j["text"] = it.text;
            break;
    }
    return j;
}

}  // namespace

Json toJson(const ScreenModel& m) {
    Json j;
    j["screen"] = Json::array({m.width, m.height});
    j["frame"] = m.frame;
    // Times keep six decimals, finer than the four of world values.
    j["time"] = rounded(m.time, 1e6);
    j["gameTime"] = rounded(m.gameTime, 1e6);
    j["scene"] = m.scene;

    // Stays null when the model has no camera, so the key is there either way.
    Json camera = nullptr;
    if (m.camera.present)
        camera = {{"object", m.camera.object},
                  {"position", vec(m.camera.position)},
                  {"rotation", quat(m.camera.rotation)},
                  {"euler", vec(m.camera.eulerAngles)},
                  {"fieldOfView", world(m.camera.fieldOfView)},
                  {"near", world(m.camera.near)},
                  {"far", world(m.camera.far)}};
    Json items = Json::array();
    for (const auto& it : m.items3d) items.push_back(item3d(m, it));
    // The finished parts are moved into the tree, which spares a deep copy of long vertex arrays;
    // they are not to be used after this.
    j["world"] = {{"camera", std::move(camera)}, {"items", std::move(items)}};

    Json canvases = Json::array();
    for (const auto& c : m.canvases)
        canvases.push_back(
            {{"object", c.object}, {"renderMode", c.renderMode == RenderMode::Overlay ? "overlay" : "camera"}});
    Json elements = Json::array();
    for (const auto& it : m.items2d) elements.push_back(item2d(it));
    j["ui"] = {{"canvases", std::move(canvases)}, {"items", std::move(elements)}};

    Json banners = Json::array();
    for (const auto& b : m.banners)
        banners.push_back({{"network", networkLabel(b.network)},
                           {"format", ads::adFormatName(b.format)},
                           {"position", b.position},
                           {"unitId", b.unitId},
                           {"rect", rect(b.rect)}});
    Json full = nullptr;
    // The optional format is the sign that an advert is up; without it the other fields hold only
    // defaults and null is written.
    if (m.fullScreen.format)
        full = {{"format", ads::adFormatName(*m.fullScreen.format)},
                {"network", networkLabel(m.fullScreen.network)},
                {"secondsShown", rounded(m.fullScreen.secondsShown, 1e3)},
                {"rewardPending", m.fullScreen.rewardPending}};
    Json natives = Json::array();
    for (const auto& n : m.natives) {
        // The rectangle is read only when hasRect is set, since otherwise the model does not
        // promise a meaningful value there.
        Json p = {{"panel", n.panel},
                  {"headline", n.headline},
                  {"advertiser", n.advertiser},
                  {"callToAction", n.callToAction},
                  {"rect", n.hasRect ? rect(n.rect) : Json(nullptr)}};
        natives.push_back(std::move(p));
    }
    j["ads"] = {{"banners", std::move(banners)}, {"fullScreen", std::move(full)}, {"natives", std::move(natives)}};
    return j;
}

}  // namespace platform::screen
