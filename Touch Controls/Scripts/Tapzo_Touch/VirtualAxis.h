#pragma once
// A named float published by an on-screen control. The control that makes it owns it for its whole life and
// lends it to the registry while the control is active; readers only see it through the registry.
#include <string>
#include <utility>

namespace Tapzo {

class VirtualAxis {
public:
    explicit VirtualAxis(std::string name) : Name(std::move(name)) {}

    // The name it is registered under; a change takes effect at the next registration.
    std::string Name;
    // Normally -1..1; a touch pad writes pixel deltas.
    float Value = 0;

    template <class V>
    void fields(V& v) {
        v("Name", Name);
        v("Value", Value);
    }
};

}  // namespace Tapzo
