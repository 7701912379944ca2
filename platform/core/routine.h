#pragma once
// Resumable routines on C++20 coroutines. A routine is started on a component, runs its first step at once,
// inside the call that starts it, and then waits: one frame, to the end of the frame, seconds of game time or
// seconds of real time (real time runs on while the time scale is 0). The engine's scheduler owns every
// coroutine frame; a routine dies with its component, or when its object becomes inactive, and a routine
// that is stopped never resumes. A routine that is stopped while it is running (it stopped itself, or its
// own object went inactive) finishes its current step and is destroyed at its next wait.
#include <coroutine>
#include <cstdint>
#include <utility>

#include "platform/core/frame_phase.h"

namespace platform {

class Component;

enum class WaitKind { None, NextFrame, EndOfFrame, GameSeconds, RealSeconds };

class Routine {
public:
    struct promise_type {
        WaitKind wait = WaitKind::None;
        double wakeAt = 0;                           // game or real clock, for the seconds waits
        int64_t requestFrame = 0;                    // frame in which the wait began
        FramePhase requestPhase = FramePhase::Idle;  // phase in which the wait began (end-of-frame waits need it)

        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : h_(h) {}
    Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (h_) h_.destroy();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() {
        if (h_) h_.destroy();
    }

    // Hands the coroutine frame over to the scheduler.
    Handle release() { return std::exchange(h_, {}); }

private:
    Handle h_;
};

// Identifies one started routine; stopping an ended routine through it is harmless.
struct RoutineHandle {
    uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
    friend bool operator==(RoutineHandle, RoutineHandle) = default;
};

namespace detail {
void suspendFor(Routine::Handle h, WaitKind kind, double seconds);
}

struct RoutineWait {
    WaitKind kind;
    double seconds = 0;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const { detail::suspendFor(h, kind, seconds); }
    void await_resume() const noexcept {}
};

// co_await nextFrame(): resumes in the next frame, after the per-frame hooks.
inline RoutineWait nextFrame() { return {WaitKind::NextFrame}; }
// co_await endOfFrame(): resumes at the end of this frame, after rendering data is final.
inline RoutineWait endOfFrame() { return {WaitKind::EndOfFrame}; }
// co_await waitSeconds(t): game time; does not advance while the time scale is 0.
inline RoutineWait waitSeconds(double t) { return {WaitKind::GameSeconds, t}; }
// co_await waitRealSeconds(t): real time, unaffected by the time scale.
inline RoutineWait waitRealSeconds(double t) { return {WaitKind::RealSeconds, t}; }

}  // namespace platform
