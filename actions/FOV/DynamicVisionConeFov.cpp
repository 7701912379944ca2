#include "actions/FOV/DynamicVisionConeFov.h"

#include <algorithm>
#include <limits>
#include <string>

#include "actions/action_place.h"
#include "platform/render/debug_draw.h"

using namespace platform;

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

bool DynamicVisionConeFov::filteredOut(const RaycastHit& record) const {
    if (!useTag.value() || filterTag.isNone() || filterTag.value().empty()) return false;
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
    hits.clear();

    SceneObject* cone = go.get();
    if (cone && numRays > 0) {
        if (hits.capacity() < static_cast<size_t>(numRays)) hits.reserve(static_cast<size_t>(numRays));
        Physics& world = engine().system<Physics>();
        const Vec3 origin = cone->position();
        const Vec3 forward = cone->forward();
        const Vec3 up = cone->up();
        const float maxDistance = fovMaxDistance.value();
        // Nothing can change the variables between two rays of one cast, so the mask is made once per cast.
        const int32_t mask = rayLayerMask();
        // The step is added ray by ray, not recomputed from the ray index: its rounding accumulates.
        const float step = 1.0f / static_cast<float>(quality.value());
        for (int ray = 0; ray < numRays; ++ray) {
            direction = angleAxis(currentAngle, up) * forward;
            hit = RaycastHit{};
            const bool struck = world.raycast(origin, direction, hit, maxDistance, mask);
            if (!struck || filteredOut(hit)) hit.point = origin + direction * maxDistance;
            hits.push_back(hit);
            currentAngle += step;
        }
    }
    Output();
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

    newVertices[0] = Vec3(0.0f);
    for (int k = 1; k <= n; ++k)
        newVertices[static_cast<size_t>(k)] = cone->inverseTransformPoint(hits[static_cast<size_t>(k) - 1].point);

    // The coordinates are rewritten whole at every update, as a new buffer would be; only the storage is kept.
    newUV.resize(newVertices.size());
    for (size_t k = 0; k < newVertices.size(); ++k) newUV[k] = Vec2(newVertices[k].x, newVertices[k].z);

    m->setVertices(newVertices);
    m->setTriangles(newTriangles);
    m->setUVs(newUV);
    m->recalculateNormals();
    m->recalculateBounds();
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
