// AudioPlayCustom and FadeAudioVolume.
#include <gtest/gtest.h>

#include "actions/AudioPlayCustom.h"
#include "actions/FadeAudioVolume.h"
#include "actions/action_world.h"
#include "platform/render/audio_source.h"

using namespace platform;

namespace {
struct Speaker : ActionWorld {
    SceneObject& speaker = object("Speaker");
    AudioSource& source = speaker.addComponent<AudioSource>();

    Speaker() { source.clip = "theme"; }

    FadeAudioVolume& fade(float seconds, float to) {
        auto& f = add<FadeAudioVolume>();
        f.gameObject.setObject(&speaker);
        f.fadeTime = seconds;
        f.fadeVolume = to;
        // Bound to a variable that starts at -1, which is no volume, so a test can tell when the
        // fade has written it.
        f.debugVolume.bind(var("watch", -1.0f));
        return f;
    }
    // The fade runs as a routine counted under the machine, so this number shows whether one is
    // still going after its action has finished.
    int routines() const { return engine.routineCount(brain); }
};
}  // namespace

TEST(AudioPlayCustom, PlaysOnlyASilentSourceWithMusicEnabled) {
    struct Case {
        const char* name;
        bool playing, enabled;
        int plays;  // play() calls by the action
    };
    const Case cases[] = {
        {"silent, enabled", false, true, 1},
        {"playing, enabled", true, true, 0},
        {"silent, disabled", false, false, 0},
        {"playing, disabled", true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Speaker w;
        if (c.playing) w.source.play();
        // A position to recognise: a restart would put the time back near 0, while a source left
        // alone moves on past 1.5.
        w.source.setTime(1.5);
        // Taken after the test's own play(), so the difference counts only the action's calls.
        const int before = w.source.playCount();
        auto& a = w.add<AudioPlayCustom>();
        a.gameObject.setObject(&w.speaker);
        a.isbgmusicenabled = c.enabled;
        w.step();
        EXPECT_EQ(w.source.playCount() - before, c.plays);
        // A disabled flag keeps a silent source silent but does not stop one that is already
        // playing.
        EXPECT_EQ(w.source.isPlaying(), c.playing || c.enabled);
        if (c.playing) {
            EXPECT_GT(w.source.time(), 1.5);  // not restarted
        }
        EXPECT_TRUE(a.finished());
    }
}

TEST(AudioPlayCustom, NoSourceOnlyFinishes) {
    ActionWorld w;
    w.object("Speaker");
    auto& a = w.add<AudioPlayCustom>();
    a.gameObject.setObject(w.engine.find("Speaker"));
    a.isbgmusicenabled = true;
    auto& none = w.add<AudioPlayCustom>();  // reset: no object
    w.step();
    EXPECT_EQ(w.engine.log().count("Missing component: AudioSource on: Speaker"), 1);
    EXPECT_TRUE(a.finished());
    EXPECT_TRUE(none.finished());
    // Two actions finish in this state, yet the machine gets a single FINISHED.
    EXPECT_EQ(w.events("FINISHED"), 1);
}

TEST(FadeAudioVolume, EaseOutFadeRunsOnAfterTheActionFinished) {
    Speaker w;
    w.engine.setFrameDuration(0.02);
    w.other();
    auto& f = w.fade(2, 0);
    // Leaves the state as soon as the action finishes, so the routine counted below has outlived
    // the state that started it.
    w.run.addTransition("FINISHED", "Other");
    w.step();
    EXPECT_TRUE(f.finished());
    EXPECT_EQ(w.brain.activeStateName(), "Other");
    EXPECT_EQ(w.routines(), 1);
    EXPECT_FLOAT_EQ(w.source.volume, 1.0f);  // the first step writes the start volume (r = 1)

    w.step(50);  // 1 s of game time after the start
    // The remaining share r is squared: 1 s into a 2 s fade r is 0.5, and from 1 to 0 that gives
    // 0.25. At 1.98 s r is 0.01 and the volume about 0.0001.
    EXPECT_NEAR(w.source.volume, 0.25f, 1e-4f);
    EXPECT_FLOAT_EQ(w.value<float>("watch"), w.source.volume);

    w.step(49);  // 1.98 s: the fade still runs
    EXPECT_EQ(w.routines(), 1);
    EXPECT_LT(w.source.volume, 0.001f);
    w.step(3);
    EXPECT_EQ(w.routines(), 0);
    // The end volume itself is never written: the last step misses it by w.
    EXPECT_GT(w.source.volume, 0.0f);
    EXPECT_LT(w.source.volume, 0.001f);
}

TEST(FadeAudioVolume, ShortFadeTimesJump) {
    struct Case {
        float seconds;
        bool routine;
    };
    // The limit lies at 0.01 s: shorter, zero and negative times set the end volume at once
    // without a routine, while 0.01 itself still starts one.
    const Case cases[] = {{0.009f, false}, {0.0f, false}, {-1.0f, false}, {0.01f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        Speaker w;
        w.source.volume = 0.8f;
        auto& f = w.fade(c.seconds, 0.3f);
        w.step();
        EXPECT_EQ(w.routines(), c.routine ? 1 : 0);
        // The start volume is noted in the action even when the fade jumps, so it reads 0.8 and
        // not the 0.3 just set.
        EXPECT_EQ(f.volume, 0.8f);
        if (!c.routine) {
            EXPECT_FLOAT_EQ(w.source.volume, 0.3f);
        }
        w.step(3);
        EXPECT_EQ(w.routines(), 0);
        EXPECT_TRUE(f.finished());
    }
}

TEST(FadeAudioVolume, PausedGameTimeHoldsTheStartVolume) {
    Speaker w;
    w.source.volume = 0.6f;
    w.engine.time().timeScale = 0;
    w.fade(1, 0);
    // At time scale 0 these 120 steps add no game time, so the routine stays alive at r = 1 and
    // keeps writing the start volume.
    w.step(120);
    EXPECT_EQ(w.routines(), 1);
    EXPECT_FLOAT_EQ(w.source.volume, 0.6f);
    w.engine.time().timeScale = 1;
    // Just over the 1 s fade time, counted from when the scale came back.
    w.engine.stepSeconds(1.1);
    EXPECT_EQ(w.routines(), 0);
    EXPECT_LT(w.source.volume, 0.01f);
}

TEST(FadeAudioVolume, ReenteringRestartsFromTheCurrentVolume) {
    Speaker w;
    w.engine.setFrameDuration(0.1);
    w.other();
    auto& f = w.fade(1, 0);
    w.step(6);  // 0.5 s after the start: r = 0.5, volume 0.25
    EXPECT_NEAR(w.source.volume, 0.25f, 1e-4f);
    w.brain.sendEvent("LEAVE");
    w.brain.sendEvent("BACK");
    // Leaving the state does not stop the first routine, so after coming back two of them fade the
    // same source. The new one starts from the 0.25 reached so far, not from the original 1.
    EXPECT_EQ(w.routines(), 2);
    EXPECT_NEAR(f.volume, 0.25f, 1e-4f);
    // 20 steps of 0.1 s make 2 s, enough for both 1 s fades to run out.
    w.step(20);
    EXPECT_EQ(w.routines(), 0);
}

TEST(FadeAudioVolume, NoSourceOnlyFinishes) {
    ActionWorld w;
    auto& f = w.add<FadeAudioVolume>();
    f.gameObject.setOwner();
    f.fadeTime = 1.0f;
    w.step();
    EXPECT_EQ(w.engine.log().count("Missing component: AudioSource on: Enemy"), 1);
    EXPECT_EQ(w.engine.routineCount(w.brain), 0);
    EXPECT_TRUE(f.finished());
}

TEST(FadeAudioVolume, DestroyedSourceEndsTheFade) {
    Speaker w;
    w.fade(2, 0);
    w.step();
    // Destroyed in the middle of a 2 s fade: the routine has to end because its source is gone,
    // without waiting for the time to run out.
    w.speaker.destroy();
    w.step(3);
    EXPECT_EQ(w.routines(), 0);
}
