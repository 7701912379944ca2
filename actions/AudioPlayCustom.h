#pragma once
// Starts the object's audio source when background music is enabled and the source is silent; never stops
// or restarts a source. Finishes at enter.
#include <string_view>

#include "platform/fsm/fsm.h"
#include "platform/render/audio_source.h"

class AudioPlayCustom : public platform::ComponentAction<platform::AudioSource> {
    PLATFORM_ACTION(AudioPlayCustom)
public:
    static constexpr std::string_view kCategory = "Audio";

    platform::OwnerOrObject gameObject;
    platform::BoolVar isbgmusicenabled;

    template <class V>
    void params(V& p) {
        p("gameObject", gameObject).required();
        p("isbgmusicenabled", isbgmusicenabled);
    }

    void reset() override;
    void enter() override;
};
