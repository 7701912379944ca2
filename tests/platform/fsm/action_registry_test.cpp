/*
 * Checks how state actions are registered, created by name, described parameter by parameter and
 * bound to the variables of a state machine. One test action offers its parameters through a
 * visiting method, which serves both the description and the binding. The flow is to create the
 * action, reset it, visit it with a binder, collect the leftover names and then hand the action to
 * a state. Stock actions and the state machine as a component kind are checked last.
 */
#include "platform/fsm/action_registry.h"

#include <gtest/gtest.h>

#include <map>

#include "fsm_fixture.h"
#include "platform/fsm/stock_actions.h"

namespace platform::testing {
namespace {

enum class Mode { Fast, Careful };

}  // namespace
}  // namespace platform::testing

// The specialisation has to stand in an enclosing namespace and before the action below uses it,
// so the test's namespaces are closed here and reopened afterwards.
template <>
struct platform::EnumNames<platform::testing::Mode> {
    // The numbers must equal the enumerator values, as they link a stored value to its text.
    static constexpr std::array<EnumName, 2> values{{{"Fast", 0}, {"Careful", 1}}};
};

namespace platform::testing {
namespace {

// Every parameter kind once, with editor texts.
class Everything : public StateAction {
    PLATFORM_ACTION(Everything)
public:
    static constexpr std::string_view kCategory = "Test";
    static constexpr std::string_view kDescription = "Has one of each.";

    IntVar quality;
    IntVarArray layerMask;
    StringVar tag;
    OwnerOrObject gameObject;
    EventRef found;
    ColorVar debugColor;
    Mode mode = Mode::Fast;
    bool everyFrame = false;

    // The order of these calls, not that of the fields, is the order of the descriptions and of
    // binding errors: gameObject comes first although quality is declared first.
    template <class V>
    void params(V& v) {
        v("gameObject", gameObject);
        v("quality", quality).section("Setup").required();
        v("layerMask", layerMask).section("General Filter").tooltip("Pick only from these layers. 0 is off");
        v("tag", tag).title("or by Tag");
        v("found", found);
        v("debugColor", debugColor);
        v("mode", mode);
        v("everyFrame", everyFrame);
    }
    // Sets values that differ from the defaults of a new object, such as Careful instead of Fast,
    // so the description shows whether the reset was applied. Parameters not named here keep their
    // initial state.
    void reset() override {
        quality = 4;
        layerMask.clear();
        debugColor = Color{1, 0.92156863f, 0.015686275f, 1};
        mode = Mode::Careful;
    }
};

TEST(ActionRegistry, CreatesByNameAndDescribesResetValues) {
    ActionRegistry r;
    r.add<Everything>();
    EXPECT_EQ(r.create("Nothing"), nullptr);
    auto a = r.create("Everything");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->typeName(), "Everything");
    EXPECT_EQ(r.find("Everything")->category, "Test");
    EXPECT_EQ(r.find("Everything")->description, "Has one of each.");

    // Needs only the name of the action; the values reported are those after a reset.
    const auto params = r.describeParams("Everything");
    struct Row {
        const char *name, *kind, *value;
    };
    const Row rows[] = {
        {"gameObject", "owner or object", "owner"},
        {"quality", "int variable", "4"},
        {"layerMask", "int variable list", "[]"},
        {"tag", "string variable", "none"},
        {"found", "event", "none"},
        {"debugColor", "color variable", "(1, 0.921569, 0.0156863, 1)"},
        {"mode", "enumeration", "Careful"},
        {"everyFrame", "bool", "false"},
    };
    // Asserted so that the loop cannot index past the table when the counts differ.
    ASSERT_EQ(params.size(), std::size(rows));
    for (size_t i = 0; i < params.size(); ++i) {
        // Names are compared by position, so the visiting order is tested along with the texts.
        EXPECT_EQ(params[i].name, rows[i].name);
        EXPECT_EQ(params[i].kind, rows[i].kind) << rows[i].name;
        EXPECT_EQ(params[i].resetValue, rows[i].value) << rows[i].name;
    }
    EXPECT_EQ(params[1].section, "Setup");
    EXPECT_TRUE(params[1].required);
    EXPECT_FALSE(params[0].required);
    EXPECT_EQ(params[2].tooltip, "Pick only from these layers. 0 is off");
    EXPECT_EQ(params[3].title, "or by Tag");
}

// What the scene loader does: create, reset, then apply the given values by name through a visitor, and
// report names the action does not have.
class Binder final : public ParamVisitor {
public:
    // Keeps a reference to the machine, which must outlive the binder, but its own copy of the
    // names, which it uses up while visiting.
    Binder(StateMachine& m, std::map<std::string, std::string> vars) : machine(m), vars(std::move(vars)) {}
    StateMachine& machine;
    // An entry is erased when a parameter of that name is visited. What remains afterwards matched
    // nothing.
    std::map<std::string, std::string> vars;  // parameter -> machine variable
    std::vector<std::string> errors;

    void param(const ParamInfo& i, FloatVar& p) override { bind(i, p); }
    void param(const ParamInfo& i, IntVar& p) override { bind(i, p); }
    void param(const ParamInfo& i, BoolVar& p) override { bind(i, p); }
    void param(const ParamInfo& i, StringVar& p) override { bind(i, p); }
    void param(const ParamInfo& i, Vector3Var& p) override { bind(i, p); }
    void param(const ParamInfo& i, ObjectVar& p) override { bind(i, p); }
    void param(const ParamInfo& i, MaterialVar& p) override { bind(i, p); }
    void param(const ParamInfo& i, ColorVar& p) override { bind(i, p); }
    void param(const ParamInfo& i, IntVarArray& p) override { bind(i, p); }
    void param(const ParamInfo& i, MaterialVarArray& p) override { bind(i, p); }
    // Events are not machine variables. The name is taken off the list unbound, so that finish
    // does not report it as unknown.
    void param(const ParamInfo& i, EventRef&) override { vars.erase(std::string(i.name)); }
    void param(const ParamInfo& i, OwnerOrObject& p) override { bind(i, p); }
    // Plain values have no variable to bind to and stay as the reset left them. Their names are
    // not taken off the list either.
    void param(const ParamInfo&, bool&) override {}
    void param(const ParamInfo&, int&) override {}
    void param(const ParamInfo&, float&) override {}
    void param(const ParamInfo&, std::string&) override {}
    void param(const ParamInfo&, Vec3&) override {}
    void param(const ParamInfo&, Color&) override {}
    void enumeration(const ParamInfo&, int&, std::span<const EnumName>) override {}

    // To be called once the visit is over, since before that every name not yet reached would look
    // unknown. The map hands out the leftovers in alphabetical order.
    void finish() {
        for (auto& [name, var] : vars) errors.push_back("unknown parameter " + name);
    }

private:
    template <class P>
    void bind(const ParamInfo& i, P& p) {
        auto it = vars.find(std::string(i.name));
        // A parameter without an entry keeps its reset value and is no error.
        if (it == vars.end()) return;
        // A missing variable and one of the wrong type give different messages, and in both cases
        // the visit goes on, so one pass gathers all the mistakes.
        FsmVariable* v = machine.variable(it->second);
        if (!v)
            errors.push_back(std::string(i.name) + ": no variable " + it->second);
        else if (!p.bind(*v))
            errors.push_back(std::string(i.name) + ": variable " + it->second + " is a " +
                             std::string(varTypeName(v->type())));
        // Erased last, because the messages above still read the entry. Failed bindings are erased
        // too, or finish would report them a second time as unknown.
        vars.erase(it);
    }
};

TEST_F(FsmFixture, LoaderFlowBindsByNameAndReportsMistakes) {
    fsm.addVariable("q", 8);
    fsm.addVariable("name", std::string("Player"));
    ActionRegistry r;
    r.add<Everything>();
    auto action = r.create("Everything");
    // The reset has to precede the visit, or it would overwrite the bindings with its own values.
    action->reset();
    // One good binding and three mistakes: an int variable for a string parameter, a variable that
    // does not exist and a misspelt parameter name.
    Binder b(fsm, {{"quality", "q"}, {"tag", "q"}, {"gameObject", "nope"}, {"qualty", "q"}});
    action->visitParams(b);
    b.finish();
    EXPECT_EQ(b.errors, (std::vector<std::string>{"gameObject: no variable nope", "tag: variable q is a int",
                                                  "unknown parameter qualty"}));  // editor order
    // The state takes over the action, so the test goes on through the reference returned. The
    // cast holds because the registry created this very type.
    auto& e = static_cast<Everything&>(fsm.addState("S").addAction(std::move(action)));
    // Read through the bound variable, so it is 8 and not the 4 set by the reset.
    EXPECT_EQ(e.quality.value(), 8);
    EXPECT_EQ(e.tag.value(), "");  // unbound: still none
}

TEST(ActionRegistry, StockActionsAreRegisteredAndStateMachineIsAComponentKind) {
    ActionRegistry r;
    registerStockActions(r);
    for (const char* name : {"SetBool", "SetInt", "SetFloat", "BoolTest", "IntCompare", "Wait", "MoveByVector",
                             "SendEventToObject", "SetNavDestination", "LogText"}) {
        // Stops at a missing name before the next lines use the pointer.
        ASSERT_NE(r.find(name), nullptr) << name;
        EXPECT_EQ(r.find(name)->category, "Stock");
        EXPECT_FALSE(r.find(name)->description.empty());
    }
    const auto wait = r.describeParams("Wait");
    ASSERT_EQ(wait.size(), 3u);
    EXPECT_EQ(wait[0].resetValue, "1");
    EXPECT_TRUE(wait[0].required);

    ComponentRegistry components;
    registerFsmComponents(components);
    Engine e;
    SceneObject& o = e.createObject("GameManager");
    const ComponentKind* kind = components.find("StateMachine");
    ASSERT_NE(kind, nullptr);
    // The kind builds the component on the object given and returns it as a plain component; the
    // name it was found under is what justifies the cast below.
    Component& c = kind->create(o);
    EXPECT_EQ(c.typeName(), "StateMachine");
    static_cast<StateMachine&>(c).setName("HintSystem");
    // The search goes by the machine's own name within the object, not by the object's name, and
    // must return the same instance.
    EXPECT_EQ(StateMachine::find(o, "HintSystem"), &c);
}

}  // namespace
}  // namespace platform::testing
