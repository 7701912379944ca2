#pragma once
// The engine's input: touches, the mouse, keys and the engine's own named axes and buttons.
//
// Reads see the input of the current frame; it is published at FramePhase::Input of each frame (before the UI
// events and the per-frame hooks) and stays the same for the rest of the frame. The headless engine has no device:
// the caller (tests, the scenario runner) describes the NEXT frame's input between frames with the set...
// operations, and whatever it does not describe carries over from the frame before:
//   - touches that began or moved carry as stationary (delta 0); ended and cancelled touches are dropped;
//   - the mouse keeps its position; a button that went down is held, one that went up is released;
//   - keys and named buttons likewise (down -> held, up -> released); axes keep their value.
//
// Names. The engine defines the axes "Horizontal", "Vertical", "Mouse X", "Mouse Y", "Mouse ScrollWheel"
// and the buttons "Fire1", "Fire2", "Fire3", "Jump", "Submit", "Cancel"; any other name becomes defined
// the first time the caller sets it (defineAxis / defineButton declare a name without a value). A query
// for a name that is not defined returns 0 / false and logs nothing: readers ask every frame.
// "Mouse X" and "Mouse Y" always read the mouse movement of the frame in pixels times 0.1.
// The smoothed axis value equals the raw one: the caller sets the value a device would have settled on.
//
// Reads allocate nothing; name look-ups compare strings in small lists.
#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/fields.h"
#include "platform/core/math.h"

namespace platform {

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

template <>
struct EnumNames<TouchPhase> {
    static constexpr std::array<EnumName, 5> values{
        {{"began", 0}, {"moved", 1}, {"stationary", 2}, {"ended", 3}, {"cancelled", 4}}};
};

// One finger on the screen in the current frame.
struct Touch {
    int fingerId = -1;
    Vec2 position{0.0f};       // screen pixels, origin bottom left
    Vec2 deltaPosition{0.0f};  // movement since the previous frame
    TouchPhase phase = TouchPhase::Cancelled;
};

// A touch as the caller describes it for the next frame. Without a delta: zero for a touch that begins,
// otherwise the movement since that finger's position in the current frame (zero if it has none).
struct TouchInput {
    int fingerId = 0;
    TouchPhase phase = TouchPhase::Began;
    Vec2 position{0.0f};
    std::optional<Vec2> delta;
};

// What a mouse button, key or named button does in the next frame.
enum class ButtonState { None, Down, Held, Up };

template <>
struct EnumNames<ButtonState> {
    static constexpr std::array<EnumName, 4> values{{{"none", 0}, {"down", 1}, {"held", 2}, {"up", 3}}};
};

class Input final : public System {
public:
    explicit Input(Engine& engine);

    // The names the engine itself knows, for data files to be checked against: its keys ("Escape", "Space",
    // "A".."Z", "Alpha0".."Alpha9", "F1".."F12", the arrows, ...), and the axes and buttons it defines.
    static std::span<const std::string_view> keyNames();
    static std::span<const std::string_view> engineAxisNames();
    static std::span<const std::string_view> engineButtonNames();
    static bool isKeyName(std::string_view name);

    // ---- the current frame ----
    int touchCount() const { return static_cast<int>(touches_.size()); }
    // The touch at that index of the list; out of range: an empty record (finger -1, phase cancelled).
    const Touch& touch(int index) const;
    std::span<const Touch> touches() const { return touches_; }
    // The touch of that finger, or nullptr.
    const Touch* findTouch(int fingerId) const;

    // The mouse has a position once the caller first set one; until then it sits at (0, 0).
    Vec2 mousePosition() const { return mouse_.position; }
    // Movement since the previous frame (zero in the frame the mouse first appears).
    Vec2 mouseDelta() const { return mouse_.delta; }
    // Only the primary button (0) exists; the others read false.
    bool mouseButton(int button = 0) const { return button == 0 && mouse_.button.held; }
    bool mouseButtonDown(int button = 0) const { return button == 0 && mouse_.button.down; }
    bool mouseButtonUp(int button = 0) const { return button == 0 && mouse_.button.up; }

    // Keys by name ("Escape" is also the phone's back button). Unknown keys read false.
    bool key(std::string_view name) const;
    bool keyDown(std::string_view name) const;
    bool keyUp(std::string_view name) const;

    float axis(std::string_view name) const;
    float axisRaw(std::string_view name) const;
    bool button(std::string_view name) const;
    bool buttonDown(std::string_view name) const;
    bool buttonUp(std::string_view name) const;
    bool axisDefined(std::string_view name) const;
    bool buttonDefined(std::string_view name) const;

    // ---- the next frame (call between frames) ----
    // Replaces the whole touch list of the next frame.
    void setTouches(std::span<const TouchInput> touches);
    // Adds or replaces one finger in the next frame's list; the other fingers stay as they are.
    void setTouch(const TouchInput& touch);
    void clearTouches();
    void setMouse(Vec2 position, ButtonState button);
    void setMousePosition(Vec2 position);
    void setMouseButton(ButtonState button);
    // Down, Held and Up as for buttons; pressKey is a tap: down (and held) in the next frame, up after it.
    void setKey(std::string_view name, ButtonState state);
    void pressKey(std::string_view name);
    // Keeps its value until set again. "Mouse X" / "Mouse Y" follow the mouse: setting them logs an error.
    void setAxis(std::string_view name, float value);
    void setButton(std::string_view name, ButtonState state);
    void defineAxis(std::string_view name);
    void defineButton(std::string_view name);

    void publishInput() override;

private:
    struct Edges {
        bool held = false, down = false, up = false;
    };
    struct Named {
        std::string name;
        ButtonState next = ButtonState::None;  // what the next frame publishes
        bool tap = false;                      // a pressKey: goes up in the frame after its down
        Edges now;
    };
    struct AxisSlot {
        std::string name;
        float next = 0;
        float now = 0;
    };
    struct Mouse {
        Vec2 position{0.0f};
        Vec2 delta{0.0f};
        Edges button;
    };

    static Edges publish(Named& n);
    Named* findNamed(std::vector<Named>& list, std::string_view name);
    const Named* findNamed(const std::vector<Named>& list, std::string_view name) const;
    Named& namedSlot(std::vector<Named>& list, std::string_view name);
    const AxisSlot* findAxis(std::string_view name) const;
    AxisSlot& axisSlot(std::string_view name);
    TouchInput withDelta(const TouchInput& t) const;

    std::vector<Touch> touches_;  // the current frame
    std::vector<Touch> next_;     // the next frame, as described so far
    Mouse mouse_;
    Vec2 nextMousePosition_{0.0f};
    bool mouseSeen_ = false;     // the current frame has a mouse position
    bool nextMouseSet_ = false;  // the caller has given a mouse position
    ButtonState nextMouseButton_ = ButtonState::None;
    std::vector<Named> keys_;
    std::vector<Named> buttons_;
    std::vector<AxisSlot> axes_;
};

// The running engine's input.
inline Input& input() { return engine().system<Input>(); }

}  // namespace platform
