#pragma once
// The camera components' references are set in the scene and must be there. A missing one makes the step
// that needs it do nothing; it is reported once (per component and field) rather than every frame, and
// reported again if it goes missing after having been set.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/engine.h"
#include "platform/core/object.h"

namespace camera {

class RequiredRefs {
public:
    // True when `ref` names a live target. `slot` (0..31) tells the owner's fields apart.
    template <class R>
    bool check(const R& ref, const platform::Component& owner, std::string_view field, unsigned slot) {
        const uint32_t bit = 1u << (slot & 31u);
        if (ref) {
            reported_ &= ~bit;
            return true;
        }
        if (!(reported_ & bit)) {
            reported_ |= bit;
            owner.engine().log().error(std::string(owner.typeName()) + " on " + owner.object().name() + ": " +
                                       std::string(field) + " is not set; the step that needs it is skipped");
        }
        return false;
    }

private:
    uint32_t reported_ = 0;
};

}  // namespace camera
