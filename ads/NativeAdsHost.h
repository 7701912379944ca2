#pragma once
// What the native-ad controller needs of its scene: the manager whose slot list it tests and whose native
// operations it calls, and whether AdMob has finished initialising as of this frame. The game scene's
// front-end (front_ends/Admanager_GameScene.h) is the one host; the controller refers to it through this
// base, so that ads/ does not depend on the front-ends built on top of it.
#include <string_view>

#include "platform/core/object.h"

class Admanager;

class NativeAdsHost : public platform::Component {
public:
    // The kind that scene files and error messages give a reference of this type.
    static constexpr std::string_view kTypeName = "Admanager_GameScene";

    // The manager; null while there is none (a destroyed manager counts as none). Valid for this call only.
    virtual Admanager* nativeAdsManager() const = 0;
    // The manager's initialisation flag as the host copied it this frame.
    virtual bool nativeAdsInitialized() const = 0;
};
