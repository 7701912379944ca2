#pragma once
// The ad timeline of a run (--timeline FILE.svg|FILE.png): one row per format and network and one per native
// panel, a bar wherever an ad was on screen, marks for load requested, loaded, failed (the error's text as
// the mark's title), shown, closed and paid, bands for the app in the background, the network offline and
// the time scale at 0, and the scenes along the top. The ads' part comes from the networks' own records
// (AdNetworks::moments()); the bands from what the runner samples at each frame boundary.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ads/ad_networks.h"
#include "platform/core/engine.h"

namespace sim {

class TimelineRecorder {
public:
    explicit TimelineRecorder(platform::Engine& engine) : engine_(engine) {}
    // At a frame boundary, after its steps ran: notes the app state, the network, the time scale and the
    // active scene when they changed.
    void sample();
    // The SVG text of the timeline up to now.
    std::string svg() const;
    // PNG or SVG by the name's ending; false with `error` when it cannot be written.
    bool write(const std::filesystem::path& file, std::string& error) const;

    enum class BandKind { Background, Offline, Paused };
    struct Band {
        BandKind kind;
        double start, end;  // end < 0: still open
    };
    struct SceneSpan {
        std::string name;
        double start;
    };

private:
    platform::Engine& engine_;
    std::vector<Band> bands_;
    std::vector<SceneSpan> scenes_;
    bool background_ = false, offline_ = false, paused_ = false;
    int sceneId_ = 0;
};

}  // namespace sim
