/*
 * Paints a screen model onto a cairo context: sky, 3D world, native panels, canvas items, banners
 * and last a full-screen ad, each layer covering the ones before. For the world, drawWorld sets
 * camera_, fills the floor, and has the shapes cut into flat polygons that addPolygon culls,
 * clips, shades and projects into faces_ and points_. The faces are then sorted by depth and
 * filled from far to near, with no depth buffer. camera_ must be set before any of these helpers
 * run, and scratch_, clipped_ and shape_ are work buffers overwritten from call to call, so one
 * painter draws one picture at a time.
 */
#include "sim/screen_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace sim {

using platform::Color;
using platform::Quat;
using platform::Vec2;
using platform::Vec3;
namespace screen = platform::screen;

namespace {

constexpr Color kSky{0.07f, 0.08f, 0.1f, 1};
constexpr Color kFloor{0.2f, 0.18f, 0.16f, 1};
// Light from above, a little from the left and from behind a camera looking along +z.
const Vec3 kLight = glm::normalize(Vec3(-0.35f, 0.85f, -0.4f));
// Together with kCapRings this puts neighbouring points of a sphere 30 degrees apart both around
// and from pole to pole. addRound makes 8 rings of 12 points, 96 in all.
constexpr int kSlices = 12;         // around a sphere or capsule
constexpr int kCapRings = 3;        // per half sphere
constexpr float kFloorReach = 120;  // metres around the camera

constexpr Color kAdMobColor{0.1f, 0.42f, 0.86f, 1};
constexpr Color kIronSourceColor{0.9f, 0.4f, 0.12f, 1};

// A two-way choice: whatever is not the first network gets the second one's colour. networkLabel
// decides the same way, so a new network needs a change in both.
Color networkColor(platform::ads::Network n) {
    return n == platform::ads::Network::AdMob ? kAdMobColor : kIronSourceColor;
}
const char* networkLabel(platform::ads::Network n) {
    return n == platform::ads::Network::AdMob ? "AdMob" : "ironSource";
}

// Scales the colour channels and leaves alpha alone, so shading does not change how translucent a
// face is.
Color shaded(Color c, float light) { return {c.r * light, c.g * light, c.b * light, c.a}; }

void setColor(cairo_t* cr, Color c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

// A model rectangle (bottom-left origin) in cairo's top-left pixels.
struct Box {
    double x, y, w, h;
};
// On a screen 720 high, a rectangle with y = 20 and height 100 gets its top edge at 720 - 20 - 100
// = 600 and its bottom edge at 700.
Box toCairo(const screen::ScreenRect& r, int screenHeight) {
    return {r.x, screenHeight - r.y - r.height, r.width, r.height};
}

// Lays down a path and leaves filling or stroking to the caller. The radius is held to half the
// shorter side, so opposite corners cannot overlap: a box 10 high asked for 8 gets 5. Tiny radii
// fall back to a plain rectangle.
void roundedRect(cairo_t* cr, const Box& b, double radius) {
    radius = std::min({radius, b.w / 2, b.h / 2});
    if (radius <= 0.5) {
        cairo_rectangle(cr, b.x, b.y, b.w, b.h);
        return;
    }
    // Starts afresh, so that no line is drawn from an earlier current point to the first arc.
    // cairo joins each arc to the end of the one before, which supplies the straight sides.
    cairo_new_sub_path(cr);
    cairo_arc(cr, b.x + b.w - radius, b.y + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, b.x + b.w - radius, b.y + b.h - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, b.x + radius, b.y + b.h - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, b.x + radius, b.y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

enum class Weight { Normal, Bold };

// A line of text inside a box, shrunk to fit its width, placed by the alignment.
void label(cairo_t* cr, std::string_view text, const Box& b, double size, platform::TextAlignment align, Color color,
           Weight weight = Weight::Normal) {
    if (text.empty() || size <= 0) return;
    // cairo wants a string that ends in a zero byte, which a string_view need not have, so the
    // text is copied with one byte kept for the terminator.
    char buf[512];
    const size_t n = std::min(text.size(), sizeof buf - 1);
    text.copy(buf, n);
    buf[n] = 0;
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL,
                           weight == Weight::Bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t te;
    cairo_text_extents(cr, buf, &te);
    // The padding is 5% of the width but at most 6: a box 80 wide gets 4, one 200 wide gets 6.
    // Text 300 wide in the latter has 188 to fit into, so its size is multiplied by 188/300, about
    // 0.63. One step is enough because the width grows nearly in proportion to the size; the
    // extents are then measured again for the placement below. Height is not fitted.
    const double pad = std::min(6.0, b.w * 0.05);
    if (b.w > 0 && te.x_advance > b.w - 2 * pad && te.x_advance > 0) {
        size *= (b.w - 2 * pad) / te.x_advance;
        cairo_set_font_size(cr, size);
        cairo_text_extents(cr, buf, &te);
    }
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    // Relies on the nine alignments being numbered 0..8 in that order: 5 gives column 2 and row 1,
    // the right of the middle row.
    const int a = static_cast<int>(align);
    const int column = a % 3, row = a / 3;  // the enumeration runs top row first, left to right
    double x = column == 0 ? b.x + pad : column == 1 ? b.x + (b.w - te.x_advance) / 2 : b.x + b.w - pad - te.x_advance;
    // y is the baseline, not the top of the text. In the middle row, an ascent of 15 and a descent
    // of 5 around a centre of 50 put it at 55, so the line spans 40 to 60.
    double y = row == 0   ? b.y + pad + fe.ascent
               : row == 1 ? b.y + b.h / 2 + (fe.ascent - fe.descent) / 2
                          : b.y + b.h - pad - fe.descent;
    cairo_move_to(cr, x, y);
    // The text is taken as an outline rather than shown directly, so that the same path can be
    // stroked for the halo and then filled.
    cairo_text_path(cr, buf);
    // Dark labels get a thin light halo, so that they read on the dark world as well as on light panels.
    if (0.3f * color.r + 0.59f * color.g + 0.11f * color.b < 0.5f) {
        // The stroke is centred on the outline and drawn first; the fill then covers its inner
        // half, leaving the glyphs their true shape.
        cairo_set_line_width(cr, std::max(1.5, size * 0.1));
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.5 * color.a);
        cairo_stroke_preserve(cr);
    }
    setColor(cr, color);
    cairo_fill(cr);
}

// Draws one element over whatever is already there, so overlapping elements depend on the order of
// the model's list.
void drawCanvasItem(cairo_t* cr, const screen::Item2D& it, int screenHeight) {
    const Box b = toCairo(it.rect, screenHeight);
    switch (it.kind) {
        case screen::UiKind::Image:
            if (it.color.a <= 0) return;
            roundedRect(cr, b, 8);
            setColor(cr, it.color);
            // Keeps the path, so that the edge is stroked along the same outline.
            cairo_fill_preserve(cr);
            // Elements without pictures of their own are told apart by their edges.
            cairo_set_source_rgba(cr, 0, 0, 0, 0.3 * it.color.a);
            cairo_set_line_width(cr, 1.5);
            cairo_stroke(cr);
            return;
        case screen::UiKind::RawImage: {
            if (it.texture.empty() || it.color.a <= 0) return;
            // No pixels in a headless texture: a framed placeholder that names it.
            cairo_rectangle(cr, b.x, b.y, b.w, b.h);
            setColor(cr, shaded(it.color, 0.8f));
            cairo_fill_preserve(cr);
            cairo_set_source_rgba(cr, 0.3, 0.3, 0.3, 0.8);
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
            // The stroke above used up the frame's path, so the two diagonals form a path of their
            // own.
            cairo_move_to(cr, b.x, b.y);
            cairo_line_to(cr, b.x + b.w, b.y + b.h);
            cairo_move_to(cr, b.x + b.w, b.y);
            cairo_line_to(cr, b.x, b.y + b.h);
            cairo_stroke(cr);
            label(cr, it.texture, b, std::min(12.0, b.h * 0.3), platform::TextAlignment::Bottom,
                  {0.15f, 0.15f, 0.15f, 1});
            return;
        }
        case screen::UiKind::Text: label(cr, it.text, b, it.fontSize, it.alignment, it.color); return;
        case screen::UiKind::Button:
            // A button adds nothing while it can be used. When it cannot, a translucent grey is
            // laid over what earlier items drew there.
            if (!it.interactable) {
                roundedRect(cr, b, 8);
                cairo_set_source_rgba(cr, 0.45, 0.45, 0.45, 0.6);
                cairo_fill(cr);
            }
            return;
        case screen::UiKind::Dropdown: {
            // A triangle pointing down near the right edge. For a box 40 high s is 12: the
            // triangle is 24 wide and 12 high and ends 6 short of the edge.
            const double s = std::min(b.h * 0.3, 14.0);
            cairo_move_to(cr, b.x + b.w - 2.5 * s, b.y + b.h / 2 - s / 2);
            cairo_line_to(cr, b.x + b.w - 0.5 * s, b.y + b.h / 2 - s / 2);
            cairo_line_to(cr, b.x + b.w - 1.5 * s, b.y + b.h / 2 + s / 2);
            cairo_close_path(cr);
            cairo_set_source_rgba(cr, 0.2, 0.2, 0.2, 1);
            cairo_fill(cr);
            return;
        }
    }
}

void drawBanner(cairo_t* cr, const screen::BannerItem& banner, int screenHeight) {
    const Box b = toCairo(banner.rect, screenHeight);
    cairo_rectangle(cr, b.x, b.y, b.w, b.h);
    setColor(cr, networkColor(banner.network));
    cairo_fill(cr);
    const Color white{1, 1, 1, 1};
    // The two formats share one layout with different proportions. A banner 50 high gets a name
    // size of 21; a medium rectangle 250 high would get 40 and is held to 34.
    const bool mrec = banner.format == platform::ads::AdFormat::Mrec;
    const double big = std::min(b.h * (mrec ? 0.16 : 0.42), 34.0);
    Box top{b.x, b.y, b.w, mrec ? b.h * 0.55 : b.h * 0.62};
    Box bottom{b.x, b.y + top.h, b.w, b.h - top.h};
    // In the medium rectangle the name sits at the bottom of the upper part and the second line at
    // the top of the lower part, so the two stay together at the split however tall the box is.
    label(cr, networkLabel(banner.network), top, big,
          mrec ? platform::TextAlignment::Bottom : platform::TextAlignment::Center, white, Weight::Bold);
    label(cr, mrec ? "test ad: medium rectangle" : "test ad: banner", bottom, big * 0.5, platform::TextAlignment::Top,
          {1, 1, 1, 0.85f});
}

void drawNative(cairo_t* cr, const screen::NativePanel& n, int screenHeight) {
    if (!n.hasRect) return;
    const Box b = toCairo(n.rect, screenHeight);
    roundedRect(cr, b, 4);
    cairo_set_source_rgba(cr, 0.97, 0.96, 0.92, 0.97);
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 0.25, 0.25, 0.25, 1);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    // The panel is laid out in sixths of its height: the headline takes 0 to 2, the advertiser 2
    // to 3.5 and the button 3.9 to 5.6, so they do not overlap.
    const double unit = b.h / 6;
    // The minimum of 12 by 8 pixels keeps the badge visible on small panels. On a panel 120 high
    // it is 28 by 20.
    Box badge{b.x + 3, b.y + 3, std::max(unit * 1.4, 12.0), std::max(unit, 8.0)};
    cairo_rectangle(cr, badge.x, badge.y, badge.w, badge.h);
    cairo_set_source_rgba(cr, 0.98, 0.75, 0.1, 1);
    cairo_fill(cr);
    label(cr, "Ad", badge, badge.h * 0.8, platform::TextAlignment::Center, {0.1f, 0.1f, 0.1f, 1}, Weight::Bold);
    // The headline starts after the badge as actually sized, so a badge at its minimum width still
    // pushes the text aside.
    const double left = badge.x + badge.w + 2;
    label(cr, n.headline, {left, b.y, b.x + b.w - left, unit * 2}, unit * 1.1, platform::TextAlignment::Left,
          {0.08f, 0.08f, 0.08f, 1}, Weight::Bold);
    label(cr, n.advertiser, {b.x, b.y + unit * 2, b.w, unit * 1.5}, unit * 0.8, platform::TextAlignment::Left,
          {0.3f, 0.3f, 0.3f, 1});
    Box cta{b.x + b.w * 0.5, b.y + b.h - unit * 2.1, b.w * 0.5 - 4, unit * 1.7};
    roundedRect(cr, cta, 3);
    cairo_set_source_rgba(cr, 0.12, 0.6, 0.25, 1);
    cairo_fill(cr);
    label(cr, n.callToAction, cta, unit, platform::TextAlignment::Center, {1, 1, 1, 1}, Weight::Bold);
}

const char* fullScreenTitle(platform::ads::AdFormat f) {
    using platform::ads::AdFormat;
    // The formats that are drawn in place are listed instead of using a default, which lets
    // compilers warn when a new enumerator is not handled.
    switch (f) {
        case AdFormat::Interstitial: return "Interstitial ad";
        case AdFormat::Rewarded: return "Rewarded video";
        case AdFormat::AppOpen: return "App-open ad";
        case AdFormat::Banner:
        case AdFormat::Mrec:
        case AdFormat::Native: break;
    }
    return "Ad";
}

// Does nothing while no format is set. Otherwise an opaque background hides the whole picture,
// which is why draw calls this last.
void drawFullScreen(cairo_t* cr, const screen::FullScreenItem& f, int w, int h) {
    if (!f.format) return;
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_set_source_rgb(cr, 0.06, 0.06, 0.08);
    cairo_fill(cr);
    const Color accent = networkColor(f.network);
    cairo_rectangle(cr, 0, h - 12, w, 12);
    setColor(cr, accent);
    cairo_fill(cr);
    // Sizes are given for a picture 720 high: at 1080 s is 1.5 and the title is 96 high instead of
    // 64.
    const double s = h / 720.0;
    const Color white{1, 1, 1, 1};
    label(cr, fullScreenTitle(*f.format), {0, h * 0.25, double(w), h * 0.18}, 64 * s, platform::TextAlignment::Center,
          white, Weight::Bold);
    char line[96];
    // The same buffer serves both lines, since label has drawn the first before the second is
    // written.
    std::snprintf(line, sizeof line, "%s test ad", networkLabel(f.network));
    label(cr, line, {0, h * 0.43, double(w), h * 0.1}, 34 * s, platform::TextAlignment::Center, accent, Weight::Bold);
    std::snprintf(line, sizeof line, "on screen for %.1f s", f.secondsShown);
    label(cr, line, {0, h * 0.53, double(w), h * 0.08}, 24 * s, platform::TextAlignment::Center, {0.8f, 0.8f, 0.8f, 1});
    if (f.format == platform::ads::AdFormat::Rewarded)
        label(cr, f.rewardPending ? "reward pending" : "reward earned", {0, h * 0.61, double(w), h * 0.08}, 24 * s,
              platform::TextAlignment::Center,
              f.rewardPending ? Color{0.98f, 0.75f, 0.1f, 1} : Color{0.3f, 0.85f, 0.4f, 1});
    // The close box, top right.
    const double box = 56 * s, x = w - box - 20 * s, y = 20 * s;
    cairo_set_line_width(cr, 3 * s);
    cairo_set_source_rgb(cr, 0.9, 0.9, 0.9);
    cairo_rectangle(cr, x, y, box, box);
    cairo_stroke(cr);
    cairo_move_to(cr, x + box * 0.28, y + box * 0.28);
    cairo_line_to(cr, x + box * 0.72, y + box * 0.72);
    cairo_move_to(cr, x + box * 0.72, y + box * 0.28);
    cairo_line_to(cr, x + box * 0.28, y + box * 0.72);
    cairo_stroke(cr);
}

}  // namespace

// Projects a point in camera space, z pointing forward, to pixels with y down. z must be above
// zero, so callers clip against the near plane first. With tanHalf 1 in a 1280 by 720 picture, (0,
// 5, 10) gives x = 0 and y = 0.5, which is the pixel (640, 180).
Vec2 ScreenPainter::Camera::pixel(Vec3 c) const {
    const float x = c.x / (c.z * tanHalf * aspect), y = c.y / (c.z * tanHalf);
    return {(x * 0.5f + 0.5f) * width, height - (y * 0.5f + 0.5f) * height};
}

// The save and restore pair hands the caller's clip, colour, line width and fill rule back
// unchanged. Without a camera the sky is left plain and the flat layers are drawn over it.
void ScreenPainter::draw(cairo_t* cr, const screen::ScreenModel& model) {
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, model.width, model.height);
    cairo_clip(cr);
    setColor(cr, kSky);
    cairo_paint(cr);
    if (model.camera.present) drawWorld(cr, model);
    for (const auto& n : model.natives) drawNative(cr, n, model.height);
    for (const auto& it : model.items2d) drawCanvasItem(cr, it, model.height);
    for (const auto& b : model.banners) drawBanner(cr, b, model.height);
    drawFullScreen(cr, model.fullScreen, model.width, model.height);
    cairo_restore(cr);
}

// Cuts a convex polygon in camera space at the near plane and leaves the result in clipped_, so
// the corners must not lie in that buffer. Walking the edges, it keeps the corners in front and
// adds a point where an edge crosses: with near = 1, an edge from z = 0 to z = 4 is cut a quarter
// of the way along. The divisor cannot be zero there, as the two ends lie on different sides. A
// triangle with one corner behind becomes four points; fewer than three points means nothing is
// left.
bool ScreenPainter::clipNear(const Vec3* corners, int count) {
    clipped_.clear();
    const float near = camera_.near;
    for (int i = 0; i < count; ++i) {
        const Vec3 a = corners[i], b = corners[(i + 1) % count];
        const bool ain = a.z >= near, bin = b.z >= near;
        if (ain) clipped_.push_back(a);
        if (ain != bin) clipped_.push_back(a + (b - a) * ((near - a.z) / (b.z - a.z)));
    }
    return clipped_.size() >= 3;
}

// Takes a flat convex polygon in world space with its unit normal and appends at most one face.
// Its points go into points_ and the face stores their start and count, which stay valid when that
// vector grows.
void ScreenPainter::addPolygon(const Vec3* corners, int count, Vec3 normal, Color color, bool cullBack) {
    if (count < 3) return;
    // A face is turned away, or seen edge-on, when its normal has no part pointing towards the
    // camera. That suits closed shapes, whose far sides are hidden by the near ones.
    if (cullBack && glm::dot(normal, camera_.position - corners[0]) <= 0) return;
    scratch_.clear();
    float farthest = -1e30f;
    for (int i = 0; i < count; ++i) {
        scratch_.push_back(camera_.local(corners[i]));
        farthest = std::max(farthest, scratch_.back().z);
    }
    if (farthest < camera_.near) return;  // wholly behind the near plane
    if (!clipNear(scratch_.data(), count)) return;
    // One depth stands for the whole face: the mean z of its corners after clipping. It decides
    // the sorting, and also the far limit, where a face is dropped whole rather than cut.
    float depth = 0;
    for (const Vec3& c : clipped_) depth += c.z;
    depth /= static_cast<float>(clipped_.size());
    if (depth > camera_.far) return;
    // Brightness runs from 0.38 for a face turned away from the light to 1 for one facing it; at
    // 60 degrees it is 0.38 + 0.62 * 0.5 = 0.69. For faces seen from both sides the sign of the
    // normal is dropped, so the order of a triangle's corners does not change its shade.
    float facing = glm::dot(normal, kLight);
    if (!cullBack) facing = std::abs(facing);
    const float light = 0.38f + 0.62f * std::max(0.0f, facing);
    const size_t first = points_.size();
    faces_.push_back(
        {depth, static_cast<uint32_t>(first), static_cast<uint32_t>(clipped_.size()), shaded(color, light)});
    for (const Vec3& c : clipped_) points_.push_back(camera_.pixel(c));
    // Every face runs the same way round on the screen, so that faces filled together as one shape add up
    // under the winding rule instead of cancelling where they overlap.
    double area = 0;
    // Twice the signed area, summed edge by edge with the last point joined to the first; its sign
    // tells which way round the points run.
    for (size_t i = first; i < points_.size(); ++i) {
        const Vec2 a = points_[i], b = points_[i + 1 < points_.size() ? i + 1 : first];
        area += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
    }
    if (area < 0) std::reverse(points_.begin() + static_cast<std::ptrdiff_t>(first), points_.end());
}

void ScreenPainter::addBox(const screen::Item3D& it) {
    // Takes a corner by its three signs, half a size away from the centre, then scales, rotates
    // and moves it in that order.
    auto corner = [&](int sx, int sy, int sz) {
        Vec3 local =
            it.center + Vec3(static_cast<float>(sx), static_cast<float>(sy), static_cast<float>(sz)) * it.size * 0.5f;
        return it.position + it.rotation * (it.scale * local);
    };
    // Each face: its axis and sign; corners run around it.
    for (int axisIndex = 0; axisIndex < 3; ++axisIndex)
        for (int sign : {-1, 1}) {
            Vec3 q[4];
            // The other two axes follow cyclically: for axis 1, u is 2 and v is 0. The sign tables
            // step around the square, so the four corners form a simple outline instead of a
            // crossed one.
            const int u = (axisIndex + 1) % 3, v = (axisIndex + 2) % 3;
            const int su[4] = {-1, 1, 1, -1}, sv[4] = {-1, -1, 1, 1};
            for (int k = 0; k < 4; ++k) {
                int s[3];
                s[axisIndex] = sign;
                s[u] = su[k];
                s[v] = sv[k];
                q[k] = corner(s[0], s[1], s[2]);
            }
            // The normal comes from the axis and not from the corners, so the culling does not
            // depend on which way round they run.
            Vec3 n(0.0f);
            n[axisIndex] = static_cast<float>(sign);
            addPolygon(q, 4, glm::normalize(it.rotation * n), it.color, true);
        }
}

// Spheres and capsules: rings of points around the axis, a capsule's core stretched between its two caps.
void ScreenPainter::addRound(const screen::Item3D& it) {
    // The largest scale sizes the radius in all directions, so the shape stays round: radius 0.5
    // under scale (1, 2, 1) becomes 1.
    const Vec3 s = glm::abs(it.scale);
    const float scale = std::max({s.x, s.y, s.z});
    const float r = it.radius * scale;
    Vec3 localAxis(0.0f);
    // A sphere looks the same along any axis and uses y; a capsule's direction is used as an index
    // and must be 0, 1 or 2.
    localAxis[it.kind == screen::ShapeKind::Capsule ? it.direction : 1] = 1;
    const Vec3 centre = it.position + it.rotation * (it.scale * it.center);
    const Vec3 axis = glm::normalize(it.rotation * localAxis);
    // Half the length of the straight part: height 2 and radius 0.5 give 0.5 before scaling. A
    // capsule no taller than its own diameter gets 0 and is drawn as a sphere.
    const float core =
        it.kind == screen::ShapeKind::Capsule ? std::max(0.0f, it.height * 0.5f - it.radius) * scale : 0.0f;
    // A cross product of nearly parallel vectors is close to zero and cannot be normalised
    // reliably, so an axis close to y is crossed with x instead.
    const Vec3 side = std::abs(axis.y) < 0.9f ? glm::normalize(glm::cross(axis, Vec3(0, 1, 0)))
                                              : glm::normalize(glm::cross(axis, Vec3(1, 0, 0)));
    const Vec3 other = glm::cross(axis, side);
    // Rings from the bottom pole to the top pole; the two rings at the equator sit at the core's two ends.
    const int rings = 2 * kCapRings + 2;
    shape_.clear();
    for (int ring = 0; ring < rings; ++ring) {
        const bool upper = ring > kCapRings;
        // Rings 3 and 4 both get step 3, latitude 0, one at each end of the core; ring 0 is at -90
        // degrees and ring 7 at +90. At the poles the radius shrinks to nearly nothing, so the
        // quads there are in effect triangles.
        const int step = upper ? ring - 1 : ring;  // 0..2*kCapRings: latitude steps from pole to pole
        const float lat = static_cast<float>(M_PI) * (static_cast<float>(step) / (2 * kCapRings) - 0.5f);
        const Vec3 base = centre + axis * ((upper ? core : -core) + r * std::sin(lat));
        const float rr = r * std::cos(lat);
        for (int k = 0; k < kSlices; ++k) {
            const float a = 2 * static_cast<float>(M_PI) * static_cast<float>(k) / kSlices;
            shape_.push_back(base + (side * std::cos(a) + other * std::sin(a)) * rr);
        }
    }
    for (int ring = 0; ring + 1 < rings; ++ring) {
        // The band between the two equator rings is the straight wall. Without a core its two
        // rings coincide, so it is skipped.
        const bool coreBand = ring == kCapRings;
        const float lat0 = static_cast<float>(M_PI) *
                           (static_cast<float>(ring > kCapRings ? ring - 1 : ring) / (2 * kCapRings) - 0.5f);
        const float lat1 = static_cast<float>(M_PI) *
                           (static_cast<float>(ring + 1 > kCapRings ? ring : ring + 1) / (2 * kCapRings) - 0.5f);
        const float mid = coreBand ? 0.0f : (lat0 + lat1) * 0.5f;
        if (coreBand && core <= 0) continue;
        for (int k = 0; k < kSlices; ++k) {
            const int k1 = (k + 1) % kSlices;
            Vec3 q[4] = {shape_[ring * kSlices + k], shape_[ring * kSlices + k1], shape_[(ring + 1) * kSlices + k1],
                         shape_[(ring + 1) * kSlices + k]};
            // One normal per face, taken at the middle of its slice and of its latitudes: slice 0
            // uses 15 degrees around, and the lowest band, from -90 to -60, uses -75.
            const float a = 2 * static_cast<float>(M_PI) * (static_cast<float>(k) + 0.5f) / kSlices;
            const Vec3 n = (side * std::cos(a) + other * std::sin(a)) * std::cos(mid) + axis * std::sin(mid);
            addPolygon(q, 4, glm::normalize(n), it.color, true);
        }
    }
}

void ScreenPainter::addMesh(const screen::ScreenModel& model, const screen::Item3D& it) {
    // Written as i + 2 < count, the test also holds for a count of 0, where an unsigned count - 2
    // would wrap. Leftover indices are passed over: a count of 7 gives two triangles.
    for (uint32_t i = 0; i + 2 < it.indexCount; i += 3) {
        Vec3 tri[3];
        bool ok = true;
        for (int k = 0; k < 3; ++k) {
            const int index = model.meshIndices[it.firstIndex + i + static_cast<uint32_t>(k)];
            // Indices count from the item's own first vertex. The sign is tested before the cast,
            // and one index out of range drops the whole triangle.
            if (index < 0 || static_cast<uint32_t>(index) >= it.vertexCount)
                ok = false;
            else
                tri[k] = model.meshVertices[it.firstVertex + static_cast<uint32_t>(index)];
        }
        if (!ok) continue;
        const Vec3 n = glm::cross(tri[1] - tri[0], tri[2] - tri[0]);
        // A triangle without area has no direction, and normalising its zero normal would divide
        // by zero.
        if (glm::length(n) <= 1e-12f) continue;
        addPolygon(tri, 3, glm::normalize(n), it.color, false);
    }
}

void ScreenPainter::addItem(const screen::ScreenModel& model, const screen::Item3D& it) {
    if (it.trigger) return;  // triggers are not seen
    switch (it.kind) {
        case screen::ShapeKind::Box: addBox(it); break;
        case screen::ShapeKind::Sphere:
        case screen::ShapeKind::Capsule: addRound(it); break;
        case screen::ShapeKind::Mesh: addMesh(model, it); break;
    }
}

void ScreenPainter::drawFloor(cairo_t* cr) {
    if (camera_.position.y <= 0.01f) return;  // at or under the floor: nothing of it is seen from above
    const Vec3 p = camera_.position;
    // The square moves with the camera, so its edge stays 120 away however far the camera travels.
    const Vec3 quad[4] = {{p.x - kFloorReach, 0, p.z - kFloorReach},
                          {p.x - kFloorReach, 0, p.z + kFloorReach},
                          {p.x + kFloorReach, 0, p.z + kFloorReach},
                          {p.x + kFloorReach, 0, p.z - kFloorReach}};
    // Uses the clipping of the faces but is filled at once and takes no part in the depth sort;
    // everything in the world is painted over it.
    scratch_.clear();
    for (const Vec3& q : quad) scratch_.push_back(camera_.local(q));
    if (clipNear(scratch_.data(), 4)) {
        Vec2 first = camera_.pixel(clipped_[0]);
        cairo_move_to(cr, first.x, first.y);
        for (size_t i = 1; i < clipped_.size(); ++i) {
            Vec2 q = camera_.pixel(clipped_[i]);
            cairo_line_to(cr, q.x, q.y);
        }
        cairo_close_path(cr);
        setColor(cr, kFloor);
        cairo_fill(cr);
    }
    // Floor lines every two metres near the camera give the view its depth.
    cairo_set_line_width(cr, 1);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.07);
    const float reach = 30, step = 2;
    // The start is rounded down to a multiple of the step, so the lines stay put in the world
    // while the camera moves. A camera at x = 5 gives floor(-25 / 2) * 2 = -26, and the lines run
    // from there to 34.
    const float x0 = std::floor((p.x - reach) / step) * step, z0 = std::floor((p.z - reach) / step) * step;
    for (int dir = 0; dir < 2; ++dir)
        for (float t = 0; t <= 2 * reach; t += step) {
            Vec3 a = dir == 0 ? Vec3(x0 + t, 0, z0) : Vec3(x0, 0, z0 + t);
            Vec3 b = dir == 0 ? Vec3(x0 + t, 0, z0 + 2 * reach) : Vec3(x0 + 2 * reach, 0, z0 + t);
            Vec3 ca = camera_.local(a), cb = camera_.local(b);
            if (ca.z < camera_.near && cb.z < camera_.near) continue;
            // With both ends behind already passed over, at most one of these two cuts applies.
            // Its divisor is not zero, since the other end is at or beyond the near plane.
            if (ca.z < camera_.near) ca = ca + (cb - ca) * ((camera_.near - ca.z) / (cb.z - ca.z));
            if (cb.z < camera_.near) cb = cb + (ca - cb) * ((camera_.near - cb.z) / (ca.z - cb.z));
            Vec2 pa = camera_.pixel(ca), pb = camera_.pixel(cb);
            cairo_move_to(cr, pa.x, pa.y);
            cairo_line_to(cr, pb.x, pb.y);
        }
    // All lines go into a single stroke, so their translucent colour is not doubled where they
    // cross.
    cairo_stroke(cr);
}

void ScreenPainter::drawWorld(cairo_t* cr, const screen::ScreenModel& model) {
    const screen::CameraView& cv = model.camera;
    camera_.position = cv.position;
    camera_.toLocal = glm::inverse(cv.rotation);
    // Kept above zero because pixel divides by z, and clipping lets through points exactly on the
    // near plane.
    camera_.near = std::max(cv.near, 1e-4f);
    camera_.far = cv.far;
    // The field of view is vertical, as pixel applies the aspect to x alone. The clamp keeps the
    // tangent away from 0 at 0 degrees and from its blow-up at 180.
    camera_.tanHalf = std::tan(glm::radians(std::clamp(cv.fieldOfView, 1.0f, 179.0f)) * 0.5f);
    camera_.width = static_cast<float>(model.width);
    camera_.height = static_cast<float>(model.height);
    camera_.aspect = model.height > 0 ? camera_.width / camera_.height : 1.0f;

    drawFloor(cr);
    // Cleared together, since the faces refer to positions in points_; this starts each picture
    // afresh.
    faces_.clear();
    points_.clear();
    for (const auto& it : model.items3d) addItem(model, it);

    // Far to near; equal depths keep the order they were made in, so a picture never depends on the sort.
    order_.resize(faces_.size());
    // Indices are sorted instead of the faces, which keeps the order of making at hand for
    // breaking ties.
    for (uint32_t i = 0; i < order_.size(); ++i) order_[i] = i;
    std::sort(order_.begin(), order_.end(), [&](uint32_t a, uint32_t b) {
        return faces_[a].depth != faces_[b].depth ? faces_[a].depth > faces_[b].depth : a < b;
    });
    // Faces next to each other in that order with the same shade (a flat mesh, say) are filled as one shape:
    // far fewer fills, and a translucent mesh is not darkened where its triangles touch.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    for (size_t i = 0; i < order_.size(); ++i) {
        const Face& f = faces_[order_[i]];
        cairo_move_to(cr, points_[f.first].x, points_[f.first].y);
        for (uint32_t k = 1; k < f.count; ++k) cairo_line_to(cr, points_[f.first + k].x, points_[f.first + k].y);
        cairo_close_path(cr);
        // Leaves the path open for the next face while the colour stays equal, so the colours A,
        // A, B take two fills. The last face has no successor and is filled here.
        if (i + 1 < order_.size() && faces_[order_[i + 1]].color == f.color) continue;
        setColor(cr, f.color);
        cairo_fill(cr);
    }
}

}  // namespace sim
