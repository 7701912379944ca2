/*
 * Keeps the play state of audio sources without making sound, and logs plays, stops and ends as
 * events. Enabling a source attaches it to the system, disabling stops and detaches it; in
 * between, frameStart moves each playing source forward in real time, and a clip of known length
 * wraps or ends there. At most one of playing_ and paused_ is true at a time.
 */
#include "platform/render/audio_source.h"

#include <algorithm>
#include <cmath>

namespace platform {

void AudioSource::play() {
    if (!object().activeInHierarchy()) {
        engine().log().error("AudioSource on \"" + object().name() + "\": cannot play while its object is inactive");
        return;
    }
    // A restart while playing records another Play with no Stop before it.
    playing_ = true;
    paused_ = false;
    time_ = 0;
    ++playCount_;
    engine().system<AudioSystem>().record(AudioEvent::Kind::Play, *this);
}

void AudioSource::stop() {
    // Read before the flags are cleared: a paused source still records its Stop, an idle one
    // records nothing.
    bool was = playing_ || paused_;
    playing_ = false;
    paused_ = false;
    time_ = 0;
    if (was) engine().system<AudioSystem>().record(AudioEvent::Kind::Stop, *this);
}

void AudioSource::pause() {
    if (!playing_) return;
    playing_ = false;
    paused_ = true;
}

void AudioSource::unPause() {
    if (!paused_) return;
    paused_ = false;
    playing_ = true;
}

// NaN needs its own test because clamp would pass it through, both of its comparisons being false.
void AudioSource::setVolume(float v) { volume = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }

void AudioSource::onEnable() {
    engine().system<AudioSystem>().attach(*this);
    if (playOnAwake) play();
}

void AudioSource::onDisable() {
    stop();
    engine().system<AudioSystem>().detach(*this);
}

void AudioSource::advance(double seconds, double clipLength) {
    if (!playing_) return;
    time_ += seconds;
    if (clipLength <= 0 || time_ < clipLength) return;
    if (loop) {
        // The remainder keeps the overshoot, so a loop does not drift: with a 2 s clip, 1.9 + 0.3
        // = 2.2 becomes 0.2. Wrapping records no event.
        time_ = std::fmod(time_, clipLength);
        return;
    }
    playing_ = false;
    time_ = 0;
    engine().system<AudioSystem>().record(AudioEvent::Kind::End, *this);
}

void AudioSystem::setClipLength(std::string_view clip, double seconds) {
    auto it = std::find_if(lengths_.begin(), lengths_.end(), [&](const ClipLength& c) { return c.clip == clip; });
    if (seconds <= 0 || std::isnan(seconds)) {
        if (it != lengths_.end()) lengths_.erase(it);
        return;
    }
    if (it != lengths_.end())
        it->seconds = seconds;
    else
        lengths_.push_back({std::string(clip), seconds});
}

double AudioSystem::clipLength(std::string_view clip) const {
    for (const auto& c : lengths_)
        if (c.clip == clip) return c.seconds;
    return -1;
}

int AudioSystem::playsOn(std::string_view objectName) const {
    int n = 0;
    for (const auto& e : events_)
        if (e.kind == AudioEvent::Kind::Play && e.object == objectName) ++n;
    return n;
}

void AudioSystem::record(AudioEvent::Kind kind, const AudioSource& source) {
    // The event holds its own copies of the object name and clip, so later changes to the source
    // leave it as it was.
    events_.push_back({kind, source.object().name(), source.clip, engine().time().frameCount});
}

void AudioSystem::attach(AudioSource& s) {
    if (std::find(sources_.begin(), sources_.end(), &s) == sources_.end()) sources_.push_back(&s);
}

void AudioSystem::detach(AudioSource& s) { std::erase(sources_, &s); }

void AudioSystem::frameStart() {
    const double dt = engine().time().unscaledDeltaTime;
    // advance() may record events but never attaches or detaches sources.
    for (AudioSource* s : sources_)
        if (s->isPlaying()) s->advance(dt, lengths_.empty() ? -1 : clipLength(s->clip));
}

}  // namespace platform
