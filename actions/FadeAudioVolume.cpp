/*
 * Splits the work between an action that is done within its enter and a coroutine that carries a
 * longer fade on frame by frame. The two share the field `volume`, which enter must fill before
 * the routine starts.
 */
#include "actions/FadeAudioVolume.h"

using namespace platform;

void FadeAudioVolume::reset() {
    gameObject.setNone();
    fadeTime.setNone();
    fadeVolume.setNone();
}

void FadeAudioVolume::enter() {
    if (AudioSource* source = lookUp(gameObject)) {
        volume = source->getVolume();
        if (fadeTime.value() < kShortestFade)
            source->setVolume(fadeVolume.value());
        else
            startRoutine(VolumeFade(Ref<AudioSource>(source), fadeVolume.value(), fadeTime.value()));
    }
    // Also reached when no audio source was found, so a missing one does not hold up the state.
    finish();
}

Routine FadeAudioVolume::VolumeFade(Ref<AudioSource> audioSource, float endVolume, float fadeDuration) {
    const float startTime = static_cast<float>(engine().time().time);
    for (;;) {
        const float now = static_cast<float>(engine().time().time);
        // Written as a negated "less than" so that a NaN duration ends the routine instead of
        // looping on.
        if (!(now < startTime + fadeDuration)) co_return;
        // Looked up again after each wait, because the source may have gone in between.
        AudioSource* source = audioSource.get();
        if (!source) co_return;
        const float r = (startTime + fadeDuration - now) / fadeDuration;
        // Squaring makes the change quick at first and slow near the end: from 1 to 0 over 2 s,
        // after 1 s r = 0.5, w = 0.25 and the volume is 0.25.
        const float w = r * r;
        source->setVolume((1.0f - w) * endVolume + w * volume);
        if (const AudioSource* watched = cachedComponent()) debugVolume.set(watched->getVolume());
        co_await nextFrame();
    }
}
