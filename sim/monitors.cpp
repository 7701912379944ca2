/*
 * Watches a run for broken rules and records each finding as a breach with its frame and real
 * time. afterFrame is called once a frame and runs the checks that are switched on; those about
 * ads need the engine's ad networks and are skipped without them. Some checks look only at the
 * present moment, others remember: how far the call log was read, the store's last values, how
 * long each loading screen has been up, how many quiet frames have passed. The frames must
 * therefore be reported in order, without gaps.
 */
#include "sim/monitors.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>

#include <nlohmann/json.hpp>

#include "ads/Admanager.h"
#include "platform/ads/ad_networks.h"
#include "platform/services/services.h"

namespace sim {

using platform::ads::AdFormat;
using platform::ads::Network;

namespace {

// The start-up waits last at most 15 s of real time plus a frame (the timing rule of the waits); a few
// frames more cover the closed event of an app-open ad that was handed the screen.
constexpr double kLongestStartupWait = 15.0;
// At 60 frames a second the limit comes to 15 + 4/60, about 15.067 s.
constexpr int kSlackFrames = 4;
// Frames after the start, and after anything happened, before a frame counts as steady state.
constexpr int64_t kWarmFrames = 120;
constexpr int64_t kAllocatingFrames = 10;

// The only unit ids an AdMob call may name in test mode; they are compared as whole strings.
constexpr std::array<std::string_view, 6> kSampleUnits = {
    "ca-app-pub-3940256099942544/9257395921", "ca-app-pub-3940256099942544/6300978111",
    "ca-app-pub-3940256099942544/1033173712", "ca-app-pub-3940256099942544/5224354917",
    "ca-app-pub-3940256099942544/2247696110", "ca-app-pub-3940256099942544/6300978111"};

// Indexed by Id, so the order must be that of the enum. These are also the names by which a rule
// is switched off.
const char* const kNames[] = {"one-full-screen", "ad-objects",      "loading-screen",   "test-units",
                              "no-ads",          "one-native-load", "store-reads-back", "no-allocations"};

// A value that is not an int32_t is taken as a string; std::get would throw on a third type.
nlohmann::json storeJson(const platform::KeyValueStore::Values& values) {
    nlohmann::json j = nlohmann::json::object();
    for (const auto& [k, v] : values) {
        if (const int32_t* i = std::get_if<int32_t>(&v))
            j[k] = *i;
        else
            j[k] = std::get<std::string>(v);
    }
    return j;
}

std::string formatName(const platform::ads::AdCall& c) {
    return c.format ? std::string(platform::ads::adFormatName(*c.format)) : std::string();
}

}  // namespace

// The buffer limits only the head, which snprintf cuts if it is too long; what was seen is
// appended whole. A line begins like "invariant ad-objects broken at 12.500s f750: ".
std::string Breach::line() const {
    char head[96];
    std::snprintf(head, sizeof head, "invariant %s broken at %.3fs f%lld: ", invariant.c_str(), realTime,
                  static_cast<long long>(frame));
    return head + seen;
}

// Built on the first call; the views point at literals, so they stay valid for the whole program.
const std::vector<std::string_view>& Monitors::names() {
    static const std::vector<std::string_view> n(std::begin(kNames), std::end(kNames));
    return n;
}

// All rules start switched on except those named in `off`; a name that matches no rule has no
// effect. The allocation rule must be asked for as well.
Monitors::Monitors(platform::Engine& engine, const std::vector<std::string>& off, bool allocations) : engine_(engine) {
    for (int i = 0; i < kCount; ++i) on_[i] = std::find(off.begin(), off.end(), kNames[i]) == off.end();
    on_[NoAllocations] = on_[NoAllocations] && allocations;
}

void Monitors::breach(Id id, std::string seen) {
    broken_[id] = true;
    breaches_.push_back({kNames[id], engine_.time().frameCount, engine_.time().unscaledTime, std::move(seen)});
}

// Looked up again on each call until one is found, then kept. The result can be null, which the
// callers must allow for.
Admanager* Monitors::manager() {
    if (!manager_) manager_ = platform::Ref<Admanager>(engine_.findComponent<Admanager>());
    return manager_.get();
}

void Monitors::afterFrame(uint64_t allocationsInFrame, bool quiet) {
    auto* ads = engine_.findSystem<platform::ads::AdNetworks>();
    if (ads) {
        if (on(OneFullScreen)) checkFullScreen();
        if (on(AdObjects)) checkAdObjects();
        // One pass over the call log serves both rules, so it runs if either is on and asks again
        // for each inside.
        if (on(TestUnits) || on(NoAds)) checkCalls();
        if (on(OneNativeLoad)) checkNativeLoads();
    }
    if (on(LoadingScreen)) checkLoadingScreens();
    if (on(StoreReadsBack)) checkStore();
    if (on(NoAllocations)) {
        // A quiet frame can still hold a one-off event nobody logs (the music starting): the rule breaks when
        // quiet frames keep allocating, kAllocatingFrames of them in one quiet stretch.
        if (!quiet)
            quietFrames_ = allocatingFrames_ = 0;
        else
            ++quietFrames_;
        // The count goes up only when everything before it holds. If every frame of a quiet
        // stretch allocates, quiet frames 121 to 130 are counted and the 130th breaks the rule.
        // The ten need not follow each other, but a frame that is not quiet starts both counts
        // again.
        if (quietFrames_ > kWarmFrames && engine_.time().frameCount > kWarmFrames && allocationsInFrame > 0 &&
            ++allocatingFrames_ >= kAllocatingFrames)
            breach(NoAllocations, std::to_string(allocatingFrames_) + " steady-state frames allocated on the heap (" +
                                      std::to_string(allocationsInFrame) + " allocations in the last)");
    }
}

void Monitors::checkFullScreen() {
    auto& ads = engine_.system<platform::ads::AdNetworks>();
    const int n = ads.fullScreenShowingCount();
    if (n > 1) breach(OneFullScreen, std::to_string(n) + " full-screen ads on screen at once");
}

void Monitors::checkAdObjects() {
    auto& ads = engine_.system<platform::ads::AdNetworks>();
    struct Kind {
        Network network;
        AdFormat format;
    };
    // The pairs that may have at most one live ad each. Native ads are left out because several
    // slots can each hold one; they are compared with the slots below.
    static constexpr Kind kinds[] = {
        {Network::AdMob, AdFormat::Banner},           {Network::AdMob, AdFormat::Mrec},
        {Network::AdMob, AdFormat::Interstitial},     {Network::AdMob, AdFormat::Rewarded},
        {Network::AdMob, AdFormat::AppOpen},          {Network::IronSource, AdFormat::Banner},
        {Network::IronSource, AdFormat::Interstitial}};
    for (const Kind& k : kinds) {
        const int n = ads.liveCount(k.network, k.format);
        if (n > 1) {
            breach(AdObjects, std::to_string(n) + " live " + std::string(platform::ads::networkName(k.network)) + " " +
                                  std::string(platform::ads::adFormatName(k.format)) +
                                  " ads (one replaced without being destroyed)");
            return;
        }
    }
    // Native: every live native ad is the one a slot holds; any other was dropped without Destroy().
    const int natives = ads.liveCount(Network::AdMob, AdFormat::Native);
    if (natives == 0) return;
    Admanager* m = manager();
    if (!m) return;
    int held = 0;
    for (const auto& a : m->nativeAds)
        if (a) ++held;
    // Only a surplus counts: 3 live ads with 2 held is a breach, while fewer live than held
    // passes.
    if (natives > held)
        breach(AdObjects, std::to_string(natives) + " live native ads but " + std::to_string(held) +
                              " held by the slots (one replaced or dropped without being destroyed)");
}

void Monitors::checkLoadingScreens() {
    // The screens are looked up (active or not) when the scenes change, not every frame.
    const int sceneId = engine_.activeScene().id;
    if (sceneId != screensScene_) {
        screensScene_ = sceneId;
        for (Screen& s : screens_) {
            platform::SceneObject* found = nullptr;
            for (const auto& o : engine_.allObjects())
                if (o->alive() && o->name() == s.name) {
                    // Stored before the test, so an active object of that name wins, and without
                    // one the last match is kept.
                    found = o.get();
                    if (o->activeInHierarchy()) break;
                }
            // An object that stays through the scene change keeps its time; a different one starts
            // from zero.
            if (found != s.object.get()) s.upFor = 0;
            s.object = platform::Ref<platform::SceneObject>(found);
        }
    }
    auto* ads = engine_.findSystem<platform::ads::AdNetworks>();
    const bool covered = ads && ads->onScreen().has_value();
    const double dt = engine_.time().unscaledDeltaTime;
    const double limit = kLongestStartupWait + kSlackFrames * engine_.frameDuration();
    for (Screen& s : screens_) {
        platform::SceneObject* o = s.object.get();
        if (!o || !o->activeInHierarchy()) {
            s.upFor = 0;
            continue;
        }
        // An ad over the screen stops the clock but does not reset it: 10 s up, a 30 s ad and 5.1
        // s more make 15.1 s, which is over the limit at 60 frames a second. Only hiding the
        // screen sets it back to zero.
        if (!covered) s.upFor += dt;
        if (s.upFor > limit) {
            char buf[160];
            std::snprintf(buf, sizeof buf, "\"%s\" up for %.3f s of real time without a full-screen ad over it", s.name,
                          s.upFor);
            breach(LoadingScreen, buf);
            return;
        }
    }
}

void Monitors::checkCalls() {
    auto& ads = engine_.system<platform::ads::AdNetworks>();
    const auto& calls = ads.calls();
    Admanager* m = manager();
    // The position is kept between frames, so each logged call is judged once.
    for (; callsSeen_ < calls.size(); ++callsSeen_) {
        const auto& c = calls[callsSeen_];
        // Without a manager there are no flags to judge by; the call still counts as seen and is
        // not looked at again later.
        if (!m) continue;
        if (on(TestUnits) && m->admob_testmode && c.network == Network::AdMob && !c.unitId.empty() &&
            std::find(kSampleUnits.begin(), kSampleUnits.end(), c.unitId) == kSampleUnits.end()) {
            breach(TestUnits, "admob " + c.op + " " + formatName(c) + " names unit " + c.unitId + " in test mode");
        }
        // With ads removed the manager never asks for a banner or the medium rectangle and never shows an
        // interstitial or a rewarded ad (app-open and native ads are not gated by the removal: see the guide).
        const bool gated = c.format == AdFormat::Banner || c.format == AdFormat::Mrec ||
                           (c.op == "show" && (c.format == AdFormat::Interstitial || c.format == AdFormat::Rewarded));
        // Other operations on a gated format stay allowed. The flag is read after the frame, not
        // at the moment of the call.
        if (on(NoAds) && m->NOADs && gated && (c.op == "load" || c.op == "show" || c.op == "create"))
            breach(NoAds, std::string(platform::ads::networkName(c.network)) + " " + c.op + " " + formatName(c) +
                              " while ads are removed");
    }
}

void Monitors::checkNativeLoads() {
    auto& ads = engine_.system<platform::ads::AdNetworks>();
    if (ads.nativeLoadsInFlight() > 1)
        breach(OneNativeLoad, std::to_string(ads.nativeLoadsInFlight()) + " native loads in flight at once");
}

void Monitors::checkStore() {
    auto* services = engine_.findSystem<platform::Services>();
    if (!services) return;
    const platform::KeyValueStore& store = services->store();
    // Reading back costs a file read and a parse, so it is done only on the first call and after
    // the values change.
    if (storeSeen_ && *storeSeen_ == store.values()) return;
    // Remembered before the check, so a store that fails is reported once for each change and not
    // on every frame.
    storeSeen_ = store.values();
    // What a later launch would read: the file when there is one, else the store's own JSON form.
    nlohmann::json written;
    if (!store.inMemory()) {
        std::ifstream in(store.file());
        // With exceptions off, a missing or malformed file gives a discarded value, which is then
        // treated as a failed read.
        written = nlohmann::json::parse(in, nullptr, false);
    } else {
        // Goes through text and back, so that a store held in memory is tested by the same parsing
        // as a file.
        written = nlohmann::json::parse(storeJson(store.values()).dump(), nullptr, false);
    }
    std::string error;
    auto back = written.is_discarded() ? std::nullopt : platform::KeyValueStore::loadFromJson(written, error);
    if (!back || *back != store.values())
        breach(StoreReadsBack, "the store does not read back as written: " + (back ? storeJson(*back).dump() : error) +
                                   " in place of " + storeJson(store.values()).dump());
}

}  // namespace sim
