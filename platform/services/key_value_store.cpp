/*
 * Keeps a map of int and string settings in memory and mirrors it to one JSON file. Construction
 * with a path loads the file once; after that, reads are answered from the map alone. The
 * single-key setters check the text, change the map, measure the rendered JSON and then save. A
 * save writes a temporary file, flushes it, sets an unreadable original aside if there is one, and
 * only then renames. The flag keepUnreadableFile_ links the two halves: loading raises it, and a
 * save clears it once the original has been kept.
 */
#include "platform/services/key_value_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <system_error>

#include <nlohmann/json.hpp>

namespace platform {
namespace fs = std::filesystem;
namespace {

// Only a flat object is valid; the limit just keeps a hostile file from nesting without end
// before the value check gets to say so.
constexpr int kMaxDepth = 16;
// Thrown out of the parser's callback to stop a parse midway. It is not a JSON library exception,
// so it reaches its own handler in load and gets its own message.
struct TooDeep {};

std::string errnoText() { return std::generic_category().message(errno); }

std::string quoted(const fs::path& p) { return "\"" + p.string() + "\""; }

// Decodes each sequence to its code point and checks the result. For the bytes C3 A9 the lead
// gives 3, and the next step gives 3 * 64 + 41 = 233, which is U+00E9. An empty string is valid.
bool isValidUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t len;
        uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else
            return false;
        // A sequence cut short by the end of the text is refused here, before the loop below could
        // read past it.
        if (i + len > s.size()) return false;
        for (size_t k = 1; k < len; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        static constexpr uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
        // kMin holds the smallest code point that needs each length. C0 80 decodes to 0, below the
        // 0x80 required of two bytes, so it is refused although its bit patterns look right.
        if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

// A write may take only part of the data, so the loop resumes from `done`, and a call interrupted
// by a signal is retried. On failure errno is left for the caller to report.
bool writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Reads at most `limit` + 1 bytes, so an oversized file is noticed without reading all of it.
bool readUpTo(const fs::path& file, std::uintmax_t limit, std::string& text, std::string& error) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open it: " + errnoText();
        return false;
    }
    char buffer[16384];
    bool ok = true;
    // The size is tested between reads, so the text can end up to one buffer past the limit. A
    // file of exactly `limit` bytes gets one more read, which tells it apart from a longer one.
    while (text.size() <= limit) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = "cannot read it: " + errnoText();
            ok = false;
            break;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return ok;
}

// Flushing the folder makes the rename itself survive a power loss, so this has to run after it.
// An empty folder means the file was given as a bare name, hence ".".
void syncFolder(const fs::path& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;  // best effort: the rename itself has already happened
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

KeyValueStore::KeyValueStore(Log& log) : log_(log) {}

KeyValueStore::KeyValueStore(fs::path file, Log& log) : file_(std::move(file)), log_(log) { load(); }

int32_t KeyValueStore::getInt(std::string_view key, int32_t defaultValue) const {
    // Values compares with std::less<>, so the view is looked up directly without building a
    // std::string.
    const auto it = values_.find(key);
    if (it == values_.end()) return defaultValue;
    const auto* v = std::get_if<int32_t>(&it->second);
    return v ? *v : defaultValue;
}

std::string KeyValueStore::getString(std::string_view key, std::string_view defaultValue) const {
    const auto it = values_.find(key);
    if (it != values_.end())
        if (const auto* v = std::get_if<std::string>(&it->second)) return *v;
    return std::string(defaultValue);
}

bool KeyValueStore::hasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

std::optional<KeyValueStore::Value> KeyValueStore::get(std::string_view key) const {
    const auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

// Gatekeeper for what enters the map through the setters and preset. A null `text` means the value
// is an int and only the key needs checking.
bool KeyValueStore::accept(std::string_view key, const std::string* text) {
    if (!isValidUtf8(key)) {
        // The key is left out of this message because dump() throws on invalid UTF-8. The message
        // below can quote it, as the key has passed by then.
        log_.error("KeyValueStore: a key that is not valid UTF-8 was refused");
        return false;
    }
    if (text && !isValidUtf8(*text)) {
        log_.error("KeyValueStore: the value for key " + nlohmann::json(std::string(key)).dump() +
                   " is not valid UTF-8 and was refused");
        return false;
    }
    return true;
}

void KeyValueStore::setInt(std::string_view key, int32_t value) {
    if (!accept(key, nullptr)) return;
    assignWithinLimit(key, Value(value));
}

void KeyValueStore::setString(std::string_view key, std::string_view value) {
    std::string text(value);
    if (!accept(key, &text)) return;
    assignWithinLimit(key, Value(std::move(text)));
}

// A store is never allowed to grow past what it can read back: that would lose every key at the next start.
void KeyValueStore::assignWithinLimit(std::string_view key, Value value) {
    // The file size is known only after rendering the whole store, so the new value goes in first
    // and is taken back if the result is too large. This copy is what allows an existing key to
    // get its old value back.
    std::optional<Value> previous;
    if (auto it = values_.find(key); it != values_.end()) previous = it->second;
    values_.insert_or_assign(std::string(key), std::move(value));
    // Quotes, indentation and newlines count too: a store holding only "a" = 1 renders to 13
    // bytes. Exactly kMaxFileBytes is accepted, matching the test in load.
    if (render().size() > kMaxFileBytes) {
        if (previous)
            values_.insert_or_assign(std::string(key), std::move(*previous));
        else
            values_.erase(values_.find(key));
        log_.error("KeyValueStore: refused the value of " + nlohmann::json(std::string(key)).dump() +
                   ": the store would be larger than the limit of " + std::to_string(kMaxFileBytes) + " bytes");
        return;
    }
    // If this save fails, the new value stays in memory and the next successful save writes it.
    save();
}

std::string KeyValueStore::render() const {
    nlohmann::json json = nlohmann::json::object();
    // An int becomes a JSON number and a string a JSON string, so the kind survives the round
    // trip: "5" and 5 stay different. The explicit capture of `k` also suits compilers that cannot
    // capture a structured binding implicitly.
    for (const auto& [key, value] : values_) std::visit([&, &k = key](const auto& v) { json[k] = v; }, value);
    return json.dump(2) + "\n";  // keys and strings were checked as UTF-8, so this cannot throw
}

void KeyValueStore::deleteKey(std::string_view key) {
    const auto it = values_.find(key);
    // Deleting an absent key changes nothing, so the disk is not touched.
    if (it == values_.end()) return;
    values_.erase(it);
    save();
}

void KeyValueStore::preset(const Values& values) {
    for (const auto& [key, value] : values) {
        const auto* text = std::get_if<std::string>(&value);
        // A refused entry is logged by accept and skipped; the remaining ones still go in.
        if (accept(key, text)) values_.insert_or_assign(key, value);
    }
    save();
}

namespace {
// One member of a store's JSON: its value, or absent with `error` saying why (without the key).
std::optional<KeyValueStore::Value> readMember(const nlohmann::json& value, std::string& error) {
    if (value.is_number_unsigned() || value.is_number_integer()) {
        // The parser stores non-negative integers as unsigned and negative ones as signed, so each
        // is compared in its own type. Read as int64_t, 18446744073709551615 would become -1 and
        // pass. The largest accepted value is 2147483647, the smallest -2147483648.
        const bool fits = value.is_number_unsigned()
                              ? value.get<uint64_t>() <= uint64_t(std::numeric_limits<int32_t>::max())
                              : value.get<int64_t>() >= std::numeric_limits<int32_t>::min() &&
                                    value.get<int64_t>() <= std::numeric_limits<int32_t>::max();
        if (!fits) {
            error = value.dump() + " is outside the 32-bit int range";
            return std::nullopt;
        }
        return KeyValueStore::Value(static_cast<int32_t>(value.get<int64_t>()));
    }
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        if (!isValidUtf8(text)) {
            error = "the value is not valid UTF-8";
            return std::nullopt;
        }
        return KeyValueStore::Value(text);
    }
    // The test is on the JSON kind, not the value: 1.0 is refused as a float although it is whole.
    error = value.is_number_float() ? value.dump() + " is not an integer"
                                    : std::string("expected an int or a string, found ") + value.type_name();
    return std::nullopt;
}
}  // namespace

// All or nothing: the first bad member discards everything gathered so far. salvage is the lenient
// counterpart used for the store's own file.
std::optional<KeyValueStore::Values> KeyValueStore::loadFromJson(const nlohmann::json& json, std::string& error) {
    if (!json.is_object()) {
        error = std::string("expected a JSON object of keys, found ") + json.type_name();
        return std::nullopt;
    }
    Values values;
    for (const auto& [key, value] : json.items()) {
        if (!isValidUtf8(key)) {
            error = "a key is not valid UTF-8";
            return std::nullopt;
        }
        std::string why;
        auto v = readMember(value, why);
        if (!v) {
            error = "key " + nlohmann::json(key).dump() + ": " + why;
            return std::nullopt;
        }
        values.emplace(key, std::move(*v));
    }
    return values;
}

void KeyValueStore::load() {
    std::error_code ec;
    const fs::file_status status = fs::status(file_, ec);
    // Tested before `ec`, because a missing file may set an error code as well, and it must count
    // as an empty store rather than a fault.
    if (status.type() == fs::file_type::not_found) return;

    std::string problem;
    std::string text;
    if (ec) {
        problem = "cannot examine it: " + ec.message();
    } else if (!fs::is_regular_file(status)) {
        problem = "it is not a regular file";
    } else if (readUpTo(file_, kMaxFileBytes, text, problem)) {
        if (text.size() > kMaxFileBytes) {
            problem = "it is larger than the limit of " + std::to_string(kMaxFileBytes) + " bytes";
        } else {
            try {
                const nlohmann::json::parser_callback_t depthGuard = [](int depth, nlohmann::json::parse_event_t,
                                                                        nlohmann::json&) {
                    if (depth > kMaxDepth) throw TooDeep{};
                    return true;
                };
                const auto json = nlohmann::json::parse(text, depthGuard);
                if (json.is_object()) {
                    // salvage reports bad members and raises the flag itself, so the whole-file
                    // error below is skipped.
                    salvage(json);
                    return;
                }
                problem = std::string("expected a JSON object of keys, found ") + json.type_name();
            } catch (const nlohmann::json::exception& e) {
                // Drop the library's "[json.exception.parse_error.101] " tag; the rest names line and column.
                std::string_view what = e.what();
                if (const auto tag = what.find("] "); tag != std::string_view::npos) what.remove_prefix(tag + 2);
                problem = "not valid JSON: " + std::string(what);
            } catch (const TooDeep&) {
                problem = "it is nested deeper than " + std::to_string(kMaxDepth) + " levels";
            }
        }
    }
    if (problem.empty()) return;
    // Makes the next save keep the original under another name; without it the rename would
    // destroy the only copy of the unread data.
    keepUnreadableFile_ = true;
    values_.clear();
    log_.error("KeyValueStore: cannot read " + quoted(file_) + ": " + problem +
               "; starting empty, the file is kept as it is until the next save");
}

// A readable object with some unreadable members: one bad value must not cost the player every other key
// (a paid "removeads" among them). The good keys are kept, each bad one is reported, and the file itself
// is set aside at the next save as for an unreadable file.
void KeyValueStore::salvage(const nlohmann::json& json) {
    for (const auto& [key, value] : json.items()) {
        std::string why;
        std::optional<Value> v;
        if (!isValidUtf8(key))
            why = "the key is not valid UTF-8";
        else
            v = readMember(value, why);
        if (v) {
            values_.insert_or_assign(key, std::move(*v));
            continue;
        }
        // One dropped member is enough to set the file aside, since the next save writes only the
        // keys that were kept.
        keepUnreadableFile_ = true;
        log_.error("KeyValueStore: in " + quoted(file_) + ", key " +
                   (isValidUtf8(key) ? nlohmann::json(key).dump() : std::string("(not UTF-8)")) + ": " + why +
                   "; that key is dropped, the others are kept, the file is kept as it is until the next save");
    }
}

// Keeps the unread file under a new name before a save replaces it. A hard link keeps the very
// bytes without copying them; a copy is the fallback where links are not supported.
bool KeyValueStore::setAside(std::string& error) {
    std::error_code ec;
    // symlink_status looks at the name itself, so a dangling link still counts as present, both
    // here and for the candidate names below.
    if (!fs::exists(fs::symlink_status(file_, ec))) return true;  // gone meanwhile: nothing left to keep
    for (int n = 1; n <= 1000; ++n) {
        fs::path aside = file_;
        aside += n == 1 ? ".corrupt" : ".corrupt." + std::to_string(n);
        if (fs::exists(fs::symlink_status(aside, ec))) continue;
        // The original name stays in place, so if a later step fails the file is still where it
        // was. The rename in save then replaces only that name, and the linked one keeps the old
        // bytes.
        fs::create_hard_link(file_, aside, ec);
        // With copy_options::none the copy fails on an existing target instead of overwriting an
        // earlier kept file.
        if (ec && ec != std::errc::file_exists) fs::copy_file(file_, aside, fs::copy_options::none, ec);
        if (!ec) {
            log_.info("KeyValueStore: the unreadable " + quoted(file_) + " is kept as " + quoted(aside));
            return true;
        }
        // The name was taken between the check and the link or copy, so the next number is tried.
        if (ec == std::errc::file_exists) continue;
        error = "cannot keep the unreadable file as " + quoted(aside) + ": " + ec.message();
        return false;
    }
    error = "cannot keep the unreadable file: every \".corrupt\" name is taken";
    return false;
}

bool KeyValueStore::save() {
    if (inMemory()) return true;

    const std::string text = render();

    // The temporary file sits beside the real one because rename replaces a file atomically only
    // within one file system.
    fs::path temp = file_;
    temp += ".tmp";
    std::string error;
    // Shared exit for every failure: it removes the temporary file when one was created, logs the
    // reason and returns false for the caller to pass on.
    const auto fail = [&](std::string what, bool removeTemp) {
        if (removeTemp) ::unlink(temp.c_str());
        log_.error("KeyValueStore: cannot save " + quoted(file_) + ": " + what + "; the file on disk is unchanged");
        return false;
    };

    std::error_code ec;
    const fs::path folder = file_.parent_path();
    if (!folder.empty() && !fs::exists(folder, ec)) {
        fs::create_directories(folder, ec);
        if (ec) return fail("cannot create the folder " + quoted(folder) + ": " + ec.message(), false);
    }

    // O_TRUNC lets a temporary file left by an interrupted save be reused instead of blocking this
    // one.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return fail("cannot create " + quoted(temp) + ": " + errnoText(), false);
    if (!writeAll(fd, text)) {
        // The text is taken before close, which may overwrite errno.
        const std::string why = errnoText();
        ::close(fd);
        return fail("cannot write " + quoted(temp) + ": " + why, true);
    }
    // The data must reach the disk before the rename; otherwise a power loss could leave the real
    // name pointing at incomplete contents.
    if (::fsync(fd) != 0) {
        const std::string why = errnoText();
        ::close(fd);
        return fail("cannot flush " + quoted(temp) + ": " + why, true);
    }
    if (::close(fd) != 0) return fail("cannot close " + quoted(temp) + ": " + errnoText(), true);

    // Done only once the new contents are complete, and before the rename that would replace the
    // original. The flag drops as soon as the original is kept, so if the rename fails, a retry
    // does not make a second copy.
    if (keepUnreadableFile_) {
        if (!setAside(error)) return fail(error, true);
        keepUnreadableFile_ = false;
    }
    if (::rename(temp.c_str(), file_.c_str()) != 0)
        return fail("cannot rename " + quoted(temp) + " over it: " + errnoText(), true);
    syncFolder(folder);
    return true;
}

}  // namespace platform
