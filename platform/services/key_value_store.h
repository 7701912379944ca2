#pragma once
// The device's persistent key/value store: small settings the game keeps between runs.
//
// Keys hold either a 32-bit int or a string, in one key space: setting a key replaces its value
// and its kind. Reading a key as the other kind gives the caller's default, as if it were absent.
//
// Saving: every set and delete writes the whole store at once, so nothing is lost when the
// process ends without a goodbye (the stores are a handful of keys, so this is cheap). A save
// writes "<file>.tmp" in the same folder, flushes it to the disk and renames it over the file,
// so the file on disk is always either the old store or the new one, never half of each.
//
// The file is a JSON object, readable and editable by a person: { "removeads": 1, "LastDateShow":
// "2024-05-03" }. A missing file is an empty store. A file that cannot be read or is not such an
// object (bad JSON, not an object, more than 1 MiB) is reported with one error line naming the file and
// the fault, and the store starts empty. In an object whose members are not all a 32-bit int or a string,
// the readable keys are kept and each other one is reported with a line of its own. Either file is left
// as it is until the first successful save, which first keeps it as "<file>.corrupt" (or
// "<file>.corrupt.N" when that name is taken), so a person can still recover it.
//
// Main thread only. Errors go to the log; nothing throws.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json_fwd.hpp>

#include "platform/core/log.h"

namespace platform {

class KeyValueStore {
public:
    using Value = std::variant<int32_t, std::string>;
    using Values = std::map<std::string, Value, std::less<>>;

    static constexpr std::uintmax_t kMaxFileBytes = 1 << 20;

    // In memory only: nothing is read or written.
    explicit KeyValueStore(Log& log);
    // Backed by `file`, read at once.
    KeyValueStore(std::filesystem::path file, Log& log);

    int32_t getInt(std::string_view key, int32_t defaultValue = 0) const;
    std::string getString(std::string_view key, std::string_view defaultValue = "") const;
    bool hasKey(std::string_view key) const;
    // The stored value with its kind, for checks and dumps.
    std::optional<Value> get(std::string_view key) const;
    const Values& values() const { return values_; }

    // Keys and string values must be valid UTF-8 (the file is JSON); others are refused with an error line.
    void setInt(std::string_view key, int32_t value);
    void setString(std::string_view key, std::string_view value);
    void deleteKey(std::string_view key);
    // Sets every given key (others stay) and saves once.
    void preset(const Values& values);

    // Writes the store now. False, with an error line, when the file could not be replaced; the old
    // file is then untouched. Always true in memory.
    bool save();

    bool inMemory() const { return file_.empty(); }
    const std::filesystem::path& file() const { return file_; }

    // The values of a JSON object whose members are all 32-bit ints or strings: the file's format,
    // and the form a scenario gives its preset keys in. Absent, with `error` saying which key is
    // wrong and why, for anything else.
    static std::optional<Values> loadFromJson(const nlohmann::json& json, std::string& error);

private:
    void load();
    void salvage(const nlohmann::json& json);
    void assignWithinLimit(std::string_view key, Value value);
    std::string render() const;
    bool accept(std::string_view key, const std::string* text);
    bool setAside(std::string& error);

    std::filesystem::path file_;
    Log& log_;
    Values values_;
    bool keepUnreadableFile_ = false;  // the file on disk was not read; keep it aside before replacing it
};

}  // namespace platform
