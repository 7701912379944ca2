#pragma once
// UI elements: images, raw images, text labels, buttons and the dropdown widget. Each sits on an object
// with a RectTransform under a Canvas. Graphics (Image, RawImage, Text) with `raycastTarget` set are what
// pointer events hit (see ui_events.h).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/component_registry.h"
#include "platform/core/fields.h"
#include "platform/core/object.h"
#include "platform/core/ref.h"

namespace platform {

// A picture handed around by reference (a native ad's icon, a scene's named texture).
struct Texture {
    std::string name;
    int width = 0;
    int height = 0;
};
using TextureRef = std::shared_ptr<Texture>;

// Base of the elements that draw something; only they can be hit by pointer events.
class Graphic : public Component {
public:
    bool raycastTarget = true;
};

class Image : public Graphic {
    PLATFORM_COMPONENT(Image)
public:
    Color color{1, 1, 1, 1};

    template <class V>
    void fields(V& v) {
        v("raycastTarget", raycastTarget);
        v("color", color);
    }
};

class RawImage : public Graphic {
    PLATFORM_COMPONENT(RawImage)
public:
    TextureRef texture;  // none: nothing drawn
    Color color{1, 1, 1, 1};

    // Data files name the texture: "" is none; another name makes a texture of that name unless the one
    // shown already has it (so reading the field back never replaces a shared texture).
    template <class V>
    void fields(V& v) {
        v("raycastTarget", raycastTarget);
        std::string name = texture ? texture->name : std::string();
        v("texture", name);
        if (name.empty())
            texture.reset();
        else if (!texture || texture->name != name)
            texture = std::make_shared<Texture>(Texture{name, 0, 0});
        v("color", color);
    }
};

// Where a label's text sits inside its rectangle.
enum class TextAlignment { TopLeft, Top, TopRight, Left, Center, Right, BottomLeft, Bottom, BottomRight };

template <>
struct EnumNames<TextAlignment> {
    static constexpr std::array<EnumName, 9> values{{{"topLeft", 0},
                                                     {"top", 1},
                                                     {"topRight", 2},
                                                     {"left", 3},
                                                     {"center", 4},
                                                     {"right", 5},
                                                     {"bottomLeft", 6},
                                                     {"bottom", 7},
                                                     {"bottomRight", 8}}};
};

class Text : public Graphic {
    PLATFORM_COMPONENT(Text)
public:
    std::string text;
    int fontSize = 28;  // pixels
    TextAlignment alignment = TextAlignment::Center;
    Color color{0.1f, 0.1f, 0.1f, 1};

    template <class V>
    void fields(V& v) {
        v("raycastTarget", raycastTarget);
        v("text", text);
        v("fontSize", fontSize);
        v("alignment", alignment);
        v("color", color);
    }
};

class Button : public Component {
    PLATFORM_COMPONENT(Button)
public:
    bool interactable = true;

    template <class V>
    void fields(V& v) {
        v("interactable", interactable);
    }
};

// A list of option texts with one selected index shown in a caption label.
class Dropdown : public Component {
    PLATFORM_COMPONENT(Dropdown)
public:
    using Listener = std::function<void(int index)>;

    std::vector<std::string> options;
    int value = 0;  // the selected index; write it through setValue to keep caption and listeners in step
    Ref<Text> captionText;

    template <class V>
    void fields(V& v) {
        v("options", options);
        v("value", value);
        v("captionText", captionText);
    }

    // Does nothing when `index` equals the current index or there are no options. Otherwise the index
    // becomes `index` clamped into 0..options-1, the caption shows that option, and the listeners hear the
    // new index. The comparison is made before clamping: asking again for an index past the end notifies
    // again, although the index stays on the last option.
    void setValue(int index);
    // The caption shows the option at the current index (empty when out of range).
    void refreshShownValue();

    // Called with the new index after each change. The listener lives as long as `subscriber`: once the
    // subscriber is destroyed it is never called again. Listeners may add listeners; those hear the next
    // change.
    void addValueChangedListener(const Tracked& subscriber, Listener listener);
    void removeValueChangedListeners(const Tracked& subscriber);
    int listenerCount() const;  // live ones

    void onCreate() override;

private:
    struct Subscription {
        std::weak_ptr<LifeBlock> subscriber;
        const Tracked* key = nullptr;
        Listener listener;
        bool removed = false;
        bool live() const;
    };
    void compact();
    // Shared so that a listener being called stays put while others are added.
    std::vector<std::shared_ptr<Subscription>> listeners_;
    int notifying_ = 0;
};

// The first text label on the object itself, else on its active children depth first, else nullptr
// (what the runner's "text" check reads).
Text* firstTextLabel(const SceneObject& object);

// Canvas, RectTransform, Image, RawImage, Text, Button and Dropdown.
void registerInputComponents(ComponentRegistry& registry);

}  // namespace platform
