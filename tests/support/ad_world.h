#pragma once
// What the ad manager's and the front-ends' fixtures share: an engine with the real ad manager on scripted
// ad networks, the scripted outcomes, stepping, the manager and its slots, the scene objects the manager
// looks for by name, and the log. Each fixture builds its own scenes from the pieces at the end
// (tests/ads/ads_fixture.h, tests/front_ends/front_end_world.h). The networks are scripted through `ads`
// before the first scene loads.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ads/Admanager.h"
#include "platform/ads/ad_networks.h"
#include "platform/core/engine.h"
#include "platform/fsm/state_machine.h"
#include "platform/input/ui.h"
#include "platform/render/audio_source.h"
#include "platform/services/services.h"
#include "support/native_panel.h"

namespace support {

// ---- scripted outcomes ----

// A load that succeeds `after` seconds later; a native ad then records its impression `impression` seconds
// after its registered views are on screen (none: never).
inline platform::ads::AdOutcome loads(double after = 0.5,
                                      std::optional<double> impression = platform::ads::AdOutcome{}.impression) {
    platform::ads::AdOutcome o;
    o.after = after;
    o.impression = impression;
    return o;
}
inline platform::ads::AdOutcome fails(std::string message = "No fill", double after = 0.5) {
    platform::ads::AdOutcome o;
    o.answer = platform::ads::AdOutcome::Answer::Fail;
    o.failMessage = std::move(message);
    o.after = after;
    return o;
}
inline platform::ads::AdOutcome never() {
    platform::ads::AdOutcome o;
    o.answer = platform::ads::AdOutcome::Answer::Never;
    return o;
}

// The objects of one native panel, by role, held as references so that checks see them go with their scene.
struct Panel {
    platform::Ref<platform::SceneObject> root, detector, obj, iconContainer, icon, adChoices, headline, advertiser,
        description, image, cta;

    static Panel of(const NativePanel& n) {
        return Panel{n.root,     n.detector,   n.obj,         n.iconContainer, n.icon, n.adChoices,
                     n.headline, n.advertiser, n.description, n.image,         n.cta};
    }
};

class AdWorld : public ::testing::Test {
public:
    platform::Engine engine;
    platform::ads::AdsConfig ads;
    std::vector<Panel> panels;  // of the game scene loaded last

    // No app-open ad unless a test asks for one: it would cover the screen at launch.
    AdWorld() { ads.admob.appOpen = {never()}; }

    // ---- world ----
    // Scripts the networks from `ads` and sets the device's network; the first scene load comes after.
    void configure(platform::Reachability network) {
        net().configure(ads);
        device().setReachability(network);
    }
    // Loads a scene; the load takes effect in the next frame, which this runs.
    void load(int buildIndex) {
        engine.loadScene(buildIndex);
        engine.step();
    }
    void step(int frames = 1) { engine.stepFrames(frames); }
    void stepSeconds(double s) { engine.stepSeconds(s); }
    double now() const { return engine.time().unscaledTime; }
    // Steps until `done` holds (checked after every frame) or `limit` seconds pass; the real time then.
    std::optional<double> stepUntil(const std::function<bool()>& done, double limit) {
        const double end = now() + limit;
        while (now() < end) {
            engine.step();
            if (done()) return now();
        }
        return std::nullopt;
    }

    platform::ads::AdNetworks& net() { return engine.system<platform::ads::AdNetworks>(); }
    platform::Device& device() { return engine.system<platform::Services>().device(); }
    platform::KeyValueStore& store() { return engine.system<platform::Services>().store(); }
    int calls(platform::ads::Network n, std::string_view op, std::optional<platform::ads::AdFormat> format = {}) {
        return net().countCalls(n, op, format);
    }

    // The surviving manager (the first live one in creation order).
    Admanager& manager() {
        for (auto& o : engine.allObjects())
            if (o->alive() && !o->destroyRequested())
                if (auto* m = o->getComponent<Admanager>()) return *m;
        throw std::runtime_error("no live Admanager");
    }
    int managerCount() const {
        int n = 0;
        for (auto& o : engine.allObjects())
            if (o->alive() && o->getComponent<Admanager>()) ++n;
        return n;
    }
    NativeAdsAsset& slot(int id) { return (*manager().nativeAdsAssets)[static_cast<size_t>(id)]; }

    // ---- scene objects ----
    template <class T>
    T* component() const {
        return engine.findComponent<T>();
    }
    platform::SceneObject* find(std::string_view name) const { return engine.find(name); }
    // Active or not.
    platform::SceneObject* findAny(std::string_view name) const {
        for (auto& o : engine.allObjects())
            if (o->alive() && o->name() == name) return o.get();
        return nullptr;
    }
    bool activeSelf(std::string_view name) const {
        platform::SceneObject* o = findAny(name);
        return o && o->activeSelf();
    }
    platform::AudioSource* music() const {
        platform::SceneObject* o = findAny("mainmenucamera");
        return o ? o->getComponent<platform::AudioSource>() : nullptr;
    }
    platform::StateMachine* machine(std::string_view name) const {
        platform::SceneObject* gm = engine.find("GameManager");
        return gm ? platform::StateMachine::find(*gm, name) : nullptr;
    }
    int received(std::string_view machineName, std::string_view event) const {
        platform::StateMachine* m = machine(machineName);
        return m ? m->receivedCount(event) : -1;
    }
    std::string label(std::string_view button) const {
        platform::SceneObject* o = findAny(button);
        platform::Text* t = o ? platform::firstTextLabel(*o) : nullptr;
        return t ? t->text : "<none>";
    }
    bool interactable(std::string_view button) const {
        platform::SceneObject* o = findAny(button);
        platform::Button* b = o ? o->getComponent<platform::Button>() : nullptr;
        return b && b->interactable;
    }

    // ---- log ----
    int logged(std::string_view text) { return engine.log().count(text); }
    // Real time of the first line with exactly that text, or -1.
    double loggedAt(std::string_view text) {
        for (auto& l : engine.log().lines())
            if (l.text == text) return l.realTime;
        return -1;
    }
    const platform::LogLine* line(std::string_view text) {
        for (auto& l : engine.log().lines())
            if (l.text == text) return &l;
        return nullptr;
    }
    bool loggedError() {
        for (auto& l : engine.log().lines())
            if (l.level == platform::LogLevel::Error) return true;
        return false;
    }
    // True when the lines appear in this order (other lines may stand between them), from `from` on.
    bool loggedInOrder(const std::vector<std::string>& texts, size_t from = 0) {
        const auto& lines = engine.log().lines();
        size_t i = from;
        for (const auto& t : texts) {
            while (i < lines.size() && lines[i].text != t) ++i;
            if (i == lines.size()) return false;
            ++i;
        }
        return true;
    }
    size_t logSize() { return engine.log().lines().size(); }
    std::string dumpLog(size_t from = 0) {
        std::string out;
        const auto& lines = engine.log().lines();
        for (size_t i = from; i < lines.size(); ++i) {
            char stamp[32];
            std::snprintf(stamp, sizeof stamp, "%8.3f ", lines[i].realTime);
            out += stamp + std::string(lines[i].level == platform::LogLevel::Error ? "error " : "info  ") +
                   lines[i].text + "\n";
        }
        return out;
    }

    // ---- scene pieces, in the order the fixtures' scenes create them ----
    // The persistent manager on "AdManager", tagged as the manager looks for it.
    static Admanager& addManager(platform::Engine& e) {
        platform::SceneObject& holder = e.createObject("AdManager");
        holder.setTag("Admanager");
        return holder.addComponent<Admanager>();
    }
    // The menu's loading screen and its music.
    static void addMenuObjects(platform::Engine& e) {
        e.createObject("loadingforinitialize");
        e.createObject("mainmenucamera").addComponent<platform::AudioSource>();
    }
    static platform::SceneObject& button(platform::Engine& e, std::string name, std::string text) {
        platform::SceneObject& b = e.createObject(std::move(name));
        b.addComponent<platform::Button>();
        e.createObject("Text", &b).addComponent<platform::Text>().text = std::move(text);
        return b;
    }
    // What the manager finds by name in a game scene: "GameManager" with its two machines, the rewarded
    // buttons, the no-network text and the loading screen.
    static void addGameObjects(platform::Engine& e) {
        platform::SceneObject& gm = e.createObject("GameManager");
        gm.addComponent<platform::StateMachine>("Continuesystem").addState("Idle");
        gm.addComponent<platform::StateMachine>("HintSystem").addState("Idle");
        button(e, "continueRewardedButton", "Continue");
        button(e, "getHintRewardedButton", "  Get Hint");
        e.createObject("Nonetworktext").setActive(false);
        e.createObject("loadingforinitialize_gamescene").setActive(false);
    }
};

}  // namespace support
