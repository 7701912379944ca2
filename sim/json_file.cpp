#include "sim/json_file.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <vector>

namespace sim {

std::string joinPlace(const std::string& file, const std::string& place, const std::string& message) {
    std::string line = file;
    if (!place.empty()) line += (place.front() >= '0' && place.front() <= '9' ? ":" : ": ") + place;
    line += ": " + message;
    return line;
}

BadInput::BadInput(std::string file, std::string place, std::string message)
    : std::runtime_error(joinPlace(file, place, message)),
      file_(std::move(file)),
      place_(std::move(place)),
      message_(std::move(message)) {}

std::pair<int, int> lineColumn(std::string_view text, size_t offset) {
    if (offset > text.size()) offset = text.size();
    int line = 1;
    size_t lineStart = 0;
    for (size_t i = 0; i < offset; ++i)
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    return {line, static_cast<int>(offset - lineStart) + 1};
}

namespace {
// Data files are small: these bounds keep a hostile or broken file from exhausting memory or the stack.
constexpr std::uintmax_t kMaxFileBytes = 32u << 20;  // room for some 250,000 colliders
constexpr int kMaxDepth = 128;
struct TooDeep {};

// Builds the document from the library's parse events in one pass, behind two guards: a value nested past
// kMaxDepth stops the parse, and a key that appears twice in one object is reported with its JSON path, since
// the library would otherwise keep the last value without a word. (The library's parser with a per-value
// callback could guard too, at a cost that grows with the square of a list's length.)
class GuardedBuilder {
public:
    struct DuplicateKey {
        std::string path, key;
    };

    explicit GuardedBuilder(Json& result) : root_(result) {}
    bool null() { return scalar(nullptr); }
    bool boolean(bool v) { return scalar(v); }
    bool number_integer(Json::number_integer_t v) { return scalar(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return scalar(v); }
    bool number_float(Json::number_float_t v, const Json::string_t&) { return scalar(v); }
    bool string(Json::string_t& v) { return scalar(std::move(v)); }
    bool binary(Json::binary_t& v) { return scalar(Json::binary(std::move(v))); }
    bool start_object(std::size_t) { return open(false, Json::object()); }
    bool key(Json::string_t& k) {
        guard();
        Frame& f = frames_.back();
        f.key = k;
        if (!f.keys.insert(k).second) throw DuplicateKey{path(), k};
        member_ = &(*f.node)[k];
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(true, Json::array()); }
    bool end_array() { return close(); }
    template <class Fault>
    bool parse_error(std::size_t, const std::string&, const Fault& fault) {
        throw fault;
    }

private:
    // A list or object open around the current value.
    struct Frame {
        bool array;
        Json* node;
        size_t index = 0;
        std::string key;
        std::set<std::string> keys;
    };
    void guard() const {
        if (static_cast<int>(frames_.size()) > kMaxDepth) throw TooDeep{};
    }
    // Puts a value where the document stands: the whole document, the next element of the open list, or the
    // member whose key came last. Pointers to it stay valid while it is open: nothing is added beside it then.
    template <class V>
    Json* place(V&& v) {
        if (frames_.empty()) {
            root_ = Json(std::forward<V>(v));
            return &root_;
        }
        Json& top = *frames_.back().node;
        if (!frames_.back().array) {
            *member_ = Json(std::forward<V>(v));
            return member_;
        }
        top.emplace_back(std::forward<V>(v));
        return &top.back();
    }
    // A value was read: the enclosing list moves on to its next element.
    template <class V>
    bool scalar(V&& v) {
        guard();
        place(std::forward<V>(v));
        if (!frames_.empty() && frames_.back().array) ++frames_.back().index;
        return true;
    }
    bool open(bool array, Json empty) {
        guard();
        Json* node = place(std::move(empty));
        frames_.push_back(Frame{array, node, 0, {}, {}});
        return true;
    }
    bool close() {
        if (!frames_.empty()) frames_.pop_back();
        if (!frames_.empty() && frames_.back().array) ++frames_.back().index;
        return true;
    }
    std::string path() const {
        JsonPath p;
        for (const Frame& f : frames_) p = f.array ? p.index(f.index) : p.key(f.key);
        return p.str();
    }

    Json& root_;
    std::vector<Frame> frames_;
    Json* member_ = nullptr;  // the member of the innermost object that its last key named
};
}  // namespace

Json parseJson(std::string_view text, const std::string& file) {
    try {
        Json result;
        GuardedBuilder builder(result);
        Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json, true,
                        /*ignore_comments=*/true);
        return result;
    } catch (const Json::parse_error& e) {
        // e.byte counts the characters read, the offending one included.
        size_t offset = e.byte > 0 ? e.byte - 1 : 0;
        auto [line, column] = lineColumn(text, offset);
        std::string what = e.what();
        // The library's own text repeats a position; keep only its description of the fault.
        size_t colon = what.find(": ");
        std::string message = colon == std::string::npos ? what : what.substr(colon + 2);
        throw BadInput(file, std::to_string(line) + ":" + std::to_string(column), message);
    } catch (const GuardedBuilder::DuplicateKey& d) {
        throw BadInput(file, d.path, "the key \"" + d.key + "\" appears twice in one object");
    } catch (const TooDeep&) {
        throw BadInput(file, "", "nested deeper than " + std::to_string(kMaxDepth) + " levels");
    } catch (const Json::exception& e) {
        // A number too large for a double, and the like.
        std::string what = e.what();
        size_t tag = what.find("] ");
        throw BadInput(file, "", tag == std::string::npos ? what : what.substr(tag + 2));
    }
}

Json readJsonFile(const std::filesystem::path& path, std::string* textOut) {
    const std::string file = path.lexically_normal().string();
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) throw BadInput(file, "", "no such file");
    if (std::filesystem::is_directory(path, ec)) throw BadInput(file, "", "is a folder, not a file");
    if (!std::filesystem::is_regular_file(path, ec)) throw BadInput(file, "", "not a regular file");
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (!ec && size > kMaxFileBytes)
        throw BadInput(file, "", "larger than the limit of " + std::to_string(kMaxFileBytes) + " bytes");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw BadInput(file, "", "cannot be read");
    // Read at most one byte past the limit, in case the file grew since it was measured.
    std::string text(static_cast<size_t>(ec ? kMaxFileBytes : size) + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    if (text.size() > kMaxFileBytes)
        throw BadInput(file, "", "larger than the limit of " + std::to_string(kMaxFileBytes) + " bytes");
    Json json = parseJson(text, file);
    if (textOut) *textOut = std::move(text);
    return json;
}

std::vector<int> topLevelListLines(std::string_view text, std::string_view key) {
    // A small scanner over text the parser has accepted: strings, comments and nesting are all it needs.
    std::vector<int> lines;
    int line = 1, depth = 0;
    std::string lastKey;
    bool inList = false, expectElement = false;
    std::string str;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') {
            ++line;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r') continue;
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            while (i + 1 < text.size() && text[i + 1] != '\n') ++i;
            continue;
        }
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            for (i += 2; i + 1 < text.size() && !(text[i] == '*' && text[i + 1] == '/'); ++i)
                if (text[i] == '\n') ++line;
            ++i;
            continue;
        }
        if (inList && expectElement && depth == 2 && c != ']') {
            lines.push_back(line);
            expectElement = false;
        }
        if (c == '"') {
            str.clear();
            for (++i; i < text.size() && text[i] != '"'; ++i) {
                if (text[i] == '\\' && i + 1 < text.size()) ++i;
                str += text[i];
            }
            if (depth == 1) lastKey = str;
            continue;
        }
        if (c == '{' || c == '[') {
            ++depth;
            if (depth == 2 && c == '[' && lastKey == key) {
                inList = true;
                expectElement = true;
            }
            continue;
        }
        if (c == '}' || c == ']') {
            --depth;
            if (depth == 1 && inList) return lines;
            continue;
        }
        if (c == ',' && inList && depth == 2) expectElement = true;
    }
    return lines;
}

bool fitsFloat(const Json& j) {
    if (!j.is_number()) return false;
    const double d = j.get<double>();
    return std::isfinite(d) && std::fabs(d) <= static_cast<double>(std::numeric_limits<float>::max());
}

bool fitsInt(const Json& j) {
    if (j.is_number_unsigned()) return j.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
    if (!j.is_number_integer()) return false;
    const int64_t v = j.get<int64_t>();
    return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}

std::string kindName(const Json& j) {
    switch (j.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return "a bool";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned: return "an integer";
        case Json::value_t::number_float: return "a number with a point";
        case Json::value_t::string: return "a string";
        case Json::value_t::array: return "a list";
        case Json::value_t::object: return "an object";
        default: return "a value";
    }
}

JsonPath JsonPath::key(std::string_view k) const {
    return JsonPath(text_.empty() ? std::string(k) : text_ + "." + std::string(k));
}

JsonPath JsonPath::index(size_t i) const { return JsonPath(text_ + "[" + std::to_string(i) + "]"); }

}  // namespace sim
