/*
 * Start overwrites the engine's target rate once; nothing here restores it.
 */
#include "front_ends/Manager.h"

#include "platform/core/engine.h"

void Manager::start() { engine().time().targetFrameRate = kTargetFrameRate; }
