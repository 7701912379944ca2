#include "actions/FOV/DynamicVisionConeFov.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <string>

#include "actions/action_place.h"
#include "platform/core/simd.h"
#include "platform/render/debug_draw.h"

using namespace platform;

namespace {

template <class T>
bool sameBits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

}  // namespace

void DynamicVisionConeFov::reset() {
    quality = 4;
    fovAngle = 90;
    fovMaxDistance = 15.0f;
    layerMask.clear();
    invertMask = false;
    useTag = false;
    filterTag.setNone();
    status = 0;
    updateTypeSelect = updateType::PerFrame;
    forceFinish = false;
    debugColor = colors::yellow;
}

void DynamicVisionConeFov::preprocess() {
    if (updateTypeSelect == updateType::PerPhysicsStep) requestFixedUpdates();
    if (updateTypeSelect == updateType::AfterUpdates) requestLateUpdates();
}

void DynamicVisionConeFov::enter() {
    rayCountReported_ = false;
    father = resolve(gameObject);
    if (!father) {
        go.reset();
        mesh.reset();
        meshRenderer.reset();
        engine().log().error(actionPlace(*this) +
                             ": gameObject resolves to no object; no vision cone this time, insideFov is false");
        insideFov.set(false);
        return;
    }

    // The child starts with the world's axes and keeps them relative to the father from now on: it does not
    // take the father's present rotation.
    SceneObject& cone = engine().createObject("FOV");
    cone.setPosition(father->position());
    cone.setParent(father.get(), true);
    go = cone;

    MeshFilter& filter = cone.addComponent<MeshFilter>();
    MeshRenderer& renderer = cone.addComponent<MeshRenderer>();
    mesh = filter.sharedMesh();
    meshRenderer = renderer;
    renderer.receiveShadows = false;
    renderer.lightProbeUsage = LightProbeUsage::Off;
    renderer.shadowCastingMode = ShadowCastingMode::Off;
    const int index = status.value();
    if (index >= 0 && index < material.size()) renderer.material = material.get(index);
}

void DynamicVisionConeFov::update() {
    if (updateTypeSelect == updateType::PerFrame) CastRays();
}

void DynamicVisionConeFov::fixedUpdate() {
    if (updateTypeSelect == updateType::PerPhysicsStep) CastRays();
}

void DynamicVisionConeFov::lateUpdate() {
    if (updateTypeSelect == updateType::AfterUpdates) CastRays();
    UpdateMesh();
    UpdateMeshMaterial();
}

int32_t DynamicVisionConeFov::rayLayerMask() const {
    uint32_t mask = 0;
    // A layer number counts modulo 32, as a shift of a 32-bit mask would take it (-1 is layer 31).
    for (int k = 0; k < layerMask.size(); ++k) mask |= 1u << (static_cast<uint32_t>(layerMask.get(k)) & 31u);
    if (invertMask.value()) mask = ~mask;
    return mask == 0 ? kDefaultRaycastLayers : static_cast<int32_t>(mask);
}

bool DynamicVisionConeFov::filterOn() const {
    return useTag.value() && !filterTag.isNone() && !filterTag.value().empty();
}

bool DynamicVisionConeFov::filteredOut(const RaycastHit& record) const {
    const SceneObject* struck = record.transform();
    return struck && !struck->compareTag(filterTag.value());
}

void DynamicVisionConeFov::CastRays() {
    const int64_t asked = static_cast<int64_t>(fovAngle.value()) * quality.value();
    numRays = static_cast<int>(std::clamp<int64_t>(asked, std::numeric_limits<int>::min(), kMaxRays));
    if (asked > kMaxRays && !rayCountReported_) {
        rayCountReported_ = true;
        engine().log().error(actionPlace(*this) + ": " + std::to_string(asked) + " rays asked (fovAngle " +
                             std::to_string(fovAngle.value()) + " x quality " + std::to_string(quality.value()) +
                             "); casting " + std::to_string(kMaxRays));
    }
    // Integer half, truncated toward zero: 45 degrees start at -22.
    currentAngle = static_cast<float>(-(fovAngle.value() / 2));

    SceneObject* cone = go.get();
    if (!cone || numRays <= 0) {
        hits.clear();
        Output();
        return;
    }
    const auto count = static_cast<size_t>(numRays);
    // The step is added ray by ray, not recomputed from the ray index: its rounding accumulates.
    const float step = 1.0f / static_cast<float>(quality.value());
    prepareAngles(currentAngle, step, count);

    const Vec3 origin = cone->position();
    const Vec3 forward = cone->forward();
    const Vec3 up = cone->up();
    const float maxDistance = fovMaxDistance.value();
    // Nothing can change the variables between two rays of one cast, so the mask is made once per cast.
    const int32_t mask = rayLayerMask();
    Physics& physics = engine().system<Physics>();

    // The directions depend on the cone's axes and the angles only; the records, besides, on the origin, the
    // length, the mask and the colliders. What is the same as at the last cast is not made again: the same
    // inputs give the same values, bit for bit.
    CastInputs now;
    now.origin = origin;
    now.forward = forward;
    now.up = up;
    now.maxDistance = maxDistance;
    now.mask = mask;
    now.count = count;
    now.angles = anglesSerial_;
    now.world = physics.changeCount();
    now.hitTriggers = physics.queriesHitTriggers;
    const bool sameAxes = last_.count == count && last_.angles == now.angles && sameBits(last_.forward, forward) &&
                          sameBits(last_.up, up) && directions_.size() == count;
    const bool filter = filterOn();
    const bool sameRecords = sameAxes && !filter && !lastFiltered_ && sameBits(last_.origin, origin) &&
                             sameBits(last_.maxDistance, maxDistance) && last_.mask == mask &&
                             last_.world == now.world && last_.hitTriggers == now.hitTriggers && hits.size() == count &&
                             hits.data() == lastHits_;
    last_ = now;
    lastFiltered_ = filter;
    if (!sameAxes) {
        // angleAxis(currentAngle, up) * forward for every ray, from the cached half-angle cosines and sines:
        // the rotation of a vector by a quaternion spelled out as glm computes it, four rays at a time.
        directions_.resize(count);
        const float* cosines = angleCos_.data();
        const float* sines = angleSin_.data();
        Vec3* out = directions_.data();
        size_t ray = 0;
        if constexpr (simd::kVector) {
            const simd::Float4x3 f = simd::splat3(forward.x, forward.y, forward.z);
            const simd::Float4x3 axis = simd::splat3(up.x, up.y, up.z);
            for (; ray + 4 <= count; ray += 4) {
                const simd::Float4x3 d =
                    simd::rotate(axis * simd::Float4::load(sines + ray), simd::Float4::load(cosines + ray), f);
                simd::storePacked3(&out[ray].x, d.x, d.y, d.z);
            }
        }
        for (; ray < count; ++ray) {
            const float w = cosines[ray], qx = up.x * sines[ray], qy = up.y * sines[ray], qz = up.z * sines[ray];
            const float uvx = qy * forward.z - forward.y * qz, uvy = qz * forward.x - forward.z * qx,
                        uvz = qx * forward.y - forward.x * qy;
            const float uuvx = qy * uvz - uvy * qz, uuvy = qz * uvx - uvz * qx, uuvz = qx * uvy - uvx * qy;
            out[ray] = Vec3(forward.x + (uvx * w + uuvx) * 2.0f, forward.y + (uvy * w + uuvy) * 2.0f,
                            forward.z + (uvz * w + uuvz) * 2.0f);
        }
    }
    if (!sameRecords) {
        // Every record is rewritten by the fan (as an emptied list refilled ray by ray would be); keeping the
        // records keeps their collider references, which mostly strike the same colliders as last time.
        if (hits.capacity() < count) hits.reserve(count);
        hits.resize(count);
        if (struck_.size() < count) struck_.resize(count);
        physics.raycastFan(origin, directions_, hits, maxDistance, mask, TriggerMode::UseGlobal, struck_);
        const uint8_t* struck = struck_.data();
        for (size_t ray = 0; ray < count; ++ray) {
            RaycastHit& record = hits[ray];
            if (!struck[ray] || (filter && filteredOut(record))) record.point = origin + directions_[ray] * maxDistance;
        }
        lastHits_ = hits.data();
    }
    direction = directions_.back();
    hit = hits.back();
    currentAngle = endAngle_;
    Output();
}

void DynamicVisionConeFov::prepareAngles(float start, float step, size_t count) {
    if (angleStart_ == start && angleStep_ == step && angleCos_.size() == count) return;
    ++anglesSerial_;
    angleStart_ = start;
    angleStep_ = step;
    angleCos_.resize(count);
    angleSin_.resize(count);
    float angle = start;
    for (size_t ray = 0; ray < count; ++ray) {
        // The half-angle cosine and sine that angleAxis() puts into its rotation, whatever the axis.
        const Quat q = angleAxis(angle, Vec3(1, 0, 0));
        angleCos_[ray] = q.w;
        angleSin_[ray] = q.x;
        angle += step;
    }
    endAngle_ = angle;
}

namespace {

// The struck object of each record in turn. Neighbouring rays mostly strike the same collider, and finding a
// collider's body walks its ancestors, so the last answer is kept (valid while nothing changes: one visit).
class StruckObjects {
public:
    const SceneObject* of(const RaycastHit& record) {
        const Collider* c = record.collider.get();
        if (c != collider_) {
            collider_ = c;
            struck_ = record.transform();
        }
        return struck_;
    }

private:
    const Collider* collider_ = nullptr;
    const SceneObject* struck_ = nullptr;
};

}  // namespace

void DynamicVisionConeFov::Output() {
    insideFov.set(false);
    StruckObjects struck;
    const bool tagMode = !tag.isNone() && tag.value() != "Untagged" && !tag.value().empty();
    if (tagMode) {
        const std::string& wanted = tag.value();
        for (const RaycastHit& record : hits) {
            const SceneObject* o = struck.of(record);
            if (o && o->compareTag(wanted)) insideFov.set(true);
        }
        return;
    }
    const SceneObject* wanted = target.object();
    if (target.isNone() || !wanted) return;
    for (const RaycastHit& record : hits)
        if (struck.of(record) == wanted) insideFov.set(true);
}

void DynamicVisionConeFov::UpdateMesh() {
    const int n = static_cast<int>(hits.size());
    if (n == 0) return;
    Mesh* m = mesh.get();
    const SceneObject* cone = go.get();
    if (!m || !cone) return;

    if (m->vertexCount() != n + 1 || static_cast<int>(newVertices.size()) != n + 1) {
        m->clear();
        newVertices.resize(static_cast<size_t>(n) + 1);
        newTriangles.resize(3 * static_cast<size_t>(n) - 3);
        // Triangle t is (apex, rim t + 1, rim t + 2): apex, left, right, seen clockwise from above.
        v = 1;
        for (i = 0; i < static_cast<int>(newTriangles.size()); ++i) {
            if (i % 3 != 0) continue;
            newTriangles[static_cast<size_t>(i)] = 0;
            newTriangles[static_cast<size_t>(i) + 1] = v;
            newTriangles[static_cast<size_t>(i) + 2] = v + 1;
            ++v;
        }
    }

    // The records' points as the rim, read from the records themselves, so that whatever changed them since
    // the cast is drawn.
    meshBuilder_.build(*m, *cone,
                       platform::FanMeshBuilder::Rim::of(std::span<const RaycastHit>(hits), &RaycastHit::point),
                       newVertices, newUV, newTriangles);
}

void DynamicVisionConeFov::UpdateMeshMaterial() {
    MeshRenderer* renderer = meshRenderer.get();
    if (renderer)
        for (int index = 0; index < material.size(); ++index)
            if (index == status.value() && renderer->material != material.get(index))
                renderer->material = material.get(index);
    if (forceFinish.value()) {
        if (renderer) renderer->enabled = false;
        finish();
    }
}

void DynamicVisionConeFov::drawDebug() {
    if (!raysGizmosEnabled.value()) return;
    DebugDraw& draw = engine().system<DebugDraw>();
    draw.color = debugColor.value();
    sizeOfList = static_cast<int>(hits.size());
    if (sizeOfList <= 0) return;
    const SceneObject* cone = go.get();
    for (const RaycastHit& record : hits) {
        draw.solidSphere(record.point, 0.04f);
        if (cone) draw.line(cone->position(), record.point);
    }
}
