/*
 * Plays a scenario in an engine frame by frame and reports what passed and failed. begin builds
 * the engine and handles the boundary before the first frame; each advance then steps one frame
 * and handles the next boundary, where due captures, due steps and the timeline sample happen in
 * that order. Failed checks, actions that could not be carried out and monitor breaches gather in
 * one list, which decides the exit status unless a stop status overrides it. The planning and
 * checking functions work from the scenario and options alone, without an engine. Methods that use
 * the engine need begin first.
 */
#include "sim/runner.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <system_error>

#include "alloc_count/alloc_count.h"
#include "platform/ads/ad_networks.h"
#include "platform/input/input.h"
#include "platform/screen/screen_json.h"
#include "platform/services/services.h"
#include "sim/field_io.h"
#include "sim/suggest.h"
#include "sim/timeline.h"
#include "sim/trace.h"

namespace sim {

using platform::SceneObject;

namespace {
// Clock comparisons tolerate the rounding of summed frame durations (as the engine's own waits do).
constexpr double kEpsilon = 1e-9;

// Whether a step falls due at the frame boundary after `frame` frames, `now` seconds; `when` is its time.
bool stepDue(const Step& s, int64_t frame, double now, double previous, double& when) {
    // At is held back to the previous step's time, so a step listed later is not dated earlier.
    // After counts from the previous step's due time, not from the frame it ran in, so rounding to
    // frames does not add up. With 0.02 s frames, two steps of "after 0.05" are due at 0.05 and
    // 0.10 and run at 0.06 and 0.10; counted from the frame, the second would wait until 0.12.
    switch (s.when) {
        case Step::When::Frame: when = now; return frame >= static_cast<int64_t>(s.amount);
        case Step::When::At: when = std::max(s.amount, previous); return now + kEpsilon >= when;
        case Step::When::After: when = previous + s.amount; return now + kEpsilon >= when;
    }
    return false;
}

// "2.5", "3", "0.017": seconds to the millisecond, without trailing zeros.
std::string seconds(double t) {
    // Three decimals put a point in the text, so stripping zeros stops there and cannot eat those
    // of a whole number: 10 becomes "10.000", then "10." and "10". A tiny negative such as -0.0001
    // ends as "-0", which is turned into "0".
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.3f", t);
    std::string s = buf;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s == "-0" ? "0" : s;
}

// Why a file cannot be written there, or nullopt. Nothing is created: the nearest folder that exists must
// be a writable folder (the writers create the folders below it).
std::optional<std::string> unwritable(const std::filesystem::path& file) {
    namespace fs = std::filesystem;
    // With an error code the queries do not throw; one that fails counts as false and the next
    // test decides.
    std::error_code ec;
    if (fs::is_directory(file, ec)) return "is a folder";
    if (fs::exists(file, ec))
        return ::access(file.c_str(), W_OK) == 0 ? std::nullopt : std::optional<std::string>("cannot be written");
    fs::path dir = file.parent_path();
    while (!dir.empty() && !fs::exists(dir, ec)) dir = dir.parent_path() == dir ? fs::path() : dir.parent_path();
    // A relative path of which no folder exists runs out of parents: "a/b/x.png" goes to "a/b",
    // "a" and then nothing, which stands for the working folder.
    if (dir.empty()) dir = ".";
    if (!fs::is_directory(dir, ec)) return dir.string() + " is not a folder";
    // Making an entry in a folder takes both the write and the search permission.
    if (::access(dir.c_str(), W_OK | X_OK) != 0) return "the folder " + dir.string() + " cannot be written";
    return std::nullopt;
}

// The comparison is exact, so ".PNG" is not accepted.
bool isPictureFile(const std::filesystem::path& file) {
    return file.extension() == ".png" || file.extension() == ".svg";
}

}  // namespace

std::optional<PictureView> parsePictureView(std::string_view text) {
    if (text == "top") return PictureView::Top;
    if (text == "screen") return PictureView::Screen;
    if (text == "both") return PictureView::Both;
    return std::nullopt;
}

// Puts the time between stem and extension and keeps the folder: "out/run.png" at 2.5 gives
// "out/run-2.5.png".
std::filesystem::path atFile(const std::filesystem::path& file, double time) {
    std::filesystem::path out = file;
    out.replace_filename(file.stem().string() + "-" + seconds(time) + file.extension().string());
    return out;
}

// Replays only the clock and the step times. With 0.5 s frames, a last step at 1.2 and 0.6 extra
// seconds, the step runs at 1.5, the target is 2.1 and the end is 2.5. It takes one turn per
// frame, so its cost grows with the run; plannedLength gets its count by arithmetic instead.
double plannedEnd(const Scenario& scenario, std::optional<double> extraSeconds) {
    double now = 0, previous = 0;
    int64_t frame = 0;
    size_t next = 0;
    auto runDue = [&] {
        for (double when = 0; next < scenario.steps.size(); ++next) {
            if (!stepDue(scenario.steps[next], frame, now, previous, when)) return;
            previous = std::max(previous, when);
        }
    };
    // The same sums as the engine's clock, so that the end is the runner's to the last bit.
    runDue();
    while (next < scenario.steps.size()) {
        ++frame;
        now += scenario.frameTime;
        runDue();
    }
    const double extra = extraSeconds ? *extraSeconds : scenario.seconds;
    if (extra > 0)
        for (const double until = now + extra; now + kEpsilon < until;) now += scenario.frameTime;
    return now;
}

// Returns the first problem found, or nullopt. It writes nothing, so it can come before the run
// and spare a long one that could not save its result.
std::optional<std::string> checkOutputs(const RunOptions& options, const Scenario& scenario) {
    if (!options.picture.empty() && !isPictureFile(options.picture))
        return "--picture " + options.picture.string() + ": a picture is a .png or an .svg file";
    if (!options.timeline.empty() && !isPictureFile(options.timeline))
        return "--timeline " + options.timeline.string() + ": a timeline is a .png or an .svg file";
    if (!options.at.empty()) {
        if (options.picture.empty() && options.screenJson.empty())
            return "--at: there is no --picture or --screen-json to take at that time";
        const double end = plannedEnd(scenario, options.seconds);
        // The test is written as !(t >= 0) so that a NaN, which fails every comparison, is refused
        // as well. The end gets the same tolerance as the captures themselves.
        for (double t : options.at)
            if (!(t >= 0) || t > end + kEpsilon)
                return "--at " + seconds(t) + ": outside the run, which lasts from 0 to " + seconds(end) + " s";
    }
    struct Output {
        const char* option;
        const std::filesystem::path& file;
        // Whether --at makes one file per time out of this option. A timeline covers the whole run
        // and stays one file.
        bool timed;
    };
    for (const Output& o :
         {Output{"--picture", options.picture, true}, Output{"--screen-json", options.screenJson, true},
          Output{"--timeline", options.timeline, false}}) {
        if (o.file.empty()) continue;
        std::vector<std::filesystem::path> files;
        // With --at the given name itself is not written, so the names with the times in them are
        // the ones to test.
        if (o.timed && !options.at.empty())
            for (double t : options.at) files.push_back(atFile(o.file, t));
        else
            files.push_back(o.file);
        for (const auto& f : files)
            if (auto why = unwritable(f)) return std::string(o.option) + " " + f.string() + ": " + *why;
    }
    return std::nullopt;
}

// Only stores its arguments. The engine, trace and monitors do not exist until begin makes them.
Runner::Runner(const Scenario& scenario, const Catalog& catalog, RunOptions options, std::ostream& out)
    : scenario_(scenario), catalog_(catalog), options_(std::move(options)), out_(out) {}

Runner::~Runner() {
    // The engine's objects may still log from their removal hooks; nobody prints them any more.
    if (engine_) engine_->log().setListener(nullptr);
}

void Runner::printLine(double realTime, int64_t frame, std::string_view level, std::string_view text) {
    char head[64];
    // The level is a view without a terminating null, so its length is passed as the precision.
    // The text goes straight to the stream and is therefore not limited by the size of `head`.
    std::snprintf(head, sizeof head, "%8.3fs%6s  %-5.*s  ", realTime, ("f" + std::to_string(frame)).c_str(),
                  static_cast<int>(level.size()), level.data());
    out_ << head << text << '\n';
}

std::string Runner::stamp() const {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.3fs f%lld", engine_->time().unscaledTime,
                  static_cast<long long>(engine_->time().frameCount));
    return buf;
}

SceneObject* Runner::findObject(std::string_view path) const { return engine_->findPath(path); }

// Given an object, it looks there only, even if that object is inactive. Otherwise the first
// living, active object in the engine's order that has the component wins; null means none has it.
platform::Component* Runner::findComponent(std::string_view kind, SceneObject* on) const {
    if (on) return on->getComponent(kind);
    for (auto& o : engine_->allObjects()) {
        if (!o->alive() || !o->activeInHierarchy()) continue;
        if (platform::Component* c = o->getComponent(kind)) return c;
    }
    return nullptr;
}

void Runner::report(const Step& step, const std::string& text) {
    // substr(5) drops the first five characters of the step's name, so the name needs at least
    // five; with fewer, substr throws.
    printLine(engine_->time().unscaledTime, engine_->time().frameCount, "step",
              step.name().substr(5) + " " + step.kind + ": " + text);
    // An action that could not be carried out is a failed check: the run goes on, but it does not pass.
    std::string line = step.name() + " failed at " + stamp() + ": " + Json{{step.kind, step.body}}.dump() + ": " + text;
    // The trace has to read the line before it is moved into the failure list.
    if (trace_) trace_->note(line);
    failures_.push_back(std::move(line));
}

// Unlike report, this adds nothing to the failures, so a warning leaves the exit status alone.
void Runner::warn(const Step& step, const std::string& text) {
    printLine(engine_->time().unscaledTime, engine_->time().frameCount, "warn",
              step.name().substr(5) + " " + step.kind + ": " + text);
    if (trace_) trace_->note("warning: " + step.name() + " " + step.kind + ": " + text);
}

// Inactive objects are offered too; only dead ones are left out.
std::string Runner::suggestObject(std::string_view path) const {
    std::vector<std::string> paths;
    for (auto& o : engine_->allObjects())
        if (o->alive()) paths.push_back(objectPath(*o));
    return didYouMean(path, paths);
}

// The root is taken off the name, so an absolute one still lands under the output folder:
// "/a/b.png" with the folder "out" gives "out/a/b.png". An error in making the folders is not
// reported here; the path is returned all the same, and the caller's own write has to notice.
std::filesystem::path Runner::outputFile(const std::string& name) const {
    const std::filesystem::path folder = options_.out.empty() ? std::filesystem::path(".") : options_.out;
    std::filesystem::path file = (folder / std::filesystem::path(name).relative_path()).lexically_normal();
    std::error_code ec;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    return file;
}

// Relative paths count from the scenario's folder, not from the working folder. Unlike outputFile,
// it creates nothing.
std::filesystem::path Runner::resolve(const std::string& path) const {
    std::filesystem::path p(path);
    return p.is_absolute() ? p : (scenario_.folder / p).lexically_normal();
}

// Draws the top view whatever view the options name; capture calls the free function of the same
// name, which takes the view.
bool Runner::writePicture(const std::filesystem::path& file, std::string& error) {
    return writeTopView(*engine_, file, error);
}

bool Runner::begin() {
    engine_ = std::make_unique<platform::Engine>();
    platform::Engine& e = *engine_;
    e.setFrameDuration(scenario_.frameTime);
    e.time().fixedDeltaTime = scenario_.fixedStep;
    e.screen() = {scenario_.screenWidth, scenario_.screenHeight};
    // The listener holds `this`, which is why the destructor takes it off before the engine goes.
    e.log().setListener([this](const platform::LogLine& l) {
        if (!options_.quiet)
            printLine(l.realTime, l.frame, l.level == platform::LogLevel::Error ? "error" : "info", l.text);
    });

    // The systems the scenario sets up exist before the first frame, in a fixed order.
    auto& services = e.system<platform::Services>();
    if (scenario_.clock) services.device().clock().set(*scenario_.clock);
    if (scenario_.network) services.device().setReachability(*scenario_.network);
    if (!scenario_.store.empty()) services.store().preset(scenario_.store);
    auto& ads = e.system<platform::ads::AdNetworks>();
    // A value from the options wins over the scenario's own; the scenario decides only when the
    // option was not given.
    ads.setThreaded(options_.threadedAds.value_or(scenario_.threadedAds));
    if (scenario_.ads) ads.configure(*scenario_.ads);
    e.system<platform::Input>();

    // A scene's position in the scenario is its index in the engine, so loadScene(0) starts with
    // the first one listed.
    for (size_t i = 0; i < scenario_.scenes.size(); ++i)
        e.addScene(static_cast<int>(i), scenario_.scenes[i].name, sceneBuilder(scenario_.scenes[i], catalog_));

    // Opened before the first scene loads, so a trace that cannot be written ends the run with
    // status 2 before any frame.
    if (!options_.trace.empty()) {
        trace_ = std::make_unique<Trace>(e, options_.trace, options_.maxTraceBytes);
        if (!trace_->ok()) {
            out_ << options_.trace.string() << ": cannot be written\n";
            stopStatus_ = 2;
            return false;
        }
    }
    // Needed only for the share shown by the progress bar.
    plannedFrames_ = plannedLength(scenario_, options_).frames;

    // Sorted and without equal times, so captureDue need only look at the front.
    captures_ = options_.at;
    std::sort(captures_.begin(), captures_.end());
    captures_.erase(std::unique(captures_.begin(), captures_.end()), captures_.end());

    if (!options_.timeline.empty()) timeline_ = std::make_unique<TimelineRecorder>(e);
    // Either the scenario or the options can turn the allocation check on. stepFrame uses the
    // monitors without a null test, so they have to exist before the first frame.
    monitors_ =
        std::make_unique<Monitors>(e, scenario_.invariantsOff, scenario_.allocationCheck || options_.allocationCheck);
    e.loadScene(0);
    // Steps and captures due at time 0 happen here, before the engine has stepped once.
    boundary();
    return true;
}

void Runner::boundary() {
    // The pictures come first: they show what the frame drew, before the boundary's steps change it.
    captureDue();
    runDueSteps();
    // Sampled last, so the timeline holds the state that this boundary's steps left behind.
    if (timeline_) timeline_->sample();
}

// False means that the run must end. The boundary is then skipped, even if the engine did step, as
// after a breach that stops the run.
bool Runner::advance() {
    if (!stepFrame()) return false;
    boundary();
    return true;
}

// The status is the stop status when that is set, otherwise 1 if anything failed and 0 if nothing
// did.
int Runner::run() {
    if (!begin()) {
        out_ << "0 passed, 0 failed\n";
        return stopStatus_;
    }
    platform::Engine& e = *engine_;
    bool going = true;
    while (going && next_ < scenario_.steps.size()) going = advance();
    // The extra time counts from the frame in which the last step ran, in real time, so a changed
    // time scale does not stretch it. A value in the options replaces the scenario's, even when it
    // is zero.
    double extra = options_.seconds ? *options_.seconds : scenario_.seconds;
    if (going && extra > 0) {
        double until = e.time().unscaledTime + extra;
        while (going && e.time().unscaledTime + kEpsilon < until) going = advance();
    }
    // A nonzero progressAt_ means that the bar's clock was started. Runs too short for that get no
    // closing line.
    if (options_.progress && progressAt_ != 0) showProgress(true);

    // A run that was cut short writes neither its timeline nor the final picture.
    if (going) {
        if (timeline_) {
            std::string error;
            if (!timeline_->write(options_.timeline, error)) {
                out_ << options_.timeline.string() << ": " << error << '\n';
                stopStatus_ = 2;
            }
        }
        // Without --at, the single capture shows the end of the run. Captures still in the list
        // were not reached, and each is reported instead of being dropped silently.
        if (options_.at.empty()) capture(std::nullopt);
        for (double t : captures_) out_ << "--at " << seconds(t) << ": after the end of the run, nothing taken\n";
    }
    if (!stopped_.empty()) out_ << stopped_ << '\n';
    for (auto& f : failures_) out_ << f << '\n';
    out_ << passed_ << " passed, " << failures_.size() << " failed\n";
    if (stopStatus_ != 0) return stopStatus_;
    return failures_.empty() ? 0 : 1;
}

// The function returns a reference, so before begin it needs an empty list that outlives the call.
const std::vector<Breach>& Runner::breaches() const {
    static const std::vector<Breach> none;
    return monitors_ ? monitors_->breaches() : none;
}

bool Runner::stepFrame() {
    platform::Engine& e = *engine_;
    // Looked at between frames only, so an interruption leaves the last frame complete and the
    // stamp names it.
    if (options_.interrupted && *options_.interrupted) {
        stopped_ = "interrupted at " + stamp() + "; the checks so far:";
        stopStatus_ = kInterrupted;
        return false;
    }
    // The planned length was checked before the run; this only guards what no plan foresaw.
    if (e.time().frameCount >= options_.maxFrames) {
        stopped_ = "stopped at " + stamp() + ": the run reached the limit of " + std::to_string(options_.maxFrames) +
                   " frames (--max-frames raises it)";
        stopStatus_ = 2;
        return false;
    }
    // Taken before feedDrags, which removes a drag as it feeds its last touch; that frame still
    // has input and must not count as steady.
    const bool dragging = !drags_.empty();
    feedDrags();
    const int sceneBefore = e.activeScene().id;
    // A frame in which something happened (a log line, an ad call, a callback queued or delivered) may
    // allocate; only the others count as steady state for the allocation monitor.
    auto* ads = e.findSystem<platform::ads::AdNetworks>();
    // Folds the number of calls and the number of waiting callbacks into one value. The large
    // factor keeps opposite changes from cancelling out: one more call and one callback fewer
    // still moves it by 1000002.
    auto adActivity = [ads] {
        return ads ? ads->calls().size() * 1000003u + static_cast<size_t>(ads->pendingCallbacks()) : 0u;
    };
    const size_t linesBefore = e.log().lines().size();
    const size_t adsBefore = adActivity();
    // Read right around the engine's step, so the runner's own printing and tracing are not
    // counted against the frame.
    const uint64_t allocsBefore = alloc_count::allocations();
    e.step();
    const uint64_t allocs = alloc_count::allocations() - allocsBefore;
    const bool eventful = e.log().lines().size() != linesBefore || adActivity() != adsBefore;
    // Relaxed order is enough because only the number itself is handed over; no other data is
    // published with it.
    if (options_.frameProbe) options_.frameProbe->store(e.time().frameCount, std::memory_order_relaxed);
    // The breach list keeps growing, so its old size marks where this frame's new ones begin.
    // Without it each old breach would be counted as a failure again on every frame.
    const size_t seen = monitors_->breaches().size();
    monitors_->afterFrame(allocs, !stepRan_ && !dragging && !eventful);
    // Set by a step at the boundary before this frame, and cleared only after the monitors have
    // used it.
    stepRan_ = false;
    for (size_t i = seen; i < monitors_->breaches().size(); ++i) {
        std::string line = monitors_->breaches()[i].line();
        if (!options_.quiet) out_ << line << '\n';
        if (trace_) trace_->note(line);
        failures_.push_back(std::move(line));
    }
    // The stop status stays as it is: the breach is already among the failures, so run returns 1.
    if (options_.stopOnBreach && !monitors_->breaches().empty()) return false;
    if (options_.verbose && e.activeScene().id != sceneBefore)
        printLine(
            e.time().unscaledTime, e.time().frameCount, "scene",
            "loaded \"" + e.activeScene().name + "\" (build index " + std::to_string(e.activeScene().buildIndex) + ")");
    if (trace_ && !trace_->frame()) {
        stopped_ = options_.trace.string() + ": " + trace_->error();
        stopStatus_ = 2;
        return false;
    }
    // True once every 1024 frames, which spares the other frames a look at the wall clock.
    if (options_.progress && (e.time().frameCount & 1023) == 0) showProgress(false);
    return true;
}

void Runner::showProgress(bool last) {
    using namespace std::chrono;
    const int64_t now = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    const int64_t frame = engine_->time().frameCount;
    if (progressAt_ == 0) {
        // The first call only starts the clock, so that short runs print nothing.
        progressAt_ = now;
        progressFrame_ = frame;
        return;
    }
    // Between the first call and the last, at most one line per quarter second.
    if (!last && now - progressAt_ < 250) return;
    // The speed since the last line, not since the start: 2048 frames in 500 ms show as 4096
    // frames/s. If no time has passed it shows 0 instead of dividing by zero.
    const double fps =
        now > progressAt_ ? (frame - progressFrame_) * 1000.0 / static_cast<double>(now - progressAt_) : 0;
    progressAt_ = now;
    progressFrame_ = frame;
    // Held at 1 so that the bar cannot overflow its 30 places, whose padding would otherwise get a
    // negative count. A share of 0.5 fills 15 of them.
    const double share = plannedFrames_ > 0 ? std::min(1.0, static_cast<double>(frame) / plannedFrames_) : 1.0;
    constexpr int kWidth = 30;
    const int filled = static_cast<int>(share * kWidth);
    // The leading carriage return makes each line overwrite the one before; only the last one
    // moves on with a newline.
    char line[160];
    std::snprintf(line, sizeof line, "\r[%s%s] %5.1f%%  game %.1fs  f%lld  %.0f frames/s",
                  std::string(filled, '#').c_str(), std::string(kWidth - filled, ' ').c_str(), share * 100.0,
                  engine_->time().time, static_cast<long long>(frame), fps);
    *options_.progress << line << (last ? "\n" : "") << std::flush;
}

RunLength plannedLength(const Scenario& scenario, const RunOptions& options) {
    // Mirrors runDueSteps: real time is frames times the frame time, whatever the time scale.
    const double dt = scenario.frameTime;
    RunLength length;
    // The count is a double, so a huge time in a step gives a huge number to compare with the
    // limit, not an integer overflow. With 0.5 s frames, "at 1.2" ends at frame 3 and "after 1"
    // then falls due at 2.2, in frame 5.
    double frames = 0, previous = 0;
    for (const Step& s : scenario.steps) {
        double at = frames;
        switch (s.when) {
            case Step::When::Frame:
                at = std::max(frames, s.amount);
                // A step given by frame still moves the time forward, because a following "after"
                // counts from it.
                previous = std::max(previous, at * dt);
                break;
            case Step::When::At:
                previous = std::max(previous, s.amount);
                // Rounds up to the first frame that reaches the time. The small subtraction keeps
                // a quotient such as 3.0000000000001 at 3 frames where ceil alone would say 4.
                at = std::max(frames, std::ceil(previous / dt - kEpsilon));
                break;
            case Step::When::After:
                previous += s.amount;
                at = std::max(frames, std::ceil(previous / dt - kEpsilon));
                break;
        }
        // Only a step that makes the run longer is remembered, so that checkRunLength can point at
        // the one that sets the length.
        if (at > frames) {
            frames = at;
            length.step = &s;
            length.key = s.when == Step::When::Frame ? "frame" : s.when == Step::When::At ? "at" : "after";
        }
    }
    const double extra = options.seconds ? *options.seconds : scenario.seconds;
    if (extra > 0) {
        frames += std::ceil(extra / dt - kEpsilon);
        // Extra time comes last and so takes the blame from the steps; `key` tells whether it came
        // from the options or from the scenario.
        length.step = nullptr;
        length.key = options.seconds ? "--seconds" : "seconds";
    }
    length.frames = frames;
    return length;
}

void checkRunLength(const Scenario& scenario, const RunOptions& options) {
    const RunLength length = plannedLength(scenario, options);
    // A run of exactly the limit is allowed: stepFrame refuses only the frame after it.
    if (length.frames <= static_cast<double>(options.maxFrames)) return;
    char frames[32];
    // Four significant digits keep even an enormous count short: 1234567 prints as 1.235e+06.
    std::snprintf(frames, sizeof frames, "%.4g", length.frames);
    const std::string why = "the run would last " + std::string(frames) + " frames of " +
                            platform::numberText(scenario.frameTime) + " s, more than the limit of " +
                            std::to_string(options.maxFrames) + " (--max-frames raises it)";
    // The error names the place to change: the option, the scenario's own `seconds`, or the step,
    // by its line when that is known and by its path otherwise.
    if (length.key == "--seconds") throw BadInput("--seconds", "", why);
    if (!length.step) throw BadInput(scenario.file, length.key, why);
    const Step& s = *length.step;
    throw BadInput(scenario.file, s.line > 0 ? std::to_string(s.line) : s.path.str(),
                   "step " + std::to_string(s.number) + ": " + length.key + ": " + why);
}

void checkOutputFolder(const std::filesystem::path& folder, const std::string& option, bool makeFolders) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Throws on each call, so each test below may rely on the ones before it having held.
    auto fail = [&](const std::string& m) { throw BadInput(option, "", folder.string() + ": " + m); };
    if (!fs::exists(folder, ec)) {
        if (!makeFolders) fail("no such folder (--make-folders creates it)");
        fs::create_directories(folder, ec);
        if (ec) fail("cannot be created: " + ec.message());
    }
    if (!fs::is_directory(folder, ec)) fail("is not a folder");
    // errno still belongs to the failed access call, so no other system call may come between the
    // two.
    if (::access(folder.c_str(), W_OK) != 0) fail("cannot be written: " + std::generic_category().message(errno));
}

void checkOutputFile(const std::filesystem::path& file, const std::string& option, bool makeFolders) {
    namespace fs = std::filesystem;
    const std::string name = file.string();
    auto fail = [&](const std::string& m) { throw BadInput(option, "", name + ": " + m); };
    std::error_code ec;
    if (fs::is_directory(file, ec)) fail("is a folder; name a file in it");
    // A bare name such as "run.json" has no parent path, and an empty path would not pass the
    // folder tests.
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    if (!fs::exists(folder, ec)) {
        if (!makeFolders) fail("the folder " + folder.string() + " does not exist (--make-folders creates it)");
        fs::create_directories(folder, ec);
        if (ec) fail("cannot create the folder " + folder.string() + ": " + ec.message());
    }
    if (!fs::is_directory(folder, ec)) fail(folder.string() + " is not a folder");
    // An existing file must itself be writable. For a new one it is the folder that counts, since
    // the file is yet to be made there.
    if (fs::exists(file, ec) ? ::access(file.c_str(), W_OK) != 0 : ::access(folder.c_str(), W_OK) != 0)
        fail("cannot be written: " + std::generic_category().message(errno));
}

void Runner::captureDue() {
    const double now = engine_->time().unscaledTime;
    // One frame can pass several times: with 0.5 s frames, 0.1 and 0.4 are both taken at 0.5. Each
    // file is named after the time asked for, not the clock.
    while (!captures_.empty() && now + kEpsilon >= captures_.front()) {
        capture(captures_.front());
        captures_.erase(captures_.begin());
    }
}

// Without a time the files keep their plain names. A file that cannot be written sets the status
// to 2, but the run goes on.
void Runner::capture(std::optional<double> time) {
    auto name = [&](const std::filesystem::path& f) { return time ? atFile(f, *time) : f; };
    if (!options_.picture.empty()) {
        std::string error;
        const auto file = name(options_.picture);
        // The qualification is needed: inside the class, the plain name would find the member
        // function, which has no view argument.
        if (!sim::writePicture(*engine_, file, options_.view, error)) {
            out_ << file.string() << ": " << error << '\n';
            stopStatus_ = 2;
        }
    }
    if (!options_.screenJson.empty()) {
        const auto file = name(options_.screenJson);
        platform::screen::ScreenModel model;
        platform::screen::buildScreenModel(*engine_, model);
        std::ofstream json(file, std::ios::binary | std::ios::trunc);
        json << platform::screen::toJson(model).dump() << '\n';
        // Flushed before the test, because a write error may appear only when the buffer is sent
        // out. A file that did not open fails here too.
        if (!json.flush()) {
            out_ << file.string() << ": cannot be written\n";
            stopStatus_ = 2;
        }
    }
}

void Runner::runDueSteps() {
    const platform::Time& t = engine_->time();
    while (next_ < scenario_.steps.size()) {
        const Step& s = scenario_.steps[next_];
        double when = 0;
        // Stops at the first step that is not due, so no step overtakes one listed before it.
        // Several can run at the same boundary.
        if (!stepDue(s, t.frameCount, t.unscaledTime, previousTime_, when)) return;
        // Keeps the due time, not the clock, which is what a later "after" is measured from.
        previousTime_ = std::max(when, previousTime_);
        ++next_;
        runStep(s);
    }
}

void Runner::runStep(const Step& step) {
    // Set before the empty kind returns, so a step that only waits also takes the next frame out
    // of the steady ones.
    stepRan_ = true;
    if (step.kind.empty()) return;
    if (!step.check) {
        if (options_.verbose)
            printLine(engine_->time().unscaledTime, engine_->time().frameCount, "step",
                      step.name().substr(5) + " " + step.kind + " " + step.body.dump());
        // Nothing is returned by the action here; a failure is counted when report is called.
        if (const ActionKind* k = findActionKind(step.kind)) k->run(step, *this);
        if (trace_) trace_->note(step.name() + " " + step.kind);
        return;
    }
    const CheckKind* k = findCheckKind(step.kind);
    // A check returns nothing when it holds and a text when it does not. A kind that is not known
    // becomes a failure, so a check cannot be skipped unnoticed.
    std::optional<std::string> found = k ? k->run(step, *this) : std::optional<std::string>("no such check");
    if (!found) {
        ++passed_;
        if (options_.verbose)
            printLine(engine_->time().unscaledTime, engine_->time().frameCount, "pass",
                      step.name() + " " + step.body.dump());
        if (trace_) trace_->note(step.name() + " passed: " + step.body.dump());
        return;
    }
    std::string line = step.name() + " failed at " + stamp() + ": " + step.body.dump() + ": " + *found;
    failures_.push_back(line);
    if (trace_) trace_->note(line);
}

void Runner::feedDrags() {
    if (drags_.empty()) return;
    auto& in = engine_->system<platform::Input>();
    for (auto& d : drags_) {
        platform::TouchInput t;
        t.fingerId = d.finger;
        // With 3 frames the finger goes down at `from`, moves to 1/3, 2/3 and all of the way, and
        // is lifted in a fifth frame. The division is reached only with `done` from 1 up to
        // `frames`, so `frames` is not zero there.
        if (d.done == 0) {
            t.phase = platform::TouchPhase::Began;
            t.position = d.from;
        } else if (d.done <= d.frames) {
            t.phase = platform::TouchPhase::Moved;
            t.position = d.from + (d.to - d.from) * (static_cast<float>(d.done) / static_cast<float>(d.frames));
        } else {
            t.phase = platform::TouchPhase::Ended;
            t.position = d.to;
        }
        in.setTouch(t);
        ++d.done;
    }
    // A held drag stays down (the engine carries it as stationary); an ended one is done.
    std::erase_if(drags_, [](const Drag& d) { return d.done > d.frames + (d.hold ? 0 : 1); });
}

// The tolerance covers numbers at any depth and includes its limit: with 0.01, [1, 2] matches
// [1.005, 2]. Integers and floats compare by value, so 1 matches 1.0.
bool sameValue(const Json& expected, const Json& found, double tolerance) {
    if (expected.is_number() && found.is_number())
        return std::fabs(expected.get<double>() - found.get<double>()) <= tolerance;
    if (expected.is_array() && found.is_array()) {
        if (expected.size() != found.size()) return false;
        for (size_t i = 0; i < expected.size(); ++i)
            if (!sameValue(expected[i], found[i], tolerance)) return false;
        return true;
    }
    if (expected.is_object() && found.is_object()) {
        // With equal sizes, finding each expected key also proves that there are no extra ones; an
        // object with more keys than expected does not match.
        if (expected.size() != found.size()) return false;
        for (auto it = expected.begin(); it != expected.end(); ++it) {
            auto f = found.find(it.key());
            if (f == found.end() || !sameValue(*it, *f, tolerance)) return false;
        }
        return true;
    }
    // Strings, booleans, null and pairs of different types are left, and these must be exactly
    // equal.
    return expected == found;
}

}  // namespace sim
