// The object tree of one native-ad panel as a game scene lays it out, for the tests' and benchmarks' game
// scenes: a root holding the detector (the placeholder shown while no ad is on screen) and the hidden panel,
// which holds the icon in its frame, the AdChoices mark, the three texts, the image and the call to action.
// Colliders, positions and layers are the caller's: each scene places its panels differently.
#pragma once

#include <string>

#include "ads/NativeAdsAsset.h"
#include "platform/core/engine.h"
#include "platform/input/ui.h"

namespace support {

struct NativePanel {
    platform::SceneObject* root = nullptr;
    platform::SceneObject* detector = nullptr;
    platform::SceneObject* obj = nullptr;  // the panel itself, created inactive
    platform::SceneObject* iconContainer = nullptr;
    platform::SceneObject* icon = nullptr;
    platform::SceneObject* adChoices = nullptr;
    platform::SceneObject* headline = nullptr;
    platform::SceneObject* advertiser = nullptr;
    platform::SceneObject* description = nullptr;
    platform::SceneObject* image = nullptr;
    platform::SceneObject* cta = nullptr;

    // A slot naming these objects, as the scene's front-end lists it.
    NativeAdsAsset asset() const {
        NativeAdsAsset s;
        s.nativeAdDetector = detector;
        s.nativeAdObj = obj;
        s.nativeAdIcon = icon;
        s.nativeAdIcon_container = iconContainer;
        s.nativeAdChoices = adChoices;
        s.nativeAdHeadline = headline;
        s.nativeAdadvertiser = advertiser;
        s.nativeAdDescription = description;
        s.nativeAdImage = image;
        s.nativeAdcallToAction = cta;
        return s;
    }
};

// Creates the tree under a new root object `name`, in the order a scene file lists it.
inline NativePanel buildNativePanel(platform::Engine& e, const std::string& name) {
    using platform::RawImage;
    using platform::SceneObject;
    using platform::Text;
    NativePanel p;
    p.root = &e.createObject(name);
    p.detector = &e.createObject("Detector", p.root);
    p.obj = &e.createObject("Panel", p.root);
    p.obj->setActive(false);
    p.iconContainer = &e.createObject("IconFrame", p.obj);
    p.icon = &e.createObject("Icon", p.iconContainer);
    p.icon->addComponent<RawImage>();
    auto raw = [&](const char* child) {
        SceneObject& o = e.createObject(child, p.obj);
        o.addComponent<RawImage>();
        return &o;
    };
    auto text = [&](const char* child) {
        SceneObject& o = e.createObject(child, p.obj);
        o.addComponent<Text>();
        return &o;
    };
    p.adChoices = raw("AdChoices");
    p.headline = text("Headline");
    p.advertiser = text("Advertiser");
    p.description = text("Description");
    p.image = raw("Image");
    p.cta = text("CallToAction");
    return p;
}

}  // namespace support
