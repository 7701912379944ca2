#pragma once
// Draws a screen model as the phone would show it: the main camera's view of the world rasterised with
// flat-shaded faces in painter's order (far to near, cut at the near plane) over a floor at y = 0, then the
// native-ad panels on it, the canvases in drawing order, the banners, and the full-screen ad above all.
//
// The painter keeps its face and point lists between pictures, so drawing the same scene again allocates
// nothing of its own (cairo's own work aside).
#include <cairo.h>

#include <cstdint>
#include <vector>

#include "platform/screen/screen_model.h"

namespace sim {

class ScreenPainter {
public:
    // Draws at the model's screen size with the screen's top-left corner at the context's origin.
    void draw(cairo_t* cr, const platform::screen::ScreenModel& model);

private:
    struct Face {
        float depth;     // mean camera-space depth of the clipped polygon
        uint32_t first;  // into points_
        uint32_t count;
        platform::Color color;
    };
    struct Camera {
        platform::Vec3 position{0.0f};
        platform::Quat toLocal{1, 0, 0, 0};
        float near = 0.3f, far = 1000, tanHalf = 0.5f, aspect = 1, width = 1, height = 1;
        platform::Vec3 local(platform::Vec3 world) const { return toLocal * (world - position); }
        // Camera space to cairo pixels (top-left origin).
        platform::Vec2 pixel(platform::Vec3 c) const;
    };

    void drawWorld(cairo_t* cr, const platform::screen::ScreenModel& model);
    void addItem(const platform::screen::ScreenModel& model, const platform::screen::Item3D& item);
    void addBox(const platform::screen::Item3D& item);
    void addRound(const platform::screen::Item3D& item);
    void addMesh(const platform::screen::ScreenModel& model, const platform::screen::Item3D& item);
    // One planar polygon in world space. Closed shapes cull the faces turned away from the camera; faces of
    // open meshes are seen from both sides.
    void addPolygon(const platform::Vec3* corners, int count, platform::Vec3 normal, platform::Color color,
                    bool cullBack);
    // Cuts the polygon in camera space at the near plane into clipped_; false when nothing is left.
    bool clipNear(const platform::Vec3* corners, int count);
    void drawFloor(cairo_t* cr);

    Camera camera_;
    std::vector<Face> faces_;
    std::vector<platform::Vec2> points_;
    std::vector<uint32_t> order_;
    std::vector<platform::Vec3> clipped_, scratch_, shape_;
};

}  // namespace sim
