/*
 * Checks and loads the addresses the link buttons open. Both readers hand the platform's settings
 * parser a table that pairs each key with its slot in the result and a fault check, so the parser
 * fills the result directly.
 */
#include "front_ends/LinkSettings.h"

#include "platform/services/settings_file.h"

namespace {

std::string_view addressFault(std::string_view value) {
    return isOutsideAddress(value) ? "" : "is not an address (https://, http:// or market://, no spaces)";
}

// The entries point into `settings`, so it must stay alive and in place until the parser is done.
std::vector<platform::SettingsKey> keysOf(LinkSettings& settings) {
    std::vector<platform::SettingsKey> keys;
    settings.each([&](std::string_view name, std::optional<std::string>& slot) {
        keys.push_back({name, &slot, addressFault});
    });
    return keys;
}

constexpr std::string_view kContents = "outside addresses";

}  // namespace

bool isOutsideAddress(std::string_view text) {
    size_t rest = 0;
    for (std::string_view scheme : {"https://", "http://", "market://"})
        if (text.starts_with(scheme)) rest = scheme.size();
    if (rest == 0 || text.size() == rest) return false;
    // Without the cast, bytes of 0x80 and up could be negative where char is signed, and would be
    // refused as control characters.
    for (char c : text)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return false;
    return true;
}

std::filesystem::path linkSettingsPath() { return platform::settingsFilePath("ESCAPE_LINKS_CONFIG", "links.json"); }

LinkSettingsLoad parseLinkSettings(std::string_view text, std::string_view fileName) {
    LinkSettingsLoad out;
    out.errors = platform::parseSettings(text, fileName, kContents, keysOf(out.settings));
    return out;
}

LinkSettingsLoad loadLinkSettings(const std::filesystem::path& file) {
    LinkSettingsLoad out;
    out.errors = platform::loadSettingsFile(file, kContents, keysOf(out.settings));
    return out;
}
