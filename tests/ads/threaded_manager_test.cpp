// The ad manager under threaded delivery: thousands of answers from the networks' threads racing scene
// loads (each menu load brings a duplicate manager that removes itself), destroyed ads, the app going to
// the background and back and the player closing ads, drained at uneven frame boundaries. The session
// must log exactly what the same session logs with main-thread delivery, and every answer must be
// accounted for: delivered, or dropped because its owner or ad was gone.
#include <random>

#include "ads_fixture.h"

namespace adtest {

using namespace platform;

namespace {

class ThreadedManager : public AdsFixture {
public:
    explicit ThreadedManager(bool threaded) { net().setThreaded(threaded); }
    void TestBody() override {}

    // Plays a session from the seed; returns the log.
    std::string play(uint32_t seed, int frames) {
        std::mt19937 rng(seed);
        auto outcome = [&] {
            return rng() % 4 == 0 ? fails("No fill", 0.01 * (rng() % 20)) : loads(0.01 * (1 + rng() % 20));
        };
        for (auto* list : {&ads.admob.banner, &ads.admob.mrec, &ads.admob.interstitial, &ads.admob.rewarded,
                           &ads.admob.native, &ads.mediation.banner, &ads.mediation.interstitial})
            for (int i = 0; i < 400; ++i) list->push_back(outcome());
        for (int i = 0; i < 400; ++i) ads.admob.appOpen.push_back(outcome());
        ads.admob.init = 0.05;
        ads.mediation.init = 0.08;
        start();
        for (int f = 0; f < frames; ++f) {
            engine.setFrameDuration(1.0 / (30 + rng() % 91));
            switch (rng() % 14) {
                case 0: engine.loadScene(0); break;
                case 1: engine.loadScene(1); break;
                case 2: net().setAppState(ads::AppState::Background); break;
                case 3: net().setAppState(ads::AppState::Foreground); break;
                case 4: net().closeFullScreenAd(); break;
                case 5: manager().Show_a_InterstitialAd(); break;
                case 6: manager().Show_a_RewardedAd(); break;
                case 7: manager().Show_a_BannerAd(); break;
                case 8: manager().DestroyBannerAd(); break;
                case 9: manager().LoadMREC(); break;
                case 10: manager().DestroyMREC(); break;
                default: break;
            }
            engine.step();
            if (managerCount() != 1) ADD_FAILURE() << "frame " << f << ": " << managerCount() << " managers";
        }
        return dumpLog();
    }
};

TEST(ThreadedManagerSession, LogsWhatMainThreadDeliveryLogsAndAccountsForEveryAnswer) {
    for (uint32_t seed : {7u, 8u, 9u}) {
        SCOPED_TRACE(seed);
        std::string plainLog;
        {
            // One engine at a time: the client libraries reach the engine they run in.
            ThreadedManager plain(false);
            plainLog = plain.play(seed, 6000);
        }
        ThreadedManager threaded(true);
        EXPECT_EQ(threaded.play(seed, 6000), plainLog);
        const auto& c = threaded.net().deliveryCounts();
        EXPECT_GT(c.asked, 2000u);
        EXPECT_GT(c.ownerGone + c.adDestroyed, 0u);
        EXPECT_EQ(c.asked, c.delivered + c.ownerGone + c.adDestroyed + threaded.net().pendingCallbacks());
    }
}

}  // namespace
}  // namespace adtest
