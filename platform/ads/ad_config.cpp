/*
 * Turns a JSON object of scripted ad outcomes into an AdsConfig, one section per network. Reading
 * is strict: the first unknown key, wrong type or misplaced setting throws an AdsConfigError.
 * parseAdsConfig checks a section's keys, then reads the list of each format that network serves,
 * holding every outcome to what its format may say. The readers pass along a path that grows with
 * each member, so an error can point at ads.admob.banner[1].show.close when the caller names the
 * root ads. Whatever the JSON leaves out keeps its default.
 */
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
    // Governs both "paid" and "currency"; readFormats clears it for a network that reports no paid
    // values.
    bool paid = false;
    // Governs both "ad" and "impression".
    bool native = false;
};

// The names "registerFails" accepts. The error message in readNativeContent spells them out again,
// so the two must change together.
constexpr std::array<std::string_view, 7> kViewRoles = {"icon", "adChoices",    "headline", "advertiser",
                                                        "body", "callToAction", "images"};

[[noreturn]] void fail(const std::string& path, const std::string& problem) { throw AdsConfigError(path, problem); }

std::string member(const std::string& path, std::string_view key) { return path + "." + std::string(key); }

// Returns its argument, not a copy, so the result lives only as long as the caller's JSON.
const json& expectObject(const json& j, const std::string& path) {
    if (!j.is_object()) fail(path, "expected an object");
    return j;
}

// `j` must already be known to be an object: asking an iterator for its key throws the JSON
// library's own error on anything else.
void onlyKeys(const json& j, const std::string& path, std::initializer_list<std::string_view> keys) {
    for (auto it = j.begin(); it != j.end(); ++it)
        if (std::find(keys.begin(), keys.end(), it.key()) == keys.end()) fail(member(path, it.key()), "unknown key");
}

double seconds(const json& j, const std::string& path) {
    if (!j.is_number()) fail(path, "expected a number of seconds");
    double v = j.get<double>();
    // Negated so that NaN, which fails every comparison, is refused along with negative numbers.
    if (!(v >= 0)) fail(path, "expected a number of seconds, 0 or more");
    return v;
}

// Null is a value of its own, stored as nullopt, while a key left out never gets here and keeps
// the default. The type is tested here as well as in seconds() so that the message can mention
// null.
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
        // A whole number written as a float counts, so 2.0 gives 2 while 2.5 falls through to the
        // error.
        if (v == static_cast<double>(static_cast<int64_t>(v))) return static_cast<int64_t>(v);
    }
    fail(path, "expected an integer");
}

void readShow(const json& j, const std::string& path, AdOutcome& o) {
    expectObject(j, path);
    onlyKeys(j, path, {"close", "failToOpen"});
    // The const operator[] of the JSON library requires the key to exist, hence the contains()
    // test before each read.
    if (j.contains("close")) o.close = secondsOrNull(j["close"], member(path, "close"));
    if (j.contains("failToOpen")) o.failToOpen = text(j["failToOpen"], member(path, "failToOpen"));
}

// Null removes the reward; an object replaces it whole. The object starts from a fresh
// RewardOutcome, so {} still gives a reward, made of that struct's defaults.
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
        // The check is made on the 64-bit value, before the narrowing, so a huge count is reported
        // instead of being cut to a small one.
        if (n < 0 || n > 64) fail(p, "expected a count from 0 to 64");
        c.images = static_cast<int>(n);
    }
    if (j.contains("registerFails")) {
        const std::string p = member(path, "registerFails");
        if (!j["registerFails"].is_array()) fail(p, "expected a list of view names");
        // A given list replaces the default one, and an empty list means no view fails. Repeated
        // names are kept.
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

// Reads one outcome in two steps: the loop takes the keys in whatever order they come and counts
// the answers given, then the rules that span several keys are applied. With no answer key at all,
// the default answer of AdOutcome stands.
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
            // Skipping the count lets {"never": false, "load": 2} pass as a plain load after 2
            // seconds.
            if (!flag(v, p)) continue;  // "never": false answers as usual
            ++answers;
            o.answer = AdOutcome::Answer::Never;
        } else if (key == "after") {
            // Only the pairing is checked here, because "load" carries its own delay in the same
            // field: {"load": 1, "after": 2} is refused. The value itself is read after the loop.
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
    // Tested before "after" is read, so from here on the answer is the only one given.
    if (answers > 1) fail(path, "\"load\", \"fail\" and \"never\" exclude each other");
    if (o.answer == AdOutcome::Answer::Fail && j.contains("after"))
        o.after = seconds(j["after"], member(path, "after"));
    return o;
}

// A single object is shorthand for a list of one. An empty list is refused, so a list that was
// read holds at least one outcome, in file order.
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

// Gives the list inside this config, for the caller to fill. The switch has no default, so a
// compiler can warn when a new format is not handled; the null below it covers values outside the
// enum.
Outcomes* AdMobConfig::outcomes(AdFormat f) {
    switch (f) {
        case AdFormat::Banner: return &banner;
        case AdFormat::Mrec: return &mrec;
        case AdFormat::Interstitial: return &interstitial;
        case AdFormat::Rewarded: return &rewarded;
        case AdFormat::AppOpen: return &appOpen;
        case AdFormat::Native: return &native;
    }
    return nullptr;
}

// Null marks a format this network does not serve. readFormats skips such a format and
// onlyKnownKeys then treats its name as an unknown key.
Outcomes* MediationConfig::outcomes(AdFormat f) {
    switch (f) {
        case AdFormat::Banner: return &banner;
        case AdFormat::Interstitial: return &interstitial;
        case AdFormat::Mrec:
        case AdFormat::Rewarded:
        case AdFormat::AppOpen:
        case AdFormat::Native: return nullptr;
    }
    return nullptr;
}

namespace {

// The one table of what each format may say. A format missing from it would get all false and
// could only state its load answer.
Allowed allowedFor(AdFormat f) {
    switch (f) {
        case AdFormat::Banner:
        case AdFormat::Mrec: return {.paid = true};
        case AdFormat::Interstitial:
        case AdFormat::AppOpen: return {.show = true, .paid = true};
        case AdFormat::Rewarded: return {.show = true, .reward = true, .paid = true};
        case AdFormat::Native: return {.native = true};
    }
    return {};
}

// Reads the outcome lists of every format this network serves that `section` names.
template <class Config>
void readFormats(const json& section, const std::string& path, Config& cfg, bool paidReported) {
    for (const auto& info : kAdFormats) {
        Outcomes* list = cfg.outcomes(info.format);
        // A format that is not named keeps its default list.
        if (!list || !section.contains(info.name)) continue;
        Allowed allowed = allowedFor(info.format);
        // Can only take the permission away: native has none to begin with, and a mediation banner
        // loses it, so "paid" there is an error.
        allowed.paid = allowed.paid && paidReported;
        *list = readOutcomes(section[std::string(info.name)], member(path, info.name), allowed);
    }
}

// Accepts the section's own settings and the formats this network serves, so "rewarded" passes
// under admob but is an unknown key under mediation.
void onlyKnownKeys(const json& j, const std::string& path, std::initializer_list<std::string_view> own,
                   const auto& config) {
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (std::find(own.begin(), own.end(), it.key()) != own.end()) continue;
        if (auto f = parseAdFormat(it.key()); f && config.outcomes(*f)) continue;
        fail(member(path, it.key()), "unknown key");
    }
}

}  // namespace

// An absent section leaves that network at its defaults. The result is built locally and returned
// at the end, so a fault never hands the caller a half-read config.
AdsConfig parseAdsConfig(const nlohmann::json& ads, std::string_view pathName) {
    const std::string path(pathName);
    AdsConfig cfg;
    expectObject(ads, path);
    onlyKeys(ads, path, {"admob", "mediation"});

    if (ads.contains("admob")) {
        const std::string p = member(path, "admob");
        const json& a = expectObject(ads["admob"], p);
        auto& m = cfg.admob;
        // Must come before readFormats, which looks up known names only and would pass over a
        // misspelt format in silence.
        onlyKnownKeys(a, p, {"init"}, m);
        if (a.contains("init")) m.init = secondsOrNull(a["init"], member(p, "init"));
        readFormats(a, p, m, true);
    }
    if (ads.contains("mediation")) {
        const std::string p = member(path, "mediation");
        const json& m = expectObject(ads["mediation"], p);
        auto& s = cfg.mediation;
        onlyKnownKeys(m, p, {"init", "initFails"}, s);
        if (m.contains("init")) s.init = secondsOrNull(m["init"], member(p, "init"));
        if (m.contains("initFails")) s.initFails = flag(m["initFails"], member(p, "initFails"));
        // The mediation reports no paid values to the game.
        readFormats(m, p, s, false);
    }
    return cfg;
}

}  // namespace platform::ads
