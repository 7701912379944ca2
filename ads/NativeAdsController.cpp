/*
 * Requests, shows and releases native ads according to what the camera sees. start launches a
 * routine that finds the camera, sizes one timer per slot and asks for the flagged preloads;
 * update advances the timers, then ray-tests a single slot and calls the manager on the result.
 * The isVisible flags link the two halves of update: a test writes them and the timers read them
 * from the next frame on. Until the routine has sized the timers, update finds nothing to test and
 * returns.
 */
#include "ads/NativeAdsController.h"

#include <algorithm>
#include <string>

#include "platform/core/engine.h"
#include "platform/physics/colliders.h"
#include "platform/render/debug_draw.h"
#include "platform/services/services.h"

using namespace platform;

Admanager* NativeAdsController::manager() const {
    NativeAdsHost* host = admanager_GameScene.get();
    return host ? host->nativeAdsManager() : nullptr;
}

NativeAdsAsset* NativeAdsController::slotAt(int k) const {
    Admanager* m = manager();
    if (!m || !m->nativeAdsAssets || k < 0 || static_cast<size_t>(k) >= m->nativeAdsAssets->size()) return nullptr;
    return &(*m->nativeAdsAssets)[static_cast<size_t>(k)];
}

bool NativeAdsController::AnyAvailableToPreload(int& id) const {
    // Set before the early return, so every false result comes with -1.
    id = -1;
    Admanager* m = manager();
    if (!m || !m->nativeAdsAssets) return false;
    const std::vector<NativeAdsAsset>& slots = *m->nativeAdsAssets;
    for (size_t j = 0; j < slots.size(); ++j)
        if (slots[j].preLoadOnStart) {
            id = static_cast<int>(j);
            return true;
        }
    return false;
}

void NativeAdsController::start() {
    if (!admanager_GameScene)
        engine().log().error("NativeAdsController on \"" + object().name() +
                             "\": admanager_GameScene is not set; no native ads are tested or loaded");
    startRoutine(PreloadOnStart());
}

Routine NativeAdsController::PreloadOnStart() {
    cam = Camera::main(engine());
    checkid = 0;
    Admanager* m = manager();
    if (!m) {
        engine().log().info("preload finished");
        co_return;
    }
    // The slot count is fixed once the first game scene handed its list over, before this scene started.
    timeToDetect.assign(m->nativeAdsAssets ? m->nativeAdsAssets->size() : 0, 0.0f);
    // Network, initialisation and the slots' other flags are not consulted: a preload is asked for anyway.
    for (;;) {
        int id = -1;
        if (!AnyAvailableToPreload(id)) break;
        // Looked up again because the manager may have gone during the frames spent waiting; the
        // search above then finds nothing and ends the loop.
        m = manager();
        if (m && !m->isLoadingAnyNativeAd) {
            m->LoadNativeAd(id);
            // Without this the search would return the same lowest slot on every pass. With slots
            // 1 and 3 flagged, 1 is requested and cleared, then 3 waits, still flagged, until
            // isLoadingAnyNativeAd drops.
            if (NativeAdsAsset* s = slotAt(id)) s->preLoadOnStart = false;
        }
        co_await nextFrame();
    }
    engine().log().info("preload finished");
}

void NativeAdsController::update() {
    if (engine().system<Services>().device().reachability() == Reachability::NotReachable) return;
    NativeAdsHost* host = admanager_GameScene.get();
    if (!host || !host->nativeAdsInitialized()) return;
    Admanager* m = host->nativeAdsManager();
    if (!m || !m->nativeAdsAssets) return;
    std::vector<NativeAdsAsset>& slots = *m->nativeAdsAssets;
    // Both arrays are indexed below, so the shorter one sets the limit: 4 slots with 3 timers
    // leave slot 3 untested.
    const int count = static_cast<int>(std::min(slots.size(), timeToDetect.size()));
    if (count == 0) return;
    if (checkid >= count) checkid = 0;

    Camera* camera = cam.get();
    if (!camera || !camera->object().activeInHierarchy()) {
        cam = Camera::main(engine());
        camera = cam.get();
    }

    // Timers, in game time: a paused game does not bring a slot closer to its load.
    const float t = static_cast<float>(engine().time().deltaTime);
    for (int j = 0; j < count; ++j) {
        // The step that would reach or pass the limit stores the limit itself: at 0.99 with a step
        // of 0.02, the remaining 0.01 is less than the step, so the timer becomes exactly 1. The
        // equality test before a load relies on this.
        float& timer = timeToDetect[static_cast<size_t>(j)];
        if (slots[static_cast<size_t>(j)].isVisible)
            timer = kSecondsToDetect - timer <= t ? kSecondsToDetect : timer + t;
        else if (timer != 0)
            timer = 0;
    }

    if (!camera) {
        if (!reportedNoCamera_)
            engine().log().error("NativeAdsController on \"" + object().name() +
                                 "\": the scene has no main camera; native ad slots are not tested");
        reportedNoCamera_ = true;
        return;
    }
    // Re-arms the error, so each new stretch without a camera is logged once.
    reportedNoCamera_ = false;

    const int k = checkid;
    NativeAdsAsset& s = slots[static_cast<size_t>(k)];
    bool visible = false;
    if (SceneObject* image = s.nativeAdImage.get()) {
        const Vec3 origin = camera->object().position();
        // The ray aims at the image even while the panel is hidden, so the placeholder must lie on
        // that line to be struck.
        dir = image->position() - origin;
        const bool struck =
            engine().system<Physics>().raycast(origin, dir, hit_, maxDis, castLayerMask.value, QueryTriggerInteraction);
        // The panel's image once it is up, the placeholder while it is hidden.
        SceneObject* target = image->activeInHierarchy() ? image : s.nativeAdDetector.get();
        // hit_ outlives the frame; struck is checked first, so whatever it holds after a miss does
        // not count.
        const Collider* collider = hit_.collider.get();
        visible = struck && collider && target && hit_.transform() == target &&
                  testPlanesAABB(camera->frustumPlanes(), collider->bounds());
        if (debugCast) drawRay(origin, struck, hit_);
    }
    // A slot without an image element (gone with its scene) is never in view.

    if (visible) {
        s.isVisible = true;
        // The timer stays at its limit while the slot is in view, so a load held back by another
        // one is tried again on the slot's next turn.
        if (!s.isLoaded && timeToDetect[static_cast<size_t>(k)] == kSecondsToDetect && !s.isLoading &&
            !m->isLoadingAnyNativeAd && !s.disallowThisNative)
            m->LoadNativeAd(k);
        // The manager's operations activate and deactivate scene objects: read the slot afresh after each.
        if (NativeAdsAsset* now = slotAt(k); now && now->isLoaded && !now->isShowing) manager()->ShowNativeAd(k);
        // manager() needs no null check here, as slotAt returns a slot only when there is a
        // manager.
        if (NativeAdsAsset* now = slotAt(k); now && now->isShowing && now->impressionRecorded && !now->destroyCalled)
            manager()->StartRoutineToDestroyNativeAd(k);
    } else {
        // One failed test is enough: the next update zeroes the timer and the full second starts
        // over.
        s.isVisible = false;
    }

    checkid = checkid + 1 > count - 1 ? 0 : checkid + 1;
}

void NativeAdsController::drawRay(Vec3 from, bool struck, const RaycastHit& hit) const {
    // dir is not unit length, so a miss is drawn along its normalised form to the full reach of
    // the cast.
    const Vec3 end = struck ? hit.point : from + normalizedOrZero(dir) * maxDis;
    DebugDraw& draw = engine().system<DebugDraw>();
    draw.line(from, end, colors::yellow);
    for (Vec3 a : {axis::up, axis::right, axis::forward}) draw.line(end - a * 0.1f, end + a * 0.1f, colors::blue);
}
