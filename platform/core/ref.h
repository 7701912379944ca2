#pragma once
// Lifetimes. Scene objects and components can die while others still refer to them (an ad callback that
// arrives after its scene was unloaded, a routine whose component was destroyed). Holders keep a Ref, never a
// raw pointer across frames: a Ref reads as absent (nullptr) once its target has been destroyed.
#include <memory>

namespace platform {

// Shared with every Ref to the same target; outlives the target.
struct LifeBlock {
    bool alive = true;
};

// Base of everything a Ref can point at.
class Tracked {
public:
    Tracked() : life_(std::make_shared<LifeBlock>()) {}
    Tracked(const Tracked&) = delete;
    Tracked& operator=(const Tracked&) = delete;
    virtual ~Tracked() { life_->alive = false; }

    bool alive() const { return life_->alive; }
    const std::shared_ptr<LifeBlock>& lifeBlock() const { return life_; }

    // Marks the target dead before its destructor runs (destroy requests at the end of a frame).
    void markDead() { life_->alive = false; }

private:
    std::shared_ptr<LifeBlock> life_;
};

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) : ptr_(p), life_(p ? p->lifeBlock() : nullptr) {}
    Ref(T& p) : Ref(&p) {}
    template <class U>
    requires std::is_convertible_v<U*, T*> Ref(const Ref<U>& other)
        : ptr_(other.get()), life_(other.get() ? other.get()->lifeBlock() : nullptr) {}

    T* get() const { return life_ && life_->alive ? ptr_ : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    void reset() {
        ptr_ = nullptr;
        life_.reset();
    }

    // Two Refs are equal when they name the same live target (or are both absent).
    friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }
    friend bool operator==(const Ref& a, const T* b) { return a.get() == b; }

private:
    T* ptr_ = nullptr;
    std::shared_ptr<LifeBlock> life_;
};

}  // namespace platform
