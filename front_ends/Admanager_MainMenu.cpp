#include "front_ends/Admanager_MainMenu.h"

#include "platform/core/engine.h"
#include "platform/render/audio_source.h"

using namespace platform;

void Admanager_MainMenu::start() {
    // On a later visit to the menu the persistent manager comes first in creation order, ahead of the
    // scene's own duplicate, which removes itself at the end of this frame.
    SceneObject* holder = engine().find("AdManager");
    adManager = holder ? holder->getComponent<Admanager>() : nullptr;
    if (Admanager* m = adManager.get()) NOADs = m->NOADs;
}

void Admanager_MainMenu::LoadMREC() {
    if (Admanager* m = adManager.get()) m->LoadMREC();
}

void Admanager_MainMenu::DestroyMREC() {
    if (Admanager* m = adManager.get()) m->DestroyMREC();
}

void Admanager_MainMenu::HideMREC() {
    if (Admanager* m = adManager.get()) m->HideMREC();
}

void Admanager_MainMenu::Show_a_InterstitialAd() {
    if (Admanager* m = adManager.get()) m->ShowInterstitialWithLoopMediation();
}

void Admanager_MainMenu::AllowMREC() {
    if (Admanager* m = adManager.get()) m->allowMREC = true;
}

void Admanager_MainMenu::CheckInitialization() {
    if (Admanager* m = adManager.get()) m->CheckInitialization();
}

void Admanager_MainMenu::PlayMusic() {
    SceneObject* camera = engine().find("mainmenucamera");
    AudioSource* music = camera ? camera->getComponent<AudioSource>() : nullptr;
    if (music && !music->isPlaying()) music->play();
}
