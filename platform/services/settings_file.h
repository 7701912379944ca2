#pragma once
// A small settings file of string values, one JSON object (comments allowed), kept out of the code so that a
// build can change an id or an address without a rebuild. The game's settings (ad units, outside addresses)
// each name their keys and the form a value must have; reading and reporting is the same for all of them.
//
// Faults come back one line each, "<file>: <what>": an unreadable file, bad JSON (with line and column), a
// document that is not an object, an unknown key, a value that is not a string or not of its key's form.
// A faulty value is not stored; the other keys are read all the same.
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// One key of a settings file and where its value goes. `fault` tells what is wrong with a value, as the end
// of "\"<value>\" <fault>" (say "is not an address"), or "" when the value is fine; none takes any string.
struct SettingsKey {
    std::string_view key;
    std::optional<std::string>* value;
    std::string_view (*fault)(std::string_view value) = nullptr;
};

// The path in the environment variable `envVar` when it is set and not empty, otherwise config/<fileName> of
// the source tree this code was built from when it is there, and last config/<fileName> below the working
// directory.
std::filesystem::path settingsFilePath(const char* envVar, std::string_view fileName);

// `fileName` names the source in error lines; `contents` names what the file holds ("ad settings").
std::vector<std::string> parseSettings(std::string_view text, std::string_view fileName, std::string_view contents,
                                       std::span<const SettingsKey> keys);
std::vector<std::string> loadSettingsFile(const std::filesystem::path& file, std::string_view contents,
                                          std::span<const SettingsKey> keys);

}  // namespace platform
