/*
 * Holds the dropdown's behaviour, a search for an object's text label and the registration of the
 * UI components. A new index passes through setValue(), which clamps it, renews the caption and
 * then calls the listeners in the order they were added. Dead subscriptions are erased by
 * compact(), which waits while notifying_ says that a round of calls is running.
 */
#include "platform/input/ui.h"

#include <algorithm>

#include "platform/input/rect.h"

namespace platform {

bool Dropdown::Subscription::live() const {
    if (removed) return false;
    auto life = subscriber.lock();
    return life && life->alive;
}

void Dropdown::setValue(int index) {
    if (index == value || options.empty()) return;
    // With 3 options, 7 becomes 2 and -1 becomes 0.
    value = std::clamp(index, 0, static_cast<int>(options.size()) - 1);
    refreshShownValue();
    const int changed = value;
    // A count, not a flag, because a listener may call setValue() again. The inner round brings
    // the count from 2 back to 1, so its compact() erases nothing and the outer loop's indices
    // stay valid.
    ++notifying_;
    // Listeners added meanwhile wait for the next change.
    const size_t count = listeners_.size();
    for (size_t i = 0; i < count; ++i) {
        std::shared_ptr<Subscription> s = listeners_[i];
        if (s->live()) s->listener(changed);
    }
    --notifying_;
    compact();
}

void Dropdown::refreshShownValue() {
    Text* caption = captionText.get();
    if (!caption) return;
    if (value >= 0 && value < static_cast<int>(options.size()))
        caption->text = options[static_cast<size_t>(value)];
    else
        caption->text.clear();
}

void Dropdown::addValueChangedListener(const Tracked& subscriber, Listener listener) {
    auto s = std::make_shared<Subscription>();
    s->subscriber = subscriber.lifeBlock();
    s->key = &subscriber;
    s->listener = std::move(listener);
    listeners_.push_back(std::move(s));
}

void Dropdown::removeValueChangedListeners(const Tracked& subscriber) {
    // Marked first, then erased by compact(). During a round the mark alone keeps the listener
    // from being called.
    for (auto& s : listeners_)
        if (s->key == &subscriber && s->live()) s->removed = true;
    compact();
}

int Dropdown::listenerCount() const {
    return static_cast<int>(
        std::count_if(listeners_.begin(), listeners_.end(), [](const auto& s) { return s->live(); }));
}

void Dropdown::compact() {
    if (notifying_ > 0) return;
    std::erase_if(listeners_, [](const auto& s) { return !s->live(); });
}

void Dropdown::onCreate() { refreshShownValue(); }

Text* firstTextLabel(const SceneObject& object) {
    if (auto* t = object.getComponent<Text>()) return t;
    for (auto* child : object.children())
        if (auto* t = child->getComponentInChildren<Text>()) return t;
    return nullptr;
}

void registerInputComponents(ComponentRegistry& registry) {
    registry.add<Canvas>();
    registry.add<RectTransform>();
    registry.add<Image>();
    registry.add<RawImage>();
    registry.add<Text>();
    registry.add<Button>();
    registry.add<Dropdown>();
}

}  // namespace platform
