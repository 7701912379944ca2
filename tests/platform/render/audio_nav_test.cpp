/*
 * Steps an engine frame by frame and checks what audio sources and navigation agents report
 * afterwards. The audio tests start, pause and stop a source, then compare its clock with the
 * frames run and its actions with the event list of the audio system. The agent tests give a
 * destination or a velocity and compare the object's position after each step. Most expected times
 * follow from the default frame of 1/60 s.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/render/audio_source.h"
#include "platform/render/nav_agent.h"

namespace platform {
namespace {

struct AudioFixture : ::testing::Test {
    Engine engine;
    SceneObject& obj = engine.createObject("mainmenucamera");
    AudioSource& src = obj.addComponent<AudioSource>();
    AudioSystem& audio = engine.system<AudioSystem>();
};

TEST_F(AudioFixture, PlayStopAndVolume) {
    EXPECT_FALSE(src.isPlaying());
    EXPECT_EQ(src.getVolume(), 1);
    src.clip = "menu";
    src.play();
    EXPECT_TRUE(src.isPlaying());
    engine.stepFrames(30);
    EXPECT_TRUE(src.isPlaying()) << "a clip of unknown length plays on";
    EXPECT_NEAR(src.time(), 0.5, 1e-9);
    src.play();  // restarts from the beginning
    EXPECT_EQ(src.time(), 0);
    EXPECT_EQ(src.playCount(), 2);
    src.stop();
    EXPECT_FALSE(src.isPlaying());

    // Volume is clamped to 0..1, and NaN becomes 0. The public field must hold the clamped value
    // too, not the one passed in.
    struct Case {
        float in, out;
    } cases[] = {{0.25f, 0.25f}, {-1, 0}, {2, 1}, {NAN, 0}};
    for (auto c : cases) {
        src.setVolume(c.in);
        EXPECT_EQ(src.getVolume(), c.out) << c.in;
        EXPECT_EQ(src.volume, c.out);
    }
    EXPECT_EQ(audio.playsOn("mainmenucamera"), 2);
    // Two plays and one stop; the volume changes leave no event.
    ASSERT_EQ(audio.events().size(), 3u);
    EXPECT_EQ(audio.events()[2].kind, AudioEvent::Kind::Stop);
    EXPECT_EQ(audio.events()[0].clip, "menu");
}

TEST_F(AudioFixture, KnownClipLengthsEndOrLoop) {
    audio.setClipLength("hit", 0.5);
    src.clip = "hit";
    src.play();
    // 29 frames last 0.483 s and 31 last 0.517 s. The checks lie on either side of the 0.5 s clip,
    // so rounding at frame 30 cannot decide them.
    engine.stepFrames(29);
    EXPECT_TRUE(src.isPlaying());
    engine.stepFrames(2);
    EXPECT_FALSE(src.isPlaying());
    EXPECT_EQ(audio.events().back().kind, AudioEvent::Kind::End);

    src.loop = true;
    src.play();
    // 45 frames are 0.75 s, which is one full loop of 0.5 s and 0.25 s into the next.
    engine.stepFrames(45);
    EXPECT_TRUE(src.isPlaying());
    EXPECT_NEAR(src.time(), 0.25, 1e-6);
}

TEST_F(AudioFixture, TimeRunsInRealTimeAndPauseKeepsIt) {
    // With game time stopped, six frames still advance the source by 0.1 s. The six frames spent
    // paused add nothing.
    engine.time().timeScale = 0;
    src.play();
    engine.stepFrames(6);
    EXPECT_NEAR(src.time(), 0.1, 1e-9);
    src.pause();
    EXPECT_FALSE(src.isPlaying());
    engine.stepFrames(6);
    src.unPause();
    EXPECT_TRUE(src.isPlaying());
    EXPECT_NEAR(src.time(), 0.1, 1e-9);
}

TEST(Audio, PlayOnAwakeAndInactiveObjects) {
    Engine engine;
    auto& o = engine.createObject("music");
    o.setActive(false);
    auto& src = o.addComponent<AudioSource>();
    src.playOnAwake = true;
    src.play();
    EXPECT_FALSE(src.isPlaying());
    EXPECT_TRUE(engine.log().contains("AudioSource on \"music\": cannot play while its object is inactive"));
    // Activation alone starts the source through `playOnAwake`; no frame is stepped in between.
    o.setActive(true);
    EXPECT_TRUE(src.isPlaying());
    o.setActive(false);
    EXPECT_FALSE(src.isPlaying()) << "a source on an inactive object falls silent";
}

TEST(NavAgent, WalksToItsDestinationAndStops) {
    Engine engine;
    // Half a second at speed 2 moves the agent one unit per step, so three units take three steps.
    engine.setFrameDuration(0.5);
    auto& o = engine.createObject("Enemy");
    auto& agent = o.addComponent<NavAgent>();
    agent.speed = 2;
    agent.setDestination({0, 0, 3});
    engine.step();
    EXPECT_NEAR(o.position().z, 1, 1e-6);
    EXPECT_NEAR(agent.velocity.z, 2, 1e-6);
    EXPECT_NEAR(agent.remainingDistance(), 2, 1e-6);
    engine.step();
    EXPECT_NEAR(o.position().z, 2, 1e-6);
    engine.step();  // the last stretch is shorter than a step: it arrives
    EXPECT_EQ(o.position(), Vec3(0, 0, 3));
    EXPECT_EQ(agent.velocity, Vec3(0.0f));
    EXPECT_FALSE(agent.hasDestination);

    // Paused: no motion, but it still heads somewhere.
    engine.time().timeScale = 0;
    agent.setDestination({4, 0, 3});
    engine.step();
    EXPECT_EQ(o.position(), Vec3(0, 0, 3));
    EXPECT_NEAR(agent.velocity.x, 2, 1e-6);
}

TEST(NavAgent, AHandSetVelocityIsReportedNotIntegrated) {
    Engine engine;
    auto& o = engine.createObject("Enemy");
    auto& agent = o.addComponent<NavAgent>();
    agent.velocity = {1, 0, 0};
    // Without a destination the velocity is kept as set but moves nothing, until `resetPath()`
    // clears it.
    engine.stepFrames(3);
    EXPECT_EQ(agent.velocity, Vec3(1, 0, 0));
    EXPECT_EQ(o.position(), Vec3(0.0f));
    agent.resetPath();
    EXPECT_EQ(agent.velocity, Vec3(0.0f));
}

}  // namespace
}  // namespace platform
