/*
 * Tests a key-value store that keeps ints and strings in one JSON file, from plain gets and sets
 * to damaged files and failed writes. The fixture gives each test an empty folder, the path of
 * prefs.json in it and a Log for its stores. A typical test prepares the file, opens a store on
 * it, changes a value, then checks the bytes on disk and opens a second store to see what a later
 * run would read. Stores in a test share the log, so error counts add up until it is cleared.
 */
#include "platform/services/key_value_store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

namespace platform {
namespace {
namespace fs = std::filesystem;

class StoreTest : public ::testing::Test {
protected:
    // The process id and the test's name keep test processes that run side by side out of each
    // other's folders. Names of parameterized tests contain slashes, which would otherwise turn
    // into nested folders. The folder is removed first because an earlier process with the same id
    // may have ended before TearDown.
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        dir = fs::temp_directory_path() / ("kvstore_" + std::to_string(::getpid()) + "_" + name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        file = dir / "prefs.json";
    }
    void TearDown() override { fs::remove_all(dir); }

    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the next line opens a store. Binary mode keeps them unchanged for exact comparison.
    static void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    int errors() const {
        int n = 0;
        for (const auto& l : log.lines()) n += l.level == LogLevel::Error;
        return n;
    }
    std::string lastError() const {
        for (auto it = log.lines().rbegin(); it != log.lines().rend(); ++it)
            if (it->level == LogLevel::Error) return it->text;
        return "";
    }

    fs::path dir, file;
    Log log;
};

TEST_F(StoreTest, KindsDefaultsAndDelete) {
    KeyValueStore s(log);
    EXPECT_EQ(s.getInt("removeads"), 0);
    EXPECT_EQ(s.getInt("removeads", 7), 7);
    EXPECT_EQ(s.getString("LastDateShow"), "");
    EXPECT_EQ(s.getString("LastDateShow", "2023-02-10"), "2023-02-10");
    EXPECT_FALSE(s.hasKey("removeads"));

    s.setInt("removeads", 1);
    s.setString("LastDateShow", "2024-05-03");
    EXPECT_EQ(s.getInt("removeads"), 1);
    EXPECT_EQ(s.getString("LastDateShow", "x"), "2024-05-03");
    // One key space: the other kind reads as absent, and a set replaces the kind.
    EXPECT_EQ(s.getString("removeads", "d"), "d");
    EXPECT_EQ(s.getInt("LastDateShow", -1), -1);
    // The text "1" is not converted to a number: after this set, getInt must fall back to its
    // default of 5.
    s.setString("removeads", "1");
    EXPECT_EQ(s.getInt("removeads", 5), 5);
    EXPECT_EQ(s.get("removeads"), KeyValueStore::Value(std::string("1")));

    s.deleteKey("removeads");
    EXPECT_FALSE(s.hasKey("removeads"));
    EXPECT_EQ(s.get("removeads"), std::nullopt);
    s.deleteKey("never-there");
    EXPECT_EQ(errors(), 0);
}

TEST_F(StoreTest, EverySetPersistsAsReadableJson) {
    EXPECT_FALSE(fs::exists(file));
    {
        KeyValueStore s(file, log);
        EXPECT_TRUE(s.values().empty());
        EXPECT_FALSE(fs::exists(file)) << "reading a missing file must not create it";
        s.setInt("removeads", 1);
        s.setString("LastDateShow", "2024-05-03");
        s.setInt("min", std::numeric_limits<int32_t>::min());
        s.setInt("max", std::numeric_limits<int32_t>::max());
        s.setString("text", "line\n\"quoted\" \xc3\xa9");
        s.setInt("gone", 3);
        s.deleteKey("gone");
    }  // no explicit save: the sets alone must have reached the disk
    EXPECT_EQ(nlohmann::json::parse(read(file)),
              nlohmann::json::parse(R"({"removeads": 1, "LastDateShow": "2024-05-03", "min": -2147483648,
                                        "max": 2147483647, "text": "line\n\"quoted\" \u00e9"})"));
    KeyValueStore again(file, log);
    EXPECT_EQ(again.getInt("removeads"), 1);
    EXPECT_EQ(again.getString("LastDateShow"), "2024-05-03");
    EXPECT_EQ(again.getInt("min"), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(again.getString("text"), "line\n\"quoted\" \xc3\xa9");
    EXPECT_FALSE(again.hasKey("gone"));
    EXPECT_FALSE(fs::exists(dir / "prefs.json.tmp"));
    EXPECT_EQ(errors(), 0);
}

TEST_F(StoreTest, CorruptFileIsReportedKeptAndSetAsideAtTheNextSave) {
    struct Case {
        std::string content;
        std::string fault;
    };
    // The faults go from broken syntax through a wrong top-level type to a single bad value. The
    // range cases lie beyond both ends: 3000000000 is above 2147483647 and -2147483649 is one
    // below -2147483648. The 5000 brackets must end in an error, not in exhausted recursion, and
    // the byte ff cannot occur in valid UTF-8.
    const Case cases[] = {
        {"{\"removeads\": 1,", "not valid JSON"},
        {"", "not valid JSON"},
        {"[1, 2]", "expected a JSON object of keys, found array"},
        {"{\"removeads\": 1.5}", "key \"removeads\": 1.5 is not an integer"},
        {"{\"removeads\": 3000000000}", "key \"removeads\": 3000000000 is outside the 32-bit int range"},
        {"{\"removeads\": -2147483649}", "outside the 32-bit int range"},
        {"{\"removeads\": true}", "key \"removeads\": expected an int or a string, found boolean"},
        {"{\"a\": {\"b\": 1}}", "key \"a\": expected an int or a string, found object"},
        {"{\"a\": " + std::string(5000, '[') + std::string(5000, ']') + "}", "nested deeper than"},
        {"{\"a\": \"\xff\"}", "not valid JSON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        fs::remove_all(dir);
        fs::create_directories(dir);
        log.clear();
        write(file, c.content);

        KeyValueStore s(file, log);
        ASSERT_EQ(errors(), 1);
        EXPECT_NE(lastError().find(file.string()), std::string::npos) << lastError();
        EXPECT_NE(lastError().find(c.fault), std::string::npos) << lastError();
        EXPECT_EQ(log.lines().size(), 1u);
        EXPECT_TRUE(s.values().empty());
        EXPECT_EQ(read(file), c.content) << "the unread file must stay as it is";

        s.setInt("removeads", 1);
        EXPECT_EQ(read(dir / "prefs.json.corrupt"), c.content);
        // The reopened store writes to the same log, so a count that is still 1 afterwards shows
        // that neither the save nor the new file caused an error.
        EXPECT_EQ(KeyValueStore(file, log).getInt("removeads"), 1);
        EXPECT_EQ(errors(), 1);
    }
}

TEST_F(StoreTest, OneUnreadableValueCostsOnlyItsOwnKey) {
    const std::string content =
        R"({"removeads": 1, "LastDateShow": "2024-05-03", "coins": 1.5, "level": 7, "skin": [1]})";
    write(file, content);
    KeyValueStore s(file, log);
    EXPECT_EQ(s.getInt("removeads"), 1);
    EXPECT_EQ(s.getString("LastDateShow"), "2024-05-03");
    EXPECT_EQ(s.getInt("level"), 7);
    EXPECT_FALSE(s.hasKey("coins"));
    EXPECT_FALSE(s.hasKey("skin"));
    // One error per bad key: 1.5 is not an integer and an array is not an allowed kind, while the
    // three keys around them still load.
    ASSERT_EQ(errors(), 2);
    for (const char* key : {"coins", "skin"}) {
        bool named = false;
        for (const auto& l : log.lines())
            named = named || (l.text.find(file.string()) != std::string::npos &&
                              l.text.find("key \"" + std::string(key) + "\"") != std::string::npos);
        EXPECT_TRUE(named) << key;
    }
    EXPECT_EQ(read(file), content) << "nothing is written until the game saves";

    s.setInt("level", 8);
    EXPECT_EQ(read(dir / "prefs.json.corrupt"), content);
    KeyValueStore again(file, log);
    EXPECT_EQ(again.getInt("removeads"), 1);
    EXPECT_EQ(again.getInt("level"), 8);
}

TEST_F(StoreTest, EarlierCorruptCopiesAreNotOverwritten) {
    write(dir / "prefs.json.corrupt", "older");
    write(file, "newer{");
    KeyValueStore s(file, log);
    // The plain name is taken by the older copy, so this one gets the suffix .2. After this save
    // the file on disk is valid, and the second set must not produce a .3.
    s.setInt("k", 1);
    s.setInt("k", 2);  // only the first save sets the file aside
    EXPECT_EQ(read(dir / "prefs.json.corrupt"), "older");
    EXPECT_EQ(read(dir / "prefs.json.corrupt.2"), "newer{");
    EXPECT_FALSE(fs::exists(dir / "prefs.json.corrupt.3"));
}

TEST_F(StoreTest, TooLargeFileIsRejected) {
    // The run of x alone is as long as the limit; the 7 characters before it and the 2 after it
    // put the file 9 bytes over.
    const std::string big = "{\"k\": \"" + std::string(KeyValueStore::kMaxFileBytes, 'x') + "\"}";
    write(file, big);
    KeyValueStore s(file, log);
    ASSERT_EQ(errors(), 1);
    EXPECT_NE(lastError().find("larger than the limit of 1048576 bytes"), std::string::npos) << lastError();
    EXPECT_NE(lastError().find(file.string()), std::string::npos);
    EXPECT_FALSE(s.hasKey("k"));
    EXPECT_EQ(fs::file_size(file), big.size());
}

// A save that fails at any point leaves the old file exactly as it was. The temporary file is made
// to fail for real: as a folder it cannot be created, and as a link to /dev/full every write fails.
TEST_F(StoreTest, FailedWriteNeverReplacesTheFile) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    const fs::path temp = dir / "prefs.json.tmp";
    struct Case {
        const char* name;
        void (*breakTemp)(const fs::path&);
        const char* fault;
    };
    const Case cases[] = {
        {"create", [](const fs::path& t) { fs::create_directory(t); }, "cannot create"},
        {"write", [](const fs::path& t) { fs::create_symlink("/dev/full", t); }, "cannot write"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(temp);
        fs::remove(file);
        log.clear();
        KeyValueStore s(file, log);
        s.setInt("removeads", 1);
        const std::string before = read(file);

        c.breakTemp(temp);
        s.setString("LastDateShow", "2024-05-03");
        ASSERT_EQ(errors(), 1);
        EXPECT_NE(lastError().find(c.fault), std::string::npos) << lastError();
        EXPECT_NE(lastError().find(file.string()), std::string::npos) << lastError();
        EXPECT_EQ(read(file), before);
        EXPECT_EQ(s.getString("LastDateShow"), "2024-05-03") << "the value stays in memory for a later save";

        // symlink_status looks at the link itself, not at its target. The check is needed because
        // create_symlink throws when the name is already taken.
        if (!fs::exists(fs::symlink_status(temp))) c.breakTemp(temp);  // a failed write removes its temporary file
        EXPECT_FALSE(s.save());
        EXPECT_EQ(read(file), before);

        fs::remove_all(temp);
        EXPECT_TRUE(s.save());
        EXPECT_EQ(KeyValueStore(file, log).getString("LastDateShow"), "2024-05-03");
    }
}

TEST_F(StoreTest, FailedSaveOverACorruptFileKeepsItInPlace) {
    write(file, "{broken");
    KeyValueStore s(file, log);
    fs::create_directory(dir / "prefs.json.tmp");
    // Setting the damaged file aside has to wait until the new content is written. Doing it first
    // would leave no prefs.json at all when the write fails, as it does here.
    s.setInt("k", 1);
    EXPECT_EQ(read(file), "{broken");
    EXPECT_FALSE(fs::exists(dir / "prefs.json.corrupt"));

    fs::remove(dir / "prefs.json.tmp");
    EXPECT_TRUE(s.save());
    EXPECT_EQ(read(dir / "prefs.json.corrupt"), "{broken");
    EXPECT_EQ(KeyValueStore(file, log).getInt("k"), 1);
}

TEST_F(StoreTest, PresetFromJson) {
    std::string error;
    const auto values =
        KeyValueStore::loadFromJson(nlohmann::json::parse(R"({"removeads": 1, "LastDateShow": "2024-05-01"})"), error);
    ASSERT_TRUE(values) << error;
    {
        // A preset merges: it adds the given keys, leaves "other" alone, and must have reached the
        // file by the end of this block without a call to save.
        KeyValueStore s(file, log);
        s.setString("other", "kept");
        s.preset(*values);
    }
    KeyValueStore s(file, log);
    EXPECT_EQ(s.getInt("removeads"), 1);
    EXPECT_EQ(s.getString("LastDateShow"), "2024-05-01");
    EXPECT_EQ(s.getString("other"), "kept");

    // 2147483648 is one above the largest allowed int. These messages carry no file name, so they
    // are compared whole.
    const std::pair<const char*, const char*> bad[] = {
        {R"({"removeads": 2147483648})", "key \"removeads\": 2147483648 is outside the 32-bit int range"},
        {R"({"a": null})", "key \"a\": expected an int or a string, found null"},
        {R"({"a": [1]})", "key \"a\": expected an int or a string, found array"},
        {R"("2024-05-01")", "expected a JSON object of keys, found string"},
    };
    for (const auto& [json, message] : bad) {
        EXPECT_FALSE(KeyValueStore::loadFromJson(nlohmann::json::parse(json), error)) << json;
        EXPECT_EQ(error, message);
    }
}

TEST_F(StoreTest, InvalidUtf8IsRefusedAndTheFileStaysReadable) {
    KeyValueStore s(file, log);
    s.setString("ok", "yes");
    // Bad text is refused both as a value and as a key, with one error each. The count must still
    // be 2 after reopening, which shows that neither reached the file in a form that breaks
    // parsing.
    s.setString("bad", "\xff");
    s.setInt("\xc0\xaf", 1);  // overlong "/"
    EXPECT_EQ(errors(), 2);
    EXPECT_FALSE(s.hasKey("bad"));
    KeyValueStore again(file, log);
    EXPECT_EQ(errors(), 2);
    EXPECT_EQ(again.getString("ok"), "yes");
}

}  // namespace
}  // namespace platform
