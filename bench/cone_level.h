#pragma once
// The enemy of bench_vision_cone, watching down a corridor of doors from a middle room of the first house of a
// level (bench/house.h), with the player in view: the scene of the cone-cast figures.
#include <memory>
#include <string>

#include "actions/FOV/DynamicVisionConeFov.h"
#include "house.h"
#include "platform/core/engine.h"
#include "platform/fsm/fsm.h"
#include "platform/physics/physics.h"

namespace bench {

struct ConeLevel {
    platform::Engine engine;
    platform::SceneObject* enemy = nullptr;
    DynamicVisionConeFov* cone = nullptr;
    HouseCounts counts;

    explicit ConeLevel(int houses) {
        using namespace platform;
        counts = buildLevel(engine, houses);
        SceneObject& player = engine.createObject("Player");
        player.setTag("Player");
        player.setPosition(Vec3(14, 1, 21));
        player.addComponent<CapsuleCollider>();
        enemy = &engine.createObject("Enemy");
        enemy->setPosition(Vec3(12.5f, 1.0f, 12.5f));
        auto& brain = enemy->addComponent<StateMachine>("Brain");
        cone = &brain.addState("Watch").addAction<DynamicVisionConeFov>();
        cone->reset();
        cone->updateTypeSelect = updateType::AfterUpdates;
        cone->tag = std::string("Player");
        cone->insideFov.bind(*brain.addVariable("insideFov", false));
        cone->material.add(std::make_shared<Material>(Material{"Idle"}));
        // Start the machine, make the cone and grow every buffer to the ray count.
        engine.stepFrames(2);
    }

    // The cast of BM_ConeCast: the enemy turns 7 degrees, then casts.
    void turnAndCast(float& yaw) {
        yaw += 7.0f;
        enemy->setEulerAngles(platform::Vec3(0, yaw, 0));
        cone->CastRays();
    }
};

}  // namespace bench
