/*
 * Checks which known name sim::closestName offers for a mistyped one: a slip in case, a missing
 * letter or a swapped pair finds its name, while "Rigidbody" and "x" get an empty string.
 */
#include "sim/suggest.h"

#include <gtest/gtest.h>

TEST(Suggest, NearSlipsAreSuggestedFarNamesAreNot) {
    const std::vector<std::string> names = {"Camera", "BoxCollider", "SphereCollider", "MovementRange", "near", "far"};
    struct Case {
        const char* typed;
        const char* expected;
    };
    const Case cases[] = {
        {"camera", "Camera"},                // case slip
        {"BoxColider", "BoxCollider"},       // a letter left out
        {"MovmeentRange", "MovementRange"},  // two letters swapped
        {"nera", "near"},
        {"Rigidbody", ""},
        {"x", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(sim::closestName(c.typed, names), c.expected) << c.typed;
}
