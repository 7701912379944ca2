/*
 * Decides at start whether the remove-ads offer is due, shows it and stores today's date, then
 * lets the back button close it.
 */
#include "front_ends/NoAdPopUpManager.h"

#include <string>

#include "platform/core/engine.h"
#include "platform/input/input.h"
#include "platform/services/datetime.h"
#include "platform/services/services.h"

using namespace platform;

bool NoAdPopUpManager::ShowNoAdPopup() {
    const std::string stored = store().getString(kLastDateKey, kDefaultLastDate);
    const std::optional<LocalDateTime> shown = parseDate(stored);
    if (!shown) {
        engine().log().error(std::string("NoAdPopUpManager: stored \"") + kLastDateKey + "\" value \"" + stored +
                             "\" is not a date of the form yyyy-MM-dd; the popup is not shown");
        return false;
    }
    // Strictly later than midnight two days on: with 2024-03-10 stored, the popup is not due at
    // 23:59 on the 11th but is due one second after midnight on the 12th.
    return device().clock().now() > shown->addDays(2);
}

void NoAdPopUpManager::start() {
    const bool adsRemoved = store().getInt("removeads", 0) == 1;
    // The date is checked first, so a malformed one is logged even for a player whose ads are
    // removed.
    if (!ShowNoAdPopup() || adsRemoved) return;
    SceneObject* popup = adPopUp.get();
    if (!popup) {
        // Not shown, so not remembered either: the offer stays due for the next start.
        engine().log().error("NoAdPopUpManager on \"" + object().name() +
                             "\": adPopUp is not set; the popup is not shown");
        return;
    }
    popup->setActive(true);
    store().setString(kLastDateKey, formatDate(device().clock().now()));
}

void NoAdPopUpManager::update() {
    // Escape is the phone's back button.
    if (!input().keyDown("Escape")) return;
    // A popup already hidden, by itself or through a parent, is left alone.
    if (SceneObject* popup = adPopUp.get(); popup && popup->activeInHierarchy()) popup->setActive(false);
}
