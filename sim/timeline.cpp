/*
 * Draws a chart of ad activity over unscaled engine time, as SVG text or as a cairo picture.
 * Repeated sample() calls turn engine state into bands and scene starts, while the ad moments are
 * read from AdNetworks only when a chart is asked for. A Builder then assigns each moment to a row
 * and lays everything out as an ordered list of Prims, which toSvg and toCairo each paint from
 * first to last. What is added later therefore covers what came before, and anything new in Prim
 * has to be handled by both painters. Drawing leaves the recorded data unchanged, so a chart can
 * be made in the middle of a run.
 */
#include "sim/timeline.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <utility>

#include "platform/services/services.h"
#include "sim/picture_file.h"

namespace sim {

using platform::Color;
using platform::ads::AdFormat;
using platform::ads::AdMoment;
using platform::ads::Network;

namespace {

// ---- a small drawing list that both the SVG text and the cairo picture are made from ----

struct Prim {
    // Both painters switch on this kind, so a new one needs a case in toSvg, in toCairo and in the
    // meaning of x, y, w and h.
    enum class Kind { Rect, Line, Circle, Polygon, Text };
    Kind kind = Kind::Rect;
    double x = 0, y = 0, w = 0, h = 0;              // rect; line: to (w, h); circle: radius w
    std::vector<std::pair<double, double>> points;  // polygon
    // Alpha 0 means "do not paint". A Prim with neither colour set is invisible, so each helper
    // has to set at least one.
    Color fill{0, 0, 0, 0}, stroke{0, 0, 0, 0};
    double strokeWidth = 1;
    bool dashed = false;
    std::string text;
    double size = 12;
    int anchor = 0;  // text: 0 start, 1 middle, 2 end
    bool bold = false;
    // SVG only: a class, a tooltip and data attributes (already formatted: ` data-row="..."`).
    std::string cls, title, data;
};

// The order of prims is the painting order. The height here is only a starting value, since
// build() replaces it once the number of rows is known.
struct Drawing {
    int width = 1400, height = 400;
    std::vector<Prim> prims;
};

constexpr Color kAdMob{0.1f, 0.42f, 0.86f, 1};
constexpr Color kIronSource{0.9f, 0.4f, 0.12f, 1};
constexpr Color kInk{0.15f, 0.15f, 0.15f, 1};
constexpr Color kFailed{0.85f, 0.1f, 0.1f, 1};
constexpr Color kPaid{0.1f, 0.6f, 0.25f, 1};
constexpr Color kWhite{1, 1, 1, 1};

// The alphas are low because bands are added after the row backgrounds and may overlap each other,
// and what lies beneath has to show through.
Color bandColor(TimelineRecorder::BandKind k) {
    switch (k) {
        case TimelineRecorder::BandKind::Background: return {0.4f, 0.4f, 0.4f, 0.22f};
        case TimelineRecorder::BandKind::Offline: return {0.9f, 0.2f, 0.2f, 0.16f};
        case TimelineRecorder::BandKind::Paused: return {0.2f, 0.4f, 0.95f, 0.16f};
    }
    return {};
}
const char* bandName(TimelineRecorder::BandKind k) {
    switch (k) {
        case TimelineRecorder::BandKind::Background: return "app in background";
        case TimelineRecorder::BandKind::Offline: return "network offline";
        case TimelineRecorder::BandKind::Paused: return "time scale 0";
    }
    return "";
}
const char* bandClass(TimelineRecorder::BandKind k) {
    switch (k) {
        case TimelineRecorder::BandKind::Background: return "band background";
        case TimelineRecorder::BandKind::Offline: return "band offline";
        case TimelineRecorder::BandKind::Paused: return "band paused";
    }
    return "band";
}

// Formats with a fixed number of decimals; snprintf cuts the text at 47 characters rather than
// overrun the buffer.
std::string fixed(double v, int decimals) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// Works for element text and for attribute values in double quotes. Apostrophes pass unchanged, so
// an attribute written with single quotes could be broken by its value.
std::string escaped(std::string_view s) {
    std::string out;
    for (char c : s) switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    return out;
}

// A tick step that gives at most about `ticks` ticks over `end` seconds, on steps a person counts in.
double tickStep(double end, double ticks) {
    // Must stay ascending, since the first step that is large enough wins. With 14.75 ticks, a 60
    // s run gives raw 4.07 and so a step of 5.
    static constexpr double steps[] = {0.1, 0.2, 0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600};
    const double raw = end / ticks;
    for (double s : steps)
        if (s >= raw) return s;
    // Beyond the table the step is a whole number of hours: 100000 s over 14.75 ticks gives raw
    // 6780, which rounds up to 7200.
    return std::ceil(raw / 3600) * 3600;
}

// "2 s", "0.5 s" for short runs; "1:05", "1:02:05" once minutes count.
std::string timeLabel(double t, bool clock) {
    if (!clock) {
        std::string s = fixed(t, 1);
        if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
        return s + " s";
    }
    // Rounded to whole seconds before it is split, so that a carry reaches the minutes and hours:
    // 3599.6 becomes 3600 and prints as "1:00:00", not as "59:60".
    const long total = std::lround(t);
    char buf[32];
    if (total >= 3600)
        std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    else
        std::snprintf(buf, sizeof buf, "%ld:%02ld", total / 60, total % 60);
    return buf;
}

// The label is printed beside the row and also written as the data-row value of its bars and
// marks. A network other than AdMob is labelled ironSource.
std::string rowLabel(AdFormat f, Network n) {
    const char* net = n == Network::AdMob ? "AdMob" : "ironSource";
    switch (f) {
        case AdFormat::Banner: return std::string("banner ") + net;
        case AdFormat::Mrec: return std::string("MREC ") + net;
        case AdFormat::Interstitial: return std::string("interstitial ") + net;
        case AdFormat::Rewarded: return std::string("rewarded ") + net;
        case AdFormat::AppOpen: return std::string("app-open ") + net;
        case AdFormat::Native: return std::string("native ") + net;
    }
    return net;
}

struct Layout {
    double left = 200, right = 1380, top = 64, rowHeight = 30, end = 1;
    // Maps a time to a horizontal position and pins times outside the run to the edges. `end` is a
    // divisor and must be above 0. With end 10, t 2.5 lands at 200 + 0.25 * 1180 = 495.
    double x(double t) const { return left + std::clamp(t / end, 0.0, 1.0) * (right - left); }
};

// Lays out one chart and is good for one build() call, which moves the drawing out. It keeps
// references to the three lists, so they must outlive it.
class Builder {
public:
    Builder(const std::vector<AdMoment>& moments, const std::vector<TimelineRecorder::Band>& bands,
            const std::vector<TimelineRecorder::SceneSpan>& scenes, double end)
        : moments_(moments), bands_(bands), scenes_(scenes) {
        // The floor keeps Layout::x from dividing by zero when no time has passed. end_ keeps the
        // real value for the title, for open bands and for open bars.
        l_.end = std::max(end, 1e-3);
        end_ = end;
    }

    Drawing build() {
        // Has to come first: the chart's height and each later row lookup depend on the finished
        // list of rows.
        makeRows();
        const double bottom = l_.top + l_.rowHeight * static_cast<double>(rows_.size());
        // The 78 units below the rows hold the tick labels at bottom + 18 and the legend at bottom
        // + 50. Eight rows give a bottom of 304 and a height of 382.
        d_.height = static_cast<int>(bottom + 78);
        Prim bg;
        bg.w = d_.width;
        bg.h = d_.height;
        bg.fill = kWhite;
        // Painted first, so the opaque white lies under everything else.
        add(bg);
        text(12, 22, "Ad timeline, " + timeLabel(end_, end_ > 120) + " of real time", 14, 0, kInk, true);
        for (size_t i = 0; i < rows_.size(); ++i) {
            const double y = l_.top + l_.rowHeight * static_cast<double>(i);
            if (i % 2 == 0) rect(0, y, d_.width, l_.rowHeight, {0.96f, 0.96f, 0.97f, 1});
            text(12, y + l_.rowHeight / 2 + 4, rows_[i].label, 12, 0, kInk);
        }
        for (const auto& b : bands_) {
            // A negative end marks a band that is still open; it is drawn up to the end of the
            // run. The band starts 6 above the first row and reaches the axis.
            Prim p = rectPrim(l_.x(b.start), l_.top - 6, l_.x(b.end < 0 ? end_ : b.end) - l_.x(b.start),
                              bottom - l_.top + 6, bandColor(b.kind));
            p.cls = bandClass(b.kind);
            p.title = std::string(bandName(b.kind)) + " " + fixed(b.start, 3) + " s to " +
                      fixed(b.end < 0 ? end_ : b.end, 3) + " s";
            p.data =
                " data-start=\"" + fixed(b.start, 3) + "\" data-end=\"" + fixed(b.end < 0 ? end_ : b.end, 3) + "\"";
            add(std::move(p));
        }
        scenesStrip(bottom);
        axis(bottom);
        // Comes after the bands and the axis so that bars and marks lie over the tints and the
        // grid lines.
        barsAndMarks();
        legend(bottom + 50);
        // d_ is a member, so without std::move it would be copied; the Builder's drawing is spent
        // afterwards.
        return std::move(d_);
    }

private:
    struct Row {
        std::string label;
        Network network;
        AdFormat format;
        std::string panel;  // native rows
    };

    void makeRows() {
        // These rows appear even when nothing happened in them, in this order from the top. Only
        // the first entry spells out std::pair, which fixes the element type for the braced ones
        // after it.
        for (auto [f, n] : {std::pair{AdFormat::Banner, Network::AdMob},
                            {AdFormat::Banner, Network::IronSource},
                            {AdFormat::Mrec, Network::AdMob},
                            {AdFormat::Interstitial, Network::AdMob},
                            {AdFormat::Interstitial, Network::IronSource},
                            {AdFormat::Rewarded, Network::AdMob},
                            {AdFormat::AppOpen, Network::AdMob}})
            rows_.push_back({rowLabel(f, n), n, f, {}});
        // Other pairs only when they happened (an ironSource medium rectangle, ...).
        for (const auto& m : moments_)
            if (m.format != AdFormat::Native && findRow(m.format, m.network, {}) < 0)
                rows_.push_back({rowLabel(m.format, m.network), m.network, m.format, {}});
        // Native ads: one row per panel they were shown in; loads that reached no panel share a row.
        for (const auto& m : moments_) {
            // The lookups are filled in a pass of their own because the panel becomes known only
            // when an ad is shown, after its request and load. If request 3 loads ad 7 and ad 7
            // then appears in panel "Shop", the earlier moments of request 3 belong to the row
            // "native Shop" too.
            if (m.format != AdFormat::Native) continue;
            // emplace keeps the first panel, so an ad shown again in another panel stays in its
            // first row.
            if (m.kind == AdMoment::Kind::OnScreen && !m.text.empty()) panelOfAd_.emplace(m.ad, m.text);
            if (m.kind == AdMoment::Kind::Loaded) adOfRequest_.emplace(m.request, m.ad);
        }
        bool unplaced = false;
        for (const auto& m : moments_) {
            if (m.format != AdFormat::Native) continue;
            const std::string panel = panelOf(m);
            if (panel.empty())
                unplaced = true;
            else if (findRow(AdFormat::Native, m.network, panel) < 0)
                rows_.push_back({"native " + panel, m.network, AdFormat::Native, panel});
        }
        // The shared row is also added when there is no other native row, so the chart has at
        // least one row for native ads.
        if (unplaced ||
            std::none_of(rows_.begin(), rows_.end(), [](const Row& r) { return r.format == AdFormat::Native; }))
            rows_.push_back({"native (no panel)", Network::AdMob, AdFormat::Native, {}});
    }

    // Finds the panel through the ad's id, or through the request when the moment carries no ad id
    // (0). Empty when the ad was never shown in a named panel, as with a request that failed.
    std::string panelOf(const AdMoment& m) const {
        uint64_t ad = m.ad;
        if (!ad)
            if (auto it = adOfRequest_.find(m.request); it != adOfRequest_.end()) ad = it->second;
        auto it = panelOfAd_.find(ad);
        return it == panelOfAd_.end() ? std::string() : it->second;
    }

    // The index found here is also the row's position from the top, which callers multiply by
    // rowHeight. Rows that are not native have an empty panel, so callers must pass an empty one
    // for them. Gives -1 when no row matches.
    int findRow(AdFormat f, Network n, const std::string& panel) const {
        for (size_t i = 0; i < rows_.size(); ++i)
            if (rows_[i].format == f && rows_[i].network == n && rows_[i].panel == panel) return static_cast<int>(i);
        return -1;
    }
    int rowOf(const AdMoment& m) const {
        return findRow(m.format, m.network, m.format == AdFormat::Native ? panelOf(m) : std::string());
    }

    void add(Prim p) { d_.prims.push_back(std::move(p)); }
    static Prim rectPrim(double x, double y, double w, double h, Color fill) {
        Prim p;
        p.x = x, p.y = y, p.w = w, p.h = h, p.fill = fill;
        return p;
    }
    void rect(double x, double y, double w, double h, Color fill) { add(rectPrim(x, y, w, h, fill)); }
    // The end point goes into w and h as a position, not as a size; both painters read it that
    // way.
    void line(double x0, double y0, double x1, double y1, Color c, double width = 1, bool dashed = false) {
        Prim p;
        p.kind = Prim::Kind::Line;
        p.x = x0, p.y = y0, p.w = x1, p.h = y1, p.stroke = c, p.strokeWidth = width, p.dashed = dashed;
        add(std::move(p));
    }
    // y is the baseline of the text, not its top, which is why callers add about 4 to a line's
    // middle to centre small text on it.
    void text(double x, double y, std::string s, double size, int anchor, Color c, bool bold = false) {
        Prim p;
        p.kind = Prim::Kind::Text;
        p.x = x, p.y = y, p.text = std::move(s), p.size = size, p.anchor = anchor, p.fill = c, p.bold = bold;
        add(std::move(p));
    }

    void scenesStrip(double bottom) {
        for (size_t i = 0; i < scenes_.size(); ++i) {
            const double x0 = l_.x(scenes_[i].start);
            // Only starts are recorded, so a scene lasts until the next one starts, and the last
            // one until the end of the run.
            const double x1 = i + 1 < scenes_.size() ? l_.x(scenes_[i + 1].start) : l_.x(end_);
            Prim p = rectPrim(x0, 34, std::max(0.0, x1 - x0), 20, {0.9f, 0.92f, 0.95f, 1});
            p.stroke = {0.7f, 0.72f, 0.78f, 1};
            p.cls = "scene";
            p.title = "scene " + scenes_[i].name + " from " + fixed(scenes_[i].start, 3) + " s";
            p.data =
                " data-name=\"" + escaped(scenes_[i].name) + "\" data-start=\"" + fixed(scenes_[i].start, 3) + "\"";
            add(std::move(p));
            text(x0 + 5, 48, scenes_[i].name, 11, 0, kInk, true);
            // The first scene gets no divider; each later one gets a dashed line from the strip
            // down through the rows.
            if (i > 0) line(x0, 54, x0, bottom, {0.4f, 0.4f, 0.5f, 0.6f}, 1, true);
        }
    }

    void axis(double bottom) {
        line(l_.left, bottom, l_.right, bottom, kInk);
        // The same 120 s threshold as in the title, so both write times in the same style.
        const bool clock = end_ > 120;
        // One tick for about every 80 units of width: 1180 / 80 = 14.75 ticks at most, which
        // leaves room for the labels.
        const double step = tickStep(l_.end, (l_.right - l_.left) / 80);
        for (int i = 0;; ++i) {
            // Multiplied rather than summed, so rounding errors do not build up from tick to tick.
            const double t = step * i;
            // The small allowance keeps a tick that falls on the end: in a 0.3 s run the last tick
            // is 0.1 * 3, which in floating point is slightly more than 0.3.
            if (t > l_.end + 1e-9) break;
            const double x = l_.x(t);
            line(x, bottom, x, bottom + 5, kInk);
            line(x, l_.top, x, bottom, {0.85f, 0.85f, 0.88f, 1});
            text(x, bottom + 18, timeLabel(t, clock), 11, 1, kInk);
        }
    }

    void barsAndMarks() {
        struct Open {
            int row;
            double start;
        };
        // Ads now on screen, by ad id: OnScreen opens an entry, OffScreen draws its bar and
        // removes it. Moments must come in time order for the pairs to match.
        std::map<uint64_t, Open> open;
        auto bar = [&](int row, double start, double stop, Network n) {
            const double y = l_.top + l_.rowHeight * row;
            Color c = n == Network::AdMob ? kAdMob : kIronSource;
            c.a = 0.75f;
            // At least 1 wide, so an ad shown only for an instant in a long run still leaves a
            // visible bar.
            Prim p = rectPrim(l_.x(start), y + 7, std::max(1.0, l_.x(stop) - l_.x(start)), l_.rowHeight - 14, c);
            p.cls = "bar";
            p.title = rows_[static_cast<size_t>(row)].label + " on screen " + fixed(start, 3) + " s to " +
                      fixed(stop, 3) + " s";
            p.data = " data-row=\"" + escaped(rows_[static_cast<size_t>(row)].label) + "\" data-start=\"" +
                     fixed(start, 3) + "\" data-end=\"" + fixed(stop, 3) + "\"";
            add(std::move(p));
        };
        for (const auto& m : moments_) {
            const int row = rowOf(m);
            if (row < 0) continue;
            if (m.kind == AdMoment::Kind::OnScreen) open[m.ad] = {row, m.realTime};
            if (m.kind == AdMoment::Kind::OffScreen)
                if (auto it = open.find(m.ad); it != open.end()) {
                    // The row is the one stored when the ad appeared, so the whole bar stays in
                    // that row.
                    bar(it->second.row, it->second.start, m.realTime, m.network);
                    open.erase(it);
                }
        }
        // Ads that never went off screen get a bar up to the end of the run.
        for (const auto& [ad, o] : open) bar(o.row, o.start, end_, rows_[static_cast<size_t>(o.row)].network);
        // A second pass, so that marks lie over all the bars, including those just drawn to the
        // end. OffScreen gets no mark because the bar's end shows it.
        for (const auto& m : moments_) {
            const int row = rowOf(m);
            if (row >= 0 && m.kind != AdMoment::Kind::OffScreen) mark(m, row);
        }
    }

    // The shape of a mark at (x, y) in the row; the legend draws the same shapes.
    void shape(AdMoment::Kind kind, double x, double y, Color net, Prim& p) {
        // Shapes use three heights so that marks close in time stay readable: shown at the top of
        // the row, requested, loaded and failed in the middle, closed and paid at the bottom.
        const double mid = y + l_.rowHeight / 2;
        switch (kind) {
            case AdMoment::Kind::Requested:
                p.kind = Prim::Kind::Circle;
                p.x = x, p.y = mid, p.w = 3.5, p.fill = kWhite, p.stroke = net, p.strokeWidth = 1.5;
                return;
            case AdMoment::Kind::Loaded:
                p.kind = Prim::Kind::Circle;
                p.x = x, p.y = mid, p.w = 3.5, p.fill = net, p.stroke = kInk, p.strokeWidth = 0.75;
                return;
            case AdMoment::Kind::Failed: {
                p.kind = Prim::Kind::Polygon;
                // The twelve points walk once round an X. Each arm ends in two corners, such as
                // (-5.5, -3.9) and (-3.9, -5.5), and the arms meet at inner corners 1.6 from the
                // centre.
                const double a = 5.5, b = 1.6;  // arm length, half width
                for (auto [dx, dy] : std::initializer_list<std::pair<double, double>>{{-a, -a + b},
                                                                                      {-a + b, -a},
                                                                                      {0, -b},
                                                                                      {a - b, -a},
                                                                                      {a, -a + b},
                                                                                      {b, 0},
                                                                                      {a, a - b},
                                                                                      {a - b, a},
                                                                                      {0, b},
                                                                                      {-a + b, a},
                                                                                      {-a, a - b},
                                                                                      {-b, 0}})
                    p.points.emplace_back(x + dx, mid + dy);
                p.fill = kFailed;
                return;
            }
            case AdMoment::Kind::OnScreen:
                p.kind = Prim::Kind::Polygon;
                // A triangle pointing down, from y + 1 to y + 7, where the bar begins. The legend
                // relies on this span to centre it.
                p.points = {{x - 4.5, y + 1}, {x + 4.5, y + 1}, {x, y + 7}};
                p.fill = net;
                p.stroke = kInk;
                p.strokeWidth = 0.75;
                return;
            case AdMoment::Kind::Closed:
                p.kind = Prim::Kind::Rect;
                // Spans y + 22 to y + 29 in a row of 30, so its middle is at 25.5, the same as the
                // paid diamond's.
                p.x = x - 3.5, p.y = y + l_.rowHeight - 8, p.w = 7, p.h = 7, p.fill = kInk;
                return;
            case AdMoment::Kind::Paid:
                p.kind = Prim::Kind::Polygon;
                p.points = {{x, y + l_.rowHeight - 9},
                            {x + 4, y + l_.rowHeight - 4.5},
                            {x, y + l_.rowHeight},
                            {x - 4, y + l_.rowHeight - 4.5}};
                p.fill = kPaid;
                return;
            // Leaves the Prim without size or colour; barsAndMarks filters this kind out
            // beforehand.
            case AdMoment::Kind::OffScreen: return;
        }
    }

    static const char* markWord(AdMoment::Kind k) {
        switch (k) {
            case AdMoment::Kind::Requested: return "load requested";
            case AdMoment::Kind::Loaded: return "loaded";
            case AdMoment::Kind::Failed: return "failed";
            case AdMoment::Kind::OnScreen: return "shown";
            case AdMoment::Kind::Closed: return "closed";
            case AdMoment::Kind::Paid: return "paid";
            case AdMoment::Kind::OffScreen: return "off screen";
        }
        return "";
    }

    void mark(const AdMoment& m, int row) {
        Prim p;
        shape(m.kind, l_.x(m.realTime), l_.top + l_.rowHeight * row, m.network == Network::AdMob ? kAdMob : kIronSource,
              p);
        // Classes by what a reader sees: "mark requested", "mark loaded", "mark failed", "mark shown", ...
        p.cls = m.kind == AdMoment::Kind::OnScreen ? std::string("mark shown")
                                                   : "mark " + std::string(platform::ads::adMomentName(m.kind));
        // A failure's tooltip is the recorded text alone, without a time. A payment adds its text
        // after the time.
        p.title = m.kind == AdMoment::Kind::Failed
                      ? m.text
                      : std::string(markWord(m.kind)) + " at " + fixed(m.realTime, 3) + " s" +
                            (m.kind == AdMoment::Kind::Paid ? ": " + m.text : std::string());
        // toSvg writes data exactly as given but escapes titles itself, so the label has to be
        // escaped here and the title must not be.
        p.data = " data-row=\"" + escaped(rows_[static_cast<size_t>(row)].label) + "\" data-time=\"" +
                 fixed(m.realTime, 3) + "\"";
        add(std::move(p));
    }

    void legend(double y) {
        // The entries run left to right at fixed steps: six marks of 120 put the bar sample at
        // 732, and the three bands start at 842, 992 and 1142, within the width of 1400. A further
        // entry has to fit in what is left.
        double x = 12;
        const AdMoment::Kind kinds[] = {AdMoment::Kind::Requested, AdMoment::Kind::Loaded, AdMoment::Kind::Failed,
                                        AdMoment::Kind::OnScreen,  AdMoment::Kind::Closed, AdMoment::Kind::Paid};
        for (AdMoment::Kind k : kinds) {
            // Each shape sits at its own height in a row; here they are all centred on the legend's line.
            const double rowTop = k == AdMoment::Kind::OnScreen                              ? y - 4
                                  : k == AdMoment::Kind::Closed || k == AdMoment::Kind::Paid ? y - l_.rowHeight + 4.5
                                                                                             : y - l_.rowHeight / 2;
            Prim p;
            // With rows of 30, the triangle's middle is 4 below rowTop, that of closed and paid
            // 25.5 below, and that of the others 15 below; taking these off y puts each middle on
            // y.
            shape(k, x + 5, rowTop, kAdMob, p);
            add(std::move(p));
            text(x + 14, y + 4, markWord(k), 11, 0, kInk);
            x += 120;
        }
        // The same colour and alpha as an AdMob bar, so the sample matches the chart.
        Color c = kAdMob;
        c.a = 0.75f;
        rect(x, y - 5, 22, 10, c);
        text(x + 28, y + 4, "on screen", 11, 0, kInk);
        x += 110;
        for (auto k : {TimelineRecorder::BandKind::Background, TimelineRecorder::BandKind::Offline,
                       TimelineRecorder::BandKind::Paused}) {
            rect(x, y - 7, 22, 14, bandColor(k));
            text(x + 28, y + 4, bandName(k), 11, 0, kInk);
            x += 150;
        }
    }

    const std::vector<AdMoment>& moments_;
    const std::vector<TimelineRecorder::Band>& bands_;
    const std::vector<TimelineRecorder::SceneSpan>& scenes_;
    // The real end of the run, which may be 0; l_.end is the same value with a floor, for use as a
    // divisor.
    double end_ = 0;
    Layout l_;
    std::vector<Row> rows_;
    // Ad id to the first panel it was shown in; panelOf reads it, so makeRows must have filled it.
    std::map<uint64_t, std::string> panelOfAd_;
    // Request to the ad it loaded, for moments that have no ad id of their own.
    std::map<int, uint64_t> adOfRequest_;
    Drawing d_;
};

// Clamps each channel and rounds it to 0 to 255, so 0.42 becomes 107, written 6b. Alpha is left
// out; paint adds it as an attribute of its own.
std::string rgb(Color c) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", static_cast<int>(std::lround(std::clamp(c.r, 0.0f, 1.0f) * 255)),
                  static_cast<int>(std::lround(std::clamp(c.g, 0.0f, 1.0f) * 255)),
                  static_cast<int>(std::lround(std::clamp(c.b, 0.0f, 1.0f) * 255)));
    return buf;
}

std::string paint(const char* attr, Color c) {
    // "none" has to be written out, because SVG fills a shape black when it has no fill attribute.
    if (c.a <= 0) return std::string(" ") + attr + "=\"none\"";
    std::string s = std::string(" ") + attr + "=\"" + rgb(c) + "\"";
    if (c.a < 1) s += std::string(" ") + attr + "-opacity=\"" + fixed(c.a, 2) + "\"";
    return s;
}

std::string toSvg(const Drawing& d) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                      std::to_string(d.width) + "\" height=\"" + std::to_string(d.height) + "\" viewBox=\"0 0 " +
                      std::to_string(d.width) + " " + std::to_string(d.height) + "\" font-family=\"sans-serif\">\n";
    for (const Prim& p : d.prims) {
        // The class, tooltip and data attributes go on a <g> around the shape. A Prim with neither
        // class nor title is written bare, and its data would be dropped.
        const bool grouped = !p.cls.empty() || !p.title.empty();
        std::string shape;
        auto strokeAttrs = [&] {
            std::string s = paint("stroke", p.stroke);
            if (p.stroke.a > 0) s += " stroke-width=\"" + fixed(p.strokeWidth, 2) + "\"";
            // The same 4 and 3 dash pattern as in toCairo; change both together.
            if (p.dashed) s += " stroke-dasharray=\"4 3\"";
            return s;
        };
        switch (p.kind) {
            case Prim::Kind::Rect:
                shape = "<rect x=\"" + fixed(p.x, 2) + "\" y=\"" + fixed(p.y, 2) + "\" width=\"" + fixed(p.w, 2) +
                        "\" height=\"" + fixed(p.h, 2) + "\"" + paint("fill", p.fill) + strokeAttrs() + "/>";
                break;
            case Prim::Kind::Line:
                shape = "<line x1=\"" + fixed(p.x, 2) + "\" y1=\"" + fixed(p.y, 2) + "\" x2=\"" + fixed(p.w, 2) +
                        "\" y2=\"" + fixed(p.h, 2) + "\"" + strokeAttrs() + "/>";
                break;
            case Prim::Kind::Circle:
                shape = "<circle cx=\"" + fixed(p.x, 2) + "\" cy=\"" + fixed(p.y, 2) + "\" r=\"" + fixed(p.w, 2) +
                        "\"" + paint("fill", p.fill) + strokeAttrs() + "/>";
                break;
            case Prim::Kind::Polygon: {
                std::string pts;
                for (auto [x, y] : p.points) pts += (pts.empty() ? "" : " ") + fixed(x, 2) + "," + fixed(y, 2);
                shape = "<polygon points=\"" + pts + "\"" + paint("fill", p.fill) + strokeAttrs() + "/>";
                break;
            }
            case Prim::Kind::Text:
                shape = "<text x=\"" + fixed(p.x, 2) + "\" y=\"" + fixed(p.y, 2) + "\" font-size=\"" +
                        fixed(p.size, 1) + "\"" +
                        (p.anchor == 1   ? " text-anchor=\"middle\""
                         : p.anchor == 2 ? " text-anchor=\"end\""
                                         : "") +
                        (p.bold ? " font-weight=\"bold\"" : "") + paint("fill", p.fill) + ">" + escaped(p.text) +
                        "</text>";
                break;
        }
        if (!grouped) {
            out += shape + "\n";
            continue;
        }
        out += "<g class=\"" + escaped(p.cls) + "\"" + p.data + ">";
        if (!p.title.empty()) out += "<title>" + escaped(p.title) + "</title>";
        out += shape + "</g>\n";
    }
    out += "</svg>\n";
    return out;
}

void setColor(cairo_t* cr, Color c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

// The picture counterpart of toSvg. The class, tooltip and data attributes have no place in a
// picture and are ignored.
void toCairo(cairo_t* cr, const Drawing& d) {
    for (const Prim& p : d.prims) {
        // Showing text leaves a current point behind, and cairo_arc would join it to the circle
        // with a line, so each Prim starts on an empty path.
        cairo_new_path(cr);
        switch (p.kind) {
            case Prim::Kind::Rect: cairo_rectangle(cr, p.x, p.y, p.w, p.h); break;
            case Prim::Kind::Line:
                cairo_move_to(cr, p.x, p.y);
                cairo_line_to(cr, p.w, p.h);
                break;
            case Prim::Kind::Circle: cairo_arc(cr, p.x, p.y, p.w, 0, 2 * M_PI); break;
            case Prim::Kind::Polygon:
                // The first point moves the pen and the rest draw lines; closing the path then
                // gives the last edge a proper corner.
                for (size_t i = 0; i < p.points.size(); ++i)
                    (i ? cairo_line_to : cairo_move_to)(cr, p.points[i].first, p.points[i].second);
                cairo_close_path(cr);
                break;
            case Prim::Kind::Text: {
                cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL,
                                       p.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
                cairo_set_font_size(cr, p.size);
                cairo_text_extents_t te;
                cairo_text_extents(cr, p.text.c_str(), &te);
                // Cairo has no text anchor, so the start is worked out from the text's advance:
                // centred on 500 with an advance of 40, it starts at 480. The font must be set
                // before measuring.
                const double x = p.anchor == 1 ? p.x - te.x_advance / 2 : p.anchor == 2 ? p.x - te.x_advance : p.x;
                cairo_move_to(cr, x, p.y);
                setColor(cr, p.fill);
                cairo_show_text(cr, p.text.c_str());
                // Text is already painted, so the fill and stroke steps below are skipped.
                continue;
            }
        }
        if (p.fill.a > 0 && p.kind != Prim::Kind::Line) {
            setColor(cr, p.fill);
            // cairo_fill clears the path, so the preserving form is needed when an outline is
            // still to follow.
            if (p.stroke.a > 0)
                cairo_fill_preserve(cr);
            else
                cairo_fill(cr);
        }
        if (p.stroke.a > 0) {
            const double dash[] = {4, 3};
            // A count of 0 means a solid line. The dash is state of the context, not of the path,
            // so it is set for each stroke and reset afterwards.
            cairo_set_dash(cr, dash, p.dashed ? 2 : 0, 0);
            cairo_set_line_width(cr, p.strokeWidth);
            setColor(cr, p.stroke);
            cairo_stroke(cr);
            cairo_set_dash(cr, nullptr, 0, 0);
        }
        cairo_new_path(cr);
    }
}

}  // namespace

// Works by polling: a change is dated to the sample that first sees it, and a state that comes and
// goes between two calls leaves no band.
void TimelineRecorder::sample() {
    const double now = engine_.time().unscaledTime;
    // Acts only when a state changes: turning on opens a band with end -1, turning off closes it.
    auto track = [&](bool value, bool& was, BandKind kind) {
        if (value == was) return;
        was = value;
        if (value) {
            bands_.push_back({kind, now, -1});
            return;
        }
        // Searches from the newest band back for the open one of this kind, since other kinds may
        // have started later. Offline from 3, paused from 5, online again at 8 leaves offline 3 to
        // 8 and paused still open.
        for (auto it = bands_.rbegin(); it != bands_.rend(); ++it)
            if (it->kind == kind && it->end < 0) {
                it->end = now;
                break;
            }
    };
    const auto* net = engine_.findSystem<platform::ads::AdNetworks>();
    // Without the ad system the app counts as not in the background, and without Services the
    // network counts as reachable.
    track(net && net->appState() == platform::ads::AppState::Background, background_, BandKind::Background);
    auto* services = engine_.findSystem<platform::Services>();
    track(services && services->device().reachability() == platform::Reachability::NotReachable, offline_,
          BandKind::Offline);
    track(engine_.time().timeScale == 0, paused_, BandKind::Paused);
    const platform::SceneInfo& scene = engine_.activeScene();
    // While no valid scene is active nothing is recorded, so the previous scene's stretch runs on
    // until a scene with another id appears.
    if (scene.valid() && scene.id != sceneId_) {
        sceneId_ = scene.id;
        scenes_.push_back({scene.name, now});
    }
}

std::string TimelineRecorder::svg() const {
    // Stands in when the engine has no AdNetworks; the chart then still shows its fixed rows,
    // bands and scenes.
    static const std::vector<AdMoment> none;
    const auto* net = engine_.findSystem<platform::ads::AdNetworks>();
    return toSvg(Builder(net ? net->moments() : none, bands_, scenes_, engine_.time().unscaledTime).build());
}

bool TimelineRecorder::write(const std::filesystem::path& file, std::string& error) const {
    // The comparison is case-sensitive: only ".svg" gives SVG text, and any other extension goes
    // to writeDrawing.
    if (file.extension() == ".svg") {
        if (file.has_parent_path()) {
            // The error code is not looked at, because a folder that could not be made shows up as
            // a failed write below.
            std::error_code ec;
            std::filesystem::create_directories(file.parent_path(), ec);
        }
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << svg();
        // Flushing here brings out a failed open or write while it can still be reported; in the
        // stream's destructor it would be lost.
        if (!out.flush()) {
            error = "cannot be written";
            return false;
        }
        return true;
    }
    static const std::vector<AdMoment> none;
    const auto* net = engine_.findSystem<platform::ads::AdNetworks>();
    const Drawing d = Builder(net ? net->moments() : none, bands_, scenes_, engine_.time().unscaledTime).build();
    return writeDrawing(
        file, d.width, d.height, [&](cairo_t* cr) { toCairo(cr, d); }, error);
}

}  // namespace sim
