#pragma once
// Moves the volume of the object's audio source to `fadeVolume`: at once for a `fadeTime` below 0.01 s,
// otherwise along an ease-out curve over `fadeTime` seconds of game time, in the routine VolumeFade that runs
// on the machine's component and goes on after the action has finished and its state has been left.
// Finishes at enter.
//
// The curve: with r the remaining share of the fade (1 down toward 0) and w = r * r, the volume is
// (1 - w) * end + w * start, where start is the action's `volume`, read at each step. The routine ends once
// the fade time has passed without writing the end volume itself (the last step misses it by w). Entering
// again while a fade runs starts another routine and overwrites `volume`, which the earlier routine then
// reads as its start too.
#include <string_view>

#include "platform/fsm/fsm.h"
#include "platform/render/audio_source.h"

class FadeAudioVolume : public platform::ComponentAction<platform::AudioSource> {
    PLATFORM_ACTION(FadeAudioVolume)
public:
    static constexpr std::string_view kCategory = "Audio";
    // Below this fade time the volume jumps.
    static constexpr float kShortestFade = 0.01f;

    platform::OwnerOrObject gameObject;
    platform::FloatVar fadeTime;
    platform::FloatVar fadeVolume;
    platform::FloatVar debugVolume;

    template <class V>
    void params(V& p) {
        p("gameObject", gameObject).required();
        p("fadeTime", fadeTime).tooltip("Audio Stop can make a hard pop sound. A short fade out can fix this glitch.");
        p("fadeVolume", fadeVolume).tooltip("Fade Audio To This Volume.");
        p("debugVolume", debugVolume);
    }

    // The source's volume at the last enter: the start volume of every running fade.
    float volume = 0;

    void reset() override;
    void enter() override;

    // Runs on the machine's component, which owns this action, so the action outlives it; the source may not.
    platform::Routine VolumeFade(platform::Ref<platform::AudioSource> audioSource, float endVolume, float fadeDuration);
};
