#pragma once
// Events of the simulated ad clients. Every handler is subscribed with an owner (the component that wants
// the call); a handler whose owner is gone is skipped and forgotten, so a destroyed manager or a component
// of an unloaded scene is never called. Only the client libraries fire events, always from the frame's
// callback delivery on the main thread, never from inside the call that caused them.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/core/ref.h"

namespace platform::ads {

// Names one subscription; unsubscribing an unknown or already removed id is harmless.
struct HandlerId {
    uint64_t value = 0;
    explicit operator bool() const { return value != 0; }
    friend bool operator==(HandlerId, HandlerId) = default;
};

namespace detail {
struct EventAccess;
uint64_t nextHandlerId();
}  // namespace detail

template <class... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;

    Event() = default;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    HandlerId subscribe(const Tracked& owner, Handler handler) {
        HandlerId id{detail::nextHandlerId()};
        entries_.push_back({id.value, owner.lifeBlock(), std::move(handler)});
        return id;
    }
    void unsubscribe(HandlerId id) {
        for (auto& e : entries_)
            if (e.id == id.value) e.handler = nullptr;
        compact();
    }
    // Handlers that would still be called (owner alive, not unsubscribed).
    int handlerCount() const {
        int n = 0;
        for (const auto& e : entries_)
            if (e.handler && e.owner->alive) ++n;
        return n;
    }

private:
    friend struct detail::EventAccess;
    struct Entry {
        uint64_t id;
        std::shared_ptr<LifeBlock> owner;
        Handler handler;
    };

    // Handlers subscribed during the fire wait for the next one; handlers unsubscribed during it (or whose
    // owner died in an earlier handler) are skipped.
    void fire(Args... args) {
        ++firing_;
        const size_t n = entries_.size();
        for (size_t i = 0; i < n && i < entries_.size(); ++i) {
            if (!entries_[i].handler || !entries_[i].owner->alive) continue;
            Handler h = entries_[i].handler;  // the handler may unsubscribe itself
            h(args...);
        }
        --firing_;
        compact();
    }
    void clear() {
        for (auto& e : entries_) e.handler = nullptr;
        compact();
    }
    void compact() {
        if (firing_ > 0) return;
        std::erase_if(entries_, [](const Entry& e) { return !e.handler || !e.owner->alive; });
    }

    std::vector<Entry> entries_;
    int firing_ = 0;
};

namespace detail {
// The client libraries' way to fire and clear events.
struct EventAccess {
    template <class... Args, class... Given>
    static void fire(Event<Args...>& e, Given&&... args) {
        e.fire(std::forward<Given>(args)...);
    }
    template <class... Args>
    static void clear(Event<Args...>& e) {
        e.clear();
    }
};
}  // namespace detail

}  // namespace platform::ads
