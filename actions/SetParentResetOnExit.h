#pragma once
// Parents an object to `parent` while the state is active and to `resetonexitparent` when it is left (an
// empty variable means the scene root), optionally zeroing the local position and rotation after each
// re-parenting. Never finishes by itself. No object: nothing happens.
#include <string_view>

#include "platform/fsm/fsm.h"

class SetParentResetOnExit : public platform::StateAction {
    PLATFORM_ACTION(SetParentResetOnExit)
public:
    static constexpr std::string_view kCategory = "GameObject";
    static constexpr std::string_view kDescription = "Sets the Parent of a Game Object.";

    platform::OwnerOrObject gameObject;
    platform::ObjectVar parent;
    platform::ObjectVar resetonexitparent;
    platform::BoolVar worldPositionStays;
    platform::BoolVar resetLocalPosition;
    platform::BoolVar resetLocalRotation;

    template <class V>
    void params(V& p) {
        p("gameObject", gameObject).required().tooltip("The Game Object to parent.");
        p("parent", parent)
            .tooltip("The new parent for the Game Object. Leave empty or None to un-parent the Game Object.");
        p("resetonexitparent", resetonexitparent).tooltip("The parent to set when exit the state.");
        p("worldPositionStays", worldPositionStays)
            .tooltip(
                "If true, the parent-relative position, scale and rotation are modified such that the object "
                "keeps the same world space position, rotation and scale as before. Hint: Setting to False "
                "can fix common UI scaling issues.");
        p("resetLocalPosition", resetLocalPosition).tooltip("Set the local position to 0,0,0 after parenting.");
        p("resetLocalRotation", resetLocalRotation).tooltip("Set the local rotation to 0,0,0 after parenting.");
    }

    void reset() override;
    void enter() override;
    void exit() override;

private:
    void reparent(const platform::ObjectVar& newParent);
};
