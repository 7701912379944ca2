// The outside links: the settings file of the build, its faults, and the buttons that open its addresses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "front_ends/ExternalLinks.h"
#include "front_ends/LinkSettings.h"
#include "front_ends/register.h"
#include "platform/core/engine.h"
#include "platform/services/services.h"

namespace fetest {
namespace {

using namespace platform;

TEST(LinkSettingsFile, TheBuildsFileNamesAllThreeAddresses) {
    const LinkSettingsLoad loaded =
        loadLinkSettings(std::filesystem::path(ESCAPE_SOURCE_DIR) / "config" / "links.json");
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(loaded.errors.empty()) << loaded.errors.front();
    // These are ASSERTs because the optionals are dereferenced below.
    ASSERT_TRUE(loaded.settings.privacy_policy_url);
    ASSERT_TRUE(loaded.settings.store_listing_url);
    ASSERT_TRUE(loaded.settings.video_channel_url);
    EXPECT_TRUE(loaded.settings.store_listing_url->starts_with("https://play.google.com/store/apps/details?id="));
    EXPECT_TRUE(loaded.settings.video_channel_url->starts_with("https://www.youtube.com/"));
}

// One faulty settings text and how its error line must begin; name becomes the suffix of the
// test's name.
struct FaultCase {
    const char* name;
    const char* text;
    const char* error;  // the one error line
};

class LinkSettingsFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(LinkSettingsFaults, AreReportedWithFileAndPlaceAndTheValueIsNotUsed) {
    const FaultCase& c = GetParam();
    const LinkSettingsLoad loaded = parseLinkSettings(c.text, "links.json");
    ASSERT_EQ(loaded.errors.size(), 1u);
    // rfind with position 0 finds a match only at the very start, so this is a prefix test and
    // more text may follow.
    EXPECT_EQ(loaded.errors[0].rfind(c.error, 0), 0u) << loaded.errors[0];
    // Empty in each case, either because the value was refused or because the key was misspelt and
    // so never set.
    EXPECT_FALSE(loaded.settings.privacy_policy_url);
    EXPECT_TRUE(loaded.settings.video_channel_url);  // the good key beside the fault is kept
}

// Each text pairs one fault with the same valid video_channel_url. The faults are a wrong type, a
// value without a scheme, a space inside the address and a key that is not known.
INSTANTIATE_TEST_SUITE_P(
    Cases, LinkSettingsFaults,
    ::testing::Values(
        FaultCase{"NotAString", R"({"privacy_policy_url": 3, "video_channel_url": "https://v.ex/c"})",
                  "links.json: \"privacy_policy_url\": expected a string, found number"},
        FaultCase{"NotAnAddress", R"({"privacy_policy_url": "blog/privacy", "video_channel_url": "https://v.ex/c"})",
                  "links.json: \"privacy_policy_url\": \"blog/privacy\" is not an address"},
        FaultCase{"Spaces", R"({"privacy_policy_url": "https://a b", "video_channel_url": "https://v.ex/c"})",
                  "links.json: \"privacy_policy_url\": \"https://a b\" is not an address"},
        FaultCase{"UnknownKey", R"({"privacyPolicy": "https://a.example", "video_channel_url": "https://v.ex/c"})",
                  "links.json: \"privacyPolicy\": unknown setting"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LinkSettingsFile, BadJsonNamesLineAndColumn) {
    const LinkSettingsLoad loaded = parseLinkSettings("{\n  \"store_listing_url\": \"https://x\",,\n}", "links.json");
    ASSERT_EQ(loaded.errors.size(), 1u);
    EXPECT_EQ(loaded.errors[0].rfind("links.json: line 2, column", 0), 0u) << loaded.errors[0];
    // A file that cannot be read comes back as an entry in errors, like a fault in its text. at(0)
    // throws if the list is empty, which also fails the test.
    EXPECT_EQ(loadLinkSettings("/nonexistent/links.json").errors.at(0),
              "/nonexistent/links.json: cannot read the outside addresses file");
}

// ---- the buttons ----

class Links : public ::testing::Test {
public:
    Engine engine;
    // Stays empty unless useFile is called, which tells TearDown whether there is a file to
    // remove.
    std::filesystem::path file;

    void TearDown() override {
        // The environment belongs to the whole process, so a value left behind would change which
        // addresses the next test opens.
        unsetenv("ESCAPE_LINKS_CONFIG");
        if (!file.empty()) std::filesystem::remove(file);
    }
    // Points the build's settings at a file with this text.
    void useFile(const std::string& text) {
        // The test's name is part of the file name, so that two tests of this fixture do not write
        // to the same file.
        file = std::filesystem::temp_directory_path() /
               ("links_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".json");
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the variable points to it.
        std::ofstream(file) << text;
        setenv("ESCAPE_LINKS_CONFIG", file.c_str(), 1);
    }
    // Each call makes another object with its own component, so the tests call it once and keep
    // the reference. They call useFile first, so that the settings are in place by then.
    ExternalLinks& links() { return engine.createObject("Links").addComponent<ExternalLinks>(); }
    const std::vector<std::string>& opened() { return engine.system<Services>().device().openedURLs(); }
    int errors() {
        int n = 0;
        for (const auto& l : engine.log().lines()) n += l.level == LogLevel::Error ? 1 : 0;
        return n;
    }
};

TEST_F(Links, EachButtonOpensItsConfiguredAddress) {
    // The store address uses the market scheme, so the settings must accept more than web
    // addresses.
    useFile(R"({"privacy_policy_url": "https://blog.example/p/privacy.html",
                "store_listing_url": "market://details?id=com.example.game",
                "video_channel_url": "https://video.example/@maker"})");
    ExternalLinks& l = links();
    l.RateApp();
    l.PrivacyPolicy();
    l.YouTubeChannel();
    // The list keeps the order of the presses, so it also shows that each button opened its own
    // address and not a neighbour's.
    EXPECT_EQ(opened(),
              (std::vector<std::string>{"market://details?id=com.example.game", "https://blog.example/p/privacy.html",
                                        "https://video.example/@maker"}));
    EXPECT_EQ(errors(), 0);
}

TEST_F(Links, TheBuildsAddressesAreOpenedByDefault) {
    // Expected values come from the same file the buttons use, so this test need not change when
    // an address does. useFile is not called, so the default path applies.
    const LinkSettings expected = loadLinkSettings(linkSettingsPath()).settings;
    ExternalLinks& l = links();
    l.PrivacyPolicy();
    l.RateApp();
    l.YouTubeChannel();
    EXPECT_EQ(opened(), (std::vector<std::string>{*expected.privacy_policy_url, *expected.store_listing_url,
                                                  *expected.video_channel_url}));
}

TEST_F(Links, AnAddressMissingFromTheSettingsOpensNothingAndSaysSo) {
    // The video address is missing as well, but its button is not pressed. The single error
    // therefore comes from pressing PrivacyPolicy, not from reading the file.
    useFile(R"({"store_listing_url": "https://store.example/game"})");
    ExternalLinks& l = links();
    l.PrivacyPolicy();
    l.RateApp();
    EXPECT_EQ(opened(), (std::vector<std::string>{"https://store.example/game"}));
    ASSERT_EQ(errors(), 1);
    // The error is still the last line of the log although RateApp ran after it, so a successful
    // press must log nothing.
    EXPECT_NE(engine.log().lines().back().text.find("privacy_policy_url"), std::string::npos);
}

// ---- registration ----

TEST(FrontEndRegistry, RegistersTheFiveFrontEndsWithTheirOperations) {
    platform::ComponentRegistry registry;
    registerFrontEnds(registry);
    for (const char* kind :
         {"Admanager_GameScene", "Admanager_MainMenu", "NoAdPopUpManager", "ExternalLinks", "Manager"})
        EXPECT_TRUE(registry.find(kind)) << kind;
    // Each kind has one place that registers it. The consumer program calls both registration
    // functions on one registry, so the front-ends must leave this kind out.
    EXPECT_FALSE(registry.find("NativeAdsController")) << "the ad subsystem registers its own controller";
    EXPECT_TRUE(registry.find("Admanager_MainMenu")->findOperation("CheckInitialization"));
    EXPECT_TRUE(registry.find("Admanager_GameScene")->findOperation("DestroyNative"));
    EXPECT_TRUE(registry.find("ExternalLinks")->findOperation("YouTubeChannel"));
}

}  // namespace
}  // namespace fetest
