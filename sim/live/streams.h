#pragma once
// The frames waiting for each open page of the live stream. The frame loop hands every frame to every page
// and never waits: a page that falls kQueuedFrames behind loses them and gets one full frame in their
// place, so a slow or gone reader costs bounded memory and no time. Readers wait on their own stream.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sim::live {

constexpr size_t kQueuedFrames = 8;
constexpr int kMaxStreams = 6;

struct Stream {
    std::mutex m;
    std::condition_variable cv;
    std::deque<std::string> queue;
    bool wantsFull = true;
    bool closed = false;
    uint64_t dropped = 0;
};

class Streams {
public:
    std::shared_ptr<Stream> open() {
        std::lock_guard lock(m_);
        if (static_cast<int>(list_.size()) >= kMaxStreams) return nullptr;
        list_.push_back(std::make_shared<Stream>());
        return list_.back();
    }
    void close(const std::shared_ptr<Stream>& s) {
        std::lock_guard lock(m_);
        std::erase(list_, s);
    }
    // Hands this frame to every page; `full` is made only when some page needs it.
    template <class Full>
    void publish(const std::string& diff, Full&& full) {
        std::lock_guard lock(m_);
        std::string fullText;
        for (auto& s : list_) {
            std::lock_guard sl(s->m);
            if (s->queue.size() >= kQueuedFrames) {
                s->dropped += s->queue.size();
                s->queue.clear();
                s->wantsFull = true;
            }
            if (s->wantsFull) {
                if (fullText.empty()) fullText = full();
                s->queue.push_back(fullText);
                s->wantsFull = false;
            } else {
                s->queue.push_back(diff);
            }
            s->cv.notify_one();
        }
    }
    void shutdown() {
        std::lock_guard lock(m_);
        for (auto& s : list_) {
            std::lock_guard sl(s->m);
            s->closed = true;
            s->cv.notify_all();
        }
    }

private:
    std::mutex m_;
    std::vector<std::shared_ptr<Stream>> list_;
};

}  // namespace sim::live
