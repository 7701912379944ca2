/*
 * Registers the ad components in an empty registry and checks that both kinds, a rewarded-ad
 * operation and a field visitor are found there.
 */
#include <gtest/gtest.h>

#include "ads/register.h"

namespace {

TEST(AdRegistry, RegistersTheManagerAndTheNativeAdsController) {
    platform::ComponentRegistry registry;
    registerAdComponents(registry);
    for (const char* kind : {"Admanager", "NativeAdsController"}) EXPECT_TRUE(registry.find(kind)) << kind;
    EXPECT_TRUE(registry.find("Admanager")->findOperation("Show_a_RewardedAd"));
    EXPECT_TRUE(registry.find("NativeAdsController")->visitFields);
}

}  // namespace
