#include "ads/register.h"

#include "ads/Admanager.h"

// One line per component kind of the ad subsystem (the manager, the scene front-ends, the native-ad
// visibility controller); kinds added here become available to every scene file.
void registerAdComponents(platform::ComponentRegistry& registry) {
    registry.add<Admanager>();
}
