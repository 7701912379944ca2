/*
 * Plays the AdMob client API against a scripted network: no real ad is fetched, and AdNetworks
 * supplies an outcome that says whether and when a load answers. A load records the call, takes
 * its outcome at once, then posts the answer for later. Full-screen and native ad objects come
 * into being only when a successful answer arrives, while a banner view exists first and is loaded
 * in place. Events and callbacks run from those posted steps, and handlers may destroy the ad, so
 * code that fires twice in a row checks destroyed() in between. Native ads add a second stage, in
 * which scene objects are registered as views and the time they stay visible leads to one
 * impression.
 */
#include "platform/ads/admob.h"

#include <algorithm>

#include "platform/core/object.h"

namespace platform::admob {

using ads::AdFormat;
using ads::AdNetworks;
using ads::AdOutcome;
using ads::kAnswerAtOnce;
using ads::Network;
using ads::detail::EventAccess;

namespace {
// Error codes as the network reports them.
constexpr int kNoFill = 3;
constexpr int kInvalidRequest = 1;
// These two go into AdError for a failed show, while the two above go into LoadAdError for a
// failed load. The numbers repeat across the pairs, so a code has meaning only together with the
// kind of error that carries it.
constexpr int kAlreadyShown = 1;
constexpr int kNotReady = 3;

// The amount stays in whole micros and is not turned into currency units: 1500 and "USD" give
// "1500 USD".
std::string paidText(int64_t micros, const std::string& currency) { return std::to_string(micros) + " " + currency; }
}  // namespace

// ---- values ----

AdSize AdSize::GetCurrentOrientationAnchoredAdaptiveBannerAdSizeWithWidth(int width) {
    // The full-width marker has to be resolved before the clamp below, which would treat it as an
    // ordinary number. With no engine running there is no screen to ask, so 320 stands in.
    if (width == FullWidth) {
        Engine* e = Engine::currentOrNull();
        width = e ? e->screen().width : 320;
    }
    // Zero or negative widths become 1. The height is an eighth of the width within limits: 320
    // gives 40, raised to 50; 600 gives 75; 1000 gives 125, cut to 90.
    width = std::max(width, 1);
    // Wider screens get taller adaptive banners, within the network's 50 to 90 range.
    return {width, std::clamp(width / 8, 50, 90), Type::AnchoredAdaptive};
}

// ---- initialisation and app state ----

void MobileAds::Initialize(const Tracked& owner, std::function<void(const InitializationStatus&)> onComplete) {
    AdNetworks& net = AdNetworks::current();
    net.record(Network::AdMob, "initialize", std::nullopt, "");
    const auto latency = net.config().admob.init;
    // Without a configured latency, initialisation never finishes: the network is not marked as
    // initialised and onComplete is not called.
    if (!latency) return;
    // The network counts as initialised even when the asker is gone by then.
    net.post(*latency, [&net, life = owner.lifeBlock(), cb = std::move(onComplete)] {
        net.setAdmobInitialized();
        if (life->alive && cb) cb(InitializationStatus{});
    });
}

Event<AppState>& AppStateEventNotifier::AppStateChanged() { return AdNetworks::current().appStateChanged(); }

// ---- banner views ----

BannerView::BannerView(ads::ClientKey, std::string_view adUnitId, AdSize size, AdPosition position)
    : BannerObject(Network::AdMob, size.IsMediumRectangle() ? AdFormat::Mrec : AdFormat::Banner, std::string(adUnitId)),
      size_(size),
      position_(position) {}

std::shared_ptr<BannerView> BannerView::Create(std::string_view adUnitId, AdSize size, AdPosition position) {
    auto view = std::make_shared<BannerView>(ads::ClientKey{}, adUnitId, size, position);
    // Runs on the finished object, because no shared_ptr owns the view yet while its constructor
    // is running.
    view->created();
    return view;
}

// Starts a load and hands answerLoad one handler for failure and one for success. The load number
// travels with both, so that each note can be matched to the request it answers. Without
// networks() the call does nothing and no event follows.
void BannerView::LoadAd(const AdRequest&) {
    AdNetworks* net = networks();
    if (!net) return;
    const LoadRequest load = startLoad(*net);
    const AdOutcome o = net->nextOutcome(Network::AdMob, format());
    answerLoad(
        *net, load, o,
        [this, load](const std::string& message) {
            // A failed reload also clears the mark left by an earlier successful load.
            loaded_ = false;
            if (AdNetworks* n = networks()) n->note(ads::AdMoment::Kind::Failed, *this, load.number, message);
            EventAccess::fire(OnBannerAdLoadFailed, LoadAdError(kNoFill, message));
        },
        [this, load, paid = o.paid, currency = o.currency] {
            // State and notes are brought up to date before the event, so a handler sees the view
            // as loaded.
            loaded_ = true;
            shown_ = true;  // a banner view shows itself when it loads
            if (AdNetworks* n = networks()) {
                n->note(ads::AdMoment::Kind::Loaded, *this, load.number);
                n->noteScreen(*this);
            }
            EventAccess::fire(OnBannerAdLoaded);
            // The loaded handler may have destroyed the view, in which case no payment is noted or
            // fired.
            if (paid && !destroyed()) {
                if (AdNetworks* n = networks())
                    n->note(ads::AdMoment::Kind::Paid, *this, load.number, paidText(*paid, currency));
                EventAccess::fire(OnAdPaid, AdValue{*paid, currency});
            }
        });
}

void BannerView::Show() { setShown(true); }

void BannerView::Hide() { setShown(false); }

void BannerView::Destroy() {
    // Recorded before markDestroyed(), since recordCall gives nothing for a destroyed object. With
    // the handlers cleared, an answer still on its way finds nobody to tell.
    recordCall("destroy");
    EventAccess::clear(OnBannerAdLoaded);
    EventAccess::clear(OnBannerAdLoadFailed);
    EventAccess::clear(OnAdPaid);
    EventAccess::clear(OnAdClicked);
    EventAccess::clear(OnAdImpressionRecorded);
    markDestroyed();
}

// ---- full-screen ads ----

FullScreenAd::FullScreenAd(AdFormat format, std::string unitId, AdOutcome outcome)
    : FullScreenObject(Network::AdMob, format, std::move(unitId)), outcome_(std::move(outcome)) {}

// Common load path for the three full-screen formats. The callback gets either an ad and no error,
// or a null ad and an error; with a Never outcome it is not called at all. The owner's life block
// goes along with the posted answer. The template is defined here, so only code in this file can
// instantiate it.
template <class Ad>
void FullScreenAd::load(AdFormat format, std::string_view adUnitId, const Tracked& owner,
                        std::function<void(std::shared_ptr<Ad>, const std::optional<LoadAdError>&)> callback) {
    AdNetworks& net = AdNetworks::current();
    const int request = net.record(Network::AdMob, "load", format, std::string(adUnitId));
    const AdOutcome o = net.nextOutcome(Network::AdMob, format);
    switch (o.answer) {
        case AdOutcome::Answer::Never: return;
        case AdOutcome::Answer::Fail:
            net.post(
                o.after,
                [&net, format, request, cb = std::move(callback), message = o.failMessage] {
                    net.note(ads::AdMoment::Kind::Failed, Network::AdMob, format, request, message);
                    if (cb) cb(nullptr, LoadAdError(kNoFill, message));
                },
                nullptr, owner.lifeBlock());
            return;
        case AdOutcome::Answer::Load:
            net.post(
                o.after,
                [&net, request, cb = std::move(callback), unit = std::string(adUnitId), o] {
                    // The outcome is stored in the ad, because open() later reads from it how the
                    // show goes: failure to open, reward and close.
                    auto ad = std::make_shared<Ad>(ads::ClientKey{}, unit, o);
                    ad->attach(net);
                    net.note(ads::AdMoment::Kind::Loaded, *ad, request);
                    if (cb) cb(ad, std::nullopt);
                    // Payment comes after the callback, which is the caller's first chance to
                    // subscribe to OnAdPaid on the new ad. If the callback destroyed the ad, the
                    // payment is dropped.
                    if (o.paid && !ad->destroyed()) {
                        net.note(ads::AdMoment::Kind::Paid, *ad, request, paidText(*o.paid, o.currency));
                        EventAccess::fire(ad->OnAdPaid, AdValue{*o.paid, o.currency});
                    }
                },
                nullptr, owner.lifeBlock());
            return;
    }
}

// Says only that this ad has not been used up. Showing can still fail, for example when another
// full-screen ad holds the screen.
bool FullScreenAd::CanShowAd() const { return !destroyed() && !used_; }

// Shared by all Show methods. It checks for reuse, then for a scripted failure, then claims the
// screen through present(), and only then schedules the opened, reward and close steps. The ad
// must be owned by a shared_ptr, as shared_from_this() requires.
void FullScreenAd::open(std::function<void(const Reward&)> onReward) {
    AdNetworks* net = recordCall("show");
    if (!net) return;  // destroyed: silent
    auto self = shared_from_this();
    // Failures are posted rather than fired inside Show. The posted step copies the message and
    // code, because this lambda's own captures refer to locals that are gone by the time it runs.
    auto fail = [&](std::string message, int code) {
        net->post(
            kAnswerAtOnce,
            [this, message = std::move(message), code] {
                EventAccess::fire(OnAdFullScreenContentFailed, AdError(code, message));
            },
            self);
    };
    if (used_) return fail("The ad has already been shown.", kAlreadyShown);
    // Set before the remaining checks, so a failed attempt uses up the ad too. If the first Show
    // is turned down because another ad is up, it reports kNotReady, and a second Show reports
    // kAlreadyShown.
    used_ = true;
    // Checked before present(), so an ad scripted to fail never claims the screen.
    if (outcome_.failToOpen) return fail(*outcome_.failToOpen, kNotReady);
    if (!net->present(*this)) return fail("Another full screen ad is already showing.", kNotReady);

    showing_ = true;
    net->post(
        kAnswerAtOnce,
        [this] {
            EventAccess::fire(OnAdFullScreenContentOpened);
            // The opened handler may destroy the ad, and then no impression follows.
            if (!destroyed()) EventAccess::fire(OnAdImpressionRecorded);
        },
        self);
    // Posted before the close so that a reward due at the same moment comes first.
    if (onReward && outcome_.reward) {
        // Marks a reward that is scheduled but not yet granted; it is cleared just before the
        // callback runs.
        rewardDue_ = true;
        net->post(
            outcome_.reward->at,
            [this, onReward = std::move(onReward)] {
                // Destroy() clears showing_, so a reward that falls due after it is not granted.
                if (!showing_) return;
                rewardDue_ = false;
                onReward(Reward{outcome_.reward->type, outcome_.reward->amount});
            },
            self);
    }
    // When the outcome has no close time, nothing here schedules a close.
    if (outcome_.close) closeAfter(*net, *outcome_.close);
}

void FullScreenAd::fireClosed() { EventAccess::fire(OnAdFullScreenContentClosed); }

void FullScreenAd::Destroy() {
    recordCall("destroy");
    // Keeps a reward that is already posted from being granted after the ad is destroyed.
    showing_ = false;
    EventAccess::clear(OnAdPaid);
    EventAccess::clear(OnAdImpressionRecorded);
    EventAccess::clear(OnAdClicked);
    EventAccess::clear(OnAdFullScreenContentOpened);
    EventAccess::clear(OnAdFullScreenContentClosed);
    EventAccess::clear(OnAdFullScreenContentFailed);
    markDestroyed();
}

InterstitialAd::InterstitialAd(ads::ClientKey, std::string unitId, AdOutcome outcome)
    : FullScreenAd(AdFormat::Interstitial, std::move(unitId), std::move(outcome)) {}

void InterstitialAd::Load(
    std::string_view adUnitId, const AdRequest&, const Tracked& owner,
    std::function<void(std::shared_ptr<InterstitialAd>, const std::optional<LoadAdError>&)> callback) {
    load<InterstitialAd>(AdFormat::Interstitial, adUnitId, owner, std::move(callback));
}

// An empty callback means no reward step is scheduled, even if the outcome contains one.
void InterstitialAd::Show() { open(nullptr); }

RewardedAd::RewardedAd(ads::ClientKey, std::string unitId, AdOutcome outcome)
    : FullScreenAd(AdFormat::Rewarded, std::move(unitId), std::move(outcome)) {}

void RewardedAd::Load(std::string_view adUnitId, const AdRequest&, const Tracked& owner,
                      std::function<void(std::shared_ptr<RewardedAd>, const std::optional<LoadAdError>&)> callback) {
    load<RewardedAd>(AdFormat::Rewarded, adUnitId, owner, std::move(callback));
}

void RewardedAd::Show(const Tracked& owner, std::function<void(const Reward&)> onUserEarnedReward) {
    // Stays empty when the caller gave no callback, so that open() schedules no reward. Otherwise
    // the wrapper checks the owner when the reward falls due: if the owner is gone the callback is
    // skipped, while the ad itself runs on as usual.
    std::function<void(const Reward&)> step;
    if (onUserEarnedReward)
        step = [life = owner.lifeBlock(), cb = std::move(onUserEarnedReward)](const Reward& r) {
            if (life->alive) cb(r);
        };
    open(std::move(step));
}

AppOpenAd::AppOpenAd(ads::ClientKey, std::string unitId, AdOutcome outcome)
    : FullScreenAd(AdFormat::AppOpen, std::move(unitId), std::move(outcome)) {}

void AppOpenAd::Load(std::string_view adUnitId, const AdRequest&, const Tracked& owner,
                     std::function<void(std::shared_ptr<AppOpenAd>, const std::optional<LoadAdError>&)> callback) {
    load<AppOpenAd>(AdFormat::AppOpen, adUnitId, owner, std::move(callback));
}

void AppOpenAd::Show() { open(nullptr); }

// ---- native ads ----

std::shared_ptr<AdLoader> AdLoader::Builder::Build() const { return AdLoader::make(unitId_, native_); }

// Loaders have to be owned by a shared_ptr, because LoadAd calls shared_from_this().
std::shared_ptr<AdLoader> AdLoader::make(std::string unitId, bool native) {
    return std::make_shared<AdLoader>(ads::ClientKey{}, std::move(unitId), native);
}

AdLoader::AdLoader(ads::ClientKey, std::string unitId, bool native) : unitId_(std::move(unitId)), native_(native) {}

void AdLoader::LoadAd(const AdRequest&) {
    AdNetworks& net = AdNetworks::current();
    const int request = net.record(Network::AdMob, "load", AdFormat::Native, unitId_);
    auto self = shared_from_this();  // kept alive until the answer
    // Captures by value, since copies of it are stored in posted steps that outlive this call.
    auto fail = [&net, self, request](int code, std::string message) {
        net.note(ads::AdMoment::Kind::Failed, Network::AdMob, AdFormat::Native, request, message);
        EventAccess::fire(self->OnAdFailedToLoad, LoadAdError(code, std::move(message)));
    };
    // A loader built without the native format is turned down before an outcome is taken, so the
    // mistake does not use one up or count as a native load in flight.
    if (!native_) {
        net.post(kAnswerAtOnce, [fail] { fail(kInvalidRequest, "No ad format was requested."); });
        return;
    }
    const AdOutcome o = net.nextOutcome(Network::AdMob, AdFormat::Native);
    switch (o.answer) {
        case AdOutcome::Answer::Never: net.nativeLoadStarted(); return;  // in flight for good
        case AdOutcome::Answer::Fail:
            net.nativeLoadStarted();
            net.post(o.after, [&net, fail, message = o.failMessage] {
                // The load is counted as answered before any handler runs, so a handler that
                // starts another load finds this one finished.
                net.nativeLoadAnswered();
                fail(kNoFill, message);
            });
            return;
        case AdOutcome::Answer::Load: {
            // Taken at request time and carried to the answer, so loads started in the meantime do
            // not change the number used in this ad's texture names.
            const int serial = net.countCalls(Network::AdMob, "load", AdFormat::Native);
            net.nativeLoadStarted();
            net.post(o.after, [&net, self, o, serial, request] {
                net.nativeLoadAnswered();
                // The ad gets the loader as well, because its impression is raised on the loader's
                // event and not on one of its own.
                auto ad = std::make_shared<NativeAd>(ads::ClientKey{}, self->unitId_, o, self, serial);
                ad->attach(net);
                net.note(ads::AdMoment::Kind::Loaded, *ad, request);
                EventAccess::fire(self->OnNativeAdLoaded, ad);
            });
            return;
        }
    }
}

NativeAd::NativeAd(ads::ClientKey, std::string unitId, AdOutcome outcome, std::shared_ptr<AdLoader> loader, int serial)
    : AdObject(Network::AdMob, AdFormat::Native, std::move(unitId)),
      content_(std::move(outcome.ad)),
      impressionAfter_(outcome.impression),
      loader_(std::move(loader)) {
    // The serial number keeps the pictures of different ads apart. With serial 2, an icon and two
    // images, the names are "native 2 icon", "native 2 adchoices", "native 2 image 0" and "native
    // 2 image 1". The icon pointer stays null if the content has none, while the AdChoices logo is
    // always made.
    const std::string prefix = "native " + std::to_string(serial);
    if (content_.icon) icon_ = std::make_shared<ads::AdTexture>(ads::AdTexture{prefix + " icon", 128, 128});
    adChoices_ = std::make_shared<ads::AdTexture>(ads::AdTexture{prefix + " adchoices", 40, 15});
    for (int i = 0; i < content_.images; ++i)
        images_.push_back(
            std::make_shared<ads::AdTexture>(ads::AdTexture{prefix + " image " + std::to_string(i), 1200, 628}));
}

// Roles are compared as exact text, so entries in registerFails must be spelled as the Register
// methods pass them, such as "adChoices", "callToAction" or "images".
bool NativeAd::refuses(std::string_view role) const {
    return std::find(content_.registerFails.begin(), content_.registerFails.end(), role) !=
           content_.registerFails.end();
}

// Goes through all slots without stopping at the first match, because one object may be registered
// under several roles.
void NativeAd::releaseView(const SceneObject* object) {
    for (Ref<SceneObject>* slot :
         {&iconView_, &adChoicesView_, &headlineView_, &advertiserView_, &bodyView_, &callToActionView_})
        if (slot->get() == object) slot->reset();
    std::erase_if(imageViews_, [&](const Ref<SceneObject>& r) { return r.get() == object; });
}

// Ties a scene object to one role of this ad. All checks come before any change, so a refused call
// leaves both this ad's earlier view and other ads' views as they were.
bool NativeAd::registerOne(std::string_view role, SceneObject* object, Ref<SceneObject>& slot) {
    AdNetworks* net = networks();
    if (!net || !object || !object->alive() || refuses(role)) return false;
    // The latest ad to register an object takes it over. Without this, an older ad whose panel is
    // reused would go on counting the object's visible time towards its own impression. This ad's
    // other slots are left alone.
    for (const auto& other : net->liveAds())
        if (other.get() != this)
            if (auto* n = dynamic_cast<NativeAd*>(other.get())) n->releaseView(object);
    slot = Ref<SceneObject>(object);
    return true;
}

bool NativeAd::RegisterIconImageObject(SceneObject* o) { return registerOne("icon", o, iconView_); }
bool NativeAd::RegisterAdChoicesLogoObject(SceneObject* o) { return registerOne("adChoices", o, adChoicesView_); }
bool NativeAd::RegisterHeadlineTextObject(SceneObject* o) { return registerOne("headline", o, headlineView_); }
bool NativeAd::RegisterAdvertiserTextObject(SceneObject* o) { return registerOne("advertiser", o, advertiserView_); }
bool NativeAd::RegisterBodyTextObject(SceneObject* o) { return registerOne("body", o, bodyView_); }
bool NativeAd::RegisterCallToActionObject(SceneObject* o) { return registerOne("callToAction", o, callToActionView_); }

// All or nothing: a single null or dead object, an empty list or a refused role fails the call
// before any view moves. On success the new list replaces the old one instead of adding to it.
bool NativeAd::RegisterImageObjects(const std::vector<SceneObject*>& objects) {
    AdNetworks* net = networks();
    if (!net || objects.empty() || refuses("images")) return false;
    for (SceneObject* o : objects)
        if (!o || !o->alive()) return false;
    for (SceneObject* o : objects)
        for (const auto& other : net->liveAds())
            if (other.get() != this)
                if (auto* n = dynamic_cast<NativeAd*>(other.get())) n->releaseView(o);
    imageViews_.clear();
    for (SceneObject* o : objects) imageViews_.emplace_back(o);
    return true;
}

// Only the headline and the main images decide whether the ad counts as shown; a visible icon,
// body or button alone does not.
bool NativeAd::shownNow() const {
    if (headlineView_ && headlineView_->activeInHierarchy()) return true;
    for (const auto& v : imageViews_)
        if (v && v->activeInHierarchy()) return true;
    return false;
}

// Names the place where the ad sits. The headline is preferred, active or not, then the first
// image that is set; with neither, the text is empty. A headline at Canvas/AdPanel/Title gives
// "Canvas/AdPanel", and a view without a parent gives its own name.
std::string NativeAd::screenText() const {
    const SceneObject* view = headlineView_ ? headlineView_.get() : nullptr;
    for (const auto& v : imageViews_)
        if (!view && v) view = v.get();
    if (!view) return {};
    // The panel is the view's parent; named by its path of names from its scene root.
    std::string path;
    for (const SceneObject* o = view->parent() ? view->parent() : view; o; o = o->parent())
        path = path.empty() ? o->name() : o->name() + "/" + path;
    return path;
}

// Needs repeated calls with a rising clock, as it measures visible time from one call to the next.
// An outcome without an impression time never produces an impression.
void NativeAd::trackViews(double now) {
    if (destroyed() || impressionFired_ || !impressionAfter_) return;
    bool shown = headlineView_ && headlineView_->activeInHierarchy();
    for (const auto& v : imageViews_) shown = shown || (v && v->activeInHierarchy());
    if (!shown) {
        // Visible time must be unbroken. With a limit of 1.0, an ad shown at 5.0, found hidden at
        // 5.8 and shown again at 6.0 is due at 7.0, not at 6.2.
        shownSince_.reset();
        return;
    }
    if (!shownSince_) shownSince_ = now;
    // The small margin absorbs floating-point error: 0.3 - 0.2 comes out slightly under 0.1, and a
    // limit of 0.1 would otherwise be missed until the next call.
    if (now - *shownSince_ + 1e-9 < *impressionAfter_) return;
    // Set before posting, so later calls return early and the impression is posted only once per
    // ad.
    impressionFired_ = true;
    if (AdNetworks* net = networks())
        net->post(
            kAnswerAtOnce, [loader = loader_] { EventAccess::fire(loader->OnNativeAdImpression); }, shared_from_this(),
            nullptr, /*thisFrame=*/true);
}

void NativeAd::Destroy() {
    // No handlers are cleared here, because the events belong to the loader, which can serve other
    // ads as well. Marking the ad destroyed is what stops trackViews().
    recordCall("destroy");
    markDestroyed();
}

}  // namespace platform::admob
