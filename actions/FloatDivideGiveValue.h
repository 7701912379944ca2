#pragma once
// value = floatVariable / divideBy, in plain float arithmetic: a divisor of 0 gives an infinity (0 / 0 gives
// NaN). The dividend is left as it is.
#include <string_view>

#include "platform/fsm/fsm.h"

class FloatDivideGiveValue : public platform::StateAction {
    PLATFORM_ACTION(FloatDivideGiveValue)
public:
    static constexpr std::string_view kCategory = "Math";
    static constexpr std::string_view kDescription = "Divides one Float by another.";

    platform::FloatVar floatVariable;
    platform::FloatVar divideBy;
    platform::FloatVar value;
    bool everyFrame = false;

    template <class V>
    void params(V& p) {
        p("floatVariable", floatVariable).required().tooltip("The float variable to divide.");
        p("divideBy", divideBy).required().tooltip("Divide the float variable by this value.");
        p("value", value);
        p("everyFrame", everyFrame).tooltip("Repeat every frame. Useful if the variables are changing.");
    }

    void reset() override;
    void enter() override;
    void update() override;

private:
    void divide();
};
