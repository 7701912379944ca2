#pragma once
// The build's outside addresses (the privacy-policy page, the store listing, the video channel), kept in a
// settings file rather than in the code, so that a release can point them elsewhere without a rebuild.
//
// Where the file is: the path in the environment variable ESCAPE_LINKS_CONFIG when it is set and not empty,
// otherwise config/links.json of the source tree this code was built from (found next to this file), and
// last config/links.json below the working directory.
//
// The file is one JSON object (comments allowed):
//     { "privacy_policy_url": "https://...", "store_listing_url": "https://...", "video_channel_url": "https://..." }
// A key left out leaves that address unset. Faults (an unreadable file, bad JSON, an unknown key, a value that
// is not a string or not an address) are reported one line each, naming the file and the key or the line and
// column; the faulty value is not used.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct LinkSettings {
    std::optional<std::string> privacy_policy_url;  // a page on the maker's blog
    std::optional<std::string> store_listing_url;   // the game's page in the store, where players rate it
    std::optional<std::string> video_channel_url;   // the maker's video channel

    // Every key once.
    template <class F>
    void each(F&& f) {
        f("privacy_policy_url", privacy_policy_url);
        f("store_listing_url", store_listing_url);
        f("video_channel_url", video_channel_url);
    }
};

struct LinkSettingsLoad {
    LinkSettings settings;
    std::vector<std::string> errors;  // one line per fault, "<file>: <what>"
};

// "https://", "http://" or "market://" followed by at least one character, without spaces or control
// characters.
bool isOutsideAddress(std::string_view text);

std::filesystem::path linkSettingsPath();
LinkSettingsLoad loadLinkSettings(const std::filesystem::path& file);
// `fileName` names the source in error lines.
LinkSettingsLoad parseLinkSettings(std::string_view text, std::string_view fileName);
