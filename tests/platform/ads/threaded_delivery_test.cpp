// The hand-over from the networks' own threads to the main thread: answers leave a worker only when due and
// in request order, nothing an answer holds is released on a worker, and a threaded run delivers exactly
// what a main-thread run delivers, frame for frame, even with owners and ads dying in between.
#include <atomic>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "ads_fixture.h"
#include "platform/ads/answer_queue.h"

namespace platform::ads::testing {
namespace {

// Notes the thread its destructor ran on, unless it was moved from.
struct ThreadWitness {
    std::shared_ptr<std::atomic<int>> offMain;
    std::thread::id main;
    ThreadWitness(std::shared_ptr<std::atomic<int>> counter, std::thread::id mainThread)
        : offMain(std::move(counter)), main(mainThread) {}
    ThreadWitness(ThreadWitness&& o) noexcept = default;
    ThreadWitness(const ThreadWitness& o) = default;
    ~ThreadWitness() {
        if (offMain && std::this_thread::get_id() != main) ++*offMain;
    }
};

Answer answer(
    uint64_t seq, double due, std::function<void()> fn = [] {}) {
    Answer a;
    a.seq = seq;
    a.due = due;
    a.fn = std::move(fn);
    return a;
}

TEST(NetworkWorker, HandsOverOnlyWhatIsDueInRequestOrderAndReportsTheNextMoment) {
    AnswerQueue queue;
    NetworkWorker worker(queue);
    worker.hold(answer(1, 2.0));
    worker.hold(answer(2, 0.5));
    worker.hold(answer(3, 1.0));

    std::vector<Answer> out;
    worker.beginRelease(0.25, 10);
    EXPECT_EQ(worker.finishRelease(), 0.5);
    queue.drainInto(out);
    EXPECT_TRUE(out.empty());

    worker.beginRelease(1.0, 11);
    EXPECT_EQ(worker.finishRelease(), 2.0);
    queue.drainInto(out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].seq, 2u);
    EXPECT_EQ(out[1].seq, 3u);

    out.clear();
    worker.beginRelease(5.0, 12);
    EXPECT_EQ(worker.finishRelease(), NetworkWorker::kNone);
    queue.drainInto(out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].seq, 1u);
}

TEST(NetworkWorker, KeepsAnAnswerDueNowUntilItsEarliestFrame) {
    AnswerQueue queue;
    NetworkWorker worker(queue);
    Answer a = answer(1, 0.0);
    a.earliestFrame = 4;
    worker.hold(std::move(a));
    std::vector<Answer> out;
    worker.beginRelease(1.0, 3);
    EXPECT_EQ(worker.finishRelease(), 0.0) << "still held, and due";
    queue.drainInto(out);
    EXPECT_TRUE(out.empty());
    worker.beginRelease(1.0, 4);
    worker.finishRelease();
    queue.drainInto(out);
    EXPECT_EQ(out.size(), 1u);
}

TEST(NetworkWorker, NothingAnAnswerHoldsIsReleasedOnTheWorkerThread) {
    auto offMain = std::make_shared<std::atomic<int>>(0);
    const auto main = std::this_thread::get_id();
    AnswerQueue queue;
    std::vector<Answer> out;
    {
        NetworkWorker worker(queue);
        for (uint64_t i = 1; i <= 200; ++i)
            worker.hold(answer(i, i % 2 ? 0.0 : 99.0, [w = ThreadWitness(offMain, main)] {}));
        worker.beginRelease(1.0, 1);
        worker.finishRelease();
        queue.drainInto(out);
        EXPECT_EQ(out.size(), 100u);
    }  // the worker stops with the other half still held
    out.clear();
    EXPECT_EQ(offMain->load(), 0);
}

TEST(AnswerQueue, DrainingKeepsBothBuffers) {
    AnswerQueue queue(8);
    std::vector<Answer> out;
    out.reserve(8);
    for (int round = 0; round < 3; ++round) {
        for (uint64_t i = 0; i < 8; ++i) queue.push(answer(i, 0));
        queue.drainInto(out);
        EXPECT_EQ(out.size(), 8u);
        out.clear();
        EXPECT_GE(out.capacity(), 8u);
        EXPECT_GE(queue.capacity(), 8u);
    }
}

TEST_F(AdsTest, ThreadedAnswersRunOnTheMainThread) {
    ASSERT_TRUE(net.threaded()) << "threaded delivery is the default";
    configure(R"({"admob": {"init": 0.1}})");
    std::thread::id ranOn;
    admob::MobileAds::Initialize(owner,
                                 [&](const admob::InitializationStatus&) { ranOn = std::this_thread::get_id(); });
    EXPECT_EQ(net.pendingCallbacks(), 1);
    seconds(0.2);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_EQ(net.pendingCallbacks(), 0);
}

// A random session of requests with owners and ads dying in between, played with both delivery modes from
// the same seed: the same answers arrive in the same frames, none twice, none after its owner or ad.
struct Session {
    struct Watcher : Tracked {};

    Engine engine;
    AdNetworks& net = engine.system<AdNetworks>();
    std::vector<std::unique_ptr<Watcher>> owners;
    std::vector<std::shared_ptr<admob::BannerView>> banners;
    std::vector<std::pair<int64_t, uint64_t>> delivered;  // (frame, answer id)
    std::vector<int> runs;
    int violations = 0;

    explicit Session(bool threaded, uint32_t seed, int frames) {
        net.setThreaded(threaded);
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> delay(0.0, 0.3);
        uint64_t next = 0;
        for (int i = 0; i < 8; ++i) owners.push_back(std::make_unique<Watcher>());
        for (int f = 0; f < frames; ++f) {
            // Frames of uneven length: the queue is drained at random boundaries.
            engine.setFrameDuration(1.0 / (30 + rng() % 91));
            int posts = static_cast<int>(rng() % 12);
            for (int p = 0; p < posts; ++p) {
                const uint64_t id = next++;
                runs.push_back(0);
                auto& who = owners[rng() % owners.size()];
                auto life = who->lifeBlock();
                std::shared_ptr<AdObject> source;
                if (rng() % 3 == 0) {
                    auto banner =
                        admob::BannerView::Create("banner-unit", admob::AdSize::Banner(), admob::AdPosition::Bottom);
                    banners.push_back(banner);
                    source = banner;
                }
                net.post(
                    delay(rng),
                    [this, id, life, source] {
                        if (!life->alive) ++violations;
                        if (++runs[id] > 1) ++violations;
                        delivered.emplace_back(engine.time().frameCount, id);
                    },
                    source, life, rng() % 4 == 0, rng() % 2 ? Network::IronSource : Network::AdMob);
            }
            if (rng() % 5 == 0) owners[rng() % owners.size()] = std::make_unique<Watcher>();  // one dies
            if (!banners.empty() && rng() % 3 == 0) {
                auto& b = banners[rng() % banners.size()];
                b->Destroy();
            }
            if (rng() % 7 == 0) net.setAppState(rng() % 2 ? AppState::Background : AppState::Foreground);
            engine.step();
        }
        engine.setFrameDuration(1.0 / 60);
        engine.stepSeconds(1.0);  // every answer's moment has passed
    }
};

TEST(ThreadedDelivery, DeliversExactlyWhatTheMainThreadDeliversUnderChurn) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        // One engine at a time: the client libraries reach the engine they run in.
        std::vector<std::pair<int64_t, uint64_t>> plain;
        { plain = Session(false, seed, 600).delivered; }
        Session threaded(true, seed, 600);
        EXPECT_EQ(threaded.violations, 0);
        EXPECT_EQ(threaded.delivered, plain);
        EXPECT_GT(threaded.delivered.size(), 1000u);
        const auto& c = threaded.net.deliveryCounts();
        EXPECT_GT(c.ownerGone + c.adDestroyed, 0u) << "the session must drop some answers to mean anything";
        EXPECT_EQ(c.asked, c.delivered + c.ownerGone + c.adDestroyed);
        EXPECT_EQ(threaded.net.pendingCallbacks(), 0);
    }
}

}  // namespace
}  // namespace platform::ads::testing
