#pragma once
// The build's ad configuration (AdMob unit ids, the mediation app key and units), kept out of the code in a
// settings file so that a key is never compiled in. Each engine reads it once (AdSettingsService); a manager
// takes its defaults from there when it is constructed, and fields set in a scene are applied afterwards and
// so override them.
//
// Where the file is: the path in the environment variable ESCAPE_ADS_CONFIG when it is set and not empty,
// otherwise config/ads.json of the source tree this code was built from (found next to this file), and
// last config/ads.json below the working directory.
//
// The file is one JSON object (comments allowed) whose keys are the manager's field names:
//     { "banner_adunitid": "ca-app-pub-1234567890123456/1234567890", "ironSource_appkey": "1a2b3c4d5", ... }
// A key left out leaves the field as it is; an empty string is a deliberate "no unit". Faults (an unreadable
// file, bad JSON, an unknown key, a value that is not a string or not of the field's form) are reported one
// line each, naming the file and the key or the line and column; the faulty value is not used.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct AdSettings {
    std::optional<std::string> appopen_adunitid;
    std::optional<std::string> mrec_adunitid;
    std::optional<std::string> banner_adunitid;
    std::optional<std::string> interstitial_adunitid;
    std::optional<std::string> rewarded_adunitid;
    std::optional<std::string> native_adunitid;
    std::optional<std::string> ironSource_appkey;
    std::optional<std::string> levelplay_banner_adUnitId;
    std::optional<std::string> levelplay_interstitial_adUnitId;

    enum class Form { AdMobUnit, AppKey, Any };

    // Every key once, with the form its value must have.
    template <class F>
    void each(F&& f) {
        f("appopen_adunitid", appopen_adunitid, Form::AdMobUnit);
        f("mrec_adunitid", mrec_adunitid, Form::AdMobUnit);
        f("banner_adunitid", banner_adunitid, Form::AdMobUnit);
        f("interstitial_adunitid", interstitial_adunitid, Form::AdMobUnit);
        f("rewarded_adunitid", rewarded_adunitid, Form::AdMobUnit);
        f("native_adunitid", native_adunitid, Form::AdMobUnit);
        f("ironSource_appkey", ironSource_appkey, Form::AppKey);
        f("levelplay_banner_adUnitId", levelplay_banner_adUnitId, Form::Any);
        f("levelplay_interstitial_adUnitId", levelplay_interstitial_adUnitId, Form::Any);
    }
};

struct AdSettingsLoad {
    AdSettings settings;
    std::vector<std::string> errors;  // one line per fault, "<file>: <what>"
};

// "ca-app-pub-" + 16 decimal digits + "/" + 10 decimal digits.
bool isAdMobUnitId(std::string_view text);
// 9 lowercase hexadecimal characters.
bool isMediationAppKey(std::string_view text);

std::filesystem::path adSettingsPath();
AdSettingsLoad loadAdSettings(const std::filesystem::path& file);
// `fileName` names the source in error lines.
AdSettingsLoad parseAdSettings(std::string_view text, std::string_view fileName);
