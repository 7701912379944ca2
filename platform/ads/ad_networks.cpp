/*
 * Turns the requests of ad objects into scripted answers, brings those back frame by frame, and
 * logs what was asked and what happened. A load is first recorded, then given an outcome by
 * nextOutcome, and its callback is queued by post; deliverCallbacks later collects what is due,
 * sorts it and runs or drops each answer. The list of live ads owns them, while the full-screen
 * slot is a bare pointer that is cleared before its ad leaves that list. On-screen and off-screen
 * moments all come from noteScreen, which compares with the last noted state, so showing, hiding,
 * destroying and the end-of-frame sweep can overlap without noting a change twice.
 */
#include "platform/ads/ad_networks.h"

#include <algorithm>
#include <cstdio>

namespace platform::ads {

namespace detail {
// Counts up before returning, so the first id is 1 and 0 stays free for "no subscription". The
// counter is shared by all events, so an id from one event matches nothing in another. It has no
// lock: subscribe from one thread.
uint64_t nextHandlerId() {
    static uint64_t next = 0;
    return ++next;
}
}  // namespace detail

std::string_view networkName(Network n) { return n == Network::AdMob ? "admob" : "ironsource"; }

std::optional<Network> parseNetwork(std::string_view text) {
    if (text == "admob") return Network::AdMob;
    if (text == "ironsource" || text == "ironSource" || text == "mediation" || text == "levelplay")
        return Network::IronSource;
    return std::nullopt;
}

std::string_view appStateName(AppState s) { return s == AppState::Background ? "Background" : "Foreground"; }

// ---- AdObject ----

AdObject::AdObject(Network network, AdFormat format, std::string unitId)
    : network_(network), format_(format), unitId_(std::move(unitId)) {}

// The life block is shared, so it can still be read after the networks are gone; net_ itself must
// not be followed until that check has passed.
AdNetworks* AdObject::networks() const { return !destroyed_ && netLife_ && netLife_->alive ? net_ : nullptr; }

// Needs an ad that a shared_ptr already owns, because shared_from_this fails inside a constructor.
// A second call would put the ad in the live list twice and give it a new serial.
void AdObject::attach(AdNetworks& net) {
    net_ = &net;
    netLife_ = net.life_;
    serial_ = net.nextSerial_++;
    net.adopt(shared_from_this());
}

void AdObject::created() {
    AdNetworks& net = AdNetworks::current();
    attach(net);
    net.record(network_, "create", format_, unitId_);
}

AdNetworks* AdObject::recordCall(std::string_view op) {
    AdNetworks* net = networks();
    if (net) net->record(network_, std::string(op), format_, unitId_);
    return net;
}

// Raising the generation is what retires an earlier load. If load 1 is still pending when load 2
// starts, answer 1 is still delivered and counted, but it finds generation 2 and does nothing.
AdObject::LoadRequest AdObject::startLoad(AdNetworks& net) {
    const int number = net.record(network_, "load", format_, unitId_);
    return {number, ++loadGeneration_};
}

// Clears showing_ first, so a scripted close still in the queue finds nothing to do. The dismissal
// notes the off-screen moment, which therefore precedes the closed moment in the log.
void FullScreenObject::leaveScreen() {
    showing_ = false;
    if (AdNetworks* net = networks()) {
        net->dismiss(*this);
        net->note(AdMoment::Kind::Closed, *this);
    }
}

void FullScreenObject::closeAfter(AdNetworks& net, double after) {
    net.post(
        after,
        [this] {
            // The player may have closed the ad before its scripted moment; without this test the
            // closed event would fire twice.
            if (!showing_) return;
            leaveScreen();
            fireClosed();
        },
        shared_from_this());
}

void FullScreenObject::closeByPlayer() {
    AdNetworks* net = networks();
    if (!showing_ || !net) return;
    leaveScreen();
    // The ad is off the screen already; only the event waits. Passing the ad as source keeps
    // `this` valid until then, and drops the event if the ad is destroyed in between.
    net->post(
        kAnswerAtOnce, [this] { fireClosed(); }, shared_from_this());
}

AdNetworks* BannerObject::setShown(bool shown) {
    AdNetworks* net = recordCall(shown ? "show" : "hide");
    if (!net) return nullptr;
    // Set before noteScreen, which reads it back through shownNow. For a banner that has not
    // loaded yet the wish is kept but no moment is noted; frameFinal notes it once the content is
    // there.
    shown_ = shown;
    net->noteScreen(*this);
    return net;
}

void AdObject::markDestroyed() {
    if (destroyed_) return;
    auto keep = shared_from_this();  // the networks may hold the last reference
    // Fetched before destroyed_ is set, because networks() returns null afterwards and the ad
    // would never be forgotten. The flag must in turn be set before forget, whose noteScreen
    // relies on it to see a banner as gone.
    AdNetworks* net = networks();
    destroyed_ = true;
    if (net) net->forget(*this);
}

// ---- AdNetworks ----

AdNetworks::AdNetworks(Engine& engine) : System(engine), life_(std::make_shared<LifeBlock>()) {
    // The delivery buffer trades places with the queue's: both start with room for a burst.
    batch_.reserve(64);
}

AdNetworks::~AdNetworks() {
    // Comes first so that ads which outlive the networks, or are released further down, get null
    // from networks() instead of a half-destroyed object.
    life_->alive = false;
    fullScreenAd_ = nullptr;
    for (auto& w : workers_) w.reset();  // joined before anything they point at goes
    batch_.clear();
    // Answers the workers had handed over but no frame collected are released here without being
    // called, along with the ad references they hold.
    answers_.drainInto(batch_);
    batch_.clear();
    pending_.clear();
    live_.clear();
}

AdNetworks& AdNetworks::current() { return Engine::current().system<AdNetworks>(); }

// Also discards outcomes queued with scriptNext. The logs, the request numbers and the answers
// already posted stay as they are.
void AdNetworks::configure(AdsConfig config) {
    config_ = std::move(config);
    cursors_.clear();
    scripted_.clear();
}

double AdNetworks::now() const { return engine().time().unscaledTime; }

const Outcomes* AdNetworks::outcomesFor(Network n, AdFormat format) const {
    return n == Network::AdMob ? config_.admob.outcomes(format) : config_.mediation.outcomes(format);
}

namespace {
std::string outcomeText(const AdOutcome& o) {
    char after[32];
    // %g drops trailing zeros, so 0.5 gives "loads after 0.5 s" and 2.0 gives "loads after 2 s".
    std::snprintf(after, sizeof after, "%g", o.after);
    switch (o.answer) {
        case AdOutcome::Answer::Load: return std::string("loads after ") + after + " s";
        case AdOutcome::Answer::Fail: return std::string("fails after ") + after + " s: " + o.failMessage;
        case AdOutcome::Answer::Never: return "never answers";
    }
    return {};
}
}  // namespace

void AdNetworks::scriptNext(Network n, AdFormat format, AdOutcome outcome) {
    scripted_.push_back({n, format, std::move(outcome)});
}

// Call it after the load has been recorded: the search below runs from the newest call backwards
// and stops at the first load of this network and format.
AdOutcome AdNetworks::nextOutcome(Network n, AdFormat format) {
    const AdOutcome o = takeOutcome(n, format);
    taken_.push_back({n, format, o});
    // The load request just recorded carries the answer it will get, for traces and messages.
    for (auto it = calls_.rbegin(); it != calls_.rend(); ++it)
        if (it->network == n && it->op == "load" && it->format == format) {
            // A text already there belongs to an earlier take and is kept; the search does not go
            // on to older loads.
            if (it->outcome.empty()) it->outcome = outcomeText(o);
            break;
        }
    return o;
}

AdOutcome AdNetworks::takeOutcome(Network n, AdFormat format) {
    // Takes the oldest queued outcome for this network and format; entries for others keep their
    // places. The list's cursor is not touched, so the list resumes where it was.
    auto own = std::find_if(scripted_.begin(), scripted_.end(),
                            [&](const Taken& t) { return t.network == n && t.format == format; });
    if (own != scripted_.end()) {
        AdOutcome o = std::move(own->outcome);
        scripted_.erase(own);
        return o;
    }
    const Outcomes* list = outcomesFor(n, format);
    // Covers both a format the mediation does not serve (null) and one with nothing scripted. It
    // also keeps size() - 1 below from wrapping around.
    if (!list || list->empty()) return AdOutcome{};
    auto it = std::find_if(cursors_.begin(), cursors_.end(),
                           [&](const Cursor& c) { return c.network == n && c.format == format; });
    if (it == cursors_.end()) {
        cursors_.push_back({n, format, 0});
        it = cursors_.end() - 1;
    }
    // The cursor keeps counting while the index stops at the last entry: with two outcomes, four
    // loads use indexes 0, 1, 1, 1.
    size_t index = std::min(it->next, list->size() - 1);
    ++it->next;
    return (*list)[index];
}

int AdNetworks::record(Network n, std::string op, std::optional<AdFormat> format, std::string unitId) {
    // Worked out before `op` is moved into the call record, after which its text can no longer be
    // relied on.
    const bool load = op == "load" && format;
    calls_.push_back({n, std::move(op), format, std::move(unitId), engine().time().frameCount, now(), {}});
    if (!load) return 0;
    const int request = ++requests_[static_cast<int>(n)][static_cast<size_t>(*format)];
    note(AdMoment::Kind::Requested, n, *format, request);
    return request;
}

std::string_view adMomentName(AdMoment::Kind k) {
    switch (k) {
        case AdMoment::Kind::Requested: return "requested";
        case AdMoment::Kind::Loaded: return "loaded";
        case AdMoment::Kind::Failed: return "failed";
        case AdMoment::Kind::OnScreen: return "onScreen";
        case AdMoment::Kind::OffScreen: return "offScreen";
        case AdMoment::Kind::Closed: return "closed";
        case AdMoment::Kind::Paid: return "paid";
    }
    return "requested";
}

void AdNetworks::note(AdMoment::Kind kind, Network n, AdFormat format, int request, std::string text) {
    moments_.push_back({kind, n, format, 0, request, std::move(text), engine().time().frameCount, now()});
}

void AdNetworks::note(AdMoment::Kind kind, const AdObject& ad, int request, std::string text) {
    note(kind, ad.network_, ad.format_, request, std::move(text));
    // The other overload has just appended the moment with serial 0, so the last element is the
    // one to complete.
    moments_.back().ad = ad.serial_;
}

void AdNetworks::noteScreen(const AdObject& ad) {
    // A full-screen ad is judged by who holds the screen, any other ad by its own state; a
    // destroyed ad counts as off in both cases.
    const bool shown = !ad.destroyed_ && (isFullScreen(ad.format_) ? isOnScreen(ad) : ad.shownNow());
    if (shown == ad.notedOnScreen_) return;
    ad.notedOnScreen_ = shown;
    note(shown ? AdMoment::Kind::OnScreen : AdMoment::Kind::OffScreen, ad, 0, shown ? ad.screenText() : std::string());
}

// Catches changes that pass through no show or hide call, such as a banner that was shown first
// and finished loading later.
void AdNetworks::frameFinal() {
    for (const auto& ad : live_) noteScreen(*ad);
}

int AdNetworks::countCalls(Network n, std::string_view op, std::optional<AdFormat> format) const {
    int count = 0;
    for (const auto& c : calls_)
        if (c.network == n && c.op == op && (!format || c.format == format)) ++count;
    return count;
}

std::vector<std::string> AdNetworks::callLines() const {
    std::vector<std::string> out;
    out.reserve(calls_.size());
    for (const auto& c : calls_) {
        std::string line = std::string(networkName(c.network)) + " " + c.op;
        if (c.format) line += " " + std::string(adFormatName(*c.format));
        if (!c.unitId.empty()) line += " " + c.unitId;
        out.push_back(std::move(line));
    }
    return out;
}

void AdNetworks::post(double delay, std::function<void()> fn, std::shared_ptr<AdObject> source,
                      std::shared_ptr<LifeBlock> owner, bool thisFrame, Network from) {
    const int64_t frame = engine().time().frameCount;
    // Read before `source` is moved into the answer below.
    const Network network = source ? source->network_ : from;
    // A negative delay counts as zero. Asked in frame 10 with no delay, an answer can come in
    // frame 11 at the earliest, or in frame 10 with thisFrame. The sequence number settles the
    // order of answers due at the same time.
    Answer answer{
        nextSeq_++,      now() + std::max(0.0, delay), thisFrame ? frame : frame + 1, std::move(fn), std::move(source),
        std::move(owner)};
    ++outstanding_;
    ++counts_.asked;
    if (!threaded_) {
        pending_.push_back(std::move(answer));
        return;
    }
    // Keeps the earliest due time of all held answers, which lets collectDue leave the workers
    // alone in frames that cannot need them.
    nextDue_ = std::min(nextDue_, answer.due);
    worker(network).hold(std::move(answer));
}

NetworkWorker& AdNetworks::worker(Network n) {
    auto& w = workers_[n == Network::AdMob ? 0 : 1];
    if (!w) w = std::make_unique<NetworkWorker>(answers_);  // started on the network's first request
    return *w;
}

bool AdNetworks::collectDue(double t, int64_t frame) {
    batch_.clear();
    // Main-thread answers (also those asked for before a switch to threaded mode).
    if (!pending_.empty()) {
        // Splits the list in one pass: due answers move to the batch, the rest slide forward in
        // their old order, and the leftover tail is erased.
        auto keep = pending_.begin();
        for (auto it = pending_.begin(); it != pending_.end(); ++it) {
            if (it->dueBy(t, frame))
                batch_.push_back(std::move(*it));
            else
                *keep++ = std::move(*it);
        }
        pending_.erase(keep, pending_.end());
    }
    // Workers are woken only in a frame where something they hold may be due.
    if (nextDue_ <= t + Answer::kDueEpsilon) {
        // Release is begun on every worker before it is finished on any, so both can work side by
        // side. The queue is drained only after both have finished, or answers due in this frame
        // could be missed.
        for (auto& w : workers_)
            if (w) w->beginRelease(t, frame);
        double next = NetworkWorker::kNone;
        for (auto& w : workers_)
            if (w) next = std::min(next, w->finishRelease());
        nextDue_ = next;
        answers_.drainInto(batch_);
    }
    // Answers leave the count when they are collected, whether they are then delivered or dropped.
    outstanding_ -= batch_.size();
    return !batch_.empty();
}

void AdNetworks::deliverCallbacks() {
    const double t = now();
    const int64_t frame = engine().time().frameCount;

    // Native impressions depend on what the scene shows at this frame's start.
    for (size_t i = 0; i < live_.size(); ++i) live_[i]->trackViews(t);

    if (outstanding_ == 0 || !collectDue(t, frame)) return;
    // Sequence numbers are unique, so the order is total and does not depend on which worker
    // handed over first. Of two answers due at 1.5 s with numbers 7 and 4, number 4 runs first.
    std::sort(batch_.begin(), batch_.end(),
              [](const Answer& a, const Answer& b) { return a.due != b.due ? a.due < b.due : a.seq < b.seq; });

    // Callbacks run here may post more; those wait for a later frame.
    for (auto& p : batch_) {
        // Tested right before each call, not when collecting, so a callback that destroys an ad or
        // owner also silences later answers of the same batch. If both are gone, only ownerGone is
        // counted.
        if (p.owner && !p.owner->alive) {
            ++counts_.ownerGone;
        } else if (p.source && p.source->destroyed_) {
            ++counts_.adDestroyed;
        } else {
            ++counts_.delivered;
            p.fn();
        }
    }
    batch_.clear();
}

int AdNetworks::fullScreenShowingCount() const {
    int n = 0;
    for (const auto& a : live_)
        if (a->showingFullScreen()) ++n;
    return n;
}

int AdNetworks::liveCount(Network n, AdFormat format) const {
    int count = 0;
    for (const auto& a : live_)
        if (a->network_ == n && a->format_ == format) ++count;
    return count;
}

void AdNetworks::adopt(std::shared_ptr<AdObject> ad) { live_.push_back(std::move(ad)); }

void AdNetworks::forget(const AdObject& ad) {
    // Clears the full-screen pointer before the list lets go of the ad, so the pointer cannot
    // dangle.
    dismiss(ad);
    noteScreen(ad);  // destroyed: off the screen
    std::erase_if(live_, [&](const std::shared_ptr<AdObject>& p) { return p.get() == &ad; });
}

bool AdNetworks::present(AdObject& ad) {
    if (fullScreenAd_ && fullScreenAd_ != &ad) return false;
    // Presenting the ad that already holds the screen succeeds and keeps its original start time.
    if (fullScreenAd_ != &ad) fullScreenSince_ = now();
    fullScreenAd_ = &ad;
    noteScreen(ad);
    return true;
}

void AdNetworks::dismiss(const AdObject& ad) {
    if (fullScreenAd_ != &ad) return;
    fullScreenAd_ = nullptr;
    noteScreen(ad);
}

bool AdNetworks::isOnScreen(const AdObject& ad) const { return fullScreenAd_ == &ad; }

std::optional<AdFormat> AdNetworks::onScreen() const {
    if (!fullScreenAd_) return std::nullopt;
    return fullScreenAd_->format_;
}

std::string_view AdNetworks::onScreenName() const {
    auto f = onScreen();
    return f ? adFormatName(*f) : "none";
}

std::optional<Network> AdNetworks::onScreenNetwork() const {
    if (!fullScreenAd_) return std::nullopt;
    return fullScreenAd_->network_;
}

bool AdNetworks::onScreenRewardPending() const { return fullScreenAd_ && fullScreenAd_->rewardPending(); }

bool AdNetworks::closeFullScreenAd() {
    if (!fullScreenAd_) return false;
    // Closing clears fullScreenAd_ and could release the ad, yet it is still needed for the
    // dismissal below, which does nothing if the ad has already left the screen.
    auto keep = fullScreenAd_->shared_from_this();
    keep->closeByPlayer();
    // A client that does not know how to close leaves the screen to nobody rather than stay stuck.
    dismiss(*keep);
    return true;
}

bool AdNetworks::bannerExists(Network n) const {
    return std::any_of(live_.begin(), live_.end(),
                       [&](const auto& a) { return a->network_ == n && a->format_ == AdFormat::Banner; });
}

bool AdNetworks::bannerVisible(Network n) const {
    return std::any_of(live_.begin(), live_.end(), [&](const auto& a) {
        return a->network_ == n && a->format_ == AdFormat::Banner && a->bannerShown();
    });
}

bool AdNetworks::mrecExists() const {
    // Tied to AdMob because the mediation has no medium-rectangle outcomes.
    return std::any_of(live_.begin(), live_.end(),
                       [&](const auto& a) { return a->network_ == Network::AdMob && a->format_ == AdFormat::Mrec; });
}

bool AdNetworks::mrecVisible() const {
    return std::any_of(live_.begin(), live_.end(), [&](const auto& a) {
        return a->network_ == Network::AdMob && a->format_ == AdFormat::Mrec && a->bannerShown();
    });
}

void AdNetworks::setAppState(AppState state) {
    if (state == appState_) return;
    // appState() changes at once, while subscribers hear of it at a later delivery. Each event
    // carries its own copy of the state, so going to the background and back within one frame
    // still delivers both changes in order.
    appState_ = state;
    post(0, [this, state] { detail::EventAccess::fire(appStateChanged_, state); });
}

}  // namespace platform::ads
