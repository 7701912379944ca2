/*
 * Adds each front-end component type to the registry by its own call; a new kind needs an add line
 * and its header here.
 */
#include "front_ends/register.h"

#include "front_ends/Admanager_GameScene.h"
#include "front_ends/Admanager_MainMenu.h"
#include "front_ends/ExternalLinks.h"
#include "front_ends/Manager.h"
#include "front_ends/NoAdPopUpManager.h"

void registerFrontEnds(platform::ComponentRegistry& registry) {
    registry.add<Admanager_GameScene>();
    registry.add<Admanager_MainMenu>();
    registry.add<NoAdPopUpManager>();
    registry.add<ExternalLinks>();
    registry.add<Manager>();
}
