#pragma once
// The offer to remove ads: shown when the menu starts, at most once every two days by the device's local
// calendar, and never to a player whose ads are removed. The only memory is the stored date of the last
// showing ("LastDateShow", "yyyy-MM-dd"); closing the popup with the back button stores nothing.
#include "platform/core/object.h"
#include "platform/core/ref.h"

class NoAdPopUpManager : public platform::Component {
    PLATFORM_COMPONENT(NoAdPopUpManager)

public:
    platform::Ref<platform::SceneObject> adPopUp;  // the popup's root object

    template <class V>
    void fields(V& v) {
        v("adPopUp", adPopUp);
    }

    static constexpr const char* kLastDateKey = "LastDateShow";
    // Stands in for a first run: far enough in the past that the popup is due.
    static constexpr const char* kDefaultLastDate = "2023-02-10";

    // True when more than two days have passed since midnight of the stored date. Changes nothing; a stored
    // value that is not a date of the form "yyyy-MM-dd" is reported and counts as not due.
    bool ShowNoAdPopup();

    void start() override;
    void update() override;
};
