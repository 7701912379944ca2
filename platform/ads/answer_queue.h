#pragma once
// The seam between the client libraries' own threads and the main thread.
//
// A real ad SDK answers a request on a thread of its own; the game must only ever see that answer on the
// main thread, at the frame's callback point (every handler touches the scene graph). The simulated
// networks reproduce that: each network owns one NetworkWorker, a thread that holds the answers it was
// asked for until their scripted moment and then hands them to the one AnswerQueue, which the main thread
// drains at FramePhase::Input.
//
// Determinism: which answers are due is decided on the main thread (real time and frame), which waits, only
// in a frame where one may be due, until each worker has handed over everything due by then. The main
// thread runs them in order of due time and sequence number, so which thread got there first never shows.
//
// Lifetimes: an answer carries its owner's life handle and the ad it belongs to. Workers only move answers;
// they never run, copy or destroy a live one, so no handler, no ad and no owner's last reference is ever
// released on a worker thread. Answers still held when a worker stops are destroyed by the thread that
// stops it (the main thread).
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/core/ref.h"

namespace platform::ads {

class AdObject;

// One answer of a client library: what to run on the main thread, when, and who must still exist then.
struct Answer {
    uint64_t seq = 0;           // order of the requests that produced them
    double due = 0;             // real time at which it may be delivered
    int64_t earliestFrame = 0;  // and not before this frame
    std::function<void()> fn;
    std::shared_ptr<AdObject> source;  // dropped when this ad was destroyed meanwhile
    std::shared_ptr<LifeBlock> owner;  // dropped when this owner is gone

    // Summed frame durations drift by rounding: an answer due "now" must not slip a frame.
    static constexpr double kDueEpsilon = 1e-9;
    bool dueBy(double time, int64_t frame) const { return due <= time + kDueEpsilon && earliestFrame <= frame; }
};

// The one thread-safe queue from the workers to the main thread: a preallocated buffer that grows only when
// a burst exceeds it; draining swaps buffers, so neither side allocates in the steady state.
class AnswerQueue {
public:
    explicit AnswerQueue(size_t capacity = 64);

    // Any thread.
    void push(Answer&& answer);
    // Main thread: moves every queued answer to the end of `out` (which keeps its capacity when empty).
    void drainInto(std::vector<Answer>& out);
    size_t capacity();

private:
    std::mutex mutex_;
    std::vector<Answer> items_;
};

// The simulated network's own thread. Requests are handed to it from the main thread as they are made; it
// passes each answer to the queue once the main thread says that its moment has come.
class NetworkWorker {
public:
    static constexpr double kNone = std::numeric_limits<double>::infinity();

    explicit NetworkWorker(AnswerQueue& queue, size_t capacity = 64);
    // Stops and joins the thread; answers it still held are destroyed here, on the calling thread.
    ~NetworkWorker();
    NetworkWorker(const NetworkWorker&) = delete;
    NetworkWorker& operator=(const NetworkWorker&) = delete;

    // Main thread: the worker keeps the answer until it is due.
    void hold(Answer&& answer);
    // Main thread, in two halves so that several workers release at once: asks the worker to hand every
    // answer due by (time, frame) to the queue, then waits until it has. finishRelease() returns the
    // earliest due time of what the worker still holds (kNone when nothing).
    void beginRelease(double time, int64_t frame);
    double finishRelease();

private:
    void run();

    AnswerQueue& queue_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable released_;
    std::vector<Answer> inbox_;  // handed over by the main thread, not yet looked at
    std::vector<Answer> held_;   // waiting for their moment
    double time_ = 0;
    int64_t frame_ = 0;
    uint64_t wanted_ = 0;  // release requests made
    uint64_t done_ = 0;    // release requests carried out
    double nextDue_ = kNone;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace platform::ads
