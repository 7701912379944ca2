#include "platform/ads/answer_queue.h"

#include <algorithm>

namespace platform::ads {

// ---- AnswerQueue ----

AnswerQueue::AnswerQueue(size_t capacity) { items_.reserve(capacity); }

void AnswerQueue::push(Answer&& answer) {
    std::lock_guard lock(mutex_);
    items_.push_back(std::move(answer));
}

void AnswerQueue::drainInto(std::vector<Answer>& out) {
    std::lock_guard lock(mutex_);
    if (items_.empty()) return;
    if (out.empty()) {
        // Both buffers keep their capacity: the queue takes the caller's emptied one.
        std::swap(items_, out);
        return;
    }
    for (auto& a : items_) out.push_back(std::move(a));
    items_.clear();
}

size_t AnswerQueue::capacity() {
    std::lock_guard lock(mutex_);
    return items_.capacity();
}

// ---- NetworkWorker ----

NetworkWorker::NetworkWorker(AnswerQueue& queue, size_t capacity) : queue_(queue) {
    inbox_.reserve(capacity);
    held_.reserve(capacity);
    thread_ = std::thread([this] { run(); });
}

NetworkWorker::~NetworkWorker() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
    // Destroyed here, on the stopping thread, with whatever they hold.
    inbox_.clear();
    held_.clear();
}

void NetworkWorker::hold(Answer&& answer) {
    {
        std::lock_guard lock(mutex_);
        inbox_.push_back(std::move(answer));
    }
    wake_.notify_one();
}

void NetworkWorker::beginRelease(double time, int64_t frame) {
    {
        std::lock_guard lock(mutex_);
        time_ = time;
        frame_ = frame;
        ++wanted_;
    }
    wake_.notify_one();
}

double NetworkWorker::finishRelease() {
    std::unique_lock lock(mutex_);
    released_.wait(lock, [this] { return done_ == wanted_; });
    return nextDue_;
}

void NetworkWorker::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || !inbox_.empty() || done_ != wanted_; });
        if (stop_) return;
        for (auto& a : inbox_) held_.push_back(std::move(a));
        inbox_.clear();  // only moved-from shells are destroyed on this thread
        if (done_ == wanted_) continue;

        // The moment has come for everything due by the main thread's clock: hand it over in request order.
        double next = kNone;
        auto keep = held_.begin();
        for (auto it = held_.begin(); it != held_.end(); ++it) {
            if (it->dueBy(time_, frame_)) {
                queue_.push(std::move(*it));
            } else {
                next = std::min(next, it->due);
                if (keep != it) *keep = std::move(*it);
                ++keep;
            }
        }
        held_.erase(keep, held_.end());
        nextDue_ = next;
        done_ = wanted_;
        released_.notify_one();
    }
}

}  // namespace platform::ads
