#pragma once
// Stock actions that move characters, walk navigation agents and link machines: enough for a player driven by
// the stick and enemies that patrol, chase and give up, written in scenes without game code.
#include <array>
#include <string_view>

#include "platform/fsm/state_action.h"
#include "platform/fsm/stock_actions.h"
#include "platform/physics/character_controller.h"
#include "platform/render/nav_agent.h"

namespace platform {

// Moves the character controller on an object by `vector` times `speed` per second of game time, every frame,
// in world space or turned with the main camera's heading (forward is where the camera looks, flattened onto
// the ground). `gravity` pulls it down while it is not grounded. Never finishes.
class MoveCharacter : public ComponentAction<CharacterController> {
    PLATFORM_ACTION(MoveCharacter)
public:
    static constexpr std::string_view kCategory = kStockCategory;
    static constexpr std::string_view kDescription = "Moves a character controller by a vector per second.";

    enum class Space : uint8_t { World = 0, Camera = 1 };

    OwnerOrObject gameObject;
    Vector3Var vector;
    FloatVar speed;
    Space space = Space::World;
    FloatVar gravity;

    template <class V>
    void params(V& v) {
        v("gameObject", gameObject).required().tooltip("The object that carries the character controller.");
        v("vector", vector).required().tooltip("Direction and rate of the move, per second.");
        v("speed", speed).tooltip("Multiplies the vector.");
        v("space", space).tooltip("World: the vector as it is. Camera: turned with the main camera's heading.");
        v("gravity", gravity)
            .tooltip("Downward acceleration while not grounded, units per second squared; 0 for none.");
    }
    void reset() override;
    void enter() override;
    void update() override;

private:
    float fallSpeed_ = 0;
    Ref<SceneObject> camera_;
};

// Stores an object's world position in a vector variable; every frame with everyFrame.
class GetPosition : public EveryFrameAction<> {
    PLATFORM_ACTION(GetPosition)
public:
    static constexpr std::string_view kCategory = kStockCategory;
    static constexpr std::string_view kDescription = "Stores an object's world position.";

    OwnerOrObject gameObject;
    Vector3Var storeVector;

    template <class V>
    void params(V& v) {
        v("gameObject", gameObject).required().tooltip("The object to read.");
        v("storeVector", storeVector).required().tooltip("Receives the world position.");
        v("everyFrame", everyFrame).tooltip("Repeat every frame.");
    }
    void reset() override;

protected:
    void act() override;
};

// Watches a navigation agent walk: stores its remaining distance every frame and, once its destination has a
// complete path (not one still pending) and at most `distance` of it is left (none: the agent's stopping distance),
// sends `arrived` and finishes. A path that is not complete sends `unreachable` (when set) and finishes.
class NavArrival : public ComponentAction<NavAgent> {
    PLATFORM_ACTION(NavArrival)
public:
    static constexpr std::string_view kCategory = kStockCategory;
    static constexpr std::string_view kDescription = "Sends an event when a navigation agent arrives.";

    OwnerOrObject gameObject;
    FloatVar distance;
    FloatVar storeRemaining;
    EventRef arrived;
    EventRef unreachable;

    template <class V>
    void params(V& v) {
        v("gameObject", gameObject).required().tooltip("The object that carries the navigation agent.");
        v("distance", distance).tooltip("Arrived when this much of the path is left; none: the stopping distance.");
        v("storeRemaining", storeRemaining).tooltip("Receives the remaining distance.");
        v("arrived", arrived).tooltip("Sent on arrival.");
        v("unreachable", unreachable).tooltip("Sent when the destination cannot be reached.");
    }
    void reset() override;
    void enter() override;
    void update() override;
    std::string errorCheck() override;

private:
    void check();
};

// Sets a variable of another machine (by object, machine name and variable name) to `setValue`; every frame
// with everyFrame. A missing machine or variable, or one of another type, logs one error line per enter.
// SetFsmBool and SetFsmInt name it for their types.
template <class T>
class SetFsmVariableAction : public EveryFrameAction<> {
public:
    OwnerOrObject gameObject;
    StringVar fsmName;
    StringVar variableName;
    Var<T> setValue;

    template <class V>
    void params(V& v) {
        v("gameObject", gameObject).required().tooltip("The object that carries the machine.");
        v("fsmName", fsmName).required().tooltip("The machine's name.");
        v("variableName", variableName).required().tooltip("The variable to set.");
        v("setValue", setValue).tooltip("The value to set it to.");
        v("everyFrame", everyFrame).tooltip("Repeat every frame.");
    }
    void reset() override;
    void enter() override;

protected:
    void act() override;

private:
    bool reported_ = false;
};
extern template class SetFsmVariableAction<bool>;
extern template class SetFsmVariableAction<int>;

class SetFsmBool : public SetFsmVariableAction<bool> {
    PLATFORM_ACTION(SetFsmBool)
public:
    static constexpr std::string_view kCategory = kStockCategory;
    static constexpr std::string_view kDescription = "Sets a bool variable of another state machine.";
};

class SetFsmInt : public SetFsmVariableAction<int> {
    PLATFORM_ACTION(SetFsmInt)
public:
    static constexpr std::string_view kCategory = kStockCategory;
    static constexpr std::string_view kDescription = "Sets an int variable of another state machine.";
};

class ActionRegistry;
void registerMotionActions(ActionRegistry& registry);

}  // namespace platform

template <>
struct platform::EnumNames<platform::MoveCharacter::Space> {
    static constexpr std::array<EnumName, 2> values{{{"World", 0}, {"Camera", 1}}};
};
