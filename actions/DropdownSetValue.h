#pragma once
// Sets a dropdown widget's selected index through the widget's own setter (which clamps it into the option
// range, refreshes the caption and notifies the widget's listeners), when the index differs from `value`.
// The widget found at the last successful look-up is kept from one enter to the next.
#include <string_view>

#include "platform/fsm/fsm.h"
#include "platform/input/ui.h"

class DropdownSetValue : public platform::ComponentAction<platform::Dropdown> {
    PLATFORM_ACTION(DropdownSetValue)
public:
    static constexpr std::string_view kCategory = "UI";

    platform::OwnerOrObject gameObject;
    platform::IntVar value;
    bool everyFrame = false;

    template <class V>
    void params(V& p) {
        p("gameObject", gameObject).required();
        p("value", value).required().tooltip("The selected index of the dropdown (zero based index).");
        p("everyFrame", everyFrame).tooltip("Repeats every frame");
    }

    platform::Ref<platform::Dropdown> dropDown;

    void reset() override;
    void enter() override;
    void update() override;

private:
    void setIndex();
};
