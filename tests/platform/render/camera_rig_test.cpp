/*
 * Runs virtual cameras through the engine and checks the pose they compute, the corrections an
 * extension adds and the camera the rig picks to drive the main one. A small extension records
 * each stage it is called for and lifts the camera during the first, so the tests can see both the
 * order of calls and the effect of a correction. Each engine step runs the pipeline once for an
 * active virtual camera.
 */
#include "platform/render/camera_rig.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/render/camera.h"

namespace platform {
namespace {

// Per-camera state for the extension, kept by the virtual camera and starting at zero.
struct Counter {
    int runs = 0;
};

// Lifts the camera by `lift` after the positioning stage and logs every call.
class LiftExtension : public CameraExtension {
    PLATFORM_COMPONENT(LiftExtension)
public:
    struct Call {
        VirtualCamera* vcam;
        CameraStage stage;
        Vec3 correctedPosition;
        float dt;
    };
    float lift = 1;
    std::vector<Call> calls;

    void postPipelineStage(VirtualCamera& vcam, CameraStage stage, CameraState& state, float dt) override {
        // Logged before the lift is added, so the Body entry shows the position without it and the
        // later stages show it included.
        calls.push_back({&vcam, stage, state.correctedPosition(), dt});
        if (stage != CameraStage::Body) return;
        ++extraState<Counter>(vcam).runs;
        state.positionCorrection += Vec3(0, lift, 0);
    }
};

void expectNear(Vec3 a, Vec3 b, float tol = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// `engine` must stay the first member: the references below are initialised from it in order of
// declaration.
struct RigFixture : ::testing::Test {
    Engine engine;
    SceneObject& player = engine.createObject("Player");
    SceneObject& target = engine.createObject("Target");
    SceneObject& camObj = engine.createObject("CM vcam");
    VirtualCamera& vcam = camObj.addComponent<VirtualCamera>();
    LiftExtension& ext = camObj.addComponent<LiftExtension>();
};

TEST_F(RigFixture, PipelineRunsStagesInOrderAndAppliesCorrections) {
    player.setPosition({1, 0, 2});
    target.setPosition({1, 1, 10});
    vcam.follow = &player;
    vcam.lookAt = &target;
    vcam.offset = {0, 2, -4};
    engine.step();

    ASSERT_EQ(ext.calls.size(), 4u);
    const CameraStage order[] = {CameraStage::Body, CameraStage::Aim, CameraStage::Noise, CameraStage::Finalize};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(ext.calls[i].stage, order[i]);
        EXPECT_EQ(ext.calls[i].vcam, &vcam);
        EXPECT_FLOAT_EQ(ext.calls[i].dt, static_cast<float>(engine.time().deltaTime));
    }
    expectNear(ext.calls[0].correctedPosition, {1, 2, -2});  // Body: follow + offset, before the extension
    expectNear(ext.calls[1].correctedPosition, {1, 3, -2});  // the extension's correction is kept

    const CameraState& s = vcam.state();
    // The raw position leaves the correction out, while the object itself is placed with it, one
    // unit higher.
    expectNear(s.rawPosition, {1, 2, -2});
    expectNear(s.referenceLookAt, {1, 1, 10});
    EXPECT_TRUE(s.hasLookAt);
    expectNear(camObj.position(), {1, 3, -2});
    // Aimed from the corrected position at the look-at target.
    expectNear(camObj.forward(), glm::normalize(Vec3(0, -2, 12)));
}

TEST_F(RigFixture, ExtraStateIsKeptPerCamera) {
    auto& otherObj = engine.createObject("CM vcam 2");
    auto& other = otherObj.addComponent<VirtualCamera>();
    otherObj.addComponent<LiftExtension>();
    // Both cameras run for three frames and only the first for two more, giving 5 and 3. `ext`
    // sits on the first camera yet can read the count of the second.
    engine.stepFrames(3);
    otherObj.setActive(false);
    engine.stepFrames(2);
    EXPECT_EQ(ext.extraState<Counter>(vcam).runs, 5);
    EXPECT_EQ(ext.extraState<Counter>(other).runs, 3);
    EXPECT_EQ(vcam.extraStateCount(), 1u);
    // Another state type is a separate state of the same camera.
    EXPECT_EQ(ext.extraState<int>(vcam), 0);
    EXPECT_EQ(vcam.extraStateCount(), 2u);
}

// A camera with nothing to follow takes its raw position from its object, to which the corrected
// position is also written. If that result were read back as raw, three frames would lift it from
// y = 1 to 4 instead of 2.
TEST_F(RigFixture, CorrectionsDoNotPileUpOnAStillCamera) {
    camObj.setPosition({0, 1, 0});
    engine.stepFrames(3);
    expectNear(camObj.position(), {0, 2, 0});
    // Someone else moves it: that becomes the new raw position.
    camObj.setPosition({5, 0, 0});
    engine.step();
    expectNear(camObj.position(), {5, 1, 0});
    EXPECT_EQ(vcam.state().referenceLookAt, vcam.state().rawPosition);
    EXPECT_FALSE(vcam.state().hasLookAt);
}

TEST_F(RigFixture, InactiveCamerasAreNotRun) {
    camObj.setActive(false);
    engine.step();
    EXPECT_TRUE(ext.calls.empty());
    camObj.setActive(true);
    engine.step();
    EXPECT_EQ(ext.calls.size(), 4u);
}

TEST_F(RigFixture, LiveCameraDrivesTheMainCamera) {
    auto& main = engine.createObject("Main Camera");
    main.setTag("MainCamera");
    main.addComponent<Camera>();
    player.setPosition({3, 0, 0});
    vcam.follow = &player;
    auto& secondObj = engine.createObject("Second");
    auto& second = secondObj.addComponent<VirtualCamera>();
    second.priority = 5;
    engine.step();
    auto& rig = engine.system<CameraRig>();
    EXPECT_EQ(rig.liveCamera(), &vcam);
    // The player's position plus the lift of 1. The second camera has no extension, so its
    // position later arrives unchanged.
    expectNear(main.position(), {3, 1, 0});

    second.priority = 20;
    secondObj.setPosition({-1, -1, -1});
    engine.step();
    EXPECT_EQ(rig.liveCamera(), &second);
    expectNear(main.position(), {-1, -1, -1});

    // With driving switched off, the main camera stays where the last step left it.
    rig.driveMainCamera = false;
    secondObj.setPosition({7, 7, 7});
    engine.step();
    expectNear(main.position(), {-1, -1, -1});
}

}  // namespace
}  // namespace platform
