#pragma once
// The benchmarks' house: a 30 m square of 6 x 6 rooms of 5 m whose walls have door gaps, furniture scattered
// through the rooms, and people standing about. 181 boxes (84 wall pieces on layer 0, furniture on layer 8)
// and 20 capsules (people with bodies, layer 9). A level is that house many times over, side by side.
#include <cstdint>

#include "platform/core/engine.h"
#include "platform/physics/physics.h"

namespace bench {

struct HouseCounts {
    int boxes = 0;
    int capsules = 0;
};

// A small deterministic generator, the same on every platform.
struct Lcg {
    uint32_t seed;
    float operator()(float lo, float hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    }
};

// The house with its corner at `origin` (the first house of a level is the benchmark house itself).
inline HouseCounts buildHouse(platform::Engine& engine, uint32_t seed = 12345,
                              platform::Vec3 origin = platform::Vec3(0.0f)) {
    using namespace platform;
    Lcg random{seed};
    HouseCounts n;
    auto box = [&](Vec3 at, Vec3 size, int layer) {
        SceneObject& o = engine.createObject("Box");
        o.setPosition(origin + at);
        o.setLayer(layer);
        o.addComponent<BoxCollider>().size = size;
        ++n.boxes;
    };
    // Walls: 7 lines each way, 6 segments per line, each segment 3.5 m of wall beside a 1.5 m door.
    for (int line = 0; line <= 6; ++line)
        for (int seg = 0; seg < 6; ++seg) {
            const float a = static_cast<float>(line) * 5.0f;
            const float b = static_cast<float>(seg) * 5.0f + 1.75f;
            box(Vec3(b, 1.25f, a), Vec3(3.5f, 2.5f, 0.2f), 0);
            box(Vec3(a, 1.25f, b), Vec3(0.2f, 2.5f, 3.5f), 0);
        }
    // Furniture up to 181 boxes, on a layer of its own.
    while (n.boxes < 181)
        box(Vec3(random(0.5f, 29.5f), random(0.3f, 1.0f), random(0.5f, 29.5f)),
            Vec3(random(0.3f, 1.5f), random(0.4f, 2.0f), random(0.3f, 1.5f)), 8);
    for (; n.capsules < 20; ++n.capsules) {
        SceneObject& person = engine.createObject("Person");
        person.setPosition(origin + Vec3(random(1.0f, 29.0f), 1.0f, random(1.0f, 29.0f)));
        person.setLayer(9);
        person.addComponent<Rigidbody>();
        person.addComponent<CapsuleCollider>().radius = 0.35f;
    }
    return n;
}

// Houses a street apart (35 m between corners) on a square grid, row by row; each its own furniture.
inline constexpr float kHouseSpacing = 35.0f;
inline platform::Vec3 houseOrigin(int house, int houses) {
    int side = 1;
    while (side * side < houses) ++side;
    return platform::Vec3(kHouseSpacing * static_cast<float>(house % side), 0.0f,
                          kHouseSpacing * static_cast<float>(house / side));
}

inline HouseCounts buildLevel(platform::Engine& engine, int houses) {
    HouseCounts total;
    for (int h = 0; h < houses; ++h) {
        const HouseCounts n = buildHouse(engine, 12345u + 7919u * static_cast<uint32_t>(h), houseOrigin(h, houses));
        total.boxes += n.boxes;
        total.capsules += n.capsules;
    }
    return total;
}

}  // namespace bench
