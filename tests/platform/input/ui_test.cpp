/*
 * Checks the dropdown's value, caption and listeners, the search for a text label, and the field
 * names under which the input components are registered. The dropdown tests share a fixture with
 * three options, a caption and one listener owned by a separate object, so that the listener's
 * lifetime can be tested apart from the widget's. The component tests run a visitor over the
 * fields, which collects names and can write strings, and compare the result with the names that
 * scene data relies on.
 */
#include "platform/input/ui.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/input/rect.h"

using namespace platform;

namespace {

struct DropdownTest : ::testing::Test {
    Engine engine;
    SceneObject& widget = engine.createObject("Dropdown");
    Dropdown& dropdown = widget.addComponent<Dropdown>();
    Text& caption = engine.createObject("Label", &widget).addComponent<Text>();
    // The listener belongs to this object and not to the dropdown, so destroying it must end the
    // subscription.
    SceneObject& subscriber = engine.createObject("Listener");
    std::vector<int> heard;

    void SetUp() override {
        dropdown.options = {"Low", "Mid", "High"};
        dropdown.captionText = caption;
        dropdown.addValueChangedListener(subscriber, [this](int i) { heard.push_back(i); });
    }
};

TEST_F(DropdownTest, SetterClampsRefreshesAndNotifiesOnlyOnChange) {
    struct Step {
        int request;
        int value;
        const char* caption;
        bool notified;
    };
    // The rows run in order on one dropdown that starts at 0, so each depends on the value the row
    // before it left. The request is compared with the current index before clamping: 5 against 2
    // counts as a change although the value stays 2.
    const Step steps[] = {
        {1, 1, "Mid", true},   {1, 1, "Mid", false},  // same index: nothing
        {5, 2, "High", true},                         // clamped to the last option
        {5, 2, "High", true},                         // asked again: 5 is not the current index, so it notifies again
        {2, 2, "High", false}, {-4, 0, "Low", true},
    };
    for (const auto& s : steps) {
        // Clearing first means that heard holds just the calls made by this step. Listeners get
        // the clamped index, not the requested one.
        heard.clear();
        dropdown.setValue(s.request);
        EXPECT_EQ(dropdown.value, s.value) << "request " << s.request;
        EXPECT_EQ(caption.text, s.caption) << "request " << s.request;
        EXPECT_EQ(heard, s.notified ? std::vector<int>{s.value} : std::vector<int>{}) << "request " << s.request;
    }
}

TEST_F(DropdownTest, NoOptionsNoChange) {
    dropdown.options.clear();
    // With no options there is no range to clamp into, so the request is dropped before the value
    // or the listeners are touched.
    dropdown.setValue(3);
    EXPECT_EQ(dropdown.value, 0);
    EXPECT_TRUE(heard.empty());
}

TEST_F(DropdownTest, ListenerDiesWithItsSubscriber) {
    EXPECT_EQ(dropdown.listenerCount(), 1);
    engine.destroyImmediate(subscriber);
    // The call must neither reach the dead object's listener nor fail. The count is read after it,
    // so the test does not settle whether the entry goes at destruction or during this walk.
    dropdown.setValue(2);
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(dropdown.listenerCount(), 0);
}

TEST_F(DropdownTest, RemovedListenersAndListenersAddedWhileNotifying) {
    auto& other = engine.createObject("Other");
    int late = 0;
    // This listener runs after the fixture's, which was added first, and changes the list from
    // inside the notification. The walk has to survive both a removal and an addition.
    dropdown.addValueChangedListener(other, [&](int) {
        dropdown.removeValueChangedListeners(subscriber);  // while the list is being walked
        dropdown.addValueChangedListener(other, [&](int) { ++late; });
    });
    dropdown.setValue(1);
    EXPECT_EQ(heard, std::vector<int>{1}) << "called before it was removed";
    EXPECT_EQ(late, 0) << "added during the change: hears the next one";
    // The outer listener runs again and adds a second inner one. That one also waits for the next
    // change, so late is 1 and not 2.
    dropdown.setValue(2);
    EXPECT_EQ(heard, std::vector<int>{1});
    EXPECT_EQ(late, 1);
}

TEST(DropdownScene, CaptionShowsTheSceneValueOnCreation) {
    Engine engine;
    engine.addScene(0, "Menu", [](Engine& e, const SceneInfo&) {
        auto& o = e.createObject("Quality");
        auto& label = e.createObject("Label", &o).addComponent<Text>();
        auto& d = o.addComponent<Dropdown>();
        d.options = {"Low", "High"};
        // The value goes straight into the field, as scene data does, so setValue and its refresh
        // are not involved. The caption has to be filled in by the dropdown itself once the scene
        // is running.
        d.value = 1;
        d.captionText = label;
    });
    engine.loadScene(0);
    engine.step();
    EXPECT_EQ(firstTextLabel(*engine.find("Quality"))->text, "High");
}

TEST(TextLabel, FirstOnTheObjectThenActiveChildren) {
    Engine engine;
    auto& button = engine.createObject("Button");
    auto& hidden = engine.createObject("Hidden", &button);
    hidden.addComponent<Text>().text = "hidden";
    // The hidden label is the first child, so the search would return it if inactive children were
    // not skipped.
    hidden.setActive(false);
    // The label sits two levels down, under an object without text, so looking at direct children
    // alone would not find it.
    auto& inner = engine.createObject("Inner", &engine.createObject("Frame", &button));
    inner.addComponent<Text>().text = "Continue";
    EXPECT_EQ(firstTextLabel(button)->text, "Continue");
    // A text on the object itself comes before those of its descendants, even when it is added
    // later.
    button.addComponent<Text>().text = "own";
    EXPECT_EQ(firstTextLabel(button)->text, "own");
    EXPECT_EQ(firstTextLabel(engine.createObject("Empty")), nullptr);
}

// Collects field names and reads / writes string fields, the way a scene loader does.
struct Names : FieldVisitor {
    std::set<std::string> names;
    std::map<std::string, std::string> strings;  // written into string fields when present
    void value(std::string_view n, bool&) override { names.emplace(n); }
    void value(std::string_view n, int&) override { names.emplace(n); }
    void value(std::string_view n, float&) override { names.emplace(n); }
    void value(std::string_view n, double&) override { names.emplace(n); }
    // Replaces the string when an entry with this name exists and leaves it unchanged otherwise,
    // so one visitor serves for both reading and writing.
    void value(std::string_view n, std::string& v) override {
        names.emplace(n);
        if (auto it = strings.find(std::string(n)); it != strings.end()) v = it->second;
    }
    void value(std::string_view n, Vec2&) override { names.emplace(n); }
    void value(std::string_view n, Vec3&) override { names.emplace(n); }
    void value(std::string_view n, Color&) override { names.emplace(n); }
    void value(std::string_view n, LayerMask&) override { names.emplace(n); }
    void value(std::string_view n, ResponseCurve&) override { names.emplace(n); }
    void enumeration(std::string_view n, int&, std::span<const EnumName>) override { names.emplace(n); }
    void objectRef(std::string_view n, Ref<SceneObject>&) override { names.emplace(n); }
    void componentRef(std::string_view n, ComponentRefAccess) override { names.emplace(n); }
    // Just the outer name is noted. The callback for the nested fields is not run, so inner names
    // never enter the set, and the same holds for list entries below.
    void record(std::string_view n, const std::function<void(FieldVisitor&)>&) override { names.emplace(n); }
    void list(std::string_view n, ListAccess&) override { names.emplace(n); }
};

TEST(InputComponents, RegisteredWithTheirSceneFieldNames) {
    ComponentRegistry registry;
    registerInputComponents(registry);
    Engine engine;
    const std::map<std::string, std::set<std::string>> expected{
        {"Canvas", {"renderMode", "worldCamera", "planeDistance"}},
        {"RectTransform", {"anchor", "pivot", "anchoredPosition", "size"}},
        {"Image", {"raycastTarget", "color"}},
        {"RawImage", {"raycastTarget", "texture", "color"}},
        {"Text", {"raycastTarget", "text", "fontSize", "alignment", "color"}},
        {"Button", {"interactable"}},
        {"Dropdown", {"options", "value", "captionText"}},
    };
    // Sets are compared whole, so an extra field fails as well as a missing or renamed one. A
    // newly registered kind is not checked until it has a row here.
    for (const auto& [kind, fields] : expected) {
        const ComponentKind* k = registry.find(kind);
        // The assertion stops the test before an unknown kind is used through a null pointer.
        ASSERT_NE(k, nullptr) << kind;
        Component& c = k->create(engine.createObject(kind));
        Names v;
        k->visitFields(c, v);
        EXPECT_EQ(v.names, fields) << kind;
    }
}

TEST(InputComponents, RawImageTextureByName) {
    Engine engine;
    auto& image = engine.createObject("Icon").addComponent<RawImage>();
    auto shared = std::make_shared<Texture>(Texture{"icon", 64, 64});
    image.texture = shared;
    Names read;  // a read-back of the same name keeps the shared texture
    image.fields(read);
    // Compares the pointers, not the names: a texture rebuilt under the same name would fail,
    // because others may share the first one.
    EXPECT_EQ(image.texture, shared);

    Names write;
    write.strings["texture"] = "logo";
    image.fields(write);
    ASSERT_TRUE(image.texture);
    EXPECT_EQ(image.texture->name, "logo");
    write.strings["texture"] = "";
    image.fields(write);
    EXPECT_FALSE(image.texture);
}

}  // namespace
