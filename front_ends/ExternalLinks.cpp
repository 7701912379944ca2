/*
 * Reads the outside addresses once at construction and keeps them as plain strings, where empty
 * means unusable. Each button passes its address and its settings key to open(), which either
 * hands the address to the device or logs which key is missing.
 */
#include "front_ends/ExternalLinks.h"

#include "front_ends/LinkSettings.h"
#include "platform/core/engine.h"
#include "platform/services/services.h"

using namespace platform;

ExternalLinks::ExternalLinks() {
    const std::filesystem::path file = linkSettingsPath();
    source_ = file.string();
    LinkSettingsLoad loaded = loadLinkSettings(file);
    // The component can be built with no engine running; the faults are then dropped, and only a
    // later press reports the empty address.
    if (Engine* e = Engine::currentOrNull())
        for (const auto& line : loaded.errors) e->log().error("Link settings: " + line);
    privacyPolicy_ = loaded.settings.privacy_policy_url.value_or("");
    storeListing_ = loaded.settings.store_listing_url.value_or("");
    videoChannel_ = loaded.settings.video_channel_url.value_or("");
}

void ExternalLinks::PrivacyPolicy() { open(privacyPolicy_, "privacy_policy_url"); }
void ExternalLinks::RateApp() { open(storeListing_, "store_listing_url"); }
void ExternalLinks::YouTubeChannel() { open(videoChannel_, "video_channel_url"); }

void ExternalLinks::open(const std::string& address, std::string_view key) {
    if (address.empty()) {
        engine().log().error("ExternalLinks: no \"" + std::string(key) + "\" is configured in " + source_ +
                             "; nothing is opened");
        return;
    }
    device().openURL(address);
}
