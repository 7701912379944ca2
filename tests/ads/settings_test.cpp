// The ad settings file: the shipped values and their forms, faults reported with file and place, and the
// environment variable that picks another file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "ads/AdSettings.h"
#include "ads/Admanager.h"
#include "platform/core/engine.h"

namespace {

std::filesystem::path shippedFile() { return std::filesystem::path(ESCAPE_SOURCE_DIR) / "config" / "ads.json"; }

// Sets ESCAPE_ADS_CONFIG for the life of the guard.
struct SettingsFileGuard {
    // The last argument replaces a value that is already set. The guard has to be in place before
    // a manager is built, since the settings are read then.
    explicit SettingsFileGuard(const std::filesystem::path& file) { setenv("ESCAPE_ADS_CONFIG", file.c_str(), 1); }
    // The variable is removed, not put back to an earlier value.
    ~SettingsFileGuard() { unsetenv("ESCAPE_ADS_CONFIG"); }
};

// The stream is a temporary, closed at the end of its statement, so the text is on disk before the
// path is returned. An existing file of that name is overwritten, and the caller removes it.
std::filesystem::path writeTemp(const std::string& name, const std::string& text) {
    auto path = std::filesystem::temp_directory_path() / name;
    std::ofstream(path) << text;
    return path;
}

TEST(AdSettings, ShippedFileHoldsFiveUnitsOfOnePublisherAndAnAppKey) {
    AdSettingsLoad load = loadAdSettings(shippedFile());
    // The message is evaluated only when the check fails, that is when there is a first error to
    // read.
    ASSERT_TRUE(load.errors.empty()) << load.errors.front();
    const AdSettings& s = load.settings;
    // Sets drop duplicates: five entries mean five different units, and one entry means that the
    // part before the slash is the same in all of them.
    std::set<std::string> units, publishers;
    for (const auto* unit :
         {&s.appopen_adunitid, &s.mrec_adunitid, &s.banner_adunitid, &s.interstitial_adunitid, &s.rewarded_adunitid}) {
        // Checked first because the lines below dereference the optional.
        ASSERT_TRUE(unit->has_value());
        EXPECT_TRUE(isAdMobUnitId(**unit)) << **unit;
        units.insert(**unit);
        publishers.insert((*unit)->substr(0, (*unit)->find('/')));
    }
    EXPECT_EQ(units.size(), 5u);
    EXPECT_EQ(publishers.size(), 1u);
    ASSERT_TRUE(s.ironSource_appkey);
    EXPECT_TRUE(isMediationAppKey(*s.ironSource_appkey));
    // No defaults for these.
    EXPECT_EQ(s.native_adunitid.value_or(""), "");
    EXPECT_EQ(s.levelplay_banner_adUnitId.value_or(""), "");
    EXPECT_EQ(s.levelplay_interstitial_adUnitId.value_or(""), "");
}

TEST(AdSettings, Forms) {
    EXPECT_TRUE(isAdMobUnitId("ca-app-pub-3940256099942544/6300978111"));
    // The refused ids have nine digits after the slash instead of ten, a letter among the sixteen
    // digits, and a tilde in place of the slash.
    EXPECT_FALSE(isAdMobUnitId("ca-app-pub-3940256099942544/630097811"));
    EXPECT_FALSE(isAdMobUnitId("ca-app-pub-394025609994254x/6300978111"));
    EXPECT_FALSE(isAdMobUnitId("ca-app-pub-3940256099942544~6300978111"));
    EXPECT_TRUE(isMediationAppKey("1c9f4e7ab"));
    // The refused keys are in capitals, one character short, and of the right length but ending in
    // g, which is no hexadecimal digit.
    EXPECT_FALSE(isMediationAppKey("1C9F4E7AB"));
    EXPECT_FALSE(isMediationAppKey("1c9f4e7a"));
    EXPECT_FALSE(isMediationAppKey("1c9f4e7ag"));
}

struct FaultCase {
    const char* name;
    const char* text;
    const char* error;  // the one error line expected
};

class AdSettingsFaults : public ::testing::TestWithParam<FaultCase> {};

// A faulty file still gives a result: one error and no value taken over. The prefix "ads.json" is
// the name passed in, not a file that is opened.
TEST_P(AdSettingsFaults, AreReportedWithFileAndPlaceAndTheValueIsNotUsed) {
    const FaultCase& c = GetParam();
    AdSettingsLoad load = parseAdSettings(c.text, "ads.json");
    ASSERT_EQ(load.errors.size(), 1u);
    EXPECT_EQ(load.errors[0], c.error);
    EXPECT_FALSE(load.settings.banner_adunitid);
    EXPECT_EQ(load.settings.rewarded_adunitid.value_or(""), "");
}

// The faults go from key to type to form. In the last case the JSON is valid but has no keys, so
// the error names only the file.
INSTANTIATE_TEST_SUITE_P(
    Cases, AdSettingsFaults,
    ::testing::Values(
        FaultCase{"UnknownKey", R"({ "banner_unit": "x" })", "ads.json: \"banner_unit\": unknown setting"},
        FaultCase{"NotAString", R"({ "banner_adunitid": 12 })",
                  "ads.json: \"banner_adunitid\": expected a string, found number"},
        FaultCase{"BadUnitForm", R"({ "banner_adunitid": "ca-app-pub-1/2" })",
                  "ads.json: \"banner_adunitid\": \"ca-app-pub-1/2\" is not an AdMob ad unit id "
                  "(ca-app-pub-<16 digits>/<10 digits>)"},
        FaultCase{"BadAppKey", R"({ "ironSource_appkey": "KEY" })",
                  "ads.json: \"ironSource_appkey\": \"KEY\" is not an app key (9 lowercase hexadecimal characters)"},
        FaultCase{"NotAnObject", R"([1, 2])", "ads.json: expected a JSON object of ad settings"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AdSettings, BadJsonNamesLineAndColumn) {
    // The third line holds two spaces and then the stray word, hence column 3.
    AdSettingsLoad load = parseAdSettings("{\n  \"banner_adunitid\": \"x\",\n  oops\n}", "ads.json");
    ASSERT_EQ(load.errors.size(), 1u);
    // rfind() with position 0 matches only at the start, so this tests the prefix and leaves the
    // parser's own wording after it open.
    EXPECT_EQ(load.errors[0].rfind("ads.json: line 3, column 3: not valid JSON", 0), 0u) << load.errors[0];
}

// A bad value costs only its own key: the banner id beside it is kept. The comment line inside the
// JSON must not count as a fault.
TEST(AdSettings, CommentsAndGoodKeysNextToABadOne) {
    AdSettingsLoad load = parseAdSettings(R"({
        // the banner
        "banner_adunitid": "ca-app-pub-1234567890123456/1234567890",
        "mrec_adunitid": "bad" })",
                                          "ads.json");
    EXPECT_EQ(load.errors.size(), 1u);
    EXPECT_EQ(load.settings.banner_adunitid.value_or(""), "ca-app-pub-1234567890123456/1234567890");
    EXPECT_FALSE(load.settings.mrec_adunitid);
}

TEST(AdSettings, ManagerTakesItsDefaultsFromTheFileTheEnvironmentNames) {
    auto file = writeTemp("escape_ads_settings_test.json",
                          R"({ "banner_adunitid": "ca-app-pub-1234567890123456/0000000001",
                               "ironSource_appkey": "abcdef012",
                               "levelplay_banner_adUnitId": "banner-unit" })");
    SettingsFileGuard guard(file);
    EXPECT_EQ(adSettingsPath(), file);
    // The engine comes before the manager, whose settings and error lines go through it.
    platform::Engine engine;
    Admanager m;
    EXPECT_EQ(m.banner_adunitid, "ca-app-pub-1234567890123456/0000000001");
    EXPECT_EQ(m.ironSource_appkey, "abcdef012");
    EXPECT_EQ(m.levelplay_banner_adUnitId, "banner-unit");
    // A key left out gives an empty field and, as the empty log shows, no error.
    EXPECT_EQ(m.rewarded_adunitid, "");  // left out of that file
    EXPECT_TRUE(engine.log().lines().empty());
    std::filesystem::remove(file);
}

TEST(AdSettings, MissingFileIsAnErrorAndLeavesTheFieldsEmpty) {
    SettingsFileGuard guard("/nonexistent/escape/ads.json");
    platform::Engine engine;
    Admanager m;
    EXPECT_EQ(m.ironSource_appkey, "");
    // One error stands for the whole file, not one for each setting that stays empty.
    ASSERT_EQ(engine.log().lines().size(), 1u);
    EXPECT_EQ(engine.log().lines()[0].level, platform::LogLevel::Error);
    EXPECT_EQ(engine.log().lines()[0].text,
              "Ad settings: /nonexistent/escape/ads.json: cannot read the ad settings file");
}

TEST(AdSettings, EachEngineReadsTheFileOnceForAllItsManagers) {
    // Holds one good and one bad key, so that both reuse of the value and repetition of the error
    // can be seen.
    const std::string first = R"({ "ironSource_appkey": "abcdef012", "mrec_adunitid": "bad" })";
    auto file = writeTemp("escape_ads_settings_once_test.json", first);
    SettingsFileGuard guard(file);
    {
        platform::Engine engine;
        Admanager a;
        // The file changes between the two managers. If `b` read it again, it would get the new
        // key instead of "abcdef012".
        writeTemp("escape_ads_settings_once_test.json", R"({ "ironSource_appkey": "0000000ff" })");
        Admanager b;  // a field check's throwaway manager, say: same engine, same settings
        EXPECT_EQ(b.ironSource_appkey, "abcdef012");
        EXPECT_EQ(engine.log().lines().size(), 1u) << "the bad key is reported once";
    }
    // The first engine ended with its block, so this one starts without settings and reads the
    // changed file.
    platform::Engine next;
    EXPECT_EQ(Admanager().ironSource_appkey, "0000000ff");
    std::filesystem::remove(file);
}

TEST(AdSettings, WithoutTheVariableTheSourceTreesFileIsUsed) {
    // Clears a value that the surrounding environment may have set, which would otherwise pick the
    // file.
    unsetenv("ESCAPE_ADS_CONFIG");
    // Both sides are normalised, since the same file can be spelled with different paths.
    EXPECT_EQ(std::filesystem::weakly_canonical(adSettingsPath()), std::filesystem::weakly_canonical(shippedFile()));
    platform::Engine engine;
    Admanager m;
    EXPECT_EQ(m.banner_adunitid, *loadAdSettings(shippedFile()).settings.banner_adunitid);
}

}  // namespace
