/*
 * Makes one start attempt per enter and finishes even when the look-up yields no source.
 */
#include "actions/AudioPlayCustom.h"

using namespace platform;

void AudioPlayCustom::reset() {
    gameObject.setNone();
    isbgmusicenabled = false;
}

void AudioPlayCustom::enter() {
    AudioSource* source = lookUp(gameObject);
    if (source && !source->isPlaying() && isbgmusicenabled.value()) source->play();
    finish();
}
