#pragma once
// The three views of a component's one field list (its `fields(V&)`): reading fields from JSON (scene files,
// `set` steps), writing them to JSON (checks, traces), and walking a field path such as
// `nativeAdsAssets[0].isLoaded` down to one member.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/fields.h"
#include "platform/core/object.h"
#include "sim/json_file.h"

namespace sim {

// Finds an object by a path of names; nullptr when there is none.
using ObjectLookup = std::function<platform::SceneObject*(std::string_view path)>;

// "Canvas/Joystick/Stick": the names from the object's scene root down to it.
std::string objectPath(const platform::SceneObject& object);

// Reads fields from JSON. Members the JSON leaves out keep their values; a key that names no field, a value
// of the wrong kind or a reference to a missing object throws BadInput(file, JSON path, message).
class JsonFieldReader final : public platform::FieldVisitor {
public:
    JsonFieldReader(std::string file, ObjectLookup lookup) : file_(std::move(file)), lookup_(std::move(lookup)) {}

    // `node` is an object of fields; keys in `ignored` belong to the caller (e.g. "type").
    void readRecord(const Json& node, const JsonPath& path, const std::function<void(platform::FieldVisitor&)>& visit,
                    const std::vector<std::string>& ignored = {});
    // `node` is one value: `visit` must visit exactly one member, named "" (a list element or a path's leaf).
    void readValue(const Json& node, const JsonPath& path, const std::function<void(platform::FieldVisitor&)>& visit);

    void value(std::string_view name, bool& v) override;
    void value(std::string_view name, int& v) override;
    void value(std::string_view name, float& v) override;
    void value(std::string_view name, double& v) override;
    void value(std::string_view name, std::string& v) override;
    void value(std::string_view name, platform::Vec2& v) override;
    void value(std::string_view name, platform::Vec3& v) override;
    void value(std::string_view name, platform::Color& v) override;
    void value(std::string_view name, platform::LayerMask& v) override;
    void value(std::string_view name, platform::ResponseCurve& v) override;
    void enumeration(std::string_view name, int& v, std::span<const platform::EnumName> names) override;
    void objectRef(std::string_view name, platform::Ref<platform::SceneObject>& v) override;
    void componentRef(std::string_view name, platform::ComponentRefAccess access) override;
    void record(std::string_view name, const std::function<void(platform::FieldVisitor&)>& visit) override;
    void list(std::string_view name, platform::ListAccess& access) override;

    [[noreturn]] void fail(const JsonPath& path, const std::string& message) const;

private:
    struct Frame {
        const Json* node;
        bool single;  // the node is the value itself (members are named "")
        JsonPath path;
        std::vector<std::string> used;
        std::vector<std::string> names;  // every field the visit named, for "did you mean"
    };
    // The JSON of member `name` in the current frame, or nullptr when it is left out.
    const Json* member(std::string_view name, JsonPath& path);
    void checkUnknown(const Frame& f, const std::vector<std::string>& ignored) const;
    void number(const Json& j, const JsonPath& path, double& out) const;
    void numbers(const Json& j, const JsonPath& path, float* out, size_t n, size_t alt = 0) const;
    float floatNumber(const Json& j, const JsonPath& path) const;

    std::string file_;
    ObjectLookup lookup_;
    std::vector<Frame> frames_;
};

// Writes fields as JSON in the scene-file forms (references as object paths).
class JsonFieldWriter final : public platform::FieldVisitor {
public:
    // The fields a visit names, as one JSON object.
    static Json record(const std::function<void(platform::FieldVisitor&)>& visit);
    // The one member named "" that a visit names.
    static Json single(const std::function<void(platform::FieldVisitor&)>& visit);

    void value(std::string_view name, bool& v) override { put(name, v); }
    void value(std::string_view name, int& v) override { put(name, v); }
    void value(std::string_view name, float& v) override { put(name, v); }
    void value(std::string_view name, double& v) override { put(name, v); }
    void value(std::string_view name, std::string& v) override { put(name, v); }
    void value(std::string_view name, platform::Vec2& v) override { put(name, Json::array({v.x, v.y})); }
    void value(std::string_view name, platform::Vec3& v) override { put(name, Json::array({v.x, v.y, v.z})); }
    void value(std::string_view name, platform::Color& v) override { put(name, Json::array({v.r, v.g, v.b, v.a})); }
    void value(std::string_view name, platform::LayerMask& v) override { put(name, v.value); }
    void value(std::string_view name, platform::ResponseCurve& v) override;
    void enumeration(std::string_view name, int& v, std::span<const platform::EnumName> names) override;
    void objectRef(std::string_view name, platform::Ref<platform::SceneObject>& v) override;
    void componentRef(std::string_view name, platform::ComponentRefAccess access) override;
    void record(std::string_view name, const std::function<void(platform::FieldVisitor&)>& visit) override;
    void list(std::string_view name, platform::ListAccess& access) override;

private:
    void put(std::string_view name, Json v);
    std::vector<Json> stack_{Json::object()};
    Json single_;
};

// A parsed field path: names with optional list indices, "a[0].b".
struct FieldPathPart {
    std::string name;
    std::vector<size_t> indices;
};
// Absent when the text is not a path.
std::optional<std::vector<FieldPathPart>> parseFieldPath(std::string_view text);

// Walks a component's fields along a path and hands the member at its end to `leaf` (as a member named "").
// Outcome: found, or where it stopped: an unknown name, or a list index past the end.
struct FieldPathResult {
    enum Kind { Found, UnknownName, IndexOutOfRange, NotAList } kind = UnknownName;
    std::string at;   // the part of the path where the walk stopped
    size_t size = 0;  // IndexOutOfRange: the list's length
};
FieldPathResult walkFieldPath(const std::vector<FieldPathPart>& path,
                              const std::function<void(platform::FieldVisitor&)>& visitRoot,
                              platform::FieldVisitor& leaf);

// Every field name a visit names at its top level, in order (for messages).
std::vector<std::string> fieldNames(const std::function<void(platform::FieldVisitor&)>& visit);

}  // namespace sim
