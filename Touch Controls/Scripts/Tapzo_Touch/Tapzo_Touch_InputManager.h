#pragma once
// The process-wide registry of virtual axes and buttons. On-screen controls register theirs while they are
// active; readers ask by name. Every query asks the engine's own input under the same name first and falls
// back to the virtual objects, so one name works with a keyboard, a gamepad or the touch controls.
//
// The registry outlives every engine: it looks up the running engine (its input and frame count) at each
// call, never caching it. Main thread only; nothing is locked.
//
// Reads are one hash look-up with the caller's string_view (no string is built) plus a scan of a short list;
// they allocate nothing.
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Touch Controls/Scripts/Tapzo_Touch/VirtualAxis.h"
#include "Touch Controls/Scripts/Tapzo_Touch/VirtualButton.h"
#include "platform/input/input.h"

namespace Tapzo {

class Tapzo_Touch_InputManager {
public:
    // Magnitudes up to this count as zero.
    static constexpr float AlmostZero = 1e-8f;

    static Tapzo_Touch_InputManager& Instance();

    // Registration adds the object under its current Name, at the end of that name's list, without checking
    // for a copy already there. Unregistration removes the first occurrence of this very object; a name that
    // was never registered, or an object that is not in its list, is logged at error level.
    static void RegisterVirtualAxis(const std::shared_ptr<VirtualAxis>& virtualAxis);
    static void UnregisterVirtualAxis(const std::shared_ptr<VirtualAxis>& virtualAxis);
    static void RegisterVirtualButton(const std::shared_ptr<VirtualButton>& virtualButton);
    static void UnregisterVirtualButton(const std::shared_ptr<VirtualButton>& virtualButton);

    // A name stays known once registered, also after its last object was unregistered.
    static bool AxisExists(std::string_view axisName);
    static bool ButtonExists(std::string_view buttonName);

    // The engine's value when its magnitude is above AlmostZero, else the first registered virtual axis
    // whose magnitude is, else exactly 0. A name never registered reads the engine alone.
    static float GetAxis(std::string_view axisName) { return GetAxis(axisName, false); }
    static float GetAxisRaw(std::string_view axisName) { return GetAxis(axisName, true); }
    static float GetAxis(std::string_view axisName, bool isRaw);

    static bool GetButton(std::string_view buttonName);
    static bool GetButtonDown(std::string_view buttonName);
    static bool GetButtonUp(std::string_view buttonName);

    // The engine's touches, passed through.
    static int TouchCount();
    static const platform::Touch& GetTouch(int touchIndex);

    // Tests only: forgets every name and object, as if the process had just started.
    static void resetForTests();

    using AxisList = std::vector<std::shared_ptr<VirtualAxis>>;
    using ButtonList = std::vector<std::shared_ptr<VirtualButton>>;

private:
    // Hashes std::string and std::string_view alike so that look-ups take a view.
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    template <class List>
    using NameMap = std::unordered_map<std::string, List, NameHash, std::equal_to<>>;

    static float GetVirtualAxisValue(const AxisList& virtualAxisList, std::string_view axisName, bool isRaw);
    static bool GetAnyVirtualButton(const ButtonList& virtualButtons);
    static bool GetAnyVirtualButtonDown(const ButtonList& virtualButtons);
    static bool GetAnyVirtualButtonUp(const ButtonList& virtualButtons);

    static std::unique_ptr<Tapzo_Touch_InputManager> _instance;

    NameMap<AxisList> _virtualAxisDictionary;
    NameMap<ButtonList> _virtualButtonsDictionary;
};

}  // namespace Tapzo
