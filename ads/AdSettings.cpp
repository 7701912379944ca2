/*
 * Checks and loads the ad settings from a text or a file. Both loaders build a key table over a
 * fresh settings object, pairing each name with its slot and the check for its form, and hand it
 * to the platform's settings reader. The errors come back beside the settings in one result, so a
 * caller can look at both.
 */
#include "ads/AdSettings.h"

#include "platform/services/settings_file.h"

namespace {

// True for an empty view as well; the caller fixes the length beforehand.
bool allDigits(std::string_view s) {
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// An empty value is a deliberate "no unit" and passes every form.
std::string_view adMobUnitFault(std::string_view value) {
    return value.empty() || isAdMobUnitId(value) ? ""
                                                 : "is not an AdMob ad unit id (ca-app-pub-<16 digits>/<10 digits>)";
}
std::string_view appKeyFault(std::string_view value) {
    return value.empty() || isMediationAppKey(value) ? "" : "is not an app key (9 lowercase hexadecimal characters)";
}

// The keys point at slots inside `settings`, so the list must not outlive that object. A form
// without a check of its own gets a null function.
std::vector<platform::SettingsKey> keysOf(AdSettings& settings) {
    std::vector<platform::SettingsKey> keys;
    settings.each([&](std::string_view name, std::optional<std::string>& slot, AdSettings::Form form) {
        keys.push_back({name, &slot,
                        form == AdSettings::Form::AdMobUnit ? adMobUnitFault
                        : form == AdSettings::Form::AppKey  ? appKeyFault
                                                            : nullptr});
    });
    return keys;
}

constexpr std::string_view kContents = "ad settings";

}  // namespace

bool isAdMobUnitId(std::string_view text) {
    constexpr std::string_view prefix = "ca-app-pub-";
    // The length must be 11 + 16 + 1 + 10 = 38. Testing it first keeps the fixed positions below
    // in range: `rest` has 27 characters, digits at 0 to 15, the slash at 16 and digits at 17 to
    // 26.
    if (text.size() != prefix.size() + 16 + 1 + 10 || !text.starts_with(prefix)) return false;
    std::string_view rest = text.substr(prefix.size());
    return allDigits(rest.substr(0, 16)) && rest[16] == '/' && allDigits(rest.substr(17));
}

bool isMediationAppKey(std::string_view text) {
    if (text.size() != 9) return false;
    // Uppercase A to F is refused, so "12ab34cd5" passes and "12AB34CD5" does not.
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

std::filesystem::path adSettingsPath() { return platform::settingsFilePath("ESCAPE_ADS_CONFIG", "ads.json"); }

AdSettingsLoad parseAdSettings(std::string_view text, std::string_view fileName) {
    AdSettingsLoad out;
    out.errors = platform::parseSettings(text, fileName, kContents, keysOf(out.settings));
    return out;
}

AdSettingsLoad loadAdSettings(const std::filesystem::path& file) {
    AdSettingsLoad out;
    out.errors = platform::loadSettingsFile(file, kContents, keysOf(out.settings));
    return out;
}
