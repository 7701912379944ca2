#include "platform/render/camera_rig.h"

#include <algorithm>

#include "platform/render/camera.h"

namespace platform {

namespace {

// Rotation whose +z is `forward` and whose +y leans towards `up` (left-handed: right = up x forward).
Quat lookRotation(Vec3 forward, Vec3 up) {
    Vec3 f = normalizedOrZero(forward);
    if (f == Vec3(0.0f)) return Quat(1, 0, 0, 0);
    Vec3 r = normalizedOrZero(glm::cross(up, f));
    if (r == Vec3(0.0f)) r = normalizedOrZero(glm::cross(axis::forward, f));  // looking straight up or down
    if (r == Vec3(0.0f)) r = axis::right;
    Vec3 u = glm::cross(f, r);
    return glm::normalize(glm::quat_cast(Mat3(r, u, f)));
}

}  // namespace

void VirtualCamera::onEnable() { engine().system<CameraRig>().add(*this); }
void VirtualCamera::onDisable() { engine().system<CameraRig>().remove(*this); }

void CameraRig::add(VirtualCamera& v) {
    v.enableOrder_ = ++enableCounter_;
    if (std::find(cameras_.begin(), cameras_.end(), &v) == cameras_.end()) cameras_.push_back(&v);
}

void CameraRig::remove(VirtualCamera& v) { std::erase(cameras_, &v); }

VirtualCamera* CameraRig::liveCamera() const {
    VirtualCamera* best = nullptr;
    for (VirtualCamera* v : cameras_)
        if (!best || v->priority > best->priority ||
            (v->priority == best->priority && v->enableOrder_ > best->enableOrder_))
            best = v;
    return best;
}

void CameraRig::runStage(VirtualCamera& vcam, CameraStage stage, CameraState& state, float dt) {
    SceneObject& o = vcam.object();
    // Re-read the list each time: an extension may add components to the object from inside its hook.
    for (size_t i = 0; i < o.components().size(); ++i)
        if (auto* ext = dynamic_cast<CameraExtension*>(o.components()[i].get()))
            ext->postPipelineStage(vcam, stage, state, dt);
}

void CameraRig::updateCamera(VirtualCamera& vcam, float dt) {
    SceneObject& o = vcam.object();
    CameraState& s = vcam.state_;
    s = CameraState{};

    // The camera's own pose, unless it is the one the rig wrote last time and nobody has moved it since: then
    // the raw values of that run (the rig's output carries corrections that must not pile up).
    const bool untouched = vcam.wrote_ && o.transformVersion() == vcam.writtenVersion_;
    const Vec3 ownPosition = untouched ? vcam.lastRawPosition_ : o.position();
    const Quat ownRotation = untouched ? vcam.lastRawOrientation_ : o.rotation();
    SceneObject* follow = vcam.follow.get();
    SceneObject* lookAt = vcam.lookAt.get();

    s.rawPosition = follow ? follow->position() + vcam.offset : ownPosition;
    s.rawOrientation = ownRotation;
    s.hasLookAt = lookAt != nullptr;
    s.referenceLookAt = lookAt ? lookAt->position() : follow ? follow->position() : s.rawPosition;
    runStage(vcam, CameraStage::Body, s, dt);

    if (s.hasLookAt) {
        Vec3 dir = s.referenceLookAt - s.correctedPosition();
        if (glm::length(dir) > kNormalizeEpsilon) s.rawOrientation = lookRotation(dir, s.referenceUp);
    }
    runStage(vcam, CameraStage::Aim, s, dt);
    runStage(vcam, CameraStage::Noise, s, dt);
    runStage(vcam, CameraStage::Finalize, s, dt);

    // The hooks may have deactivated or destroyed the object; only a live camera gets its pose.
    if (!vcam.alive() || !o.activeInHierarchy()) return;
    o.setPositionAndRotation(s.correctedPosition(), s.correctedOrientation());
    vcam.wrote_ = true;
    vcam.writtenVersion_ = o.transformVersion();
    vcam.lastRawPosition_ = s.rawPosition;
    vcam.lastRawOrientation_ = s.rawOrientation;
}

void CameraRig::afterLateUpdate() {
    const float dt = static_cast<float>(engine().time().deltaTime);
    // Hooks may enable or disable cameras: walk by index and check each one is still listed and active.
    for (size_t i = 0; i < cameras_.size(); ++i) {
        VirtualCamera* v = cameras_[i];
        if (v->alive() && v->object().activeInHierarchy()) updateCamera(*v, dt);
        if (i < cameras_.size() && cameras_[i] != v) --i;  // v was removed from under us
    }
    if (!driveMainCamera) return;
    VirtualCamera* live = liveCamera();
    Camera* main = live ? Camera::main(engine()) : nullptr;
    if (!main || main->object().getComponent<VirtualCamera>()) return;
    main->object().setPositionAndRotation(live->state().correctedPosition(), live->state().correctedOrientation());
}

}  // namespace platform
