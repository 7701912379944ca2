/*
 * Checks how JSON text is turned into the ad script that the simulated networks follow. Valid
 * texts go through parse() and the resulting fields are read back; faulty ones must raise an
 * AdsConfigError whose text joins the path of the offending value with the problem. The defaults
 * of a single outcome are checked on a plain AdOutcome, because a format that the JSON leaves out
 * gets an empty list. The last test covers the caller's own prefix for the path.
 */
#include "platform/ads/ad_config.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace platform::ads {
namespace {

// Two stages: the library reads the text, then parseAdsConfig() checks its meaning. The texts must
// be well-formed JSON, or the library's own exception arrives instead of an AdsConfigError.
AdsConfig parse(const char* text) { return parseAdsConfig(nlohmann::json::parse(text)); }

TEST(AdsConfigParse, DefaultsWhenNothingIsSaid) {
    AdsConfig c = parse("{}");
    EXPECT_EQ(c.admob.init, 0.5);
    EXPECT_EQ(c.mediation.init, 0.5);
    EXPECT_FALSE(c.mediation.initFails);
    // A format that is not mentioned gives an empty list, not a list with one default outcome.
    EXPECT_TRUE(c.admob.banner.empty());
    // What an outcome holds before any key is applied: it loads after 0.5 s, closes after 3 s and
    // earns its reward at 2 s, that is, while the ad is still up.
    AdOutcome o;
    EXPECT_EQ(o.answer, AdOutcome::Answer::Load);
    EXPECT_EQ(o.after, 0.5);
    EXPECT_EQ(o.close, 3.0);
    ASSERT_TRUE(o.reward);
    EXPECT_EQ(o.reward->type, "coins");
    EXPECT_EQ(o.reward->amount, 1);
    EXPECT_EQ(o.reward->at, 2.0);
}

// Covers both ways to write a format, a list of outcomes or one bare object, and the use of null
// for "no time", which becomes an empty optional and not zero.
TEST(AdsConfigParse, EveryForm) {
    AdsConfig c = parse(R"({
      "admob": { "init": null,
                 "banner": [{"fail": "No fill", "after": 0.2}, {"load": 1.5, "paid": 1200, "currency": "EUR"}],
                 "rewarded": {"reward": {"type": "gems", "amount": 10, "at": 2.5}, "show": {"close": null}},
                 "interstitial": {"never": true, "show": {"failToOpen": "expired"}},
                 "appOpen": {"paid": 7} },
      "mediation": { "init": 0.25, "initFails": true, "banner": {"fail": "No Fill"}, "interstitial": {"show": {"close": 4}} }
    })");
    EXPECT_FALSE(c.admob.init);
    ASSERT_EQ(c.admob.banner.size(), 2u);
    EXPECT_EQ(c.admob.banner[0].answer, AdOutcome::Answer::Fail);
    EXPECT_EQ(c.admob.banner[0].failMessage, "No fill");
    EXPECT_EQ(c.admob.banner[0].after, 0.2);
    // "load" and "after" end in the same field: the delay until the answer, whichever answer it
    // is. Here "load": 1.5 gives 1.5, and the failing outcome before it got 0.2 from "after".
    EXPECT_EQ(c.admob.banner[1].after, 1.5);
    EXPECT_EQ(c.admob.banner[1].paid, 1200);
    EXPECT_EQ(c.admob.banner[1].currency, "EUR");
    // A bare object is read as a list of one, so code using the config deals with lists only.
    ASSERT_EQ(c.admob.rewarded.size(), 1u);
    EXPECT_EQ(c.admob.rewarded[0].reward->type, "gems");
    EXPECT_EQ(c.admob.rewarded[0].reward->amount, 10);
    EXPECT_EQ(c.admob.rewarded[0].reward->at, 2.5);
    // Null switches the timed closing off; leaving the key out would keep the default of 3 s.
    EXPECT_FALSE(c.admob.rewarded[0].close);
    EXPECT_EQ(c.admob.interstitial[0].answer, AdOutcome::Answer::Never);
    // The "show" settings are accepted even next to "never": the exclusion concerns only the keys
    // that choose the load answer.
    EXPECT_EQ(c.admob.interstitial[0].failToOpen, "expired");
    EXPECT_EQ(c.mediation.init, 0.25);
    EXPECT_TRUE(c.mediation.initFails);
    EXPECT_EQ(c.mediation.banner[0].failMessage, "No Fill");
    EXPECT_EQ(c.mediation.interstitial[0].close, 4.0);
}

TEST(AdsConfigParse, NativeContent) {
    AdsConfig c = parse(R"({"admob": {"native": {"ad": {"headline": "H", "advertiser": "A", "body": "B",
        "callToAction": "C", "icon": false, "images": 0, "registerFails": ["icon", "callToAction"]}, "impression": null}}})");
    const AdOutcome& o = c.admob.native.at(0);
    EXPECT_EQ(o.ad.headline, "H");
    EXPECT_EQ(o.ad.callToAction, "C");
    EXPECT_FALSE(o.ad.icon);
    EXPECT_EQ(o.ad.images, 0);
    // The view names keep the order in which the JSON lists them.
    EXPECT_EQ(o.ad.registerFails, (std::vector<std::string>{"icon", "callToAction"}));
    EXPECT_FALSE(o.impression);
}

// Every row has one mistake, and the whole message is compared, so a change to a path or to the
// wording of the parser has to be made here as well.
TEST(AdsConfigParse, ErrorsNameThePathAndTheProblem) {
    struct Case {
        const char* json;
        const char* message;
    };
    // A path names the list position only if a list was written: the second banner outcome is
    // "banner[1]", a bare object just "interstitial". When keys clash, the path stops at the
    // outcome, since neither key is wrong alone. Keys known elsewhere but meaningless for a format
    // get "not used by this format", others "unknown key".
    const Case cases[] = {
        {R"([])", "ads: expected an object"},
        {R"({"admob": {"banner": [{}, {"fail": 3}]}})", "ads.admob.banner[1].fail: expected a string"},
        {R"({"admob": {"bannr": {}}})", "ads.admob.bannr: unknown key"},
        {R"({"admb": {}})", "ads.admb: unknown key"},
        {R"({"admob": {"init": "soon"}})", "ads.admob.init: expected a number of seconds or null"},
        {R"({"admob": {"interstitial": {"load": -1}}})",
         "ads.admob.interstitial.load: expected a number of seconds, 0 or more"},
        {R"({"admob": {"interstitial": {"load": 1, "fail": "x"}}})",
         "ads.admob.interstitial: \"load\", \"fail\" and \"never\" exclude each other"},
        {R"({"admob": {"interstitial": {"after": 1}}})", "ads.admob.interstitial.after: only goes with \"fail\""},
        {R"({"admob": {"interstitial": []}})", "ads.admob.interstitial: expected at least one outcome"},
        {R"({"admob": {"interstitial": 3}})",
         "ads.admob.interstitial: expected an outcome object or a list of outcomes"},
        {R"({"admob": {"banner": {"show": {"close": 1}}}})",
         "ads.admob.banner.show: not used by this format (full-screen formats only)"},
        {R"({"admob": {"interstitial": {"reward": null}}})",
         "ads.admob.interstitial.reward: not used by this format (rewarded only)"},
        {R"({"admob": {"rewarded": {"show": {"closes": 1}}}})", "ads.admob.rewarded.show.closes: unknown key"},
        {R"({"admob": {"rewarded": {"reward": {"amount": "ten"}}}})",
         "ads.admob.rewarded.reward.amount: expected a number"},
        {R"({"admob": {"banner": {"paid": 1.5}}})", "ads.admob.banner.paid: expected an integer"},
        {R"({"admob": {"native": {"ad": {"registerFails": ["logo"]}}}})",
         "ads.admob.native.ad.registerFails[0]: unknown view \"logo\" (icon, adChoices, headline, advertiser, body, "
         "callToAction, images)"},
        {R"({"admob": {"native": {"ad": {"images": -1}}}})",
         "ads.admob.native.ad.images: expected a count from 0 to 64"},
        {R"({"admob": {"native": {"ad": {"icon": 1}}}})", "ads.admob.native.ad.icon: expected true or false"},
        {R"({"admob": {"banner": {"impression": 1}}})",
         "ads.admob.banner.impression: not used by this format (native only)"},
        {R"({"mediation": {"initFails": "yes"}})", "ads.mediation.initFails: expected true or false"},
        {R"({"mediation": {"banner": {"paid": 3}}})", "ads.mediation.banner.paid: not used by this format"},
        {R"({"mediation": {"rewarded": {}}})", "ads.mediation.rewarded: unknown key"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        try {
            parse(c.json);
            // Without this line a text that is wrongly accepted would pass the test unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const AdsConfigError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

// The second argument takes the place of the default root "ads", so a message can lead the reader
// to the right document. The value false triggers the error, being neither a number nor null, and
// path() returns the location without the problem text.
TEST(AdsConfigParse, PathPrefixIsTheCallersName) {
    try {
        parseAdsConfig(nlohmann::json::parse(R"({"admob": {"init": false}})"), "scenario.json: ads");
        ADD_FAILURE();
    } catch (const AdsConfigError& e) {
        EXPECT_EQ(e.path(), "scenario.json: ads.admob.init");
    }
}

}  // namespace
}  // namespace platform::ads
