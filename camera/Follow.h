#pragma once
// Keeps this object at a fixed world-space offset from another one, after every per-frame update has
// moved it (the offset does not turn with the followed object).
#include "camera/RequiredRefs.h"
#include "platform/core/engine.h"
#include "platform/core/math.h"
#include "platform/core/ref.h"

class Follow : public platform::Component {
    PLATFORM_COMPONENT(Follow)
public:
    platform::Vec3 Offset{0.0f};
    platform::Ref<platform::SceneObject> follow;

    template <class V>
    void fields(V& v) {
        v("Offset", Offset);
        v("follow", follow);
    }

    void lateUpdate() override;

private:
    camera::RequiredRefs refs_;
};
