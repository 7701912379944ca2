#pragma once
// Decides, in a game scene, when a native-ad slot is worth an ad. Apart from preloads, an ad is requested
// only for a slot that has been in view without a break for one second of game time; a loaded ad is shown
// at the first test that finds its slot in view; a shown ad whose impression was recorded is scheduled for
// release. The controller owns no ads: it reads and writes the manager's slot flags (reached through the
// scene's NativeAdsHost, the game-scene front-end) and calls the manager's native operations.
//
// Cost. One slot is tested per frame, the slots taken in turn: at most one ray cast, one view-frustum
// computation and one box test, plus one pass over the timers. Nothing is allocated per frame.
//
// Visibility of slot k: a ray from the camera towards the slot's image element, at most maxDis long, must
// strike the image element itself while it is active in the hierarchy (the panel is shown), else the
// slot's placeholder; and the struck collider's world box must lie at least partly inside the camera's view
// volume (a ray also strikes what lies behind the camera).
#include <vector>

#include "ads/Admanager.h"
#include "ads/NativeAdsHost.h"
#include "platform/core/fields.h"
#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/core/ref.h"
#include "platform/core/routine.h"
#include "platform/physics/physics.h"
#include "platform/render/camera.h"

class NativeAdsController : public platform::Component {
    PLATFORM_COMPONENT(NativeAdsController)

public:
    platform::Ref<NativeAdsHost> admanager_GameScene;  // the scene's game-scene front-end; its manager is used
    platform::Ref<platform::Camera> cam;               // the scene's main camera, taken at start
    float maxDis = 10;                                 // world units
    platform::TriggerMode QueryTriggerInteraction = platform::TriggerMode::UseGlobal;
    platform::LayerMask castLayerMask;  // must hold the layers of every placeholder and image element
    bool debugCast = false;             // draw the ray and its end point

    template <class V>
    void fields(V& v) {
        v("admanager_GameScene", admanager_GameScene);
        v("cam", cam);
        v("maxDis", maxDis);
        v("QueryTriggerInteraction", QueryTriggerInteraction);
        v("castLayerMask", castLayerMask);
        v("debugCast", debugCast);
        v("checkid", checkid);
        v("dir", dir);
        v("timeToDetect", timeToDetect);
    }

    // The lowest slot id flagged preLoadOnStart, with true; -1 and false when there is none.
    bool AnyAvailableToPreload(int& id) const;

    void start() override;
    void update() override;

    // Timers reach exactly this value, and a slot loads only then.
    static constexpr float kSecondsToDetect = 1.0f;

private:
    // Preloads the flagged slots one after another, each once the previous load has answered.
    platform::Routine PreloadOnStart();
    Admanager* manager() const;
    // Slot k of the manager's list, or nullptr when the list no longer has it.
    NativeAdsAsset* slotAt(int k) const;
    void drawRay(platform::Vec3 from, bool struck, const platform::RaycastHit& hit) const;

    int checkid = 0;                  // slot tested this frame
    platform::Vec3 dir{0.0f};         // last ray direction, image position minus camera position (not unit)
    std::vector<float> timeToDetect;  // per slot: game seconds flagged visible without a break, capped at 1
    platform::RaycastHit hit_;        // kept between frames so that a test allocates nothing
    bool reportedNoFrontEnd_ = false;
    bool reportedNoCamera_ = false;
};
