// The shared settings-file reader: what each fault says, that a fault spoils only its own key, and where the
// file is looked for. The game's own settings (ads, links) are tested with their keys and forms.
#include "platform/services/settings_file.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

namespace platform {
namespace {

// The keys hold pointers to this object's own members, so a copy would write into the original. A
// checker receives the text of its key and returns the fault to report, or an empty view to accept
// it; the parser puts the quoted value in front of that fault.
struct Fixture {
    std::optional<std::string> name, code;
    std::array<SettingsKey, 2> keys{{
        {"name", &name},  // any string
        {"code", &code, [](std::string_view v) -> std::string_view { return v == "ok" ? "" : "is not ok"; }},
    }};
};

TEST(SettingsFile, GoodValuesAreStoredAndEachFaultNamesFileAndKey) {
    Fixture f;
    const auto errors = parseSettings(R"({ // a comment
        "name": "", "code": "bad", "extra": "x" })",
                                      "s.json", "test settings", f.keys);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "s.json: \"code\": \"bad\" is not ok");
    EXPECT_EQ(errors[1], "s.json: \"extra\": unknown setting");
    // An empty string is a stored value here, while the refused code leaves its optional unset.
    EXPECT_EQ(f.name, "");
    EXPECT_FALSE(f.code);
}

TEST(SettingsFile, DocumentFaults) {
    Fixture f;
    EXPECT_EQ(parseSettings("[]", "s.json", "test settings", f.keys).at(0),
              "s.json: expected a JSON object of test settings");
    EXPECT_EQ(parseSettings(R"({"code": 1})", "s.json", "test settings", f.keys).at(0),
              "s.json: \"code\": expected a string, found number");
    EXPECT_EQ(parseSettings("{\n\"name\" \"x\"}", "s.json", "test settings", f.keys)
                  .at(0)
                  .rfind("s.json: line 2, column ", 0),
              0u);
    EXPECT_EQ(loadSettingsFile("/nonexistent/s.json", "test settings", f.keys),
              std::vector<std::string>{"/nonexistent/s.json: cannot read the test settings file"});
    EXPECT_FALSE(f.name || f.code);
}

TEST(SettingsFile, PathFromTheVariableElseTheSourceTree) {
    setenv("ESCAPE_SETTINGS_FILE_TEST", "/tmp/elsewhere.json", 1);
    EXPECT_EQ(settingsFilePath("ESCAPE_SETTINGS_FILE_TEST", "links.json"), "/tmp/elsewhere.json");
    // A variable that is set but empty counts as unset. weakly_canonical makes differently spelled
    // paths comparable and works even if the file does not exist.
    setenv("ESCAPE_SETTINGS_FILE_TEST", "", 1);
    EXPECT_EQ(std::filesystem::weakly_canonical(settingsFilePath("ESCAPE_SETTINGS_FILE_TEST", "links.json")),
              std::filesystem::weakly_canonical(std::filesystem::path(ESCAPE_SOURCE_DIR) / "config" / "links.json"));
    unsetenv("ESCAPE_SETTINGS_FILE_TEST");
}

}  // namespace
}  // namespace platform
