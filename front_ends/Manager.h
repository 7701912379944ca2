#pragma once
// Fixes the game's frame rate when its scene starts.
#include "platform/core/object.h"

class Manager : public platform::Component {
    PLATFORM_COMPONENT(Manager)

public:
    static constexpr int kTargetFrameRate = 60;

    void start() override;
};
