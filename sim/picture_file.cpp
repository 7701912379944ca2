/*
 * Creates a cairo surface to suit the file's ending, lets the caller's function draw on it and
 * saves the result. An SVG goes to disk through its surface and is then read back so its ids can
 * be rewritten; a PNG is drawn in memory and written at the end. Failures reported by cairo come
 * back as false with its message in `error`.
 */
#include "sim/picture_file.h"

#include <cairo-svg.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <map>

namespace sim {

namespace {

// The SVG writer numbers its surfaces across the whole process; the same drawing must give the same file
// whatever was drawn before it, so ids are renumbered in order of first appearance.
void renumberSurfaces(const std::filesystem::path& file) {
    std::string text;
    {
        std::ifstream in(file, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::string key = "surface";
    std::map<std::string, std::string> ids;
    std::string out;
    out.reserve(text.size());
    // Everything before `from` has already been copied to `out`.
    size_t from = 0;
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, from)) {
        size_t end = at + key.size();
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
        out.append(text, from, at + key.size() - from);
        if (end > at + key.size()) {
            std::string number = text.substr(at + key.size(), end - at - key.size());
            // The new number is worked out before the insertion, so ids 7, 3, 7 become 1, 2, 1.
            // The word without digits is copied unchanged.
            auto [it, fresh] = ids.emplace(number, std::to_string(ids.size() + 1));
            out += it->second;
        }
        from = end;
    }
    out.append(text, from, std::string::npos);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << out;
}

}  // namespace

bool writeDrawing(const std::filesystem::path& file, int width, int height, const DrawFn& draw, std::string& error) {
    const bool svg = file.extension() == ".svg";
    if (!svg && file.extension() != ".png") {
        error = "a picture is a .png or an .svg file";
        return false;
    }
    if (file.has_parent_path()) {
        std::error_code ec;
        // An error here is not reported at once; a missing folder shows up when cairo cannot write
        // the file.
        std::filesystem::create_directories(file.parent_path(), ec);
    }
    cairo_surface_t* surface = svg ? cairo_svg_surface_create(file.string().c_str(), width, height)
                                   : cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        error = cairo_status_to_string(cairo_surface_status(surface));
        cairo_surface_destroy(surface);
        return false;
    }
    cairo_t* cr = cairo_create(surface);
    draw(cr);
    cairo_destroy(cr);
    cairo_status_t status;
    if (svg) {
        // Finishing writes out the rest of the SVG, so it must come before the status check and
        // the renumbering.
        cairo_surface_finish(surface);
        status = cairo_surface_status(surface);
        if (status == CAIRO_STATUS_SUCCESS) renumberSurfaces(file);
    } else {
        status = cairo_surface_write_to_png(surface, file.string().c_str());
    }
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        error = std::string("cannot be written: ") + cairo_status_to_string(status);
        return false;
    }
    return true;
}

}  // namespace sim
