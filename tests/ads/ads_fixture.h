#pragma once
// A small world for the ad manager: the main menu (build index 0) with the manager, its loading screen and
// the menu music, and a game scene (build index 1) with "GameManager" and its two machines, the rewarded
// buttons, the no-network text, the game's loading screen and a number of native-ad panels. The ad
// networks are scripted through `ads` before start().
#include <gtest/gtest.h>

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

namespace adtest {

using namespace platform;
using ads::Network;

inline ads::AdOutcome loads(double after = 0.5) {
    ads::AdOutcome o;
    o.after = after;
    return o;
}
inline ads::AdOutcome fails(std::string message = "No fill", double after = 0.5) {
    ads::AdOutcome o;
    o.answer = ads::AdOutcome::Answer::Fail;
    o.failMessage = std::move(message);
    o.after = after;
    return o;
}
inline ads::AdOutcome never() {
    ads::AdOutcome o;
    o.answer = ads::AdOutcome::Answer::Never;
    return o;
}

// The element objects of one native panel, by role, for checks.
struct Panel {
    Ref<SceneObject> detector, obj, iconContainer, icon, adChoices, headline, advertiser, description, image, cta;
};

class AdsFixture : public ::testing::Test {
public:
    Engine engine;
    ads::AdsConfig ads;
    int nativeSlots = 2;
    std::vector<bool> preLoad;  // preLoadOnStart per slot in the first game scene
    // Runs on the manager right after it is added to a menu scene (scene fields).
    std::function<void(Admanager&)> sceneFields;
    std::vector<Panel> panels;  // of the game scene loaded last

    AdsFixture() {
        // No app-open ad unless a test asks for one: it would cover the screen at launch.
        ads.admob.appOpen = {never()};
        engine.addScene(0, "MainMenu", [this](Engine& e, const SceneInfo&) { buildMenu(e); });
        engine.addScene(1, "Game", [this](Engine& e, const SceneInfo&) { buildGame(e); });
    }

    // ---- world ----
    void start(Reachability network = Reachability::ReachableViaLocalAreaNetwork) {
        net().configure(ads);
        device().setReachability(network);
        engine.loadScene(0);
        engine.step();
    }
    ads::AdNetworks& net() { return engine.system<ads::AdNetworks>(); }
    Device& device() { return engine.system<Services>().device(); }
    KeyValueStore& store() { return engine.system<Services>().store(); }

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

    // Loads a scene; the load takes effect in the next frame, which this runs.
    void load(int buildIndex) {
        engine.loadScene(buildIndex);
        engine.step();
    }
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

    // Hands the game scene's slots to the manager as the game-scene front-end does: the first time the very
    // list object, later only the element references.
    std::shared_ptr<std::vector<NativeAdsAsset>> handOverSlots() {
        auto list = std::make_shared<std::vector<NativeAdsAsset>>(panels.size());
        for (size_t j = 0; j < panels.size(); ++j) {
            NativeAdsAsset& s = (*list)[j];
            const Panel& p = panels[j];
            s.nativeAdDetector = p.detector;
            s.nativeAdObj = p.obj;
            s.nativeAdIcon = p.icon;
            s.nativeAdIcon_container = p.iconContainer;
            s.nativeAdChoices = p.adChoices;
            s.nativeAdHeadline = p.headline;
            s.nativeAdadvertiser = p.advertiser;
            s.nativeAdDescription = p.description;
            s.nativeAdImage = p.image;
            s.nativeAdcallToAction = p.cta;
            s.preLoadOnStart = j < preLoad.size() && preLoad[j];
        }
        Admanager& m = manager();
        if (!m.nativeAdsAssets || m.nativeAdsAssets->empty()) {
            m.nativeAdsAssets = list;
            m.InitializeNativeArrays();
            return list;
        }
        for (size_t j = 0; j < list->size() && j < m.nativeAdsAssets->size(); ++j)
            (*m.nativeAdsAssets)[j].takeElementsFrom((*list)[j]);
        return m.nativeAdsAssets;
    }
    NativeAdsAsset& slot(int id) { return (*manager().nativeAdsAssets)[static_cast<size_t>(id)]; }

    // ---- scene objects ----
    SceneObject* find(std::string_view name) const { return engine.find(name); }
    SceneObject* findAny(std::string_view name) const {
        for (auto& o : engine.allObjects())
            if (o->alive() && o->name() == name) return o.get();
        return nullptr;
    }
    bool activeSelf(std::string_view name) const {
        SceneObject* o = findAny(name);
        return o && o->activeSelf();
    }
    AudioSource* music() const {
        SceneObject* o = findAny("mainmenucamera");
        return o ? o->getComponent<AudioSource>() : nullptr;
    }
    StateMachine* machine(std::string_view name) const {
        SceneObject* gm = engine.find("GameManager");
        return gm ? StateMachine::find(*gm, name) : nullptr;
    }
    int received(std::string_view machineName, std::string_view event) const {
        StateMachine* m = machine(machineName);
        return m ? m->receivedCount(event) : -1;
    }
    std::string label(std::string_view button) const {
        SceneObject* o = findAny(button);
        Text* t = o ? firstTextLabel(*o) : nullptr;
        return t ? t->text : "<none>";
    }
    bool interactable(std::string_view button) const {
        SceneObject* o = findAny(button);
        Button* b = o ? o->getComponent<Button>() : nullptr;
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
    const LogLine* line(std::string_view text) {
        for (auto& l : engine.log().lines())
            if (l.text == text) return &l;
        return nullptr;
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
            out += stamp + std::string(lines[i].level == LogLevel::Error ? "error " : "info  ") + lines[i].text + "\n";
        }
        return out;
    }
    int calls(Network n, std::string_view op, std::optional<platform::ads::AdFormat> format = {}) {
        return net().countCalls(n, op, format);
    }

private:
    void buildMenu(Engine& e) {
        SceneObject& holder = e.createObject("AdManager");
        holder.setTag("Admanager");
        Admanager& m = holder.addComponent<Admanager>();
        if (sceneFields) sceneFields(m);
        e.createObject("loadingforinitialize");
        e.createObject("mainmenucamera").addComponent<AudioSource>();
    }

    static StateMachine& addMachine(SceneObject& o, std::string name) {
        auto& fsm = o.addComponent<StateMachine>(std::move(name));
        fsm.addState("Idle");
        return fsm;
    }
    static SceneObject& button(Engine& e, std::string name, std::string text) {
        SceneObject& b = e.createObject(std::move(name));
        b.addComponent<Button>();
        e.createObject("Text", &b).addComponent<Text>().text = std::move(text);
        return b;
    }

    void buildGame(Engine& e) {
        SceneObject& gm = e.createObject("GameManager");
        addMachine(gm, "Continuesystem");
        addMachine(gm, "HintSystem");
        button(e, "continueRewardedButton", "Continue");
        button(e, "getHintRewardedButton", "  Get Hint");
        e.createObject("Nonetworktext").setActive(false);
        e.createObject("loadingforinitialize_gamescene").setActive(false);
        panels.clear();
        for (int j = 0; j < nativeSlots; ++j) {
            const support::NativePanel n = support::buildNativePanel(e, "NativePanel" + std::to_string(j));
            panels.push_back(Panel{n.detector, n.obj, n.iconContainer, n.icon, n.adChoices, n.headline, n.advertiser,
                                   n.description, n.image, n.cta});
        }
    }
};

}  // namespace adtest
