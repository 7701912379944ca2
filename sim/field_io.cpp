/*
 * Reads fields from JSON, writes them to JSON and finds a single field by a written path. It all
 * rests on visit callbacks, which call the visitor they are given with each field's name and a
 * reference to it; the visitor decides what happens to the field. The reader keeps a stack of
 * frames and the writer a stack of open containers, which grow on entering a nested record or list
 * and shrink on leaving it. For a path, the text is parsed into parts, a walker follows them
 * through the callbacks, and the field it finds goes to another visitor under an empty name, the
 * name by which both reader and writer know a lone value.
 */
#include "sim/field_io.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/core/curve.h"
#include "sim/suggest.h"

namespace sim {

using platform::Component;
using platform::FieldVisitor;
using platform::SceneObject;

// Names from the root down, joined by slashes: a Drawer in a Desk in a Room gives
// "Room/Desk/Drawer".
std::string objectPath(const SceneObject& object) {
    std::string path = object.name();
    for (const SceneObject* p = object.parent(); p; p = p->parent()) path = p->name() + "/" + path;
    return path;
}

// ---- reader ----

void JsonFieldReader::fail(const JsonPath& path, const std::string& message) const {
    // This never returns, and the checks below rely on it: the code after a failed check takes the
    // value as good.
    throw BadInput(file_, path.str(), message);
}

// The callback asks for fields one by one, and each request is answered from the top frame. A
// field that the JSON doesn't mention keeps the value it had. Unknown keys can be looked for only
// afterwards, when the frame has noted which names were asked for and which were found.
void JsonFieldReader::readRecord(const Json& node, const JsonPath& path,
                                 const std::function<void(FieldVisitor&)>& visit,
                                 const std::vector<std::string>& ignored) {
    if (!node.is_object()) fail(path, "expected an object of fields, found " + kindName(node));
    frames_.push_back({&node, false, path, {}, {}});
    visit(*this);
    Frame f = std::move(frames_.back());
    frames_.pop_back();
    checkUnknown(f, ignored);
}

// Treats the whole node as one field, which the callback must visit under an empty name. There are
// no keys to account for, so nothing is checked afterwards.
void JsonFieldReader::readValue(const Json& node, const JsonPath& path,
                                const std::function<void(FieldVisitor&)>& visit) {
    frames_.push_back({&node, true, path, {}, {}});
    visit(*this);
    frames_.pop_back();
}

// Every key must have been read by a field or be in `ignored`, so a misspelt field is an error
// instead of silently having no effect. The names the callback asked for serve only as
// suggestions.
void JsonFieldReader::checkUnknown(const Frame& f, const std::vector<std::string>& ignored) const {
    for (auto it = f.node->begin(); it != f.node->end(); ++it) {
        const std::string& k = it.key();
        if (std::find(f.used.begin(), f.used.end(), k) != f.used.end()) continue;
        if (std::find(ignored.begin(), ignored.end(), k) != ignored.end()) continue;
        fail(f.path.key(k), "unknown field \"" + k + "\"" + didYouMean(k, f.names));
    }
}

// Finds the JSON for a field in the top frame. Null means that the field is to be left alone, and
// `path` is set only when something is found.
const Json* JsonFieldReader::member(std::string_view name, JsonPath& path) {
    if (frames_.empty()) return nullptr;
    Frame& f = frames_.back();
    if (f.single) {
        if (!name.empty()) return nullptr;  // a record read as one value: its members are left alone
        path = f.path;
        return f.node;
    }
    // Noted even when the key is absent: that is what lets a misspelt key be answered with the
    // name it was meant to be.
    f.names.emplace_back(name);
    auto it = f.node->find(std::string(name));
    if (it == f.node->end()) return nullptr;
    f.used.emplace_back(name);
    path = f.path.key(name);
    return &*it;
}

void JsonFieldReader::number(const Json& j, const JsonPath& path, double& out) const {
    if (!j.is_number()) fail(path, "expected a number, found " + kindName(j));
    out = j.get<double>();
    if (!std::isfinite(out)) fail(path, "expected a finite number, found " + j.dump());
}

// Reads n numbers, or `alt` of them when alt isn't 0. n also picks the shape for the message, so
// it can't be above 4. With the shorter form the remaining elements of `out` keep what the caller
// put there, which is how colours and curve keys get their defaults.
void JsonFieldReader::numbers(const Json& j, const JsonPath& path, float* out, size_t n, size_t alt) const {
    static const char* shapes[] = {"", "[x]", "[x, y]", "[x, y, z]", "[r, g, b, a]"};
    bool sizeOk = j.is_array() && (j.size() == n || (alt && j.size() == alt));
    if (!sizeOk)
        fail(path, std::string("expected ") + shapes[n] + ", found " + kindName(j) +
                       (j.is_array() ? " of " + std::to_string(j.size()) : ""));
    for (size_t i = 0; i < j.size(); ++i) out[i] = floatNumber(j[i], path.index(i));
}

float JsonFieldReader::floatNumber(const Json& j, const JsonPath& path) const {
    double d;
    number(j, path, d);
    // Past the float range the value would become infinite, which no component can work with.
    if (std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max()))
        fail(path, "the number " + j.dump() + " is too large (the limit is about 3.4e38)");
    return static_cast<float>(d);
}

void JsonFieldReader::value(std::string_view name, bool& v) {
    JsonPath p;
    if (const Json* j = member(name, p)) {
        if (!j->is_boolean()) fail(p, "expected true or false, found " + kindName(*j));
        v = j->get<bool>();
    }
}

// Goes through double, which holds each 32-bit integer exactly: 3.0 is read as 3, while 3.5 is
// refused. The limit is the same on both sides of zero, so -2147483648 is refused as well.
void JsonFieldReader::value(std::string_view name, int& v) {
    JsonPath p;
    if (const Json* j = member(name, p)) {
        double d = 0;
        if (j->is_number()) d = j->get<double>();
        if (!j->is_number() || d != std::floor(d) || std::fabs(d) > 2147483647.0)
            fail(p, "expected an integer, found " + (j->is_number() ? j->dump() : kindName(*j)));
        v = static_cast<int>(d);
    }
}

void JsonFieldReader::value(std::string_view name, float& v) {
    JsonPath p;
    if (const Json* j = member(name, p)) v = floatNumber(*j, p);
}

void JsonFieldReader::value(std::string_view name, double& v) {
    JsonPath p;
    if (const Json* j = member(name, p)) number(*j, p, v);
}

void JsonFieldReader::value(std::string_view name, std::string& v) {
    JsonPath p;
    if (const Json* j = member(name, p)) {
        if (!j->is_string()) fail(p, "expected a string, found " + kindName(*j));
        v = j->get<std::string>();
    }
}

void JsonFieldReader::value(std::string_view name, platform::Vec2& v) {
    JsonPath p;
    // numbers() writes through one pointer, so x and y must be adjacent floats; the same goes for
    // x, y and z of Vec3 below.
    if (const Json* j = member(name, p)) numbers(*j, p, &v.x, 2);
}

void JsonFieldReader::value(std::string_view name, platform::Vec3& v) {
    JsonPath p;
    if (const Json* j = member(name, p)) numbers(*j, p, &v.x, 3);
}

void JsonFieldReader::value(std::string_view name, platform::Color& v) {
    JsonPath p;
    if (const Json* j = member(name, p)) {
        // The 1 stays as alpha when only three numbers are given: [1, 0, 0] gives {1, 0, 0, 1}.
        float c[4] = {0, 0, 0, 1};
        numbers(*j, p, c, 4, 3);  // [r, g, b] is opaque
        v = {c[0], c[1], c[2], c[3]};
    }
}

// An integer is taken as the raw bits. In the other form each listed layer sets its own bit: [0,
// 3] sets bits 0 and 3, 1 + 8 = 9.
void JsonFieldReader::value(std::string_view name, platform::LayerMask& v) {
    JsonPath p;
    const Json* j = member(name, p);
    if (!j) return;
    if (j->is_number_integer()) {
        v.value = static_cast<int32_t>(j->get<int64_t>());
        return;
    }
    if (!j->is_object() || !j->contains("layers") || j->size() != 1 || !(*j)["layers"].is_array())
        fail(p, "expected a layer mask: an integer or { \"layers\": [...] }, found " + kindName(*j));
    // Filled aside, so that a bad layer number leaves v as it was.
    platform::LayerMask m;
    const Json& layers = (*j)["layers"];
    for (size_t i = 0; i < layers.size(); ++i) {
        const Json& l = layers[i];
        if (!l.is_number_integer() || l.get<int64_t>() < 0 || l.get<int64_t>() > 31)
            fail(p.key("layers").index(i), "expected a layer number 0..31, found " + l.dump());
        // The shift is unsigned because layer 31 reaches the sign bit.
        m.value |= static_cast<int32_t>(1u << l.get<int>());
    }
    v = m;
}

// A key of two numbers gets tangents of 0, so [1, 5] reads as [1, 5, 0, 0]. The curve is replaced
// only once all its keys have been read.
void JsonFieldReader::value(std::string_view name, platform::ResponseCurve& v) {
    JsonPath p;
    const Json* j = member(name, p);
    if (!j) return;
    if (!j->is_object() || !j->contains("keys") || j->size() != 1 || !(*j)["keys"].is_array())
        fail(p, "expected a curve: { \"keys\": [[time, value, inTangent, outTangent], ...] }, found " + kindName(*j));
    std::vector<platform::CurveKey> keys;
    const Json& list = (*j)["keys"];
    for (size_t i = 0; i < list.size(); ++i) {
        float k[4] = {0, 0, 0, 0};
        const Json& e = list[i];
        JsonPath ep = p.key("keys").index(i);
        // Checked before numbers() so that the message shows the shape of a key; the one for four
        // numbers there is a colour's.
        if (!e.is_array() || (e.size() != 4 && e.size() != 2))
            fail(ep, "expected [time, value, inTangent, outTangent], found " + kindName(e));
        numbers(e, ep, k, 4, 2);
        keys.push_back({k[0], k[1], k[2], k[3]});
    }
    v.setKeys(std::move(keys));
}

// Only a name is accepted, with exact case, and what is stored is the value listed with it, not
// its position in the list.
void JsonFieldReader::enumeration(std::string_view name, int& v, std::span<const platform::EnumName> names) {
    JsonPath p;
    const Json* j = member(name, p);
    if (!j) return;
    std::string allowed;
    for (auto& n : names) allowed += (allowed.empty() ? "\"" : ", \"") + std::string(n.name) + "\"";
    if (!j->is_string()) fail(p, "expected one of " + allowed + ", found " + kindName(*j));
    const std::string s = j->get<std::string>();
    for (auto& n : names)
        if (n.name == s) {
            v = n.value;
            return;
        }
    fail(p, "unknown value \"" + s + "\" (one of " + allowed + ")");
}

// Null clears the reference, while a missing key leaves it alone. Without a lookup function no
// path can be resolved, so each one is reported as missing.
void JsonFieldReader::objectRef(std::string_view name, platform::Ref<SceneObject>& v) {
    JsonPath p;
    const Json* j = member(name, p);
    if (!j) return;
    if (j->is_null()) {
        v.reset();
        return;
    }
    if (!j->is_string()) fail(p, "expected an object path or null, found " + kindName(*j));
    SceneObject* o = lookup_ ? lookup_(j->get<std::string>()) : nullptr;
    if (!o) fail(p, "no object \"" + j->get<std::string>() + "\"");
    v = platform::Ref<SceneObject>(o);
}

void JsonFieldReader::componentRef(std::string_view name, platform::ComponentRefAccess access) {
    JsonPath p;
    const Json* j = member(name, p);
    if (!j) return;
    if (j->is_null()) {
        access.set(nullptr);
        return;
    }
    if (!j->is_string()) fail(p, "expected an object path or null, found " + kindName(*j));
    const std::string path = j->get<std::string>();
    SceneObject* o = lookup_ ? lookup_(path) : nullptr;
    if (!o) fail(p, "no object \"" + path + "\"");
    // The components are offered in order until one is accepted, so with two that fit, the first
    // is taken.
    for (const auto& c : o->components())
        if (access.set(c.get())) return;
    fail(p, "object \"" + path + "\" has no " + std::string(access.kind));
}

void JsonFieldReader::record(std::string_view name, const std::function<void(FieldVisitor&)>& visit) {
    JsonPath p;
    const Json* j = member(name, p);
    if (!j) return;
    readRecord(*j, p, visit);
}

// The list takes the length of the JSON array, and an empty array empties it. Each element gets a
// frame for a lone value, so its visit must use an empty name; an element that is a record then
// opens a frame of its own through record().
void JsonFieldReader::list(std::string_view name, platform::ListAccess& access) {
    JsonPath p;
    const Json* j = member(name, p);
    if (!j) return;
    if (!j->is_array()) fail(p, "expected a list, found " + kindName(*j));
    access.resize(j->size());
    for (size_t i = 0; i < j->size(); ++i) {
        frames_.push_back({&(*j)[i], true, p.index(i), {}, {}});
        access.visitElement(i, *this);
        frames_.pop_back();
    }
}

// ---- writer ----

Json JsonFieldWriter::record(const std::function<void(FieldVisitor&)>& visit) {
    // Nested records and lists pop what they push, so when the callback returns the root at the
    // front holds all the named fields.
    JsonFieldWriter w;
    visit(w);
    return std::move(w.stack_.front());
}

Json JsonFieldWriter::single(const std::function<void(FieldVisitor&)>& visit) {
    // Returns what the callback wrote under an empty name; anything it wrote under another name
    // stays in the root and is dropped.
    JsonFieldWriter w;
    visit(w);
    return std::move(w.single_);
}

// List elements come with an empty name too, so an empty name means a lone value only while
// nothing but the root is open. For a lone list [1, 2], both numbers are appended to the open
// array, and once that is popped the array itself becomes the lone value.
void JsonFieldWriter::put(std::string_view name, Json v) {
    if (name.empty() && stack_.size() == 1)
        single_ = std::move(v);
    else if (stack_.back().is_array())
        stack_.back().push_back(std::move(v));
    else
        stack_.back()[std::string(name)] = std::move(v);
}

void JsonFieldWriter::value(std::string_view name, platform::ResponseCurve& v) {
    Json keys = Json::array();
    for (auto& k : v.keys()) keys.push_back({k.time, k.value, k.inTangent, k.outTangent});
    put(name, Json{{"keys", keys}});
}

// A value that has no name is written as its number.
void JsonFieldWriter::enumeration(std::string_view name, int& v, std::span<const platform::EnumName> names) {
    for (auto& n : names)
        if (n.value == v) return put(name, std::string(n.name));
    put(name, v);
}

void JsonFieldWriter::objectRef(std::string_view name, platform::Ref<SceneObject>& v) {
    put(name, v ? Json(objectPath(*v)) : Json());
}

void JsonFieldWriter::componentRef(std::string_view name, platform::ComponentRefAccess access) {
    Component* c = access.get ? access.get() : nullptr;
    // A component that is no longer alive is written as null, and its object isn't asked for.
    put(name, c && c->alive() ? Json(objectPath(c->object())) : Json());
}

void JsonFieldWriter::record(std::string_view name, const std::function<void(FieldVisitor&)>& visit) {
    stack_.push_back(Json::object());
    visit(*this);
    Json r = std::move(stack_.back());
    stack_.pop_back();
    // Only after the pop, since put() writes into the top of the stack and that must be the parent
    // again.
    put(name, std::move(r));
}

void JsonFieldWriter::list(std::string_view name, platform::ListAccess& access) {
    stack_.push_back(Json::array());
    for (size_t i = 0; i < access.size(); ++i) access.visitElement(i, *this);
    Json r = std::move(stack_.back());
    stack_.pop_back();
    put(name, std::move(r));
}

// ---- paths ----

std::optional<std::vector<FieldPathPart>> parseFieldPath(std::string_view text) {
    // "slots[2].grid[0][1].name" gives slots with {2}, grid with {0, 1} and name with no indices.
    // Empty names, as in "", "a..b" or "a.", empty brackets and anything but '.' or '[' after a
    // ']' make the whole text invalid.
    std::vector<FieldPathPart> parts;
    size_t i = 0;
    while (true) {
        FieldPathPart part;
        while (i < text.size() && text[i] != '.' && text[i] != '[') part.name += text[i++];
        if (part.name.empty()) return std::nullopt;
        while (i < text.size() && text[i] == '[') {
            size_t close = text.find(']', i);
            if (close == std::string_view::npos || close == i + 1) return std::nullopt;
            size_t idx = 0;
            for (size_t k = i + 1; k < close; ++k) {
                // The limit is tested before the multiplication, so idx can't pass 1000000009 and
                // no run of digits overflows it.
                if (text[k] < '0' || text[k] > '9' || idx > 100000000) return std::nullopt;
                idx = idx * 10 + static_cast<size_t>(text[k] - '0');
            }
            part.indices.push_back(idx);
            i = close + 1;
        }
        parts.push_back(std::move(part));
        if (i == text.size()) return parts;
        if (text[i] != '.') return std::nullopt;
        ++i;
    }
}

namespace {

// Follows "slots[2].name" like this: list() matches "slots", uses up the index and visits element
// 2; that element arrives as a record, which moves on to the next part; there value() matches
// "name" at the end of the path and the leaf gets the field. Both the parts and the leaf are held
// by reference and must outlive the walker.
class PathWalker final : public FieldVisitor {
public:
    PathWalker(const std::vector<FieldPathPart>& parts, FieldVisitor& leaf) : parts_(parts), leaf_(leaf) {}
    FieldPathResult result;
    // Set once the outcome is known, found or not; until then `result` means nothing.
    bool settled = false;

    void value(std::string_view n, bool& v) override { leafValue(n, v); }
    void value(std::string_view n, int& v) override { leafValue(n, v); }
    void value(std::string_view n, float& v) override { leafValue(n, v); }
    void value(std::string_view n, double& v) override { leafValue(n, v); }
    void value(std::string_view n, std::string& v) override { leafValue(n, v); }
    void value(std::string_view n, platform::Vec2& v) override { leafValue(n, v); }
    void value(std::string_view n, platform::Vec3& v) override { leafValue(n, v); }
    void value(std::string_view n, platform::Color& v) override { leafValue(n, v); }
    void value(std::string_view n, platform::LayerMask& v) override { leafValue(n, v); }
    void value(std::string_view n, platform::ResponseCurve& v) override { leafValue(n, v); }
    void enumeration(std::string_view n, int& v, std::span<const platform::EnumName> names) override {
        if (!take(n)) return;
        if (atEnd()) return found([&] { leaf_.enumeration("", v, names); });
        stop(FieldPathResult::UnknownName);
    }
    void objectRef(std::string_view n, platform::Ref<SceneObject>& v) override {
        if (!take(n)) return;
        if (atEnd()) return found([&] { leaf_.objectRef("", v); });
        stop(FieldPathResult::UnknownName);
    }
    void componentRef(std::string_view n, platform::ComponentRefAccess a) override {
        if (!take(n)) return;
        if (atEnd()) return found([&] { leaf_.componentRef("", std::move(a)); });
        stop(FieldPathResult::UnknownName);
    }
    void record(std::string_view n, const std::function<void(FieldVisitor&)>& visit) override {
        if (!take(n)) return;
        if (atEnd()) return found([&] { leaf_.record("", visit); });
        // An index is left over, but a record has no elements.
        if (index_ < parts_[part_].indices.size()) return stop(FieldPathResult::NotAList);
        ++part_;
        index_ = 0;
        element_ = false;
        visit(*this);
        // Nothing in the record matched. part_ already stands on the missing name, so that is the
        // one reported.
        if (!settled) stop(FieldPathResult::UnknownName);
    }
    void list(std::string_view n, platform::ListAccess& access) override {
        if (!take(n)) return;
        if (atEnd()) return found([&] { leaf_.list("", access); });
        const auto& idx = parts_[part_].indices;
        // The path goes on without an index, as in "slots.name"; a list has no named fields of its
        // own.
        if (index_ >= idx.size()) return stop(FieldPathResult::UnknownName);
        size_t i = idx[index_++];
        if (i >= access.size()) {
            // Kept so that the caller can tell how long the list is.
            result.size = access.size();
            return stop(FieldPathResult::IndexOutOfRange);
        }
        // Must be set before the visit, because an element's name says nothing about the path.
        element_ = true;
        access.visitElement(i, *this);
        if (!settled) stop(FieldPathResult::UnknownName);
    }

private:
    // True when this member is the next step of the path.
    bool take(std::string_view n) {
        // The callback still visits the remaining fields after the outcome is known; they are all
        // passed over.
        if (settled) return false;
        // The flag counts for one call only: fields inside the element are matched by name again.
        if (element_) {
            element_ = false;
            return true;
        }
        return n == parts_[part_].name;
    }
    // At the last part with all its indices used, so "slots[2]" ends at the element and not at the
    // list.
    bool atEnd() const { return part_ + 1 == parts_.size() && index_ == parts_[part_].indices.size(); }
    template <class F>
    void found(F&& f) {
        // The leaf runs first: if it throws, as the reader does on bad input, the walk isn't
        // marked as found.
        f();
        result.kind = FieldPathResult::Found;
        settled = true;
    }
    void stop(FieldPathResult::Kind k) {
        if (settled) return;
        result.kind = k;
        result.at = parts_[std::min(part_, parts_.size() - 1)].name;
        settled = true;
    }
    // For a plain value "speed[0]" gives NotAList and "speed.x" gives UnknownName. Vectors and
    // colours count as plain values, so their parts can't be reached by a path.
    template <class T>
    void leafValue(std::string_view n, T& v) {
        if (!take(n)) return;
        if (atEnd()) return found([&] { leaf_.value("", v); });
        stop(index_ < parts_[part_].indices.size() ? FieldPathResult::NotAList : FieldPathResult::UnknownName);
    }

    const std::vector<FieldPathPart>& parts_;
    FieldVisitor& leaf_;
    size_t part_ = 0;
    size_t index_ = 0;
    bool element_ = false;
};

// Collects top-level names.
class NameCollector final : public FieldVisitor {
public:
    std::vector<std::string> names;
    void value(std::string_view n, bool&) override { add(n); }
    void value(std::string_view n, int&) override { add(n); }
    void value(std::string_view n, float&) override { add(n); }
    void value(std::string_view n, double&) override { add(n); }
    void value(std::string_view n, std::string&) override { add(n); }
    void value(std::string_view n, platform::Vec2&) override { add(n); }
    void value(std::string_view n, platform::Vec3&) override { add(n); }
    void value(std::string_view n, platform::Color&) override { add(n); }
    void value(std::string_view n, platform::LayerMask&) override { add(n); }
    void value(std::string_view n, platform::ResponseCurve&) override { add(n); }
    void enumeration(std::string_view n, int&, std::span<const platform::EnumName>) override { add(n); }
    void objectRef(std::string_view n, platform::Ref<SceneObject>&) override { add(n); }
    void componentRef(std::string_view n, platform::ComponentRefAccess) override { add(n); }
    // Neither records nor lists are entered, so the names inside them don't show up.
    void record(std::string_view n, const std::function<void(FieldVisitor&)>&) override { add(n); }
    void list(std::string_view n, platform::ListAccess&) override { add(n); }

private:
    void add(std::string_view n) { names.emplace_back(n); }
};

}  // namespace

FieldPathResult walkFieldPath(const std::vector<FieldPathPart>& path,
                              const std::function<void(FieldVisitor&)>& visitRoot, FieldVisitor& leaf) {
    // The walker looks at the first part right away, so an empty path must not reach it.
    if (path.empty()) return {FieldPathResult::UnknownName, "", 0};
    PathWalker w(path, leaf);
    visitRoot(w);
    // Not settled means that no top-level field has the first name of the path.
    if (!w.settled) return {FieldPathResult::UnknownName, path.front().name, 0};
    return w.result;
}

// The names come in the order in which the callback visits them, and the fields keep their values.
std::vector<std::string> fieldNames(const std::function<void(FieldVisitor&)>& visit) {
    NameCollector c;
    visit(c);
    return c.names;
}

}  // namespace sim
