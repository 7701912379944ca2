#pragma once
// Runs a scenario in a fresh engine: scenes by build index, the device and ad networks set up, steps between
// frames, every log line printed as it is written, and the failed checks and a summary at the end.
//
// Output columns: real time with 3 decimals and "s" right-aligned in 9, "f" + frame right-aligned in 6,
// two spaces, the level padded to 5, two spaces, the text:
//     "  10.017s  f601  info   Admob Initialization Complete"
// An action a step could not carry out prints in the same columns with the level "step".
#include <atomic>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/engine.h"
#include "sim/monitors.h"
#include "sim/scenario.h"

namespace sim {

// A run longer than this many frames is refused unless the caller raises the limit: about 19 days of game at
// 60 frames a second, some seconds of the machine's time for an empty scene and half an hour for the demo's
// game scene. No value in a file can make a run endless.
inline constexpr int64_t kDefaultMaxFrames = 100'000'000;
// The trace stops the run with an error past this size.
inline constexpr std::uintmax_t kDefaultMaxTraceBytes = std::uintmax_t(100) << 20;
// What a picture shows: the top view of the scene, what the phone's screen shows, or both side by side.
enum class PictureView { Top, Screen, Both };
// "top", "screen", "both"; absent for anything else.
std::optional<PictureView> parsePictureView(std::string_view text);

struct RunOptions {
    bool quiet = false;
    std::optional<double> seconds;    // replaces the scenario's "seconds"
    std::filesystem::path picture;    // empty: none
    std::filesystem::path trace;      // empty: none
    std::optional<bool> threadedAds;  // replaces the scenario's "adCallbacks"
    int64_t maxFrames = kDefaultMaxFrames;
    std::uintmax_t maxTraceBytes = kDefaultMaxTraceBytes;
    std::ostream* progress = nullptr;  // a progress line for long runs (a terminal), rewritten in place
    // Set from a signal handler: the run stops at the next frame boundary and prints the summary so far.
    const volatile std::sig_atomic_t* interrupted = nullptr;
    bool verbose = false;       // also each step as it runs, scene loads and passing checks
    std::filesystem::path out;  // the folder for files that steps write (pictures); empty: the current folder
    PictureView view = PictureView::Top;
    std::filesystem::path screenJson;  // the screen model as JSON; empty: none
    std::filesystem::path timeline;    // the ad timeline of the whole run; empty: none
    // Real times at which the picture and the screen JSON are taken, one file per time with "-T" before the
    // file's extension (atFile); empty: once, at the end, under the names given.
    std::vector<double> at;
    bool allocationCheck = false;                // also when the scenario does not ask for it
    bool stopOnBreach = false;                   // end the run at the first broken invariant (chaos runs)
    std::atomic<int64_t>* frameProbe = nullptr;  // set to the frame count after each frame (a watchdog reads it)
};

// Exit status of a run that was interrupted (as a shell reports SIGINT).
inline constexpr int kInterrupted = 130;

// How many frames the scenario plays with these options, and the step (or "seconds") that makes it that long.
struct RunLength {
    double frames = 0;
    const Step* step = nullptr;  // the step that makes it that long, or null for "seconds"
    std::string key;             // its time key, or "seconds" / "--seconds"
};
RunLength plannedLength(const Scenario& scenario, const RunOptions& options);
// BadInput when the planned run is longer than options.maxFrames.
void checkRunLength(const Scenario& scenario, const RunOptions& options);
// BadInput (naming the option) when an output file cannot be written: a folder, a missing folder, no right
// to write. Missing folders are made only when `makeFolders` is set.
void checkOutputFile(const std::filesystem::path& file, const std::string& option, bool makeFolders);
// The same for a folder that files will be written into.
void checkOutputFolder(const std::filesystem::path& folder, const std::string& option, bool makeFolders);

// "shot.png" at 2.5 s: "shot-2.5.png".
std::filesystem::path atFile(const std::filesystem::path& file, double time);

// Real time at which a run of the scenario ends (the last step's frame plus the seconds run on after it);
// known before the run, since steps fall due by frame and clock alone.
double plannedEnd(const Scenario& scenario, std::optional<double> seconds);

// Bad output options, before anything runs: a time of `at` outside 0..the planned end, an output file that
// cannot be written. The message names the option and what is wrong; nullopt when all is well.
std::optional<std::string> checkOutputs(const RunOptions& options, const Scenario& scenario);

class Runner;
class Trace;
class TimelineRecorder;

// One action kind: its key in a step, the other keys it allows there, its form check and its effect.
struct ActionKind {
    std::string_view name;
    std::vector<std::string_view> extraKeys;
    std::function<void(const Json& body, const JsonPath& path, const StepCheck& check)> validate;
    std::function<void(const Step& step, Runner& runner)> run;
};

// One check kind: its key inside "expect", the other keys it allows there, its form check, and its test,
// which returns what was found instead when the check fails.
struct CheckKind {
    std::string_view name;
    std::vector<std::string_view> extraKeys;
    std::function<void(const Json& expect, const JsonPath& path, const StepCheck& check)> validate;
    std::function<std::optional<std::string>(const Step& step, Runner& runner)> run;
};

const std::vector<ActionKind>& actionKinds();
const std::vector<CheckKind>& checkKinds();
const ActionKind* findActionKind(std::string_view name);
const CheckKind* findCheckKind(std::string_view name);

class Runner {
public:
    Runner(const Scenario& scenario, const Catalog& catalog, RunOptions options, std::ostream& out);
    ~Runner();
    Runner(const Runner&) = delete;
    Runner& operator=(const Runner&) = delete;

    // Plays the whole scenario; 0 when every check held, 1 otherwise, 2 when an output failed on the way,
    // kInterrupted when it was interrupted.
    int run();

    // ---- playing frame by frame (the live page): begin() once, then advance() per frame ----
    // Sets up the engine, loads build index 0 and runs the steps due before the first frame; false when an
    // output cannot be opened (the reason is printed).
    bool begin();
    // One frame, then the steps that are due after it; false when the run must stop (interrupted, the frame
    // limit, an output that failed).
    bool advance();
    // Runs a step now, between frames, as if it were due (an input from the live page).
    void runNow(const Step& step) { runStep(step); }

    int passed() const { return passed_; }
    int failed() const { return static_cast<int>(failures_.size()); }
    const std::vector<std::string>& failures() const { return failures_; }
    // The invariants broken in the run (also counted among the failures).
    const std::vector<Breach>& breaches() const;

    // ---- for the steps ----
    platform::Engine& engine() { return *engine_; }
    const Scenario& scenario() const { return scenario_; }
    const Catalog& catalog() const { return catalog_; }
    // First match in the loaded scenes, active or not; nullptr when there is none.
    platform::SceneObject* findObject(std::string_view path) const;
    // The component of that kind on the object, or (without an object) the first active one in creation order.
    platform::Component* findComponent(std::string_view kind, platform::SceneObject* on) const;
    // An action that could not be carried out: printed at once and counted as a failed check; the run goes on.
    void report(const Step& step, const std::string& text);
    // Something a step met that is legal but probably not meant: printed at once with the level "warn".
    void warn(const Step& step, const std::string& text);
    // " (did you mean \"X\"?)" for an object path that names nothing, from the paths of the loaded objects.
    std::string suggestObject(std::string_view path) const;
    // Where a file a step writes goes: inside RunOptions::out (default the current folder), never beside the
    // scenario. Missing folders inside it are made.
    std::filesystem::path outputFile(const std::string& name) const;
    // A path in the scenario file, from the scenario's folder.
    std::filesystem::path resolve(const std::string& path) const;
    // Index of the first log line a `log` check may match.
    size_t logCursor = 0;
    // A touch that moves on its own over the coming frames.
    struct Drag {
        int finger = 0;
        platform::Vec2 from{0.0f}, to{0.0f};
        int frames = 1;
        bool hold = false;
        int done = 0;  // frames fed so far
    };
    void addDrag(Drag d) { drags_.push_back(d); }
    // Writes a top view of the active scene (PNG or SVG by the name's ending); false with `error` on failure.
    bool writePicture(const std::filesystem::path& file, std::string& error);
    // Writes the picture and the screen JSON the options ask for, as things are now; `time` names the files
    // of an `at` time.
    void capture(std::optional<double> time);

    // "  10.017s  f601" for now.
    std::string stamp() const;

private:
    void runDueSteps();
    // One frame and what follows it; false when the run must stop (interrupted, a limit, a failed output).
    bool stepFrame();
    void showProgress(bool last);
    // After a frame (and before the first): pictures due, then steps due, then the timeline's sample.
    void boundary();
    void captureDue();
    void runStep(const Step& step);
    void feedDrags();
    void printLine(double realTime, int64_t frame, std::string_view level, std::string_view text);

    const Scenario& scenario_;
    const Catalog& catalog_;
    RunOptions options_;
    std::ostream& out_;
    std::unique_ptr<platform::Engine> engine_;
    std::unique_ptr<Trace> trace_;
    std::unique_ptr<TimelineRecorder> timeline_;
    std::unique_ptr<Monitors> monitors_;
    bool stepRan_ = false;     // a step ran since the last frame
    size_t next_ = 0;          // next step to run
    double previousTime_ = 0;  // the previous step's time
    int passed_ = 0;
    std::vector<std::string> failures_;
    std::vector<Drag> drags_;
    std::string stopped_;  // why the run stopped early (an error line); empty while it goes on
    int stopStatus_ = 0;
    double plannedFrames_ = 0;
    int64_t progressAt_ = 0;  // steady-clock milliseconds of the last progress line
    int64_t progressFrame_ = 0;
    std::vector<double> captures_;  // `at` times still to come, in order
};

// Picture of the active scene of an engine (picture.cpp).
bool writeTopView(platform::Engine& engine, const std::filesystem::path& file, std::string& error);
// The top view, the screen or both side by side (picture.cpp).
bool writePicture(platform::Engine& engine, const std::filesystem::path& file, PictureView view, std::string& error);

// Values compared as checks compare them: numbers within `tolerance`, lists and objects member by member.
bool sameValue(const Json& expected, const Json& found, double tolerance);

}  // namespace sim
