/*
 * Places the object in the late pass, leaving its rotation alone.
 */
#include "camera/Follow.h"

using namespace platform;

void Follow::lateUpdate() {
    if (!refs_.check(follow, *this, "follow", 0)) return;
    object().setPosition(follow->position() + Offset);
}
