#include "platform/ads/ad_config.h"

#include <algorithm>
#include <array>
#include <initializer_list>

#include <nlohmann/json.hpp>

namespace platform::ads {

namespace {

using nlohmann::json;

// What a format's outcomes may say beyond the load answer.
struct Allowed {
    bool show = false;    // full-screen formats
    bool reward = false;  // rewarded
    bool paid = false;
    bool native = false;
};

constexpr std::array<std::string_view, 7> kViewRoles = {"icon",       "adChoices", "headline", "advertiser",
                                                        "body",       "callToAction", "images"};

[[noreturn]] void fail(const std::string& path, const std::string& problem) { throw AdsConfigError(path, problem); }

std::string member(const std::string& path, std::string_view key) { return path + "." + std::string(key); }

const json& expectObject(const json& j, const std::string& path) {
    if (!j.is_object()) fail(path, "expected an object");
    return j;
}

void onlyKeys(const json& j, const std::string& path, std::initializer_list<std::string_view> keys) {
    for (auto it = j.begin(); it != j.end(); ++it)
        if (std::find(keys.begin(), keys.end(), it.key()) == keys.end()) fail(member(path, it.key()), "unknown key");
}

double seconds(const json& j, const std::string& path) {
    if (!j.is_number()) fail(path, "expected a number of seconds");
    double v = j.get<double>();
    if (!(v >= 0)) fail(path, "expected a number of seconds, 0 or more");
    return v;
}

std::optional<double> secondsOrNull(const json& j, const std::string& path) {
    if (j.is_null()) return std::nullopt;
    if (!j.is_number()) fail(path, "expected a number of seconds or null");
    return seconds(j, path);
}

std::string text(const json& j, const std::string& path) {
    if (!j.is_string()) fail(path, "expected a string");
    return j.get<std::string>();
}

bool flag(const json& j, const std::string& path) {
    if (!j.is_boolean()) fail(path, "expected true or false");
    return j.get<bool>();
}

int64_t integer(const json& j, const std::string& path) {
    if (j.is_number_integer()) return j.get<int64_t>();
    if (j.is_number_float()) {
        double v = j.get<double>();
        if (v == static_cast<double>(static_cast<int64_t>(v))) return static_cast<int64_t>(v);
    }
    fail(path, "expected an integer");
}

void readShow(const json& j, const std::string& path, AdOutcome& o) {
    expectObject(j, path);
    onlyKeys(j, path, {"close", "failToOpen"});
    if (j.contains("close")) o.close = secondsOrNull(j["close"], member(path, "close"));
    if (j.contains("failToOpen")) o.failToOpen = text(j["failToOpen"], member(path, "failToOpen"));
}

void readReward(const json& j, const std::string& path, AdOutcome& o) {
    if (j.is_null()) {
        o.reward.reset();
        return;
    }
    expectObject(j, path);
    onlyKeys(j, path, {"type", "amount", "at"});
    RewardOutcome r;
    if (j.contains("type")) r.type = text(j["type"], member(path, "type"));
    if (j.contains("amount")) {
        if (!j["amount"].is_number()) fail(member(path, "amount"), "expected a number");
        r.amount = j["amount"].get<double>();
    }
    if (j.contains("at")) r.at = seconds(j["at"], member(path, "at"));
    o.reward = r;
}

void readNativeContent(const json& j, const std::string& path, NativeContent& c) {
    expectObject(j, path);
    onlyKeys(j, path, {"headline", "advertiser", "body", "callToAction", "icon", "images", "registerFails"});
    if (j.contains("headline")) c.headline = text(j["headline"], member(path, "headline"));
    if (j.contains("advertiser")) c.advertiser = text(j["advertiser"], member(path, "advertiser"));
    if (j.contains("body")) c.body = text(j["body"], member(path, "body"));
    if (j.contains("callToAction")) c.callToAction = text(j["callToAction"], member(path, "callToAction"));
    if (j.contains("icon")) c.icon = flag(j["icon"], member(path, "icon"));
    if (j.contains("images")) {
        const std::string p = member(path, "images");
        int64_t n = integer(j["images"], p);
        if (n < 0 || n > 64) fail(p, "expected a count from 0 to 64");
        c.images = static_cast<int>(n);
    }
    if (j.contains("registerFails")) {
        const std::string p = member(path, "registerFails");
        if (!j["registerFails"].is_array()) fail(p, "expected a list of view names");
        c.registerFails.clear();
        for (size_t i = 0; i < j["registerFails"].size(); ++i) {
            const std::string ip = p + "[" + std::to_string(i) + "]";
            std::string role = text(j["registerFails"][i], ip);
            if (std::find(kViewRoles.begin(), kViewRoles.end(), role) == kViewRoles.end())
                fail(ip, "unknown view \"" + role +
                             "\" (icon, adChoices, headline, advertiser, body, callToAction, images)");
            c.registerFails.push_back(std::move(role));
        }
    }
}

AdOutcome readOutcome(const json& j, const std::string& path, const Allowed& allowed) {
    expectObject(j, path);
    AdOutcome o;
    int answers = 0;
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string& key = it.key();
        const std::string p = member(path, key);
        const json& v = it.value();
        if (key == "load") {
            ++answers;
            o.answer = AdOutcome::Answer::Load;
            o.after = seconds(v, p);
        } else if (key == "fail") {
            ++answers;
            o.answer = AdOutcome::Answer::Fail;
            o.failMessage = text(v, p);
        } else if (key == "never") {
            if (!flag(v, p)) continue;  // "never": false answers as usual
            ++answers;
            o.answer = AdOutcome::Answer::Never;
        } else if (key == "after") {
            if (!j.contains("fail")) fail(p, "only goes with \"fail\"");
        } else if (key == "show") {
            if (!allowed.show) fail(p, "not used by this format (full-screen formats only)");
            readShow(v, p, o);
        } else if (key == "reward") {
            if (!allowed.reward) fail(p, "not used by this format (rewarded only)");
            readReward(v, p, o);
        } else if (key == "paid") {
            if (!allowed.paid) fail(p, "not used by this format");
            o.paid = integer(v, p);
        } else if (key == "currency") {
            if (!allowed.paid) fail(p, "not used by this format");
            o.currency = text(v, p);
        } else if (key == "ad") {
            if (!allowed.native) fail(p, "not used by this format (native only)");
            readNativeContent(v, p, o.ad);
        } else if (key == "impression") {
            if (!allowed.native) fail(p, "not used by this format (native only)");
            o.impression = secondsOrNull(v, p);
        } else {
            fail(p, "unknown key");
        }
    }
    if (answers > 1) fail(path, "\"load\", \"fail\" and \"never\" exclude each other");
    if (o.answer == AdOutcome::Answer::Fail && j.contains("after")) o.after = seconds(j["after"], member(path, "after"));
    return o;
}

Outcomes readOutcomes(const json& j, const std::string& path, const Allowed& allowed) {
    Outcomes out;
    if (j.is_object()) {
        out.push_back(readOutcome(j, path, allowed));
    } else if (j.is_array()) {
        if (j.empty()) fail(path, "expected at least one outcome");
        for (size_t i = 0; i < j.size(); ++i)
            out.push_back(readOutcome(j[i], path + "[" + std::to_string(i) + "]", allowed));
    } else {
        fail(path, "expected an outcome object or a list of outcomes");
    }
    return out;
}

}  // namespace

AdsConfig parseAdsConfig(const nlohmann::json& ads, std::string_view pathName) {
    const std::string path(pathName);
    AdsConfig cfg;
    expectObject(ads, path);
    onlyKeys(ads, path, {"admob", "mediation"});

    const Allowed banner{.paid = true};
    const Allowed fullScreen{.show = true, .paid = true};
    const Allowed rewarded{.show = true, .reward = true, .paid = true};
    const Allowed native{.native = true};

    if (ads.contains("admob")) {
        const std::string p = member(path, "admob");
        const json& a = expectObject(ads["admob"], p);
        onlyKeys(a, p, {"init", "banner", "mrec", "interstitial", "rewarded", "appOpen", "native"});
        auto& m = cfg.admob;
        if (a.contains("init")) m.init = secondsOrNull(a["init"], member(p, "init"));
        if (a.contains("banner")) m.banner = readOutcomes(a["banner"], member(p, "banner"), banner);
        if (a.contains("mrec")) m.mrec = readOutcomes(a["mrec"], member(p, "mrec"), banner);
        if (a.contains("interstitial"))
            m.interstitial = readOutcomes(a["interstitial"], member(p, "interstitial"), fullScreen);
        if (a.contains("rewarded")) m.rewarded = readOutcomes(a["rewarded"], member(p, "rewarded"), rewarded);
        if (a.contains("appOpen")) m.appOpen = readOutcomes(a["appOpen"], member(p, "appOpen"), fullScreen);
        if (a.contains("native")) m.native = readOutcomes(a["native"], member(p, "native"), native);
    }
    if (ads.contains("mediation")) {
        const std::string p = member(path, "mediation");
        const json& m = expectObject(ads["mediation"], p);
        onlyKeys(m, p, {"init", "initFails", "banner", "interstitial"});
        auto& s = cfg.mediation;
        // The mediation reports no paid values to the game.
        const Allowed mediationBanner{};
        const Allowed mediationInterstitial{.show = true};
        if (m.contains("init")) s.init = secondsOrNull(m["init"], member(p, "init"));
        if (m.contains("initFails")) s.initFails = flag(m["initFails"], member(p, "initFails"));
        if (m.contains("banner")) s.banner = readOutcomes(m["banner"], member(p, "banner"), mediationBanner);
        if (m.contains("interstitial"))
            s.interstitial = readOutcomes(m["interstitial"], member(p, "interstitial"), mediationInterstitial);
    }
    return cfg;
}

}  // namespace platform::ads
