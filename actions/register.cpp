/*
 * Adds the action classes included above to a registry that the caller owns, with one call per
 * type. Each type is named at compile time as a template argument, so a new action needs both its
 * header in the include list and its own line in the function. The function keeps no state of its
 * own.
 */
#include "actions/register.h"

#include "actions/AudioPlayCustom.h"
#include "actions/CompareAgentVector3Velocity.h"
#include "actions/CompareAgentVelocityMagnitude.h"
#include "actions/DropdownSetValue.h"
#include "actions/FOV/DynamicVisionConeFov.h"
#include "actions/FadeAudioVolume.h"
#include "actions/FloatDivideGiveValue.h"
#include "actions/NextFrameEvent2.h"
#include "actions/ObjectHasActive.h"
#include "actions/SetParentResetOnExit.h"
#include "actions/SetPositionToSelf.h"
#include "actions/WaitBool.h"

void registerGameActions(platform::ActionRegistry& registry) {
    registry.add<DynamicVisionConeFov>();
    registry.add<CompareAgentVector3Velocity>();
    registry.add<CompareAgentVelocityMagnitude>();
    registry.add<WaitBool>();
    registry.add<NextFrameEvent2>();
    registry.add<ObjectHasActive>();
    registry.add<FloatDivideGiveValue>();
    registry.add<SetPositionToSelf>();
    registry.add<SetParentResetOnExit>();
    registry.add<DropdownSetValue>();
    registry.add<AudioPlayCustom>();
    registry.add<FadeAudioVolume>();
}
