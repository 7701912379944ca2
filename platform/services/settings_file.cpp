/*
 * Finds, reads and checks a JSON file of string settings, and writes each accepted value straight
 * through the pointer its key carries. A caller gets a path from settingsFilePath and gives it to
 * loadSettingsFile, which reads the bytes and hands them to parseSettings, where the checking is
 * done. Errors are gathered as text lines rather than thrown, so an empty result means that
 * everything in the file was accepted. Keys the file leaves out are not reported, and their
 * targets keep what they held.
 */
#include "platform/services/settings_file.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

namespace platform {

namespace {

// Line and column (both from 1) of a byte offset, for parse errors a person can find.
std::string lineAndColumn(std::string_view text, size_t byte) {
    size_t line = 1, column = 1;
    for (size_t i = 0; i < byte && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

}  // namespace

std::filesystem::path settingsFilePath(const char* envVar, std::string_view fileName) {
    if (const char* env = std::getenv(envVar); env && *env) return env;
    // This file sits in <source>/platform/services/; the build compiles it by its absolute path.
    std::filesystem::path beside =
        std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "config" / fileName;
    std::error_code ec;
    // A relative __FILE__ would be looked up from the working directory, so only an absolute one
    // counts. With `ec`, a failed lookup reads as "not there" instead of throwing.
    if (beside.is_absolute() && std::filesystem::exists(beside, ec)) return beside;
    return std::filesystem::path("config") / fileName;
}

std::vector<std::string> parseSettings(std::string_view text, std::string_view fileName, std::string_view contents,
                                       std::span<const SettingsKey> keys) {
    std::vector<std::string> errors;
    const std::string where(fileName);
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(text.begin(), text.end(), nullptr, true, /*ignore_comments=*/true);
    } catch (const nlohmann::json::parse_error& e) {
        // The parser counts bytes from 1 and lineAndColumn wants an offset from 0. The test for 0
        // keeps the unsigned subtraction from wrapping.
        errors.push_back(where + ": " + lineAndColumn(text, e.byte > 0 ? e.byte - 1 : 0) + ": not valid JSON (" +
                         e.what() + ")");
        return errors;
    } catch (const nlohmann::json::exception& e) {
        // A number too large for a double, and the like.
        errors.push_back(where + ": not valid JSON (" + e.what() + ")");
        return errors;
    }
    if (!doc.is_object()) {
        errors.push_back(where + ": expected a JSON object of " + std::string(contents));
        return errors;
    }
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        const std::string& key = it.key();
        const SettingsKey* slot = nullptr;
        for (const SettingsKey& k : keys)
            if (k.key == key) slot = &k;
        if (!slot) {
            errors.push_back(where + ": \"" + key + "\": unknown setting");
            continue;
        }
        if (!it->is_string()) {
            errors.push_back(where + ": \"" + key + "\": expected a string, found " + it->type_name());
            continue;
        }
        std::string value = it->get<std::string>();
        if (slot->fault) {
            if (std::string_view fault = slot->fault(value); !fault.empty()) {
                errors.push_back(where + ": \"" + key + "\": \"" + value + "\" " + std::string(fault));
                continue;
            }
        }
        *slot->value = std::move(value);
    }
    return errors;
}

std::vector<std::string> loadSettingsFile(const std::filesystem::path& file, std::string_view contents,
                                          std::span<const SettingsKey> keys) {
    // Binary mode leaves line endings untranslated, so error positions match the bytes on disk.
    std::ifstream in(file, std::ios::binary);
    if (!in) return {file.string() + ": cannot read the " + std::string(contents) + " file"};
    std::ostringstream text;
    text << in.rdbuf();
    return parseSettings(text.str(), file.string(), contents, keys);
}

}  // namespace platform
