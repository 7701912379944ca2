#pragma once
// The ad formats of both client libraries, named once. The names are what scenario files, the recorded call
// list and the runner's checks say. A new format is added to the enum and to kAdFormats; every switch over
// AdFormat (which networks serve it, what its scripted outcomes may say) is then a compile error until it
// handles the new one.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace platform::ads {

enum class AdFormat : uint8_t { Banner, Mrec, Interstitial, Rewarded, AppOpen, Native };

struct AdFormatInfo {
    AdFormat format;
    std::string_view name;
    bool fullScreen;  // covers the game while it shows, and the player closes it
};

// In enum order.
inline constexpr std::array<AdFormatInfo, 6> kAdFormats{{
    {AdFormat::Banner, "banner", false},
    {AdFormat::Mrec, "mrec", false},
    {AdFormat::Interstitial, "interstitial", true},
    {AdFormat::Rewarded, "rewarded", true},
    {AdFormat::AppOpen, "appOpen", true},
    {AdFormat::Native, "native", false},
}};

namespace detail {
// Walks the enum's values through a switch without a default: a new enumerator is a -Wswitch error here,
// and once it has a case, the assertion below holds only when kAdFormats lists it in its place.
constexpr bool adFormatsTabled() {
    for (unsigned i = 0;; ++i) {
        const auto f = static_cast<AdFormat>(i);
        switch (f) {
            case AdFormat::Banner:
            case AdFormat::Mrec:
            case AdFormat::Interstitial:
            case AdFormat::Rewarded:
            case AdFormat::AppOpen:
            case AdFormat::Native:
                if (i >= kAdFormats.size() || kAdFormats[i].format != f) return false;
                continue;
        }
        return i == kAdFormats.size();
    }
}
}  // namespace detail
static_assert(detail::adFormatsTabled(), "kAdFormats must list every AdFormat, in enum order");

constexpr const AdFormatInfo& adFormatInfo(AdFormat f) { return kAdFormats[static_cast<size_t>(f)]; }
constexpr std::string_view adFormatName(AdFormat f) { return adFormatInfo(f).name; }
constexpr bool isFullScreen(AdFormat f) { return adFormatInfo(f).fullScreen; }

// The format of that name; absent for anything else (names are compared exactly).
constexpr std::optional<AdFormat> parseAdFormat(std::string_view name) {
    for (const auto& e : kAdFormats)
        if (e.name == name) return e.format;
    return std::nullopt;
}

}  // namespace platform::ads
