#pragma once
// Writes a drawing to a PNG or an SVG file (by the name's ending), creating the folders it needs. The same
// drawing gives the same bytes, whatever the process drew before.
#include <cairo.h>

#include <filesystem>
#include <functional>
#include <string>

namespace sim {

using DrawFn = std::function<void(cairo_t*)>;

// False with `error` set when the name has another ending or the file cannot be written.
bool writeDrawing(const std::filesystem::path& file, int width, int height, const DrawFn& draw, std::string& error);

}  // namespace sim
