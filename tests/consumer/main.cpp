// Registers every folder's kinds through the installed headers, builds a scene with the ad manager and runs a
// few frames: exit 0 when all of it links and works.
#include <cstdio>

#include "Touch Controls/register.h"
#include "actions/register.h"
#include "ads/Admanager.h"
#include "ads/register.h"
#include "camera/register.h"
#include "front_ends/register.h"
#include "platform/core/component_registry.h"
#include "platform/core/engine.h"
#include "platform/fsm/action_registry.h"

int main() {
    platform::ComponentRegistry components;
    platform::ActionRegistry actions;
    registerAdComponents(components);
    registerFrontEnds(components);
    registerTouchControls(components, actions);
    registerCameraComponents(components);
    registerGameActions(actions);
    for (const char* kind : {"Admanager", "NativeAdsController", "Admanager_GameScene"})
        if (!components.find(kind)) {
            std::fprintf(stderr, "consumer: %s is not registered\n", kind);
            return 1;
        }

    platform::Engine engine;
    engine.addScene(0, "Menu", [](platform::Engine& e, const platform::SceneInfo&) {
        e.createObject("AdManager").addComponent<Admanager>();
    });
    engine.loadScene(0);
    engine.stepFrames(3);
    if (!engine.findComponent<Admanager>()) {
        std::fprintf(stderr, "consumer: the manager is missing after three frames\n");
        return 1;
    }
    std::printf("consumer: %zu log lines\n", engine.log().lines().size());
    return 0;
}
