#pragma once
// JSON data files of the runner: comments allowed, and every fault reported as one line that names the file,
// the place (line:column for syntax, a JSON path otherwise) and what is wrong.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace sim {

using Json = nlohmann::json;

// Bad input found before the first frame. what() is the whole line: "file:place: message".
class BadInput : public std::runtime_error {
public:
    BadInput(std::string file, std::string place, std::string message);
    const std::string& file() const { return file_; }
    const std::string& place() const { return place_; }
    const std::string& message() const { return message_; }

private:
    std::string file_, place_, message_;
};

// "file:place: message" (or "file: place: message" for a JSON path), the form of every error and warning line.
std::string joinPlace(const std::string& file, const std::string& place, const std::string& message);

// 1-based line and column of the byte at `offset` (a line break ends its line).
std::pair<int, int> lineColumn(std::string_view text, size_t offset);

// Parses text with // and /* */ comments; a syntax error becomes BadInput(file, "line:column", ...).
Json parseJson(std::string_view text, const std::string& file);
// Reads and parses a file; a missing or unreadable file is BadInput too. `text`, when given, receives the
// file's text (for line numbers).
Json readJsonFile(const std::filesystem::path& path, std::string* text = nullptr);

// The 1-based line on which each element of the list under the top-level `key` starts, in order; empty
// when there is no such list. `text` is a document that parsed (comments allowed).
std::vector<int> topLevelListLines(std::string_view text, std::string_view key);

// Numbers the engine can hold: a float (finite, within about ±3.4e38) and a 32-bit int. A number past
// them would become infinite or wrap, which no component can work with.
bool fitsFloat(const Json& j);
bool fitsInt(const Json& j);
inline constexpr const char* kTooLarge = " is too large (the limit is about 3.4e38)";

// Names of JSON values for messages: "a number", "a string", ...
std::string kindName(const Json& j);

// A place inside a document, written as a JSON path: objects[2].components[0].MovementRange
class JsonPath {
public:
    JsonPath() = default;
    explicit JsonPath(std::string text) : text_(std::move(text)) {}
    JsonPath key(std::string_view k) const;
    JsonPath index(size_t i) const;
    const std::string& str() const { return text_; }
    bool empty() const { return text_.empty(); }

private:
    std::string text_;
};

}  // namespace sim
