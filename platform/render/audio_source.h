#pragma once
// Audio sources. The headless engine plays nothing; it keeps each source's state (playing, time position,
// volume) exactly as a player would see it, and records every play and stop for tests.
//
// Clip lengths: a clip plays for the length registered with AudioSystem::setClipLength; a clip of unknown
// length plays until it is stopped. A looping clip never ends by itself. The time position advances with real
// time (sound does not slow down with the time scale), at the start of every frame.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/object.h"

namespace platform {

class AudioSource : public Component {
    PLATFORM_COMPONENT(AudioSource)
public:
    std::string clip;
    float volume = 1.0f;  // 0 to 1
    bool loop = false;
    bool playOnAwake = false;

    template <class V>
    void fields(V& v) {
        v("clip", clip);
        v("volume", volume);
        v("loop", loop);
        v("playOnAwake", playOnAwake);
    }

    // Starts the clip from its beginning (also when it is already playing). An empty clip name is still
    // "played": the state machines and scenes only care that the source runs. A source whose object is not
    // active in the hierarchy cannot play: the call logs an error and changes nothing.
    void play();
    void stop();
    // Keeps the time position; play() afterwards starts from the beginning, unPause() resumes.
    void pause();
    void unPause();
    bool isPlaying() const { return playing_; }

    float getVolume() const { return volume; }
    // Clamped to [0, 1]; a NaN becomes 0.
    void setVolume(float v);

    // Seconds into the clip.
    double time() const { return time_; }
    void setTime(double seconds) { time_ = seconds < 0 ? 0 : seconds; }
    // Number of play() calls so far.
    int playCount() const { return playCount_; }

    void onEnable() override;   // plays when playOnAwake
    void onDisable() override;  // stops, as a source on an inactive object falls silent

private:
    friend class AudioSystem;
    void advance(double seconds, double clipLength);

    bool playing_ = false;
    bool paused_ = false;
    double time_ = 0;
    int playCount_ = 0;
};

// What happened to a source, in order, for tests and traces.
struct AudioEvent {
    enum class Kind { Play, Stop, End };
    Kind kind = Kind::Play;
    std::string object;  // the source's object name
    std::string clip;
    int64_t frame = 0;
};

class AudioSystem : public System {
public:
    explicit AudioSystem(Engine& engine) : System(engine) {}

    // A clip's length in seconds; a length of 0 or less makes it unknown again.
    void setClipLength(std::string_view clip, double seconds);
    // Length of a clip, or a negative value when unknown.
    double clipLength(std::string_view clip) const;

    const std::vector<AudioEvent>& events() const { return events_; }
    // Number of recorded plays of sources on objects with that name.
    int playsOn(std::string_view objectName) const;
    void clearEvents() { events_.clear(); }

    void frameStart() override;

private:
    friend class AudioSource;
    struct ClipLength {
        std::string clip;
        double seconds;
    };
    void record(AudioEvent::Kind kind, const AudioSource& source);
    void attach(AudioSource& s);
    void detach(AudioSource& s);

    std::vector<ClipLength> lengths_;
    std::vector<AudioSource*> sources_;  // enabled sources
    std::vector<AudioEvent> events_;
};

}  // namespace platform
