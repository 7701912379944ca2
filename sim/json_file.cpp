#include "sim/json_file.h"

#include <fstream>
#include <sstream>

namespace sim {

namespace {
std::string joinPlace(const std::string& file, const std::string& place, const std::string& message) {
    std::string line = file;
    if (!place.empty()) line += (place.front() >= '0' && place.front() <= '9' ? ":" : ": ") + place;
    line += ": " + message;
    return line;
}
}  // namespace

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

Json parseJson(std::string_view text, const std::string& file) {
    try {
        return Json::parse(text.begin(), text.end(), nullptr, true, /*ignore_comments=*/true);
    } catch (const Json::parse_error& e) {
        // e.byte counts the characters read, the offending one included.
        size_t offset = e.byte > 0 ? e.byte - 1 : 0;
        auto [line, column] = lineColumn(text, offset);
        std::string what = e.what();
        // The library's own text repeats a position; keep only its description of the fault.
        size_t colon = what.find(": ");
        std::string message = colon == std::string::npos ? what : what.substr(colon + 2);
        throw BadInput(file, std::to_string(line) + ":" + std::to_string(column), message);
    }
}

Json readJsonFile(const std::filesystem::path& path) {
    const std::string file = path.lexically_normal().string();
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) throw BadInput(file, "", "no such file");
    if (std::filesystem::is_directory(path, ec)) throw BadInput(file, "", "is a folder, not a file");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw BadInput(file, "", "cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    return parseJson(text.str(), file);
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
