/*
 * Loads ad settings on first use, then serves the cached copy.
 */
#include "ads/AdSettingsService.h"

const AdSettings& AdSettingsService::settings() {
    if (!settings_) {
        AdSettingsLoad loaded = loadAdSettings(adSettingsPath());
        for (const auto& line : loaded.errors) engine().log().error("Ad settings: " + line);
        // Stored even after faults, so a bad file is not reread.
        settings_ = std::move(loaded.settings);
    }
    return *settings_;
}
