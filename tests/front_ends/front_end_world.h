#pragma once
// A small world for the scene front-ends and the native-ad controller, with the real ad manager on scripted
// ad networks: the main menu (build index 0) with the manager, its loading screen, the menu music and the
// menu front-end; and a game scene (build index 1) with "GameManager" and its machines, the rewarded
// buttons, a main camera at the origin looking along +z, one native panel per entry of `slots` (placeholder
// and image on the ad layer), the game-scene front-end holding those slots, and the controller.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ads/Admanager.h"
#include "ads/NativeAdsController.h"
#include "front_ends/Admanager_GameScene.h"
#include "front_ends/Admanager_MainMenu.h"
#include "platform/ads/ad_networks.h"
#include "platform/core/engine.h"
#include "platform/fsm/state_machine.h"
#include "platform/input/ui.h"
#include "platform/physics/colliders.h"
#include "platform/render/audio_source.h"
#include "platform/render/camera.h"
#include "platform/render/debug_draw.h"
#include "platform/services/services.h"
#include "support/native_panel.h"

namespace fetest {

using namespace platform;
using ads::Network;

inline ads::AdOutcome loads(double after = 0.5, std::optional<double> impression = std::nullopt) {
    ads::AdOutcome o;
    o.after = after;
    o.impression = impression;
    return o;
}
inline ads::AdOutcome fails(double after = 0.5) {
    ads::AdOutcome o;
    o.answer = ads::AdOutcome::Answer::Fail;
    o.failMessage = "No fill";
    o.after = after;
    return o;
}
inline ads::AdOutcome never() {
    ads::AdOutcome o;
    o.answer = ads::AdOutcome::Answer::Never;
    return o;
}

struct SlotSpec {
    Vec3 position{0, 0, 5};
    bool preLoad = false;
};

// One panel's objects, by role.
struct Panel {
    Ref<SceneObject> root, detector, obj, iconContainer, icon, adChoices, headline, advertiser, description, image, cta;
};

class FrontEndWorld : public ::testing::Test {
public:
    static constexpr int kAdLayer = 8;
    static constexpr int kOtherLayer = 9;

    Engine engine;
    ads::AdsConfig ads;
    std::vector<SlotSpec> slots{SlotSpec{}};  // of the next game scene built
    bool menuHasManager = true;
    // Runs at the end of every game scene's build (walls, extra cameras).
    std::function<void(Engine&)> extraGame;
    std::vector<Panel> panels;  // of the game scene loaded last

    FrontEndWorld() {
        // No app-open ad: it would cover the screen at launch. Native ads answer after 0.5 s, no impression.
        ads.admob.appOpen = {never()};
        ads.admob.native = {loads()};
        engine.addScene(0, "MainMenu", [this](Engine& e, const SceneInfo&) { buildMenu(e); });
        engine.addScene(1, "Game", [this](Engine& e, const SceneInfo&) { buildGame(e); });
    }

    // ---- world ----
    // The main menu's first frame.
    void startMenu(Reachability network = Reachability::ReachableViaLocalAreaNetwork) {
        net().configure(ads);
        device().setReachability(network);
        load(0);
    }
    // The menu until AdMob has initialised, then the game scene's first frame.
    void startGame() {
        startMenu();
        ASSERT_TRUE(stepUntil([&] { return manager().admobinitilization_comp; }, 5)) << dumpLog();
        load(1);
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
    NativeAdsAsset& slot(int id) { return (*manager().nativeAdsAssets)[static_cast<size_t>(id)]; }
    template <class T>
    T* component() const {
        return engine.findComponent<T>();
    }
    Admanager_GameScene& frontEnd() const { return *component<Admanager_GameScene>(); }
    NativeAdsController& controller() const { return *component<NativeAdsController>(); }

    // ---- observations ----
    int logged(std::string_view text) { return engine.log().count(text); }
    double loggedAt(std::string_view text) {
        for (auto& l : engine.log().lines())
            if (l.text == text) return l.realTime;
        return -1;
    }
    bool loggedError() {
        for (auto& l : engine.log().lines())
            if (l.level == LogLevel::Error) return true;
        return false;
    }
    std::string dumpLog() {
        std::string out;
        for (auto& l : engine.log().lines()) {
            char stamp[32];
            std::snprintf(stamp, sizeof stamp, "%8.3f ", l.realTime);
            out += stamp + std::string(l.level == LogLevel::Error ? "error " : "info  ") + l.text + "\n";
        }
        return out;
    }
    int nativeLoads() { return net().countCalls(Network::AdMob, "load", platform::ads::AdFormat::Native); }
    // The controller's ray of this frame (debugCast is on in the fixture), or none.
    std::optional<DebugLine> rayOfThisFrame() {
        for (const DebugLine& l : engine.system<DebugDraw>().lines())
            if (l.frame == engine.time().frameCount && l.color == colors::yellow) return l;
        return std::nullopt;
    }
    // The slot whose panel the ray of this frame was aimed at (its end nearest that panel), or -1.
    int testedSlot() {
        std::optional<DebugLine> ray = rayOfThisFrame();
        if (!ray) return -1;
        int best = -1;
        float bestDistance = 0;
        for (size_t j = 0; j < panels.size(); ++j) {
            const float d = glm::distance(ray->to, panels[j].root->position());
            if (best < 0 || d < bestDistance) {
                best = static_cast<int>(j);
                bestDistance = d;
            }
        }
        return best;
    }

    // A wall across the view at z, on the ad layer; inactive until a test turns it on.
    static SceneObject& wall(Engine& e, float z) {
        SceneObject& w = e.createObject("Wall");
        w.setLayer(kAdLayer);
        w.setPosition({0, 0, z});
        w.addComponent<BoxCollider>().size = {20, 20, 0.1f};
        w.setActive(false);
        return w;
    }

private:
    void buildMenu(Engine& e) {
        if (menuHasManager) {
            SceneObject& holder = e.createObject("AdManager");
            holder.setTag("Admanager");
            holder.addComponent<Admanager>();
        }
        e.createObject("loadingforinitialize");
        e.createObject("mainmenucamera").addComponent<AudioSource>();
        e.createObject("MenuAds").addComponent<Admanager_MainMenu>();
    }

    static SceneObject& button(Engine& e, std::string name, std::string text) {
        SceneObject& b = e.createObject(std::move(name));
        b.addComponent<Button>();
        e.createObject("Text", &b).addComponent<Text>().text = std::move(text);
        return b;
    }

    void buildGame(Engine& e) {
        SceneObject& gm = e.createObject("GameManager");
        gm.addComponent<StateMachine>("Continuesystem").addState("Idle");
        gm.addComponent<StateMachine>("HintSystem").addState("Idle");
        button(e, "continueRewardedButton", "Continue");
        button(e, "getHintRewardedButton", "  Get Hint");
        e.createObject("Nonetworktext").setActive(false);
        e.createObject("loadingforinitialize_gamescene").setActive(false);

        SceneObject& camera = e.createObject("Main Camera");
        camera.setTag("MainCamera");
        camera.addComponent<Camera>();

        panels.clear();
        std::vector<NativeAdsAsset> assets;
        for (size_t j = 0; j < slots.size(); ++j) {
            const support::NativePanel n = support::buildNativePanel(e, "NativePanel" + std::to_string(j));
            n.root->setPosition(slots[j].position);
            // A little in front of the image, so that a placeholder left on would hide it from the ray.
            n.detector->setLocalPosition({0, 0, -0.2f});
            for (SceneObject* o : {n.detector, n.image}) {
                o->setLayer(kAdLayer);
                o->addComponent<BoxCollider>().size = {1, 1, 0.1f};
            }
            panels.push_back(Panel{n.root, n.detector, n.obj, n.iconContainer, n.icon, n.adChoices, n.headline,
                                   n.advertiser, n.description, n.image, n.cta});
            assets.push_back(n.asset());
            assets.back().preLoadOnStart = slots[j].preLoad;
        }

        SceneObject& ads = e.createObject("GameAds");
        auto& front = ads.addComponent<Admanager_GameScene>();
        for (const NativeAdsAsset& s : assets) front.nativeAdsAssets->push_back(s);
        auto& controller = e.createObject("NativeAds").addComponent<NativeAdsController>();
        controller.admanager_GameScene = &front;
        controller.castLayerMask = LayerMask::of({kAdLayer});
        controller.debugCast = true;
        if (extraGame) extraGame(e);
    }
};

}  // namespace fetest
