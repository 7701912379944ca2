#pragma once
// A small world for the scene front-ends and the native-ad controller, with the real ad manager on scripted
// ad networks: the main menu (build index 0) with the manager, its loading screen, the menu music and the
// menu front-end; and a game scene (build index 1) with "GameManager" and its machines, the rewarded
// buttons, a main camera at the origin looking along +z, one native panel per entry of `slots` (placeholder
// and image on the ad layer), the game-scene front-end holding those slots, and the controller.
#include <functional>
#include <optional>
#include <vector>

#include "ads/NativeAdsController.h"
#include "front_ends/Admanager_GameScene.h"
#include "front_ends/Admanager_MainMenu.h"
#include "platform/physics/colliders.h"
#include "platform/render/camera.h"
#include "platform/render/debug_draw.h"
#include "support/ad_world.h"

namespace fetest {

using platform::ads::Network;
using support::fails;
using support::loads;
using support::never;
using support::Panel;

struct SlotSpec {
    platform::Vec3 position{0, 0, 5};
    bool preLoad = false;
};

class FrontEndWorld : public support::AdWorld {
public:
    static constexpr int kAdLayer = 8;
    static constexpr int kOtherLayer = 9;

    std::vector<SlotSpec> slots{SlotSpec{}};  // of the next game scene built
    bool menuHasManager = true;
    // Runs at the end of every game scene's build (walls, extra cameras).
    std::function<void(platform::Engine&)> extraGame;

    FrontEndWorld() {
        // Native ads answer after 0.5 s and record no impression.
        ads.admob.native = {loads(0.5, std::nullopt)};
        engine.addScene(0, "MainMenu", [this](platform::Engine& e, const platform::SceneInfo&) { buildMenu(e); });
        engine.addScene(1, "Game", [this](platform::Engine& e, const platform::SceneInfo&) { buildGame(e); });
    }

    // ---- world ----
    // The main menu's first frame.
    void startMenu(platform::Reachability network = platform::Reachability::ReachableViaLocalAreaNetwork) {
        configure(network);
        load(0);
    }
    // The menu until AdMob has initialised, then the game scene's first frame.
    void startGame() {
        startMenu();
        ASSERT_TRUE(stepUntil([&] { return manager().admobinitilization_comp; }, 5)) << dumpLog();
        load(1);
    }

    Admanager_GameScene& frontEnd() const { return *component<Admanager_GameScene>(); }
    NativeAdsController& controller() const { return *component<NativeAdsController>(); }

    // ---- observations ----
    int nativeLoads() { return calls(Network::AdMob, "load", platform::ads::AdFormat::Native); }
    // The controller's ray of this frame (debugCast is on in the fixture), or none.
    std::optional<platform::DebugLine> rayOfThisFrame() {
        for (const platform::DebugLine& l : engine.system<platform::DebugDraw>().lines())
            if (l.frame == engine.time().frameCount && l.color == platform::colors::yellow) return l;
        return std::nullopt;
    }
    // The slot whose panel the ray of this frame was aimed at (its end nearest that panel), or -1.
    int testedSlot() {
        std::optional<platform::DebugLine> ray = rayOfThisFrame();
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
    static platform::SceneObject& wall(platform::Engine& e, float z) {
        platform::SceneObject& w = e.createObject("Wall");
        w.setLayer(kAdLayer);
        w.setPosition({0, 0, z});
        w.addComponent<platform::BoxCollider>().size = {20, 20, 0.1f};
        w.setActive(false);
        return w;
    }

private:
    void buildMenu(platform::Engine& e) {
        if (menuHasManager) addManager(e);
        addMenuObjects(e);
        e.createObject("MenuAds").addComponent<Admanager_MainMenu>();
    }

    void buildGame(platform::Engine& e) {
        addGameObjects(e);

        platform::SceneObject& camera = e.createObject("Main Camera");
        camera.setTag("MainCamera");
        camera.addComponent<platform::Camera>();

        panels.clear();
        std::vector<NativeAdsAsset> assets;
        for (size_t j = 0; j < slots.size(); ++j) {
            const support::NativePanel n = support::buildNativePanel(e, "NativePanel" + std::to_string(j));
            n.root->setPosition(slots[j].position);
            // A little in front of the image, so that a placeholder left on would hide it from the ray.
            n.detector->setLocalPosition({0, 0, -0.2f});
            for (platform::SceneObject* o : {n.detector, n.image}) {
                o->setLayer(kAdLayer);
                o->addComponent<platform::BoxCollider>().size = {1, 1, 0.1f};
            }
            panels.push_back(Panel::of(n));
            assets.push_back(n.asset());
            assets.back().preLoadOnStart = slots[j].preLoad;
        }

        platform::SceneObject& ads = e.createObject("GameAds");
        auto& front = ads.addComponent<Admanager_GameScene>();
        for (const NativeAdsAsset& s : assets) front.nativeAdsAssets->push_back(s);
        auto& controller = e.createObject("NativeAds").addComponent<NativeAdsController>();
        controller.admanager_GameScene = &front;
        controller.castLayerMask = platform::LayerMask::of({kAdLayer});
        controller.debugCast = true;
        if (extraGame) extraGame(e);
    }
};

}  // namespace fetest
