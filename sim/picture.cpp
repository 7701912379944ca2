// The top view of the active scene: x to the right, z up the picture. Colliders are outlines, visible
// meshes (the vision cones) are filled in their material's colour, objects are labelled dots and the main
// camera's view is a wedge. UI objects (under a canvas) live in screen pixels and are left out. A navigation
// mesh is a faint blue underlay, and each navigation agent's path from where it stands is a dashed line.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/input/rect.h"
#include "platform/nav/navigation.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/colliders.h"
#include "platform/render/camera.h"
#include "platform/render/debug_draw.h"
#include "platform/render/mesh.h"
#include "sim/picture_file.h"
#include "sim/runner.h"
#include "sim/screen_picture.h"

namespace sim {

using platform::SceneObject;
using platform::Vec2;
using platform::Vec3;

namespace {

// A shape in scene units, not pixels. Two points make an open line, more are closed into an
// outline or fill; with `triangles` set, the points are read three at a time.
struct Poly {
    std::vector<Vec2> points;  // x, z
    platform::Color color;
    bool filled = false;
    bool triangles = false;  // points are triangles, filled as one shape (no seams between them)
};
struct Circle {
    Vec2 center;
    float radius;
};
struct Dot {
    Vec2 at;
    std::string label;
};

// The result's y holds the world's z, so every later `.y` on a Vec2 is a depth in the scene, not a
// height.
Vec2 xz(Vec3 v) { return {v.x, v.z}; }

bool isUi(const SceneObject& o) { return platform::Canvas::rootOf(o) != nullptr; }

// Absolute values keep a mirrored object's radius positive: a scale of (1, -3, 2) gives 3.
float maxScale(const SceneObject& o) {
    Vec3 s = glm::abs(o.lossyScale());
    return std::max({s.x, s.y, s.z});
}

class View {
public:
    // Call order is collect, layout, draw, once each on a new View: the lists and bounds only grow
    // and are not reset here. Shapes and names are copied, so drawing no longer needs the scene's
    // objects.
    void collect(platform::Engine& engine) {
        const platform::SceneInfo& active = engine.activeScene();
        for (auto& owned : engine.allObjects()) {
            const SceneObject& o = *owned;
            if (!o.alive() || !o.activeInHierarchy() || isUi(o)) continue;
            // The active scene and the objects kept across loads.
            const platform::SceneInfo& s = o.scene();
            if (!(s == active) && !(s == engine.persistentScene())) continue;
            // Each component takes the first branch that matches, and other kinds add nothing. A
            // character controller's centre is added to the position without rotation or scale,
            // and its radius is used as it is, unlike the sphere's.
            for (auto& c : o.components()) {
                if (auto* box = dynamic_cast<const platform::BoxCollider*>(c.get()))
                    addBox(o, *box);
                else if (auto* sph = dynamic_cast<const platform::SphereCollider*>(c.get()))
                    addCircle(xz(o.transformPoint(sph->center)), sph->radius * maxScale(o));
                else if (auto* cap = dynamic_cast<const platform::CapsuleCollider*>(c.get()))
                    addCapsule(o, *cap);
                else if (auto* cc = dynamic_cast<const platform::CharacterController*>(c.get()))
                    addCircle(xz(o.position() + cc->center), cc->radius);
                else if (auto* mr = dynamic_cast<const platform::MeshRenderer*>(c.get()))
                    addMesh(o, *mr);
            }
            // An object without any collider or mesh still gets a dot, and the dot counts toward
            // the picture's bounds.
            dots_.push_back({xz(o.position()), o.name()});
            extend(dots_.back().at);
        }
        if (auto* nav = engine.findSystem<platform::Navigation>(); nav && nav->hasMesh()) {
            std::vector<Vec3> points;
            nav->meshTriangles(points);
            Poly mesh;
            mesh.color = {0.25f, 0.55f, 0.95f, 0.14f};
            mesh.filled = mesh.triangles = true;
            for (Vec3 v : points) mesh.points.push_back(xz(v));
            // Polygons are painted in list order, so the front of the list is the bottom layer.
            // Going round addPoly also leaves the bounds alone: a large navigation mesh does not
            // shrink the rest of the scene.
            polys_.insert(polys_.begin(), std::move(mesh));
            if (auto* agents = engine.findSystem<platform::NavAgents>())
                for (const platform::NavAgent* a : agents->all())
                    if (nav->agentPath(*a, points)) {
                        Poly path;
                        path.color = {0.85f, 0.4f, 0.05f, 0.9f};
                        // drawInside starts each path at its first point without checking, so a
                        // path stored in paths_ must hold at least one.
                        for (Vec3 v : points) path.points.push_back(xz(v));
                        paths_.push_back(std::move(path));
                    }
        }
        // Debug lines do not extend the bounds either; parts outside the frame are clipped away.
        if (auto* dd = engine.findSystem<platform::DebugDraw>())
            for (auto& l : dd->lines()) lines_.push_back({{xz(l.from), xz(l.to)}, l.color, false});
        if (auto* cam = platform::Camera::main(engine)) {
            const SceneObject& o = cam->object();
            Vec3 f = o.forward();
            Vec2 dir(f.x, f.z);
            // A camera looking straight up or down has no direction on the ground, and normalising
            // a zero vector would give NaN. Such a camera gets no wedge.
            if (glm::length(dir) > 1e-5f) {
                dir = glm::normalize(dir);
                // Turns the vertical field of view into half the horizontal one, in radians. With
                // 60 degrees and an aspect of 16:9, tan(30°) * 1.778 is 1.026, so the half angle
                // is about 45.7 degrees.
                float half = std::atan(std::tan(glm::radians(cam->fieldOfView) * 0.5f) * cam->aspect());
                hasCamera_ = true;
                camera_ = xz(o.position());
                cameraDir_ = dir;
                // The cap, about 86 degrees, keeps both edges of the wedge pointing ahead of the
                // camera.
                cameraHalf_ = std::min(half, 1.5f);
                extend(camera_);
            }
        }
    }

    // Fits the picture around what was collected; width() and height() are known from here on.
    void layout() {
        // The bounds start inverted, so lo above hi means nothing was collected; a 10 by 10 square
        // around the origin stands in. The comma puts both assignments under the condition.
        if (lo_.x > hi_.x) lo_ = {-5, -5}, hi_ = {5, 5};
        if (hasCamera_) {
            // The wedge's length follows the scene's size, and the frame then takes the wedge in as well.
            const Vec2 scene = hi_ - lo_;
            // A 20 by 10 scene gives a wedge 7 units long. The length must be set before the
            // wedgeEnd calls below, which multiply by it.
            wedgeLength_ = std::max({scene.x, scene.y, 1.0f}) * 0.35f;
            extend(wedgeEnd(-cameraHalf_));
            extend(wedgeEnd(cameraHalf_));
            extend(wedgeEnd(0));
        }
        Vec2 size = hi_ - lo_;
        // The floor of 1 gives a lone point a margin of 0.05 on each side, so the division for
        // scale_ never meets a zero extent. For a 20 by 10 scene the margin is 1, the frame 22 by
        // 12, the scale about 40.9 pixels per unit and the picture about 980 by 571 pixels.
        float extent = std::max({size.x, size.y, 1.0f});
        lo_ -= Vec2(extent * 0.05f), hi_ += Vec2(extent * 0.05f);
        size = hi_ - lo_;
        extent = std::max(size.x, size.y);
        scale_ = 900.0 / extent;
        width_ = static_cast<int>(std::ceil(size.x * scale_)) + 2 * kMargin;
        height_ = static_cast<int>(std::ceil(size.y * scale_)) + 2 * kMargin;
        // Merging compares pixel positions, so it has to wait until the bounds and the scale are
        // final.
        mergeLabels();
        // Labels run to the right of their dots: widen the picture until the longest one fits.
        {
            // The real surface is created only after the width is known, so text is measured on a
            // throwaway one with the same font. Widening leaves scale_ and lo_ untouched, so
            // positions already computed stay valid.
            cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
            cairo_t* measure = cairo_create(scratch);
            setLabelFont(measure);
            double right = 0;
            for (const Dot& d : labels_) {
                cairo_text_extents_t ext;
                cairo_text_extents(measure, d.label.c_str(), &ext);
                right = std::max(right, px(d.at) + 5 + ext.x_advance);
            }
            cairo_destroy(measure);
            cairo_surface_destroy(scratch);
            width_ = std::max(width_, static_cast<int>(std::ceil(right)) + 10);
        }
    }
    int width() const { return width_; }
    int height() const { return height_; }

    // The clip keeps long text and stray lines inside this panel, as the screen view may sit
    // directly to its right. Save and restore also keep the font, dash and line width from leaking
    // into that view.
    void draw(cairo_t* cr, const std::string& title) {
        cairo_save(cr);
        cairo_rectangle(cr, 0, 0, width_, height_);
        cairo_clip(cr);
        drawInside(cr, title);
        cairo_restore(cr);
    }

private:
    static constexpr int kMargin = 40;

    static void setLabelFont(cairo_t* cr) {
        cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, 11);
    }
    // Objects on the same spot (children at their parent's origin) share one label line: "Enemy2, FOV".
    void mergeLabels() {
        // Entry i of `spots` belongs to entry i of labels_, so both must grow together. Positions
        // are rounded to whole pixels: 100.2 and 100.4 merge, 100.4 and 100.6 do not. The first
        // dot on a spot sets where the label stands.
        labels_.clear();
        std::vector<std::pair<long, long>> spots;
        for (const Dot& d : dots_) {
            const std::pair<long, long> spot{std::lround(px(d.at)), std::lround(py(d.at))};
            auto same = std::find(spots.begin(), spots.end(), spot);
            if (same != spots.end()) {
                labels_[static_cast<size_t>(same - spots.begin())].label += ", " + d.label;
                continue;
            }
            spots.push_back(spot);
            labels_.push_back(d);
        }
    }
    // Rotates the camera's direction and goes wedgeLength_ along it. Facing (0, 1), an angle of 90
    // degrees gives (1, 0), which is to the right in the picture.
    Vec2 wedgeEnd(float angle) const {
        const float c = std::cos(angle), s = std::sin(angle);
        // Turning toward +x is a positive angle about the up axis.
        const Vec2 d(cameraDir_.x * c + cameraDir_.y * s, -cameraDir_.x * s + cameraDir_.y * c);
        return camera_ + d * wedgeLength_;
    }

    // One NaN or infinite position would spoil the scale of the whole picture, so such points do
    // not count.
    void extend(Vec2 p) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
        lo_ = glm::min(lo_, p);
        hi_ = glm::max(hi_, p);
    }
    void addPoly(Poly p) {
        for (auto& v : p.points) extend(v);
        polys_.push_back(std::move(p));
    }
    void addCircle(Vec2 c, float r) {
        circles_.push_back({c, r});
        extend(c - Vec2(r));
        extend(c + Vec2(r));
    }
    void addBox(const SceneObject& o, const platform::BoxCollider& b) {
        Poly p{{}, {0.1f, 0.3f, 0.8f, 1}, false};
        // The signs walk around the rectangle; another order would draw crossing diagonals. The
        // corners lie at the box's middle height, so a tilted box shows that slice and not its
        // full shadow.
        for (auto [sx, sz] : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, 1}})
            p.points.push_back(xz(o.transformPoint(b.center + Vec3(sx * b.size.x, 0, sz * b.size.z) * 0.5f)));
        addPoly(std::move(p));
    }
    void addCapsule(const SceneObject& o, const platform::CapsuleCollider& c) {
        Vec3 axis(0.0f);
        // Directions 0, 1 and 2 are x, y and z; the clamp keeps another value from indexing
        // outside the vector.
        axis[std::clamp(c.direction, 0, 2)] = 1;
        float r = c.radius * maxScale(o);
        // Distance from the centre to the centre of each round end: height 2 and radius 0.5 give
        // 0.5. A height of at most twice the radius gives 0, which leaves a sphere.
        float core = std::max(0.0f, c.height * 0.5f - c.radius);
        Vec2 a = xz(o.transformPoint(c.center - axis * core)), b = xz(o.transformPoint(c.center + axis * core));
        addCircle(a, r);
        addCircle(b, r);
        Vec2 d = b - a;
        // An upright capsule has both ends on one spot, so its circles coincide and there are no
        // sides to draw. Otherwise the sides are the centre line shifted by the radius to the left
        // and right.
        if (glm::length(d) > 1e-5f) {
            Vec2 n = glm::normalize(Vec2(-d.y, d.x)) * r;
            addPoly({{a + n, b + n}, {0.1f, 0.3f, 0.8f, 1}, false});
            addPoly({{a - n, b - n}, {0.1f, 0.3f, 0.8f, 1}, false});
        }
    }
    void addMesh(const SceneObject& o, const platform::MeshRenderer& r) {
        // The gate before mesh() is dereferenced below; keep it first.
        if (!r.visible()) return;
        const platform::Mesh* m = r.mesh();
        platform::Color color = r.material ? r.material->color : platform::Color{0.5f, 0.5f, 0.5f, 0.5f};
        auto v = m->vertices();
        auto t = m->triangles();
        Poly p{{}, color, true, true};
        // Indices left over after the last full triangle are ignored.
        for (size_t i = 0; i + 2 < t.size(); i += 3)
            for (size_t k = 0; k < 3; ++k) p.points.push_back(xz(o.transformPoint(v[static_cast<size_t>(t[i + k])])));
        if (!p.points.empty()) addPoly(std::move(p));
    }

    double px(Vec2 p) const { return kMargin + (p.x - lo_.x) * scale_; }
    // Cairo's y grows downward, so z is measured from the upper bound: hi_.y lands on the top
    // margin, 40 pixels down.
    double py(Vec2 p) const { return kMargin + (hi_.y - p.y) * scale_; }

    // Later steps paint over earlier ones: wedge, polygons, circles, agent paths, debug lines,
    // labels, then title and scale bar.
    void drawInside(cairo_t* cr, const std::string& title) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_set_line_width(cr, 1.5);
        if (hasCamera_) {
            Vec2 l = wedgeEnd(-cameraHalf_), r = wedgeEnd(cameraHalf_);
            cairo_move_to(cr, px(camera_), py(camera_));
            cairo_line_to(cr, px(l), py(l));
            cairo_line_to(cr, px(r), py(r));
            cairo_close_path(cr);
            cairo_set_source_rgba(cr, 0.95, 0.75, 0.1, 0.18);
            // Preserving the path lets the stroke below outline the same wedge.
            cairo_fill_preserve(cr);
            cairo_set_source_rgba(cr, 0.8, 0.55, 0.0, 0.9);
            cairo_stroke(cr);
        }
        for (auto& p : polys_) {
            if (p.triangles) {
                for (size_t i = 0; i + 2 < p.points.size(); i += 3) {
                    cairo_move_to(cr, px(p.points[i]), py(p.points[i]));
                    cairo_line_to(cr, px(p.points[i + 1]), py(p.points[i + 1]));
                    cairo_line_to(cr, px(p.points[i + 2]), py(p.points[i + 2]));
                    cairo_close_path(cr);
                }
                // A single fill applies the colour's alpha once, even where triangles that turn
                // the same way overlap; even-odd filling would leave holes there.
                cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
                cairo_set_source_rgba(cr, p.color.r, p.color.g, p.color.b, p.color.a);
                cairo_fill(cr);
                continue;
            }
            if (p.points.size() < 2) continue;
            cairo_move_to(cr, px(p.points[0]), py(p.points[0]));
            for (size_t i = 1; i < p.points.size(); ++i) cairo_line_to(cr, px(p.points[i]), py(p.points[i]));
            // Two-point shapes, such as a capsule's sides, stay open.
            if (p.points.size() > 2) cairo_close_path(cr);
            cairo_set_source_rgba(cr, p.color.r, p.color.g, p.color.b, p.color.a);
            if (p.filled)
                cairo_fill(cr);
            else
                cairo_stroke(cr);
        }
        cairo_set_source_rgba(cr, 0.1, 0.3, 0.8, 1);
        for (auto& c : circles_) {
            cairo_new_sub_path(cr);
            cairo_arc(cr, px(c.center), py(c.center), c.radius * scale_, 0, 2 * M_PI);
            cairo_stroke(cr);
        }
        const double dash[] = {6.0, 4.0};
        cairo_set_dash(cr, dash, 2, 0);
        for (auto& p : paths_) {
            cairo_move_to(cr, px(p.points[0]), py(p.points[0]));
            for (size_t i = 1; i < p.points.size(); ++i) cairo_line_to(cr, px(p.points[i]), py(p.points[i]));
            cairo_set_source_rgba(cr, p.color.r, p.color.g, p.color.b, p.color.a);
            cairo_stroke(cr);
        }
        // Without this the debug lines and the scale bar would be dashed too.
        cairo_set_dash(cr, nullptr, 0, 0);
        cairo_set_line_width(cr, 0.75);
        for (auto& l : lines_) {
            // The line's own alpha is replaced by a fixed 0.6.
            cairo_set_source_rgba(cr, l.color.r, l.color.g, l.color.b, 0.6);
            cairo_move_to(cr, px(l.points[0]), py(l.points[0]));
            cairo_line_to(cr, px(l.points[1]), py(l.points[1]));
            cairo_stroke(cr);
        }
        setLabelFont(cr);
        for (auto& d : labels_) {
            cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
            cairo_new_path(cr);  // showing text leaves a current point the arc would join
            cairo_arc(cr, px(d.at), py(d.at), 3, 0, 2 * M_PI);
            cairo_fill(cr);
            // The 5 pixel offset is the one layout() allowed for when it widened the picture;
            // change both together.
            cairo_move_to(cr, px(d.at) + 5, py(d.at) - 5);
            cairo_show_text(cr, d.label.c_str());
        }
        cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
        cairo_set_font_size(cr, 13);
        cairo_move_to(cr, 10, 20);
        cairo_show_text(cr, title.c_str());
        // Scale bar: one metre, or ten when a metre is too short to see.
        double metres = scale_ < 20 ? 10 : 1;
        cairo_set_line_width(cr, 2);
        cairo_move_to(cr, 10, height_ - 12);
        // At 9 pixels per metre the bar stands for 10 m and is 90 pixels long.
        cairo_line_to(cr, 10 + metres * scale_, height_ - 12);
        cairo_stroke(cr);
        cairo_set_font_size(cr, 10);
        cairo_move_to(cr, 14 + metres * scale_, height_ - 8);
        cairo_show_text(cr, metres == 1 ? "1 m" : "10 m");
    }

    std::vector<Poly> polys_;
    std::vector<Poly> lines_;
    std::vector<Poly> paths_;  // open polylines
    std::vector<Circle> circles_;
    std::vector<Dot> dots_;
    std::vector<Dot> labels_;  // dots_ with those on one spot merged
    float wedgeLength_ = 1;
    // Inverted on purpose, so the first point extended sets both corners.
    Vec2 lo_{1e30f}, hi_{-1e30f};
    double scale_ = 1;
    int width_ = 0, height_ = 0;
    bool hasCamera_ = false;
    Vec2 camera_{0.0f}, cameraDir_{0, 1};
    float cameraHalf_ = 0.5f;
};

std::string topTitle(platform::Engine& engine) {
    char title[160];
    // A long scene name is cut to fit the buffer, and the text stays terminated.
    std::snprintf(title, sizeof title, "%s  %.3fs  f%lld  (top view: x right, z up)", engine.activeScene().name.c_str(),
                  engine.time().unscaledTime, static_cast<long long>(engine.time().frameCount));
    return title;
}

}  // namespace

bool writeTopView(platform::Engine& engine, const std::filesystem::path& file, std::string& error) {
    return writePicture(engine, file, PictureView::Top, error);
}

// Draws the top view, the screen view, or both side by side with the top view on the left. Both
// sizes are worked out first, because writeDrawing needs them to create the surface before it
// calls back.
bool writePicture(platform::Engine& engine, const std::filesystem::path& file, PictureView view, std::string& error) {
    View top;
    const bool withTop = view != PictureView::Screen, withScreen = view != PictureView::Top;
    if (withTop) {
        top.collect(engine);
        top.layout();
    }
    const std::string title = withTop ? topTitle(engine) : std::string();
    platform::screen::ScreenModel model;
    if (withScreen) platform::screen::buildScreenModel(engine, model);
    ScreenPainter painter;
    const int topWidth = withTop ? top.width() : 0;
    const int width = topWidth + (withScreen ? model.width : 0);
    const int height = std::max(withTop ? top.height() : 0, withScreen ? model.height : 0);
    return writeDrawing(
        file, width, height,
        [&](cairo_t* cr) {
            // The panels can differ in height, and the strip below the shorter one would otherwise
            // stay transparent.
            if (withTop && withScreen) {
                cairo_set_source_rgb(cr, 1, 1, 1);
                cairo_paint(cr);
            }
            if (withTop) top.draw(cr, title);
            if (withScreen) {
                cairo_save(cr);
                cairo_translate(cr, topWidth, 0);
                painter.draw(cr, model);
                cairo_restore(cr);
            }
        },
        error);
}

}  // namespace sim
