// The native-ad controller's per-frame pass over a game scene with many slots: whatever their number it
// ray-tests one slot per frame (one ray, one view-frustum computation, one box test) plus one pass over the
// timers, and allocates nothing. Every benchmark reports the heap allocations per frame, counted by the
// replaced global operator new of alloc_count/alloc_count.h.
//
// The slots sit on a sphere of radius 5 around the camera, so every ray strikes its own placeholder and the
// frustum test always runs (most slots lie outside the view volume, about an eighth inside). The slots are in
// the steady state of a seen ad waiting for its release (loaded, showing, impression recorded, release
// scheduled), so the pass calls none of the manager's operations. The ray part is the same for any count; the
// timer pass reads one flag per slot and is what grows with the count.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "ads/Admanager.h"
#include "ads/NativeAdsController.h"
#include "alloc_count/alloc_count.h"
#include "front_ends/Admanager_GameScene.h"
#include "platform/ads/ad_networks.h"
#include "platform/core/engine.h"
#include "platform/physics/colliders.h"
#include "platform/render/camera.h"

using namespace platform;

namespace {

constexpr int kAdLayer = 8;

struct GameWithSlots {
    Engine engine;
    NativeAdsController* controller = nullptr;

    explicit GameWithSlots(int slots) {
        ads::AdsConfig config;
        ads::AdOutcome never;
        never.answer = ads::AdOutcome::Answer::Never;
        config.admob.appOpen = {never};
        config.admob.native = {never};
        engine.system<ads::AdNetworks>().configure(config);
        engine.addScene(0, "MainMenu", [](Engine& e, const SceneInfo&) {
            SceneObject& holder = e.createObject("AdManager");
            holder.setTag("Admanager");
            holder.addComponent<Admanager>();
            e.createObject("loadingforinitialize");
        });
        engine.addScene(1, "Game", [this, slots](Engine& e, const SceneInfo&) { build(e, slots); });
        engine.loadScene(0);
        engine.stepSeconds(1);  // AdMob initialises after half a second
        engine.loadScene(1);
        engine.stepFrames(2);

        Admanager* manager = engine.findComponent<Admanager>();
        if (!manager || !manager->admobinitilization_comp || !manager->nativeAdsAssets ||
            manager->nativeAdsAssets->size() != static_cast<size_t>(slots))
            throw std::runtime_error("the game scene did not come up with its slots");
        for (NativeAdsAsset& s : *manager->nativeAdsAssets) {
            s.isLoaded = s.isSetted = s.isShowing = s.impressionRecorded = s.destroyCalled = true;
            s.isVisible = true;
        }
        controller = engine.findComponent<NativeAdsController>();
    }

    static void build(Engine& e, int slots) {
        SceneObject& camera = e.createObject("Main Camera");
        camera.setTag("MainCamera");
        camera.addComponent<Camera>();
        auto& front = e.createObject("GameAds").addComponent<Admanager_GameScene>();
        // A Fibonacci sphere: evenly spread directions, so that no placeholder hides another from the camera.
        const float golden = 3.14159265f * (3.0f - std::sqrt(5.0f));
        for (int j = 0; j < slots; ++j) {
            const float y =
                slots == 1 ? 0.0f : 1.0f - 2.0f * (static_cast<float>(j) + 0.5f) / static_cast<float>(slots);
            const float r = std::sqrt(std::max(0.0f, 1.0f - y * y));
            const Vec3 at = 5.0f * Vec3(r * std::sin(golden * static_cast<float>(j)), y,
                                        r * std::cos(golden * static_cast<float>(j)));
            SceneObject& root = e.createObject("NativePanel");
            root.setPosition(at);
            SceneObject& detector = e.createObject("Detector", &root);
            detector.setLayer(kAdLayer);
            detector.addComponent<BoxCollider>().size = Vec3(0.05f);
            SceneObject& panel = e.createObject("Panel", &root);
            panel.setActive(false);
            SceneObject& image = e.createObject("Image", &panel);
            image.setLayer(kAdLayer);
            image.addComponent<BoxCollider>().size = Vec3(0.05f);
            NativeAdsAsset s;
            s.nativeAdDetector = &detector;
            s.nativeAdObj = &panel;
            s.nativeAdImage = &image;
            front.nativeAdsAssets->push_back(s);
        }
        auto& controller = e.createObject("NativeAds").addComponent<NativeAdsController>();
        controller.admanager_GameScene = &front;
        controller.castLayerMask = LayerMask::of({kAdLayer});
    }
};

void BM_NativeControllerFrame(benchmark::State& state) {
    GameWithSlots game(static_cast<int>(state.range(0)));
    NativeAdsController& controller = *game.controller;
    for (int i = 0; i < 2 * state.range(0); ++i) controller.update();  // every slot tested twice
    const uint64_t before = alloc_count::allocations();
    for (auto _ : state) controller.update();
    state.counters["allocs_per_frame"] = benchmark::Counter(static_cast<double>(alloc_count::allocations() - before) /
                                                            static_cast<double>(state.iterations()));
    // Share of slots found in view at their last test: the part of the sphere inside the view volume.
    int inView = 0;
    for (const NativeAdsAsset& s : *game.engine.findComponent<Admanager>()->nativeAdsAssets) inView += s.isVisible;
    state.counters["in_view"] = static_cast<double>(inView) / static_cast<double>(state.range(0));
}
BENCHMARK(BM_NativeControllerFrame)->Arg(1)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
