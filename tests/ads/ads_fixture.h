#pragma once
// A small world for the ad manager: the main menu (build index 0) with the manager, its loading screen and
// the menu music, and a game scene (build index 1) with "GameManager" and its two machines, the rewarded
// buttons, the no-network text, the game's loading screen and a number of native-ad panels. The game scene
// has no front-end: tests hand its slots to the manager themselves (handOverSlots).
#include <functional>
#include <memory>
#include <vector>

#include "support/ad_world.h"

namespace adtest {

using platform::ads::Network;
using support::fails;
using support::loads;
using support::never;
using support::Panel;

class AdsFixture : public support::AdWorld {
public:
    int nativeSlots = 2;
    std::vector<bool> preLoad;  // preLoadOnStart per slot in the first game scene
    // Runs on the manager right after it is added to a menu scene (scene fields).
    std::function<void(Admanager&)> sceneFields;

    AdsFixture() {
        engine.addScene(0, "MainMenu", [this](platform::Engine& e, const platform::SceneInfo&) { buildMenu(e); });
        engine.addScene(1, "Game", [this](platform::Engine& e, const platform::SceneInfo&) { buildGame(e); });
    }

    void start(platform::Reachability network = platform::Reachability::ReachableViaLocalAreaNetwork) {
        configure(network);
        load(0);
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

private:
    void buildMenu(platform::Engine& e) {
        Admanager& m = addManager(e);
        if (sceneFields) sceneFields(m);
        addMenuObjects(e);
    }

    void buildGame(platform::Engine& e) {
        addGameObjects(e);
        panels.clear();
        for (int j = 0; j < nativeSlots; ++j)
            panels.push_back(Panel::of(support::buildNativePanel(e, "NativePanel" + std::to_string(j))));
    }
};

}  // namespace adtest
