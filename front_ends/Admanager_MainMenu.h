#pragma once
// The main menu's way to the persistent ad manager: the menu's buttons load, show and hide the medium
// rectangle, show an interstitial, re-run the initialisation check and start the menu music. The manager is
// the component of the object named "AdManager", taken once when this component starts; without one every
// operation but PlayMusic does nothing.
#include "ads/Admanager.h"
#include "platform/core/object.h"
#include "platform/core/ref.h"

class Admanager_MainMenu : public platform::Component {
    PLATFORM_COMPONENT(Admanager_MainMenu)

public:
    bool NOADs = false;  // the manager's NOADs when this started; not refreshed

    template <class V>
    void fields(V& v) {
        v("adManager", adManager);
        v("NOADs", NOADs);
    }

    template <class O>
    static void operations(O& o) {
        o("LoadMREC", &Admanager_MainMenu::LoadMREC);
        o("DestroyMREC", &Admanager_MainMenu::DestroyMREC);
        o("HideMREC", &Admanager_MainMenu::HideMREC);
        o("Show_a_InterstitialAd", &Admanager_MainMenu::Show_a_InterstitialAd);
        o("AllowMREC", &Admanager_MainMenu::AllowMREC);
        o("CheckInitialization", &Admanager_MainMenu::CheckInitialization);
        o("PlayMusic", &Admanager_MainMenu::PlayMusic);
    }

    void start() override;

    void LoadMREC();
    void DestroyMREC();
    void HideMREC();
    void Show_a_InterstitialAd();
    void AllowMREC();
    void CheckInitialization();
    // Starts the music on "mainmenucamera" unless it is already playing.
    void PlayMusic();

private:
    platform::Ref<Admanager> adManager;
};
