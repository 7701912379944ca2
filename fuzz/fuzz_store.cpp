// The persistent store's file reader. Whatever bytes the file holds, opening it never crashes; every read
// agrees with the stored value's kind; a file it refuses stays on disk as it was and is kept aside, byte
// for byte, by the next save; and whatever it accepts (the file, then a string value made of the input's
// own bytes) reads back unchanged after a save.
#include <string>
#include <string_view>
#include <variant>

#include "fuzz/fuzz_support.h"
#include "platform/services/key_value_store.h"
#include "tests/support/loader_inputs.h"

using platform::KeyValueStore;

namespace {

int errors(const platform::Log& log) {
    int n = 0;
    for (const auto& l : log.lines()) n += l.level == platform::LogLevel::Error;
    return n;
}

void checkReads(const KeyValueStore& store) {
    for (const auto& [key, value] : store.values()) {
        if (!store.hasKey(key) || store.get(key) != value) fuzz::violated("a listed key does not read back");
        if (const auto* i = std::get_if<int32_t>(&value)) {
            if (store.getInt(key, ~*i) != *i) fuzz::violated("an int key reads a different int");
            if (store.getString(key, "\x01") != "\x01") fuzz::violated("an int key reads as a string");
        } else {
            const auto& s = std::get<std::string>(value);
            if (store.getString(key) != s) fuzz::violated("a string key reads a different string");
            if (store.getInt(key, 7) != 7) fuzz::violated("a string key reads as an int");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace fs = std::filesystem;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const fs::path dir = fuzz::scratch() / "store";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path file = dir / "prefs.json";
    loader_inputs::writeFile(file, input);

    platform::Log log;
    KeyValueStore store(file, log);
    checkReads(store);
    const bool refused = errors(log) > 0;
    if (refused) {
        if (errors(log) != 1) fuzz::violated("a refused file gave more than one error line");
        if (!store.values().empty()) fuzz::violated("a refused file left values behind");
        if (loader_inputs::readFile(file) != input) fuzz::violated("opening a refused file changed it");
    }

    KeyValueStore::Values expected = store.values();
    const int before = errors(log);
    store.setString("fuzz", input);  // refused, with an error line, unless the bytes are UTF-8
    if (errors(log) == before) expected.insert_or_assign("fuzz", KeyValueStore::Value(std::string(input)));
    store.setInt("fuzz-size", static_cast<int32_t>(size));  // always accepted: at least one save happens
    expected.insert_or_assign("fuzz-size", KeyValueStore::Value(static_cast<int32_t>(size)));
    if (store.values() != expected) fuzz::violated("a set changed other keys");
    if (refused && loader_inputs::readFile(fs::path(file) += ".corrupt") != input)
        fuzz::violated("the refused file was not kept aside by the save");

    platform::Log again;
    KeyValueStore reopened(file, again);
    if (errors(again) != 0) fuzz::violated("a file the store wrote cannot be read back");
    if (reopened.values() != expected) fuzz::violated("the values read back differ from those saved");
    return 0;
}
