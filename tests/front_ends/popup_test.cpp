// The no-ads offer popup: the two-day rule on the local calendar, the stored date, removed ads, a malformed
// stored date and the back button. Also the frame-rate setting, which starts with the same kind of scene.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "front_ends/Manager.h"
#include "front_ends/NoAdPopUpManager.h"
#include "platform/core/engine.h"
#include "platform/input/input.h"
#include "platform/services/datetime.h"
#include "platform/services/services.h"

namespace fetest {
namespace {

using namespace platform;

// The constructor only registers how the scene is built. The objects come into being when
// startAt() loads scene 0, so popup and holder must not be used before that, while the store can
// be filled earlier.
class Popup : public ::testing::Test {
public:
    Engine engine;
    Ref<SceneObject> popup;
    Ref<SceneObject> holder;  // the popup's parent

    Popup() {
        engine.addScene(0, "MainMenu", [this](Engine& e, const SceneInfo&) {
            SceneObject& canvas = e.createObject("Canvas");
            holder = &canvas;
            SceneObject& p = e.createObject("NoAdsPopup", &canvas);
            // The popup starts hidden, so an active popup after the first frame is the manager's
            // decision and not the scene's default.
            p.setActive(false);
            popup = &p;
            e.createObject("PopupManager").addComponent<NoAdPopUpManager>().adPopUp = &p;
        });
    }
    KeyValueStore& store() { return engine.system<Services>().store(); }
    // The clock reads `at` (give or take the first frame) when the popup manager starts.
    void startAt(int year, int month, int day, int hour = 12, int minute = 0, int second = 0) {
        // An impossible date gives an empty result and stops here, before the scene is loaded.
        const auto at = LocalDateTime::fromCivil(year, month, day, hour, minute, second);
        ASSERT_TRUE(at);
        // The clock has to be set before the scene loads, since the manager compares dates when it
        // starts.
        engine.system<Services>().device().clock().set(*at);
        engine.loadScene(0);
        engine.step();
    }
    // Keeps "never stored" apart from every stored text, which lets a case demand that no date was
    // written at all.
    std::optional<std::string> storedDate() {
        if (!store().hasKey("LastDateShow")) return std::nullopt;
        return store().getString("LastDateShow");
    }
    bool errorLogged() {
        for (const auto& l : engine.log().lines())
            if (l.level == LogLevel::Error) return true;
        return false;
    }
};

// One start of the game: what the store holds before, the local time, and what must be visible and
// stored afterwards. An empty `stored` leaves the key absent.
struct DateCase {
    const char* name;
    std::optional<std::string> stored;
    int removeads;  // -1: absent
    int year, month, day, hour, minute, second;
    bool shown;
    std::optional<std::string> storedAfter;
};

class PopupDates : public Popup, public ::testing::WithParamInterface<DateCase> {};

// The store is filled before startAt(), because the decision falls in the first frame. Each case
// checks three things together: visibility, the stored date and the log.
TEST_P(PopupDates, ShowsAtMostOnceEveryTwoDays) {
    const DateCase& c = GetParam();
    if (c.stored) store().setString("LastDateShow", *c.stored);
    if (c.removeads >= 0) store().setInt("removeads", c.removeads);
    startAt(c.year, c.month, c.day, c.hour, c.minute, c.second);
    EXPECT_EQ(popup->activeSelf(), c.shown);
    EXPECT_EQ(storedDate(), c.storedAfter);
    // An error is expected exactly when a text is stored and does not parse: none for an absent
    // date or "2024-05-01", one for "2024-5-1".
    EXPECT_EQ(errorLogged(), c.stored && !parseDate(*c.stored)) << "only a malformed date is reported";
}

// The rule counts calendar days, not hours. From 1 May, 2 May at 23:59:59 is one day on and stays
// hidden, while two seconds later, 3 May at 00:00:01, is two days on and shows the popup.
const std::string kMay1 = "2024-05-01";

// Showing writes today's date with leading zeros; every hidden case leaves the store as it was, a
// malformed text included. A "removeads" of 0 counts like an absent one, and 1 hides the popup
// both on a first run and when it is due.
INSTANTIATE_TEST_SUITE_P(
    Cases, PopupDates,
    ::testing::Values(DateCase{"SameDay", kMay1, -1, 2024, 5, 1, 23, 59, 0, false, kMay1},
                      DateCase{"NextDayLate", kMay1, -1, 2024, 5, 2, 23, 59, 59, false, kMay1},
                      DateCase{"SecondDayJustAfterMidnight", kMay1, -1, 2024, 5, 3, 0, 0, 1, true, "2024-05-03"},
                      DateCase{"SecondDayAnyHour", kMay1, 0, 2024, 5, 3, 18, 0, 0, true, "2024-05-03"},
                      DateCase{"FirstRunWithLeadingZeros", std::nullopt, -1, 2024, 1, 5, 9, 0, 0, true, "2024-01-05"},
                      DateCase{"AdsRemoved", std::nullopt, 1, 2024, 6, 1, 12, 0, 0, false, std::nullopt},
                      DateCase{"AdsRemovedAndDue", kMay1, 1, 2024, 6, 1, 12, 0, 0, false, kMay1},
                      DateCase{"MonthWithoutLeadingZero", "2024-5-1", -1, 2024, 6, 1, 12, 0, 0, false, "2024-5-1"},
                      DateCase{"NotADate", "01/05/2024", -1, 2024, 6, 1, 12, 0, 0, false, "01/05/2024"},
                      DateCase{"NoSuchDay", "2023-02-29", -1, 2024, 6, 1, 12, 0, 0, false, "2023-02-29"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Popup, ShowNoAdPopupChangesNothing) {
    startAt(2024, 5, 3);
    ASSERT_TRUE(popup->activeSelf());
    NoAdPopUpManager& m = *engine.findComponent<NoAdPopUpManager>();
    // The method only answers whether the popup is due. Starting stored 3 May, so it is false on
    // that day and true on 6 May, three days on, and the stored date stays 3 May after both calls.
    EXPECT_FALSE(m.ShowNoAdPopup());  // shown today
    EXPECT_EQ(storedDate(), "2024-05-03");
    engine.system<Services>().device().clock().set(*LocalDateTime::fromCivil(2024, 5, 6));
    EXPECT_TRUE(m.ShowNoAdPopup());
    EXPECT_EQ(storedDate(), "2024-05-03");
}

TEST_F(Popup, TheBackButtonClosesThePopupOnlyWhileItIsActive) {
    startAt(2024, 5, 3);
    ASSERT_TRUE(popup->activeSelf());
    store().setString("LastDateShow", "2024-05-03");

    // Hidden with its parent: the back button leaves it alone.
    holder->setActive(false);
    input().pressKey("Escape");
    engine.step();
    // activeSelf() is the popup's own flag and ignores the hidden parent, so it would turn false
    // here if the key press had closed the popup.
    EXPECT_TRUE(popup->activeSelf());

    holder->setActive(true);
    engine.stepFrames(2);  // the key went up
    EXPECT_TRUE(popup->activeSelf());
    input().pressKey("Escape");
    engine.step();
    EXPECT_FALSE(popup->activeSelf());
    EXPECT_EQ(storedDate(), "2024-05-03");  // closing stores nothing

    // Pressed again while closed: nothing happens.
    engine.step();
    input().pressKey("Escape");
    engine.step();
    EXPECT_FALSE(popup->activeSelf());
}

// ---- frame rate ----

TEST(FrameRate, ManagerSetsSixtyFramesPerSecondWhenItStarts) {
    Engine engine;
    engine.addScene(0, "Boot", [](Engine& e, const SceneInfo&) { e.createObject("Manager").addComponent<Manager>(); });
    // Pins the value before any scene is loaded, so the 60 below must come from the component's
    // start.
    ASSERT_EQ(engine.time().targetFrameRate, -1);
    engine.loadScene(0);
    engine.step();
    EXPECT_EQ(engine.time().targetFrameRate, 60);
}

}  // namespace
}  // namespace fetest
