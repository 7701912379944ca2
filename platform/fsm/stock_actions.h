#pragma once
// The runtime's own small action set (category "Stock"), so that scenes can do real work without game code.
// Actions with `everyFrame` follow the usual pattern: false does the work once at enter and finishes, true
// repeats it in every update and never finishes by itself.
#include <string_view>

#include "platform/fsm/state_action.h"
#include "platform/render/nav_agent.h"

namespace platform {

inline constexpr std::string_view kStockCategory = "Stock";

// variable = value, for one variable type; SetBool, SetInt and SetFloat name it.
template <class T>
class SetVariableAction : public EveryFrameAction<> {
public:
    Var<T> variable;
    Var<T> value;

    template <class V>
    void params(V& v) {
        v("variable", variable).required().tooltip("The variable to set.");
        v("value", value).tooltip("The value to set it to.");
        v("everyFrame", everyFrame).tooltip("Repeat every frame.");
    }
    void reset() override {
        variable.setNone();
        value = T{};
        everyFrame = false;
    }

protected:
    void act() override { variable.set(value.value()); }
};

class SetBool : public SetVariableAction<bool> {
    PLATFORM_ACTION(SetBool)
public:
    static constexpr std::string_view kCategory = kStockCategory;
    static constexpr std::string_view kDescription = "Sets the value of a bool variable.";
};

class SetInt : public SetVariableAction<int> {
    PLATFORM_ACTION(SetInt)
public:
    static constexpr std::string_view kCategory = kStockCategory;
    static constexpr std::string_view kDescription = "Sets the value of an int variable.";
};

class SetFloat : public SetVariableAction<float> {
    PLATFORM_ACTION(SetFloat)
public:
    static constexpr std::string_view kCategory = kStockCategory;
    static constexpr std::string_view kDescription = "Sets the value of a float variable.";
};

// Sends isTrue or isFalse by the value of a bool.
class BoolTest : public EveryFrameAction<> {
    PLATFORM_ACTION(BoolTest)
public:
    static constexpr std::string_view kCategory = kStockCategory;
    static constexpr std::string_view kDescription = "Sends an event by the value of a bool variable.";

    BoolVar boolVariable;
    EventRef isTrue;
    EventRef isFalse;

    template <class V>
    void params(V& v) {
        v("boolVariable", boolVariable).required().tooltip("The bool to test.");
        v("isTrue", isTrue).tooltip("Sent when the bool is true.");
        v("isFalse", isFalse).tooltip("Sent when the bool is false.");
        v("everyFrame", everyFrame).tooltip("Repeat every frame.");
    }
    void reset() override;
    std::string errorCheck() override;

protected:
    void act() override;
};

// Sends equal, lessThan or greaterThan comparing integer1 with integer2.
class IntCompare : public EveryFrameAction<> {
    PLATFORM_ACTION(IntCompare)
public:
    static constexpr std::string_view kCategory = kStockCategory;
    static constexpr std::string_view kDescription = "Compares two ints and sends an event by the result.";

    IntVar integer1;
    IntVar integer2;
    EventRef equal;
    EventRef lessThan;
    EventRef greaterThan;

    template <class V>
    void params(V& v) {
        v("integer1", integer1).required();
        v("integer2", integer2).required();
        v("equal", equal).tooltip("Sent when the two are equal.");
        v("lessThan", lessThan).tooltip("Sent when the first is less than the second.");
        v("greaterThan", greaterThan).tooltip("Sent when the first is greater than the second.");
        v("everyFrame", everyFrame).tooltip("Repeat every frame.");
    }
    void reset() override;
    std::string errorCheck() override;

protected:
    void act() override;
};

// Waits `time` seconds of game time (or real time), then sends finishEvent and finishes. A time of 0 or
// less finishes at enter.
class Wait : public StateAction {
    PLATFORM_ACTION(Wait)
public:
    static constexpr std::string_view kCategory = kStockCategory;
    static constexpr std::string_view kDescription = "Waits a number of seconds, then sends an event.";

    FloatVar time;
    EventRef finishEvent;
    bool realTime = false;

    template <class V>
    void params(V& v) {
        v("time", time).required().tooltip("Seconds to wait.");
        v("finishEvent", finishEvent).tooltip("Sent when the time is up.");
        v("realTime", realTime).tooltip("Count real time, unaffected by the time scale.");
    }
    void reset() override;
    void enter() override;
    void update() override;

private:
    double startTime_ = 0;
    double elapsed_ = 0;
    void done();
};

// Moves an object by `vector` per second of game time, in world space, every frame; never finishes.
class MoveByVector : public StateAction {
    PLATFORM_ACTION(MoveByVector)
public:
    static constexpr std::string_view kCategory = kStockCategory;
    static constexpr std::string_view kDescription = "Moves an object by a vector per second.";

    OwnerOrObject gameObject;
    Vector3Var vector;

    template <class V>
    void params(V& v) {
        v("gameObject", gameObject).required().tooltip("The object to move.");
        v("vector", vector).required().tooltip("World units per second.");
    }
    void reset() override;
    void update() override;
};

// Sends an event to the machine of that name on another object, then finishes. A missing object or machine
// sends nothing.
class SendEventToObject : public StateAction {
    PLATFORM_ACTION(SendEventToObject)
public:
    static constexpr std::string_view kCategory = kStockCategory;
    static constexpr std::string_view kDescription = "Sends an event to a named state machine on an object.";

    OwnerOrObject gameObject;
    StringVar fsmName;
    EventRef event;

    template <class V>
    void params(V& v) {
        v("gameObject", gameObject).required().tooltip("The object that carries the machine.");
        v("fsmName", fsmName).required().tooltip("The machine's name.");
        v("event", event).required().tooltip("The event to send.");
    }
    void reset() override;
    void enter() override;
    std::string errorCheck() override;
};

// Gives the navigation agent on an object a destination (and a speed, unless `speed` is none).
class SetNavDestination : public EveryFrameAction<ComponentAction<NavAgent>> {
    PLATFORM_ACTION(SetNavDestination)
public:
    static constexpr std::string_view kCategory = kStockCategory;
    static constexpr std::string_view kDescription = "Sends a navigation agent to a destination.";

    OwnerOrObject gameObject;
    Vector3Var destination;
    FloatVar speed;

    template <class V>
    void params(V& v) {
        v("gameObject", gameObject).required().tooltip("The object that carries the navigation agent.");
        v("destination", destination).required().tooltip("The point to walk to, in world space.");
        v("speed", speed).tooltip("Walking speed in units per second; none keeps the agent's own.");
        v("everyFrame", everyFrame).tooltip("Repeat every frame, for a moving destination.");
    }
    void reset() override;

protected:
    void act() override;
};

// Logs `text` at info level, then finishes.
class LogText : public StateAction {
    PLATFORM_ACTION(LogText)
public:
    static constexpr std::string_view kCategory = kStockCategory;
    static constexpr std::string_view kDescription = "Writes a line to the log.";

    StringVar text;

    template <class V>
    void params(V& v) {
        v("text", text).required().tooltip("The line to log.");
    }
    void reset() override;
    void enter() override;
};

}  // namespace platform
