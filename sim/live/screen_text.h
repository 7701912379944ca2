#pragma once
// The screen model written straight to JSON text, section by section, into buffers kept from frame to
// frame: the live stream's per-frame work without building a JSON tree (which took most of a frame's
// budget). The values are those of platform::screen::toJson, member for member (a test holds the two
// together); only the spelling of numbers may differ (1 for 1.0).
#include <array>
#include <string>
#include <string_view>

#include "platform/screen/screen_model.h"

namespace sim::live {

// The model's members as the stream diffs them: top-level values, and the members of "world", "ui" and
// "ads" one by one.
enum class Section {
    Screen,
    Frame,
    Time,
    GameTime,
    Scene,
    Camera,
    Items3D,
    Canvases,
    Items2D,
    Banners,
    FullScreen,
    Natives
};
inline constexpr size_t kSections = 12;

struct SectionInfo {
    std::string_view parent;  // "" for a top-level member
    std::string_view name;
};
inline constexpr std::array<SectionInfo, kSections> kSectionInfo{{
    {"", "screen"},
    {"", "frame"},
    {"", "time"},
    {"", "gameTime"},
    {"", "scene"},
    {"world", "camera"},
    {"world", "items"},
    {"ui", "canvases"},
    {"ui", "items"},
    {"ads", "banners"},
    {"ads", "fullScreen"},
    {"ads", "natives"},
}};

using SectionTexts = std::array<std::string, kSections>;

// Fills every section's text (the buffers keep their capacity).
void writeSections(const platform::screen::ScreenModel& m, SectionTexts& out);

// Appends `s` as a JSON string; appends a number in its shortest exact form.
void appendString(std::string& out, std::string_view s);
void appendNumber(std::string& out, double v);
void appendNumber(std::string& out, int64_t v);

}  // namespace sim::live
