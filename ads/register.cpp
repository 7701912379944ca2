/*
 * Adds the two ad component types to the registry passed in.
 */
#include "ads/register.h"

#include "ads/Admanager.h"
#include "ads/NativeAdsController.h"

void registerAdComponents(platform::ComponentRegistry& registry) {
    registry.add<Admanager>();
    registry.add<NativeAdsController>();
}
