// The live session without its server: what a post may say, how a frame's pointer events are taken, and
// that a played session written back as a scenario replays the same log.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/screen/screen_json.h"
#include "sim/catalog.h"
#include "sim/live/live_input.h"
#include "sim/live/live_session.h"
#include "sim/live/recording.h"
#include "sim/live/screen_frame.h"
#include "sim/live/streams.h"

namespace {

using sim::Json;
using namespace sim::live;

// The source directory is a string literal from the build, joined to the rest of the path at
// compile time.
const char* kDemo = ESCAPE_SOURCE_DIR "/scenes/demo/demo.scenario.json";

TEST(LiveInput, RefusesWithAReason) {
    struct Case {
        std::string body;
        std::string reason;  // a part of it
    } cases[] = {
        {"not json", "not JSON"},
        {"[1, 2]", "expected an object"},
        {R"({"kind": "teleport"})", "unknown kind \"teleport\""},
        {R"({"kind": "touch", "id": 0, "phase": "began", "pos": [1281, 10]})", "outside the 1280 x 720 screen"},
        {R"({"kind": "touch", "id": 0, "phase": "began", "pos": [-1, 10]})", "outside"},
        {R"({"kind": "touch", "id": 40, "phase": "began", "pos": [1, 1]})", "\"id\": expected a finger 0..31"},
        {R"({"kind": "touch", "id": 0, "phase": "hover", "pos": [1, 1]})", "\"phase\": expected one of"},
        {R"({"kind": "touch", "id": 0, "phase": "began"})", "missing \"pos\""},
        {R"({"kind": "touch", "id": 0, "phase": "began", "pos": [1, 1], "x": 2})", "unknown key \"x\""},
        {R"({"kind": "mouse", "button": "down", "pos": ["a", 1]})", "expected [x, y]"},
        {R"({"kind": "key", "key": "../etc"})", "letters and digits"},
        {R"({"kind": "timeScale", "value": 1e300})", "outside 0.0..100.0"},
        {R"({"kind": "clock", "jump": "-4h"})", "forward jump"},
        {R"({"kind": "app", "state": "asleep"})", "expected one of background, foreground"},
        {R"({"kind": "adNext", "network": "mediation", "format": "rewarded", "outcome": {}})",
         "has no format \"rewarded\""},
        {R"({"kind": "adNext", "network": "admob", "format": "banner", "outcome": {"reward": null}})",
         "\"outcome.reward\": not used"},
        {std::string(kMaxBody + 1, ' '), "body too large"},
    };
    for (const auto& c : cases) {
        // The screen size is an argument, so the touch at x = 1281 is outside only because 1280 is
        // passed here.
        auto r = parseCommand(c.body, 1280, 720);
        // The result holds either a command or the reason for refusing it. The body is cut to 80
        // characters in messages because the last row is longer than `kMaxBody`.
        ASSERT_TRUE(std::holds_alternative<std::string>(r)) << c.body.substr(0, 80);
        EXPECT_NE(std::get<std::string>(r).find(c.reason), std::string::npos)
            << c.body.substr(0, 80) << " -> " << std::get<std::string>(r);
        // A reason has to fit on one line, even when it quotes part of the body.
        EXPECT_EQ(std::get<std::string>(r).find('\n'), std::string::npos);
    }
}

TEST(LiveInput, ActionsAreScenarioSteps) {
    struct Case {
        std::string body;
        Json step;
    } cases[] = {
        {R"({"kind": "key", "key": "Escape"})", {{"key", "Escape"}}},
        {R"({"kind": "timeScale", "value": 0})", {{"timeScale", 0.0}}},
        {R"({"kind": "network", "value": "none"})", {{"network", "none"}}},
        {R"({"kind": "clock", "jump": "+1d"})", {{"clock", "+1d"}}},
        {R"({"kind": "closeAd"})", {{"closeAd", true}}},
        {R"({"kind": "load", "index": 1})", {{"load", 1}}},
    };
    // Only the form of a post is settled here. A load of index 1 passes with no scenario at hand;
    // whether that scene exists is checked when the post reaches a session.
    for (const auto& c : cases) {
        auto r = parseCommand(c.body, 1280, 720);
        ASSERT_TRUE(std::holds_alternative<Command>(r)) << c.body;
        EXPECT_EQ(std::get<Action>(std::get<Command>(r)).step, c.step) << c.body;
    }
}

Pointer touch(int id, const char* phase, float x, float y) { return {false, id, phase, x, y}; }

TEST(LiveInput, OneEventPerFingerAndFrame) {
    PointerQueue q;
    q.push(touch(0, "began", 10, 10));
    q.push(touch(0, "moved", 20, 20));  // waits: the press is this frame's
    q.push(touch(1, "began", 50, 50));
    q.push(touch(0, "moved", 30, 30));  // joins the move before it
    q.push(touch(0, "ended", 30, 30));
    // What each frame must hand out. Finger 0's move to 20 is never seen, since the move to 30
    // replaces it while both wait, and its end waits for a third frame. Finger 1 has no more
    // events, so it is listed as stationary beside finger 0's. In the fourth frame nothing
    // happens, and a resting finger alone produces no step.
    const char* frames[] = {
        R"([{"touches":[{"id":0,"phase":"began","pos":[10.0,10.0]},{"id":1,"phase":"began","pos":[50.0,50.0]}]}])",
        R"([{"touches":[{"id":0,"phase":"moved","pos":[30.0,30.0]},{"id":1,"phase":"stationary","pos":[50.0,50.0]}]}])",
        R"([{"touches":[{"id":0,"phase":"ended","pos":[30.0,30.0]},{"id":1,"phase":"stationary","pos":[50.0,50.0]}]}])",
        "[]",
    };
    for (const char* expected : frames) {
        // New for each frame, so it holds only what this one call adds.
        std::vector<Json> out;
        q.takeFrame(out);
        EXPECT_EQ(Json(out), Json::parse(expected));
    }
}

TEST(LiveRecording, OutcomesReadBackAsTheyWere) {
    // Covers the forms an outcome can take: a list of several, a single object without a list, and
    // explicit nulls, which must not be confused with absent keys.
    const char* ads = R"({
      "admob": { "init": null,
        "interstitial": [ { "fail": "No fill", "after": 0.2 }, { "load": 0.5, "show": { "failToOpen": "gone" } } ],
        "rewarded": { "never": true, "reward": null, "paid": 12, "currency": "EUR" },
        "native": { "load": 1, "impression": null, "ad": { "headline": "H", "images": 2, "registerFails": ["icon"] } } },
      "mediation": { "init": 0.5, "initFails": true, "banner": { "load": 0.25 } } })";
    const auto cfg = platform::ads::parseAdsConfig(Json::parse(ads));
    // Stands in for what a session records: each outcome with the network and format that used it,
    // in the order they were used.
    std::vector<platform::ads::AdNetworks::Taken> taken;
    using platform::ads::AdFormat;
    using platform::ads::Network;
    for (const auto& o : cfg.admob.interstitial) taken.push_back({Network::AdMob, AdFormat::Interstitial, o});
    // The text gives one object, not a list, and it is read as a list with one entry.
    taken.push_back({Network::AdMob, AdFormat::Rewarded, cfg.admob.rewarded[0]});
    taken.push_back({Network::AdMob, AdFormat::Native, cfg.admob.native[0]});
    // Outcomes of this network are read from and written to the "mediation" section.
    taken.push_back({Network::IronSource, AdFormat::Banner, cfg.mediation.banner[0]});
    // The outcomes come from `taken`; settings that belong to a network as a whole, such as
    // `initFails`, can only come from `cfg`.
    const Json written = adsSection(cfg, taken);
    const auto back = platform::ads::parseAdsConfig(written);
    // Written again from what was read back, the text is the same: nothing was lost on the way.
    std::vector<platform::ads::AdNetworks::Taken> again;
    for (const auto& o : back.admob.interstitial) again.push_back({Network::AdMob, AdFormat::Interstitial, o});
    again.push_back({Network::AdMob, AdFormat::Rewarded, back.admob.rewarded[0]});
    again.push_back({Network::AdMob, AdFormat::Native, back.admob.native[0]});
    again.push_back({Network::IronSource, AdFormat::Banner, back.mediation.banner[0]});
    EXPECT_EQ(adsSection(back, again), written);
    // The comparison above cannot see a value that was already lost in the first writing, so a few
    // are checked directly.
    EXPECT_EQ(written["admob"]["rewarded"][0]["never"], true);
    EXPECT_EQ(written["admob"]["rewarded"][0]["reward"], nullptr);
    EXPECT_EQ(written["mediation"]["initFails"], true);
}

// Merges a frame's message into the page's copy, as the page does: objects member by member.
void merge(Json& into, const Json& patch) {
    // Lists and plain values replace the old ones whole. A null is stored like any other value and
    // a key is never removed, so a patch cannot make a member disappear. A nested object is merged
    // only where the page already holds an object under that key.
    for (auto it = patch.begin(); it != patch.end(); ++it) {
        if (it->is_object() && into.contains(it.key()) && into[it.key()].is_object())
            merge(into[it.key()], *it);
        else
            into[it.key()] = *it;
    }
}

// Through the demo, frame by frame: the stream's sections hold what the model's JSON form holds, and the
// page that applies every message has the model a fresh page gets.
TEST(LiveStream, MessagesKeepAPageAsTheModel) {
    sim::Catalog catalog;
    sim::registerAll(catalog);
    const sim::Scenario scenario = sim::readScenario(kDemo, catalog);
    std::ostringstream out;
    sim::Runner runner(scenario, catalog, {}, out);
    runner.begin();
    ScreenFrame stream;
    Json page;
    // Counts the comparisons, so that a loop that skipped them all could not pass.
    int checked = 0;
    for (int frame = 0; frame < 900; ++frame) {
        // The order matters: the engine moves on, the stream takes in the new state, and only then
        // does `diff` describe this frame.
        runner.advance();
        stream.update(runner.engine());
        const Json msg = Json::parse(stream.diff());
        if (frame == 0)
            page = msg["model"];
        else
            merge(page, msg["model"]);
        // Every frame is merged, but the full comparison is made on every 150th only: frames 149,
        // 299 and so on up to 899, six in all.
        if (frame % 150 != 149) continue;
        // Dumped and parsed again so that its numbers have been through text, as those in the
        // messages have.
        const Json model =
            Json::parse(platform::screen::toJson(platform::screen::buildScreenModel(runner.engine())).dump());
        EXPECT_EQ(page, model) << "frame " << frame;
        // Asking for a full message in mid-stream must not disturb the diffs that follow, because
        // the page goes on merging them after this check.
        EXPECT_EQ(Json::parse(stream.full(runner.engine()))["model"], model) << "frame " << frame;
        ++checked;
    }
    EXPECT_EQ(checked, 6);
}

TEST(LiveStreams, APageThatDoesNotReadCostsBoundedMemory) {
    Streams streams;
    // Two pages: `reader` empties its queue after every frame, while `sleeper` never takes
    // anything.
    auto reader = streams.open();
    auto sleeper = streams.open();
    for (int frame = 0; frame < 50; ++frame) {
        // The full text is passed as a function, so it can be made when a stream needs it. A new
        // stream does: its first message must be "full 0", not a diff.
        streams.publish("diff " + std::to_string(frame), [&] { return "full " + std::to_string(frame); });
        // Held to the end of this pass only, so that the next `publish` can take it.
        std::lock_guard lock(reader->m);
        ASSERT_EQ(reader->queue.size(), 1u);
        EXPECT_EQ(reader->queue.front(), frame == 0 ? "full 0" : "diff " + std::to_string(frame));
        // Plays the part of a page that has read its message.
        reader->queue.clear();
    }
    {
        // Released before open(): the streams' lock is always taken before a stream's.
        std::lock_guard lock(sleeper->m);
        // After 50 frames the queue may hold no more than the limit, so older messages must have
        // been dropped. A diff is useless without those before it, which is why what remains has
        // to begin with a full frame.
        EXPECT_LE(sleeper->queue.size(), kQueuedFrames);
        // What it gets next stands alone: a full frame, then the diffs after it.
        EXPECT_EQ(sleeper->queue.front().rfind("full ", 0), 0u);
        for (size_t i = 1; i < sleeper->queue.size(); ++i) EXPECT_EQ(sleeper->queue[i].rfind("diff ", 0), 0u);
    }
    // `reader` and `sleeper` already take two places. The handles returned here are dropped at
    // once, yet the streams still count as open, so the next call gets null.
    for (int i = 0; i < kMaxStreams - 2; ++i) EXPECT_NE(streams.open(), nullptr);
    EXPECT_EQ(streams.open(), nullptr);
}

// Every line the log listener printed, without the runner's summary.
std::string logOf(const std::string& printed) {
    std::string out;
    std::istringstream in(printed);
    // Lines are recognised by " passed, " anywhere in them, so a logged line with that text would
    // be left out too. Each kept line gets its newline back, because `getline` removes it.
    for (std::string line; std::getline(in, line);)
        if (line.find(" passed, ") == std::string::npos) out += line + "\n";
    return out;
}

TEST(LiveSession, APlayedSessionReplaysItsLog) {
    sim::Catalog catalog;
    sim::registerAll(catalog);
    std::ostringstream live;
    LiveSession session(kDemo, catalog, live);
    session.begin();
    // Posts by the frame count at which they are made. The counts must rise, since the loop below
    // only ever moves the session forward.
    const std::pair<int, std::vector<std::string>> inputs[] = {
        {1, {R"({"kind": "adNext", "network": "admob", "format": "interstitial", "outcome": {"fail": "No fill"}})"}},
        {200, {R"({"kind": "closeAd"})", R"({"kind": "key", "key": "Escape"})"}},
        {230, {R"({"kind": "load", "index": 1})"}},
        {260,
         {R"({"kind": "touch", "id": 0, "phase": "began", "pos": [200, 200]})",
          R"({"kind": "touch", "id": 0, "phase": "moved", "pos": [170, 230]})"}},
        {300,
         {R"({"kind": "touch", "id": 0, "phase": "ended", "pos": [170, 230]})",
          R"({"kind": "network", "value": "none"})"}},
        {320, {R"({"kind": "call", "op": "Admanager_GameScene.Show_a_RewardedAd"})"}},
    };
    // Frames are played up to the given count first, and the posts are then made between two
    // frames, in the order listed.
    for (const auto& [frame, posts] : inputs) {
        while (session.frameCount() < frame) session.frame();
        // No value means that the post was accepted; otherwise it holds the reason.
        for (const auto& p : posts) EXPECT_EQ(session.post(p), std::nullopt) << p;
    }
    while (session.frameCount() < 360) session.frame();
    // Shows that the posted ad outcome took effect. Without this, a session that ignored its posts
    // could still match its replay.
    EXPECT_NE(live.str().find("interstitial ad failed to load_Admob an ad with error : No fill"), std::string::npos);

    // The process id keeps test programs that run at the same time from writing to one file. The
    // recording is told the directory it will be stored in.
    const auto scenario =
        std::filesystem::temp_directory_path() / ("live_test_" + std::to_string(::getpid()) + ".json");
    { std::ofstream(scenario) << session.recording(scenario.parent_path()).dump(2); }
    // The file is complete by now: the stream that wrote it was a temporary, closed at the end of
    // its statement.
    std::ostringstream replayed;
    sim::Scenario read = sim::readScenario(scenario, catalog);
    sim::Runner runner(read, catalog, {}, replayed);
    EXPECT_EQ(runner.run(), 0);
    // Only the replay is filtered, because only a runner's `run` closes with a summary; the live
    // text must match as it is.
    EXPECT_EQ(logOf(replayed.str()), live.str());
    // Reached even when the checks above fail, since EXPECT does not end the test.
    std::filesystem::remove(scenario);
}

TEST(LiveSession, AStepTheCatalogLacksIsRefusedAtThePost) {
    sim::Catalog catalog;
    sim::registerAll(catalog);
    std::ostringstream out;
    LiveSession session(kDemo, catalog, out);
    session.begin();
    // An accepted post becomes an empty string here, so it fails as a plain mismatch that shows
    // the expected text.
    EXPECT_EQ(session.post(R"({"kind": "call", "op": "Admanager_MainMenu.Explode"})").value_or(""),
              "call: Admanager_MainMenu has no operation \"Explode\"");
    // The range comes from the demo scenario, which has two scenes. The same post is well formed,
    // so only the session can refuse it.
    EXPECT_EQ(session.post(R"({"kind": "load", "index": 7})").value_or(""),
              "load: expected a build index 0..1, found 7");
}

}  // namespace
