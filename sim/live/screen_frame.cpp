/*
 * Writes the JSON messages from which the live page draws, straight into strings. update() runs
 * once per frame and leaves a diff: the model sections whose text changed, the log lines and ad
 * calls added since the last one, and the live values. full() writes everything up to the same
 * point, for a page with no earlier message. Both stop at logSeen_ and callsSeen_, so a full
 * message followed by the later diffs neither repeats nor skips an entry. update() must have run
 * before full() has a model to write.
 */
#include "sim/live/screen_frame.h"

#include <cmath>

#include "platform/ads/ad_networks.h"
#include "platform/services/services.h"

namespace sim::live {

void ScreenFrame::update(platform::Engine& e) {
    platform::screen::buildScreenModel(e, model_);
    // The last frame's sections become previous_ without copying, and the older buffers are
    // overwritten by the next line.
    current_.swap(previous_);
    writeSections(model_, current_);
    diff_.clear();
    diff_ += "{\"full\":false,\"frame\":";
    appendNumber(diff_, int64_t{model_.frame});
    diff_ += ",\"model\":";
    appendModel(diff_, false);
    // Counted once and stored at the end, so the next diff starts where this one stops: with 10
    // seen and 13 lines now, entries 10 to 12 are written and logSeen_ becomes 13.
    const size_t lines = e.log().lines().size();
    const size_t calls = e.system<platform::ads::AdNetworks>().calls().size();
    diff_ += ",\"log\":";
    appendLog(diff_, e, logSeen_, lines);
    diff_ += ",\"calls\":";
    appendCalls(diff_, e, callsSeen_, calls);
    diff_ += ",\"live\":";
    appendLive(diff_, e);
    diff_ += '}';
    logSeen_ = lines;
    callsSeen_ = calls;
}

std::string ScreenFrame::full(platform::Engine& e) const {
    std::string out = "{\"full\":true,\"frame\":";
    appendNumber(out, int64_t{model_.frame});
    out += ",\"model\":";
    appendModel(out, true);
    out += ",\"log\":";
    // Ends at logSeen_, not at the log's present size: a line logged since update() belongs to the
    // next diff and would otherwise arrive twice.
    appendLog(out, e, 0, logSeen_);
    out += ",\"calls\":";
    appendCalls(out, e, 0, callsSeen_);
    out += ",\"live\":";
    appendLive(out, e);
    out += '}';
    return out;
}

// The sections in their parents' order; a parent is opened at its first changed member.
void ScreenFrame::appendModel(std::string& out, bool all) const {
    out += '{';
    bool firstTop = true;
    std::string_view openParent;
    bool firstChild = true;
    for (size_t i = 0; i < kSections; ++i) {
        // Sections are compared as finished text. If none has changed, the model comes out as {}.
        if (!all && current_[i] == previous_[i]) continue;
        const SectionInfo& info = kSectionInfo[i];
        // Closes the open parent when the next written section belongs elsewhere. Sections x (no
        // parent), y and z (parent a), w (parent b) give
        // {"x":..,"a":{"y":..,"z":..},"b":{"w":..}}. Sections of one parent must stand together in
        // kSectionInfo, or its key would be written twice.
        if (openParent != info.parent && !openParent.empty()) out += '}', openParent = {};
        if (!info.parent.empty() && openParent != info.parent) {
            if (!firstTop) out += ',';
            firstTop = false;
            out += '"', out += info.parent, out += "\":{";
            openParent = info.parent;
            firstChild = true;
        }
        if (info.parent.empty()) {
            if (!firstTop) out += ',';
            firstTop = false;
        } else {
            if (!firstChild) out += ',';
            firstChild = false;
        }
        out += '"', out += info.name, out += "\":";
        out += current_[i];
    }
    // The last parent has no following section to close it.
    if (!openParent.empty()) out += '}';
    out += '}';
}

void ScreenFrame::appendLog(std::string& out, platform::Engine& e, size_t from, size_t to) const {
    const auto& lines = e.log().lines();
    out += '[';
    // The range excludes `to`, so equal bounds give an empty list.
    for (size_t i = from; i < to; ++i) {
        const auto& l = lines[i];
        if (i != from) out += ',';
        out += '[';
        // Rounded to milliseconds to keep the message short: 1.23456 becomes 1.235.
        appendNumber(out, std::round(l.realTime * 1000.0) / 1000.0);
        out += ',';
        appendNumber(out, int64_t{l.frame});
        out += l.level == platform::LogLevel::Error ? ",\"error\"," : ",\"info\",";
        appendString(out, l.text);
        out += ']';
    }
    out += ']';
}

void ScreenFrame::appendCalls(std::string& out, platform::Engine& e, size_t from, size_t to) const {
    const auto& calls = e.system<platform::ads::AdNetworks>().calls();
    out += '[';
    for (size_t i = from; i < to; ++i) {
        const auto& c = calls[i];
        if (i != from) out += ',';
        out += '[';
        appendNumber(out, std::round(c.realTime * 1000.0) / 1000.0);
        out += ',';
        appendNumber(out, int64_t{c.frame});
        out += ',';
        appendString(out, platform::ads::networkName(c.network));
        out += ',';
        appendString(out, c.op);
        out += ',';
        // A call without a format still fills the fifth place, so every entry has the same length.
        appendString(out, c.format ? platform::ads::adFormatName(*c.format) : std::string_view());
        out += ']';
    }
    out += ']';
}

void ScreenFrame::appendLive(std::string& out, platform::Engine& e) const {
    auto& services = e.system<platform::Services>();
    auto& ads = e.system<platform::ads::AdNetworks>();
    const platform::LocalDateTime now = services.device().clock().now();
    // Written once a second of the device clock, not once a frame.
    if (now.milliseconds() / 1000 != clockSecond_) {
        // 5999 ms and 6000 ms fall in seconds 5 and 6, so the text is made anew between them; a
        // clock set back also differs and refreshes it. As full() comes through here too and
        // changes these members, it must not overlap with update().
        clockSecond_ = now.milliseconds() / 1000;
        clockText_ = platform::formatDateTime(now);
    }
    out += "{\"timeScale\":";
    appendNumber(out, static_cast<double>(e.time().timeScale));
    out += ",\"network\":";
    appendString(out, platform::reachabilityName(services.device().reachability()));
    out +=
        ads.appState() == platform::ads::AppState::Background ? ",\"app\":\"background\"" : ",\"app\":\"foreground\"";
    out += ",\"clock\":";
    appendString(out, clockText_);
    out += '}';
}

}  // namespace sim::live
