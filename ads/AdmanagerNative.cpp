// Native-ad slots: one AdMob native load at a time, the fill of a loaded ad into the slot's elements, the
// swap of placeholder and panel, the release 80 s (real time) after a seen ad's slot was checked again, and
// the 60 s bar after a failed load.
//
// Every handler of a load is bound to its slot through a load context. A handler may arrive after the game
// scene that held the slot's elements was unloaded: it writes into whatever elements the slot refers to at
// that moment (the next game scene's, once its front-end re-pointed them) and skips an element that is gone.
#include "ads/Admanager.h"
#include "platform/input/ui.h"

using namespace platform;

struct Admanager::NativeLoadContext {
    int id = 0;
    Ref<Admanager> manager;
};

namespace {

std::string withId(std::string_view message, int id) { return std::string(message) + std::to_string(id); }

void setActiveIfPresent(const Ref<SceneObject>& object, bool active) {
    if (object) object->setActive(active);
}

// The panel goes and the placeholder comes back, when the panel is up (own flag).
void hidePanel(const NativeAdsAsset& s) {
    if (s.nativeAdObj && s.nativeAdObj->activeSelf()) {
        s.nativeAdObj->setActive(false);
        setActiveIfPresent(s.nativeAdDetector, true);
    }
}

}  // namespace

NativeAdsAsset* Admanager::slot(int id, std::string_view operation) {
    const size_t count = nativeAdsAssets ? nativeAdsAssets->size() : 0;
    if (id < 0 || static_cast<size_t>(id) >= count) {
        engine().log().error(std::string(operation) + ": native ad slot " + std::to_string(id) + " is out of range (" +
                             std::to_string(count) + " slots)");
        return nullptr;
    }
    // The parallel arrays follow the list, also when it was handed over without InitializeNativeArrays.
    if (nativeAds.size() < count) nativeAds.resize(count);
    if (desNativeRoutines.size() < count) desNativeRoutines.resize(count);
    return &(*nativeAdsAssets)[static_cast<size_t>(id)];
}

void Admanager::InitializeNativeArrays() {
    const size_t count = nativeAdsAssets ? nativeAdsAssets->size() : 0;
    nativeAds.assign(count, nullptr);
    desNativeRoutines.assign(count, RoutineHandle{});
}

// ---- load ----

void Admanager::LoadNativeAd(int id) {
    if (!slot(id, "LoadNativeAd")) return;
    auto context = std::make_shared<NativeLoadContext>(NativeLoadContext{id, Ref<Admanager>(this)});
    engine().log().info(withId("Native ad loading : ", id));

    std::shared_ptr<admob::AdLoader> loader = admob::AdLoader::Builder(native_adunitid).ForNativeAd().Build();
    // The manager owns every subscription; the context tells each handler its slot.
    loader->OnNativeAdLoaded.subscribe(*this, [context](std::shared_ptr<admob::NativeAd> ad) {
        if (Admanager* m = context->manager.get()) m->onNativeAdLoaded(context->id, ad);
    });
    loader->OnAdFailedToLoad.subscribe(*this, [context](const admob::LoadAdError& error) {
        if (Admanager* m = context->manager.get()) m->onNativeAdFailed(context->id, error);
    });
    loader->OnNativeAdImpression.subscribe(*this, [context] {
        Admanager* m = context->manager.get();
        if (!m) return;
        m->engine().log().info(withId("Native ad impression recorded : ", context->id));
        if (NativeAdsAsset* s = m->slot(context->id, "Native ad impression")) s->impressionRecorded = true;
    });
    loader->OnNativeAdClicked.subscribe(*this, [context] {
        if (Admanager* m = context->manager.get()) m->engine().log().info(withId("Native ad clicked : ", context->id));
    });
    loader->OnNativeAdOpening.subscribe(*this, [context] {
        if (Admanager* m = context->manager.get()) m->engine().log().info(withId("Native ad opened : ", context->id));
    });
    loader->OnNativeAdClosed.subscribe(*this, [context] {
        if (Admanager* m = context->manager.get()) m->engine().log().info(withId("Native ad closed : ", context->id));
    });
    // The loader keeps itself until it answers; a loaded ad keeps its loader for the later events.
    loader->LoadAd(admob::AdRequest{});
    isLoadingAnyNativeAd = true;
    if (NativeAdsAsset* s = slot(id, "LoadNativeAd")) s->isLoading = true;
}

void Admanager::onNativeAdLoaded(int id, const std::shared_ptr<admob::NativeAd>& ad) {
    engine().log().info(withId("Native ad loaded : ", id));
    if (!slot(id, "Native ad loaded")) {
        // The slot list changed under the load: nobody will show this ad, and other slots may load again.
        if (ad) ad->Destroy();
        isLoadingAnyNativeAd = false;
        return;
    }
    // A slot that still holds an ad can be loaded again (a preload of a slot kept loaded across scenes, a
    // slot whose load failed after an earlier one loaded): the held ad is destroyed before it is replaced.
    if (auto& held = nativeAds[static_cast<size_t>(id)]; held && held != ad) held->Destroy();
    nativeAds[static_cast<size_t>(id)] = ad;
    fillNativeSlot(id, ad);
    if (NativeAdsAsset* s = slot(id, "Native ad loaded")) {
        s->isSetted = true;
        s->isLoaded = true;
        s->isLoading = false;
    }
    isLoadingAnyNativeAd = false;
}

void Admanager::onNativeAdFailed(int id, const admob::LoadAdError& error) {
    engine().log().info(withId("Native ad failed to load : ", id) + " : " + error.GetMessage());
    isLoadingAnyNativeAd = false;
    NativeAdsAsset* s = slot(id, "Native ad failed to load");
    if (!s) return;
    const NativeAdsAsset elements = *s;  // activation hooks below must not see a moving list
    hidePanel(elements);
    if ((s = slot(id, "Native ad failed to load"))) {
        s->isLoading = false;
        s->isLoaded = false;
        s->isShowing = false;
        s->disallowThisNative = true;
    }
    startRoutine(AllowNative(id));  // its handle is not kept
}

// ---- fill ----

void Admanager::fillNativeSlot(int id, const std::shared_ptr<admob::NativeAd>& ad) {
    NativeAdsAsset* s = slot(id, "Native ad fill");
    if (!s) return;
    if (!ad) {
        engine().log().error(withId("Native ad fill: no ad is held for slot ", id));
        return;
    }
    // A copy of the element references: hooks of objects activated below cannot move them under us.
    const NativeAdsAsset e = *s;
    Log& log = engine().log();

    auto rawImage = [&](const Ref<SceneObject>& object, std::string_view element) -> RawImage* {
        if (!object) return nullptr;  // gone with its scene: nothing to write
        RawImage* image = object->getComponent<RawImage>();
        if (!image) log.error(withId(std::string(element) + " has no raw image; native ad slot ", id));
        return image;
    };
    auto text = [&](const Ref<SceneObject>& object, std::string_view element) -> Text* {
        if (!object) return nullptr;
        Text* label = object->getComponent<Text>();
        if (!label) log.error(withId(std::string(element) + " has no text; native ad slot ", id));
        return label;
    };
    auto show = [](RawImage* image, const ads::AdTexturePtr& picture) {
        if (!image) return;
        if (picture)
            image->texture = std::make_shared<Texture>(Texture{picture->name, picture->width, picture->height});
        else
            image->texture.reset();
    };

    // 1. Icon, only when the ad has one.
    if (ads::AdTexturePtr icon = ad->GetIconTexture()) {
        show(rawImage(e.nativeAdIcon, "nativeAdIcon"), icon);
        setActiveIfPresent(e.nativeAdIcon_container, true);
        if (!ad->RegisterIconImageObject(e.nativeAdIcon.get()))
            log.info(withId("Native ad icon register fail. : ", id));
    } else {
        setActiveIfPresent(e.nativeAdIcon_container, false);
    }
    // 2. AdChoices, whatever the logo is.
    show(rawImage(e.nativeAdChoices, "nativeAdChoices"), ad->GetAdChoicesLogoTexture());
    if (!ad->RegisterAdChoicesLogoObject(e.nativeAdChoices.get()))
        log.info(withId("Native ad adChoices register fail. : ", id));
    // 3.-5. Texts.
    if (Text* t = text(e.nativeAdHeadline, "nativeAdHeadline")) t->text = ad->GetHeadlineText();
    if (!ad->RegisterHeadlineTextObject(e.nativeAdHeadline.get()))
        log.info(withId("Native ad headline register fail. : ", id));
    if (Text* t = text(e.nativeAdadvertiser, "nativeAdadvertiser")) t->text = ad->GetAdvertiserText();
    if (!ad->RegisterAdvertiserTextObject(e.nativeAdadvertiser.get()))
        log.info(withId("Native ad advertiser register fail. : ", id));
    if (Text* t = text(e.nativeAdDescription, "nativeAdDescription")) t->text = ad->GetBodyText();
    if (!ad->RegisterBodyTextObject(e.nativeAdDescription.get()))
        log.info(withId("Native ad description register fail. : ", id));
    // 6. Main image: the first one; an ad without images leaves the element as it is.
    const std::vector<ads::AdTexturePtr>& images = ad->GetImageTextures();
    if (!images.empty()) {
        show(rawImage(e.nativeAdImage, "nativeAdImage"), images.front());
        if (!ad->RegisterImageObjects({e.nativeAdImage.get()}))
            log.info(withId("Native ad images register fail. : ", id));
    }
    // 7. Call to action.
    if (Text* t = text(e.nativeAdcallToAction, "nativeAdcallToAction")) t->text = ad->GetCallToActionText();
    if (!ad->RegisterCallToActionObject(e.nativeAdcallToAction.get()))
        log.info(withId("Native ad callToACtion register fail. : ", id));

    log.info(withId("setted nativead : ", id));
}

// ---- show ----

void Admanager::ShowNativeAd(int id) {
    NativeAdsAsset* s = slot(id, "ShowNativeAd");
    if (!s || !s->isLoaded || s->isShowing) return;
    engine().log().info(withId("Native ad showed : ", id));
    if (!s->isSetted) {
        fillNativeSlot(id, nativeAds[static_cast<size_t>(id)]);
        if (!(s = slot(id, "ShowNativeAd"))) return;
        s->isSetted = true;
    }
    const NativeAdsAsset elements = *s;
    setActiveIfPresent(elements.nativeAdObj, true);
    setActiveIfPresent(elements.nativeAdDetector, false);
    if ((s = slot(id, "ShowNativeAd"))) s->isShowing = true;
}

// ---- release ----

void Admanager::StartRoutineToDestroyNativeAd(int id) {
    if (!slot(id, "StartRoutineToDestroyNativeAd")) return;
    RoutineHandle& pending = desNativeRoutines[static_cast<size_t>(id)];
    if (pending) {
        stopRoutine(pending);
        pending = {};
    }
    RoutineHandle started = startRoutine(DestroyNativeAfterDelay(id));
    // The routine's first step ran inside startRoutine; look the entry up again.
    if (slot(id, "StartRoutineToDestroyNativeAd")) desNativeRoutines[static_cast<size_t>(id)] = started;
    if (NativeAdsAsset* s = slot(id, "StartRoutineToDestroyNativeAd")) s->destroyCalled = true;
}

Routine Admanager::DestroyNativeAfterDelay(int id) {
    engine().log().info(withId("destroying native : ", id) + " in " + std::to_string(kNativeDestroyDelay));
    co_await waitRealSeconds(kNativeDestroyDelay);
    // DestroyNativeAd stops this very routine through its entry; the rest of this step still runs.
    DestroyNativeAd(id);
    if (slot(id, "DestroyNativeAfterDelay")) desNativeRoutines[static_cast<size_t>(id)] = {};
}

bool Admanager::resetNativeSlot(NativeAdsAsset& s, int id, bool dropAd, std::string_view operation) {
    const auto i = static_cast<size_t>(id);
    if (dropAd) {
        auto& held = nativeAds[i];
        if (held) {
            held->Destroy();
            held.reset();
            engine().log().info(withId("native ad destroyed : ", id));
        }
        s.isLoaded = false;
    }
    s.isLoading = false;
    s.isShowing = false;
    s.isVisible = false;
    s.disallowThisNative = false;
    s.impressionRecorded = false;
    s.destroyCalled = false;
    s.isSetted = false;
    // Hiding runs the panel's own hooks, which may change the slot list: `s` is not used after it.
    const NativeAdsAsset elements = s;
    hidePanel(elements);
    if (!slot(id, operation)) return false;
    RoutineHandle& pending = desNativeRoutines[i];
    if (pending) {
        stopRoutine(pending);
        pending = {};
    }
    return true;
}

void Admanager::DestroyNativeAd(int id) {
    if (NativeAdsAsset* s = slot(id, "DestroyNativeAd")) resetNativeSlot(*s, id, true, "DestroyNativeAd");
}

void Admanager::DestroyAllShowedNativeAds() {
    const size_t count = nativeAdsAssets ? nativeAdsAssets->size() : 0;
    for (size_t i = 0; i < count && nativeAdsAssets && i < nativeAdsAssets->size(); ++i) {
        const int id = static_cast<int>(i);
        NativeAdsAsset* s = slot(id, "DestroyAllShowedNativeAds");
        if (!s) break;
        // A loaded ad that was never seen with an impression is kept for the next scene's panel.
        const bool drop = !s->isLoaded || (s->isShowing && s->impressionRecorded);
        if (!resetNativeSlot(*s, id, drop, "DestroyAllShowedNativeAds")) break;
    }
}

Routine Admanager::AllowNative(int id) {
    co_await waitRealSeconds(kNativeRetryBar);
    if (NativeAdsAsset* s = slot(id, "AllowNative")) s->disallowThisNative = false;
}
