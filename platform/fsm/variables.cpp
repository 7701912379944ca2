/*
 * Turns machine variables into text and supplies the starting value of each type. Printing
 * dispatches on the alternative the variant currently holds, while naming and defaults switch on
 * VarType. The two views agree because type() is a cast of the variant's index, so the enum, the
 * variant and the switches here have to change together.
 */
#include "platform/fsm/variables.h"

#include <cstdio>

namespace platform {

std::string_view varTypeName(VarType type) {
    switch (type) {
        case VarType::Float: return "float";
        case VarType::Int: return "int";
        case VarType::Bool: return "bool";
        case VarType::String: return "string";
        case VarType::Vector3: return "vector";
        case VarType::Object: return "object";
        case VarType::Material: return "material";
        case VarType::Color: return "color";
        case VarType::IntArray: return "int[]";
        case VarType::MaterialArray: return "material[]";
    }
    // Reached only with a value that matches no enumerator, such as one cast from an integer.
    return "?";
}

namespace {
// %g keeps six significant digits and drops trailing zeros: 2.0 gives "2", 1234567 gives
// "1.23457e+06".
std::string number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}
std::string materialName(const MaterialRef& m) { return m ? m->name : "null"; }
}  // namespace

std::string FsmVariable::toString() const {
    // std::visit picks the overload for the held alternative, so a type added to Value needs one
    // here too.
    struct Print {
        std::string operator()(float v) const { return number(v); }
        std::string operator()(int v) const { return std::to_string(v); }
        std::string operator()(bool v) const { return v ? "true" : "false"; }
        std::string operator()(const std::string& v) const { return v; }
        std::string operator()(const Vec3& v) const {
            return "(" + number(v.x) + ", " + number(v.y) + ", " + number(v.z) + ")";
        }
        std::string operator()(const Ref<SceneObject>& v) const { return v ? v->name() : "null"; }
        std::string operator()(const MaterialRef& v) const { return materialName(v); }
        std::string operator()(const Color& c) const {
            return "(" + number(c.r) + ", " + number(c.g) + ", " + number(c.b) + ", " + number(c.a) + ")";
        }
        std::string operator()(const std::vector<int>& v) const {
            std::string s = "[";
            // The separator goes before every element but the first, so an empty list prints as
            // "[]".
            for (size_t i = 0; i < v.size(); ++i) s += (i ? ", " : "") + std::to_string(v[i]);
            return s + "]";
        }
        std::string operator()(const std::vector<MaterialRef>& v) const {
            std::string s = "[";
            for (size_t i = 0; i < v.size(); ++i) s += (i ? ", " : "") + materialName(v[i]);
            return s + "]";
        }
    };
    return std::visit(Print{}, value_);
}

// The type of each returned expression selects the alternative: 0.0f makes a float, 0 an int. It
// must land on the index equal to the enumerator, or type() would report another type.
FsmVariable::Value FsmVariable::defaultOf(VarType type) {
    switch (type) {
        case VarType::Float: return 0.0f;
        case VarType::Int: return 0;
        case VarType::Bool: return false;
        case VarType::String: return std::string();
        case VarType::Vector3: return Vec3(0.0f);
        case VarType::Object: return Ref<SceneObject>();
        case VarType::Material: return MaterialRef();
        case VarType::Color: return Color{};
        case VarType::IntArray: return std::vector<int>();
        case VarType::MaterialArray: return std::vector<MaterialRef>();
    }
    return 0.0f;
}

}  // namespace platform
