#pragma once
// One native-ad slot: the element objects of one panel in a game scene, and the slot's state. The slot list
// lives in the persistent manager; each game scene re-points the element references at its own objects
// while the flags carry over. References are Refs: an element of an unloaded scene reads as absent.
#include "platform/core/object.h"
#include "platform/core/ref.h"

struct NativeAdsAsset {
    using ObjectRef = platform::Ref<platform::SceneObject>;

    // Elements of the panel (scene data).
    ObjectRef nativeAdDetector;        // placeholder with a collider, shown while no ad is on screen
    ObjectRef nativeAdObj;             // root of the ad panel
    ObjectRef nativeAdIcon;            // raw image; the icon view
    ObjectRef nativeAdIcon_container;  // frame around the icon, active only when the ad has one
    ObjectRef nativeAdChoices;         // raw image; the AdChoices view
    ObjectRef nativeAdHeadline;        // text
    ObjectRef nativeAdadvertiser;      // text
    ObjectRef nativeAdDescription;     // text; the body view
    ObjectRef nativeAdImage;           // raw image with a collider; the only image view
    ObjectRef nativeAdcallToAction;    // text

    bool preLoadOnStart = false;  // editor setting: request this slot's ad as soon as the game scene starts

    // State, kept by the manager across game scenes.
    bool disallowThisNative = false;  // barred for a while after a failed load
    bool isLoading = false;
    bool isLoaded = false;
    bool isSetted = false;  // the held ad has been written into the current elements and registered with them
    bool isVisible = false;
    bool isShowing = false;
    bool impressionRecorded = false;
    bool destroyCalled = false;

    // Points this slot's element references at those of `from` (another scene's panel); flags stay.
    void takeElementsFrom(const NativeAdsAsset& from) {
        nativeAdDetector = from.nativeAdDetector;
        nativeAdObj = from.nativeAdObj;
        nativeAdIcon = from.nativeAdIcon;
        nativeAdIcon_container = from.nativeAdIcon_container;
        nativeAdChoices = from.nativeAdChoices;
        nativeAdHeadline = from.nativeAdHeadline;
        nativeAdadvertiser = from.nativeAdadvertiser;
        nativeAdDescription = from.nativeAdDescription;
        nativeAdImage = from.nativeAdImage;
        nativeAdcallToAction = from.nativeAdcallToAction;
    }

    template <class V>
    void fields(V& v) {
        v("nativeAdDetector", nativeAdDetector);
        v("nativeAdObj", nativeAdObj);
        v("nativeAdIcon", nativeAdIcon);
        v("nativeAdIcon_container", nativeAdIcon_container);
        v("nativeAdChoices", nativeAdChoices);
        v("nativeAdHeadline", nativeAdHeadline);
        v("nativeAdadvertiser", nativeAdadvertiser);
        v("nativeAdDescription", nativeAdDescription);
        v("nativeAdImage", nativeAdImage);
        v("nativeAdcallToAction", nativeAdcallToAction);
        v("preLoadOnStart", preLoadOnStart);
        v("disallowThisNative", disallowThisNative);
        v("isLoading", isLoading);
        v("isLoaded", isLoaded);
        v("isSetted", isSetted);
        v("isVisible", isVisible);
        v("isShowing", isShowing);
        v("impressionRecorded", impressionRecorded);
        v("destroyCalled", destroyCalled);
    }
};
