// Lifecycle and start-up of the ad manager: duplicate handling, the initialisation of both networks, the
// three initialisation waits and their shared timer flag.
#include "ads/Admanager.h"

#include "ads/AdSettingsService.h"
#include "platform/fsm/state_machine.h"
#include "platform/input/ui.h"
#include "platform/render/audio_source.h"
#include "platform/services/services.h"

using namespace platform;

namespace {

constexpr std::string_view kManagerTag = "Admanager";
constexpr std::string_view kMenuLoadingScreen = "loadingforinitialize";
constexpr std::string_view kGameLoadingScreen = "loadingforinitialize_gamescene";
constexpr std::string_view kMenuMusic = "mainmenucamera";

constexpr float kInitializationWindow = 10;  // seconds of real time for the SDKs to answer
constexpr float kReadyWindow = 5;            // then for the awaited ad to become ready

}  // namespace

Admanager::Admanager() {
    // Defaults of the settings come from the engine's settings, read once per engine; a scene's own values
    // are applied after this. Without an engine the file is read here, and its faults go unreported.
    std::optional<AdSettings> unowned;
    Engine* e = Engine::currentOrNull();
    if (!e) unowned = loadAdSettings(adSettingsPath()).settings;
    const AdSettings& s = e ? e->system<AdSettingsService>().settings() : *unowned;
    auto apply = [](const std::optional<std::string>& from, std::string& to) {
        if (from) to = *from;
    };
    apply(s.appopen_adunitid, appopen_adunitid);
    apply(s.mrec_adunitid, mrec_adunitid);
    apply(s.banner_adunitid, banner_adunitid);
    apply(s.interstitial_adunitid, interstitial_adunitid);
    apply(s.rewarded_adunitid, rewarded_adunitid);
    apply(s.native_adunitid, native_adunitid);
    apply(s.ironSource_appkey, ironSource_appkey);
    apply(s.levelplay_banner_adUnitId, levelplay_banner_adUnitId);
    apply(s.levelplay_interstitial_adUnitId, levelplay_interstitial_adUnitId);
}

// ---- creation, start-up and removal steps ----

void Admanager::onCreate() {
    if (engine().countActiveWithTag(kManagerTag) > 1) {
        // A later load of the main menu brought a second manager: it only finishes that scene's start.
        deactivateActive(kMenuLoadingScreen);
        playMenuMusic(true);
        object().destroy();
        engine().log().info("Destoyed Duplicate");
    }
    engine().keepAcrossLoads(object());
    if (store().getInt("removeads", 0) == 1) NOADs = true;
    appStateSubscription_ = admob::AppStateEventNotifier::AppStateChanged().subscribe(
        *this, [this](admob::AppState state) { OnAppStateChanged(state); });
}

void Admanager::start() {
    if (admob_testmode) {
        appopen_adunitid = "ca-app-pub-3940256099942544/9257395921";
        banner_adunitid = "ca-app-pub-3940256099942544/6300978111";
        interstitial_adunitid = "ca-app-pub-3940256099942544/1033173712";
        rewarded_adunitid = "ca-app-pub-3940256099942544/5224354917";
        mrec_adunitid = "ca-app-pub-3940256099942544/6300978111";
        native_adunitid = "ca-app-pub-3940256099942544/2247696110";
    }
    if (NOADs || !networkReachable()) {
        deactivateActive(kMenuLoadingScreen);
        playMenuMusic(true);
        return;
    }
    InitializeAdmob();
    InitializeironSource();
    startRoutine(WaitInitializationAtStart());
}

void Admanager::onDestroy() { admob::AppStateEventNotifier::AppStateChanged().unsubscribe(appStateSubscription_); }

// ---- initialisation of the networks ----

void Admanager::InitializeAdmob() {
    admob::MobileAds::Initialize(
        *this, [this](const admob::InitializationStatus& status) { HandleAdmobInitCompleteAction(status); });
}

void Admanager::HandleAdmobInitCompleteAction(const admob::InitializationStatus&) {
    engine().log().info("Admob Initialization Complete");
    admobinitilization_comp = true;
    LoadInterstitialAd_Admob();
    LoadRewardedAd_Admob();
    LoadAppOpenAd();
    if (activeSceneIs(0)) LoadMREC();
}

void Admanager::InitializeironSource() {
    // One subscription each, however often initialisation is asked for again.
    ironsource::LevelPlay::OnInitSuccess().unsubscribe(mediationInitSuccess_);
    ironsource::LevelPlay::OnInitFailed().unsubscribe(mediationInitFailed_);
    mediationInitSuccess_ = ironsource::LevelPlay::OnInitSuccess().subscribe(
        *this, [this](const ironsource::Configuration& c) { SdkInitializationSuccessEvent(c); });
    mediationInitFailed_ = ironsource::LevelPlay::OnInitFailed().subscribe(
        *this, [this](const ironsource::InitError& e) { SdkInitializationFailedEvent(e); });
    ironsource::LevelPlay::Init(ironSource_appkey);
}

void Admanager::SdkInitializationSuccessEvent(const ironsource::Configuration&) {
    // The mediation is up for the run: later answers (to another instance's request) are not for us.
    ironsource::LevelPlay::OnInitSuccess().unsubscribe(mediationInitSuccess_);
    ironsource::LevelPlay::OnInitFailed().unsubscribe(mediationInitFailed_);
    engine().log().info("IronSource Initialization Completed");
    ironSourceitilization_comp = true;
    LoadInterstitialAd_ironSource();
}

void Admanager::SdkInitializationFailedEvent(const ironsource::InitError&) {
    engine().log().info("IronSource Initialization failed");
    ironSourceitilization_fail = true;
}

// ---- waits ----
// Each wait has two windows. Every window sets `time` and starts a timer that clears it; timers are never
// cancelled, so the first window's timer can close the second window early (that is what bounds a wait to
// 10 s when the SDKs answer in time, and to 15 s when they do not).

bool Admanager::initializationIncomplete() const {
    return !admobinitilization_comp || (!ironSourceitilization_comp && !ironSourceitilization_fail);
}

Routine Admanager::WaitForSeconds(float t) {
    co_await waitRealSeconds(t);
    time = false;
}

Routine Admanager::WaitInitializationAtStart() {
    time = true;
    startRoutine(WaitForSeconds(kInitializationWindow));
    while (time && initializationIncomplete()) co_await endOfFrame();

    Adsinitialization_comp = true;
    time = true;
    startRoutine(WaitForSeconds(kReadyWindow));
    while (time && !IsAdAvailable()) co_await endOfFrame();

    if (time && IsAdAvailable()) {
        // The app-open ad's closed or failed handler takes the loading screen down.
        appopenShowed = true;
        ShowAppOpenAd();
    }
    if (!appopenShowed) {
        deactivateActive(kMenuLoadingScreen);
        playMenuMusic(false);
    }
}

Routine Admanager::WaitInitializationOnDemand() {
    time = true;
    startRoutine(WaitForSeconds(kInitializationWindow));
    while (time && initializationIncomplete()) co_await endOfFrame();

    Adsinitialization_comp = true;
    LoadMREC();
    time = true;
    startRoutine(WaitForSeconds(kReadyWindow));
    while (time && !(interstitialAd_admob && interstitialAd_admob->CanShowAd())) co_await endOfFrame();

    deactivateActive(kMenuLoadingScreen);
    playMenuMusic(false);
}

Routine Admanager::WaitInitializationAndShowRewarded() {
    time = true;
    startRoutine(WaitForSeconds(kInitializationWindow));
    while (time && initializationIncomplete()) co_await endOfFrame();

    Adsinitialization_comp = true;
    Show_a_BannerAd();
    time = true;
    startRoutine(WaitForSeconds(kReadyWindow));
    while (time && !(rewardedAd && rewardedAd->CanShowAd())) co_await nextFrame();

    deactivateActive(kGameLoadingScreen);
    ShowRewardedAd_Admob();
}

void Admanager::CheckInitialization() {
    if (Adsinitialization_comp || !networkReachable()) return;
    if (SceneObject* screen = FindInActiveObjectByName(kMenuLoadingScreen)) screen->setActive(true);
    if (!admobinitilization_comp) InitializeAdmob();
    if (!ironSourceitilization_comp) InitializeironSource();
    // Earlier waits and their timers, the banner retry, the interstitial cool-down and the native destroys.
    stopAllRoutines();
    startRoutine(WaitInitializationOnDemand());
}

SceneObject* Admanager::FindInActiveObjectByName(std::string_view name) const {
    for (const auto& o : engine().allObjects())
        if (o->alive() && !o->hidden() && o->name() == name) return o.get();
    return nullptr;
}

// ---- scene helpers ----

bool Admanager::activeSceneIs(int buildIndex) const {
    const SceneInfo& active = engine().activeScene();
    return active.valid() && active == engine().sceneByBuildIndex(buildIndex);
}

void Admanager::deactivateActive(std::string_view name) const {
    if (SceneObject* o = engine().find(name)) o->setActive(false);
}

void Admanager::playMenuMusic(bool evenIfPlaying) const {
    SceneObject* camera = engine().find(kMenuMusic);
    AudioSource* music = camera ? camera->getComponent<AudioSource>() : nullptr;
    if (music && (evenIfPlaying || !music->isPlaying())) music->play();
}

void Admanager::sendToGameManager(std::string_view machine, std::string_view event) const {
    SceneObject* gameManager = engine().find("GameManager");
    if (!gameManager) return;
    if (StateMachine* fsm = StateMachine::find(*gameManager, machine)) fsm->sendEvent(event);
}

void Admanager::setRewardedButtons(bool interactable, std::string_view continueLabel,
                                   std::string_view hintLabel) const {
    SceneObject* continueButton = engine().find("continueRewardedButton");
    SceneObject* hintButton = engine().find("getHintRewardedButton");
    for (SceneObject* o : {continueButton, hintButton})
        if (Button* button = o ? o->getComponent<Button>() : nullptr) button->interactable = interactable;
    if (Text* text = continueButton ? firstTextLabel(*continueButton) : nullptr)
        text->text = std::string(continueLabel);
    if (Text* text = hintButton ? firstTextLabel(*hintButton) : nullptr) text->text = std::string(hintLabel);
}

bool Admanager::networkReachable() { return device().reachability() != Reachability::NotReachable; }
