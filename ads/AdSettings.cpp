#include "ads/AdSettings.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

namespace {

bool allDigits(std::string_view s) {
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Line and column (both from 1) of a byte offset, for parse errors a person can find.
std::string lineAndColumn(std::string_view text, size_t byte) {
    size_t line = 1, column = 1;
    for (size_t i = 0; i < byte && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

}  // namespace

bool isAdMobUnitId(std::string_view text) {
    constexpr std::string_view prefix = "ca-app-pub-";
    if (text.size() != prefix.size() + 16 + 1 + 10 || !text.starts_with(prefix)) return false;
    std::string_view rest = text.substr(prefix.size());
    return allDigits(rest.substr(0, 16)) && rest[16] == '/' && allDigits(rest.substr(17));
}

bool isMediationAppKey(std::string_view text) {
    if (text.size() != 9) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

std::filesystem::path adSettingsPath() {
    if (const char* env = std::getenv("ESCAPE_ADS_CONFIG"); env && *env) return env;
    // This file sits in <source>/ads/; the build compiles it by its absolute path.
    std::filesystem::path beside = std::filesystem::path(__FILE__).parent_path().parent_path() / "config" / "ads.json";
    std::error_code ec;
    if (beside.is_absolute() && std::filesystem::exists(beside, ec)) return beside;
    return std::filesystem::path("config") / "ads.json";
}

AdSettingsLoad parseAdSettings(std::string_view text, std::string_view fileName) {
    AdSettingsLoad out;
    const std::string where(fileName);
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(text.begin(), text.end(), nullptr, true, /*ignore_comments=*/true);
    } catch (const nlohmann::json::parse_error& e) {
        out.errors.push_back(where + ": " + lineAndColumn(text, e.byte > 0 ? e.byte - 1 : 0) +
                             ": not valid JSON (" + e.what() + ")");
        return out;
    }
    if (!doc.is_object()) {
        out.errors.push_back(where + ": expected a JSON object of ad settings");
        return out;
    }
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        const std::string& key = it.key();
        bool known = false;
        out.settings.each([&](std::string_view name, std::optional<std::string>& slot, AdSettings::Form form) {
            if (name != key) return;
            known = true;
            if (!it->is_string()) {
                out.errors.push_back(where + ": \"" + key + "\": expected a string, found " + it->type_name());
                return;
            }
            std::string value = it->get<std::string>();
            if (!value.empty() && form == AdSettings::Form::AdMobUnit && !isAdMobUnitId(value)) {
                out.errors.push_back(where + ": \"" + key + "\": \"" + value +
                                     "\" is not an AdMob ad unit id (ca-app-pub-<16 digits>/<10 digits>)");
                return;
            }
            if (!value.empty() && form == AdSettings::Form::AppKey && !isMediationAppKey(value)) {
                out.errors.push_back(where + ": \"" + key + "\": \"" + value +
                                     "\" is not an app key (9 lowercase hexadecimal characters)");
                return;
            }
            slot = std::move(value);
        });
        if (!known) out.errors.push_back(where + ": \"" + key + "\": unknown setting");
    }
    return out;
}

AdSettingsLoad loadAdSettings(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        AdSettingsLoad out;
        out.errors.push_back(file.string() + ": cannot read the ad settings file");
        return out;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return parseAdSettings(text.str(), file.string());
}
