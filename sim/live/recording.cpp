/*
 * Turns the record of a live session into scenario JSON. adsSection() sorts the taken ad outcomes
 * by network and format, writing each through outcomeJson(), and sessionScenario() sets the result
 * beside the scenes, set-up and steps in a fixed key order. The functions keep no state and work
 * only on what they are given.
 */
#include "sim/live/recording.h"

namespace sim::live {

using platform::ads::AdOutcome;

namespace {

// The mediation reports no paid values to the game.
bool paidFormat(platform::ads::Network n, platform::ads::AdFormat f) {
    return n == platform::ads::Network::AdMob && f != platform::ads::AdFormat::Native;
}

// An absent time is written as null, so the key still appears.
Json seconds(const std::optional<double>& s) { return s ? Json(*s) : Json(nullptr); }

}  // namespace

Json outcomeJson(const AdOutcome& o, platform::ads::Network network, platform::ads::AdFormat format) {
    using platform::ads::AdFormat;
    Json j = Json::object();
    // Examples: a load after 1.5 gives {"load": 1.5}, and a failure after 0.5 gives {"fail":
    // message, "after": 0.5}. "never" has no time to write.
    switch (o.answer) {
        case AdOutcome::Answer::Load: j["load"] = o.after; break;
        case AdOutcome::Answer::Fail:
            j["fail"] = o.failMessage;
            j["after"] = o.after;
            break;
        case AdOutcome::Answer::Never: j["never"] = true; break;
    }
    // "close" is there for every full-screen format, null if unset; "failToOpen" appears only when
    // the outcome has one.
    if (platform::ads::isFullScreen(format)) {
        Json show = {{"close", seconds(o.close)}};
        if (o.failToOpen) show["failToOpen"] = *o.failToOpen;
        j["show"] = std::move(show);
    }
    if (format == AdFormat::Rewarded)
        j["reward"] = o.reward ? Json{{"type", o.reward->type}, {"amount", o.reward->amount}, {"at", o.reward->at}}
                               : Json(nullptr);
    if (paidFormat(network, format) && o.paid) {
        j["paid"] = *o.paid;
        j["currency"] = o.currency;
    }
    if (format == AdFormat::Native) {
        j["ad"] = {{"headline", o.ad.headline},
                   {"advertiser", o.ad.advertiser},
                   {"body", o.ad.body},
                   {"callToAction", o.ad.callToAction},
                   {"icon", o.ad.icon},
                   {"images", o.ad.images},
                   {"registerFails", o.ad.registerFails}};
        j["impression"] = seconds(o.impression);
    }
    return j;
}

Json adsSection(const platform::ads::AdsConfig& base, const std::vector<platform::ads::AdNetworks::Taken>& taken) {
    Json admob = {{"init", seconds(base.admob.init)}};
    Json mediation = {{"init", seconds(base.mediation.init)}, {"initFails", base.mediation.initFails}};
    for (const auto& t : taken) {
        Json& section = t.network == platform::ads::Network::AdMob ? admob : mediation;
        // Indexing creates a null entry on first use, which the next line makes a list. Two Banner
        // requests and one Rewarded give lists of two and one, in the order taken; a format never
        // asked for gets no key.
        Json& list = section[std::string(platform::ads::adFormatName(t.format))];
        if (list.is_null()) list = Json::array();
        list.push_back(outcomeJson(t.outcome, t.network, t.format));
    }
    return {{"admob", std::move(admob)}, {"mediation", std::move(mediation)}};
}

nlohmann::ordered_json sessionScenario(const Session& s, const std::filesystem::path& folder) {
    using OJson = nlohmann::ordered_json;
    // Keys keep the order of insertion, so the order of the assignments below is the order in the
    // file.
    OJson j = OJson::object();
    OJson scenes = OJson::array();
    for (const auto& p : s.scenes)
        scenes.push_back(folder.empty()
                             ? p.generic_string()
                             : std::filesystem::relative(p, std::filesystem::absolute(folder)).generic_string());
    j["scenes"] = std::move(scenes);
    // The same keys as the LiveSession constructor copies: a new set-up key must be added in both
    // places. Going through dump() and parse() converts from the sorted JSON type to the ordered
    // one.
    for (const char* key : {"frameTime", "fixedStep", "screen", "clock", "network", "store"})
        if (s.setup.contains(key)) j[key] = OJson::parse(s.setup[key].dump());
    j["ads"] = OJson::parse(s.ads.dump());
    OJson steps = OJson::array();
    for (const Json& step : s.steps) {
        // The source type sorts its keys, which would put "call" ahead of "frame"; "frame" is
        // therefore written first and skipped in the loop. A step without one counts as frame 0.
        OJson o = {{"frame", step.value("frame", int64_t{0})}};
        for (auto it = step.begin(); it != step.end(); ++it)
            if (it.key() != "frame") o[it.key()] = OJson::parse(it->dump());
        steps.push_back(std::move(o));
    }
    j["steps"] = std::move(steps);
    return j;
}

}  // namespace sim::live
