#pragma once
// The camera rig. Every frame, after all after-updates hooks, the rig computes for each virtual camera that is
// active in the hierarchy a CameraState through a pipeline of stages, in order:
//   Body      raw position: the follow target's position + offset, or the camera's own position without one
//   Aim       orientation: towards the look-at target, or the camera's own rotation without one
//   Noise     none in this engine
//   Finalize  nothing of its own; the last chance for extensions
// After each stage it calls postPipelineStage() of every CameraExtension on the camera's object (in component
// order) with the state by reference; extensions adjust it, typically through positionCorrection. Then the
// rig writes the corrected position and orientation to the virtual camera's object.
//
// Live camera: when the scene's main camera (Camera::main()) is on an object without a VirtualCamera, the
// live virtual camera (highest priority; among equals the one enabled last) also drives that object, as a
// camera operator would. Switch this off with CameraRig::driveMainCamera.
//
// A camera whose object is not moved by anyone but the rig keeps its own raw position from frame to frame:
// the rig does not take its own corrected output as the next frame's raw position.
#include <memory>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/fields.h"
#include "platform/core/object.h"

namespace platform {

enum class CameraStage { Body, Aim, Noise, Finalize };

struct CameraState {
    Vec3 rawPosition{0.0f};
    Quat rawOrientation{1.0f, 0.0f, 0.0f, 0.0f};
    // The point the camera looks at: the look-at target's position; without one, the follow target's
    // position; without either, the raw position itself.
    Vec3 referenceLookAt{0.0f};
    bool hasLookAt = false;
    Vec3 referenceUp{0.0f, 1.0f, 0.0f};
    // Corrections applied by extensions so far; the rig adds them to the raw values at the end.
    Vec3 positionCorrection{0.0f};
    Quat orientationCorrection{1.0f, 0.0f, 0.0f, 0.0f};

    Vec3 correctedPosition() const { return rawPosition + positionCorrection; }
    Quat correctedOrientation() const { return rawOrientation * orientationCorrection; }
};

class VirtualCamera : public Component {
    PLATFORM_COMPONENT(VirtualCamera)
public:
    Ref<SceneObject> follow;
    Ref<SceneObject> lookAt;
    Vec3 offset{0.0f};
    int priority = 10;  // the live camera is the one with the highest priority

    template <class V>
    void fields(V& v) {
        v("follow", follow);
        v("lookAt", lookAt);
        v("offset", offset);
        v("priority", priority);
    }

    // The state of the last pipeline run.
    const CameraState& state() const { return state_; }

    // Extra state of this camera for one kind of extension (`owner`), of type T: made (value-initialised)
    // on the first request and kept while the camera lives. Requests made in the steady state allocate nothing.
    template <class T>
    T& extraState(std::type_index owner) {
        const std::type_index kind(typeid(T));
        for (auto& s : extra_)
            if (s.owner == owner && s.kind == kind) return static_cast<Holder<T>&>(*s.holder).value;
        auto h = std::make_unique<Holder<T>>();
        T& ref = h->value;
        extra_.push_back({owner, kind, std::move(h)});
        return ref;
    }
    size_t extraStateCount() const { return extra_.size(); }

    void onEnable() override;
    void onDisable() override;

private:
    friend class CameraRig;
    struct HolderBase {
        virtual ~HolderBase() = default;
    };
    template <class T>
    struct Holder final : HolderBase {
        T value{};
    };
    struct ExtraSlot {
        std::type_index owner;
        std::type_index kind;
        std::unique_ptr<HolderBase> holder;
    };

    CameraState state_;
    std::vector<ExtraSlot> extra_;
    uint64_t enableOrder_ = 0;
    // What the rig wrote last time, to tell its own output from moves made by others.
    bool wrote_ = false;
    uint64_t writtenVersion_ = 0;
    Vec3 lastRawPosition_{0.0f};
    Quat lastRawOrientation_{1.0f, 0.0f, 0.0f, 0.0f};
};

// Base of components that adjust a virtual camera's state inside its pipeline. The hook runs on the main
// thread inside the rig's pass; it must not destroy the camera or its object at once (request removal).
class CameraExtension : public Component {
public:
    // After each stage of `vcam`'s pipeline. `deltaTime` is the rig's step time (the frame delta).
    virtual void postPipelineStage(VirtualCamera& vcam, CameraStage stage, CameraState& state, float deltaTime) = 0;

    // This extension kind's extra state for `vcam` (see VirtualCamera::extraState).
    template <class T>
    T& extraState(VirtualCamera& vcam) {
        return vcam.extraState<T>(std::type_index(typeid(*this)));
    }
};

class CameraRig : public System {
public:
    explicit CameraRig(Engine& engine) : System(engine) {}

    bool driveMainCamera = true;

    // One pipeline run for one camera: stages, extensions, then the transform write.
    void updateCamera(VirtualCamera& vcam, float deltaTime);
    // The live camera (see the top), or nullptr.
    VirtualCamera* liveCamera() const;
    // Virtual cameras active in the hierarchy, in the order they were enabled.
    const std::vector<VirtualCamera*>& cameras() const { return cameras_; }

    template <class T>
    T& extraState(VirtualCamera& vcam, std::type_index owner) {
        return vcam.extraState<T>(owner);
    }

    void afterLateUpdate() override;

private:
    friend class VirtualCamera;
    void add(VirtualCamera& v);
    void remove(VirtualCamera& v);
    void runStage(VirtualCamera& vcam, CameraStage stage, CameraState& state, float dt);

    std::vector<VirtualCamera*> cameras_;
    uint64_t enableCounter_ = 0;
};

}  // namespace platform
