// The main-menu front-end: the manager found by its object's name, the forwarded operations (through the
// registry, as scenes and scenarios call them) and the menu music.
#include "front_ends/front_end_world.h"
#include "front_ends/register.h"

namespace fetest {

using namespace platform;

namespace {

// Fixture that reaches the menu component the way callers outside the class do: the constructor
// fills the registry, and call() looks an operation up by its text name.
class MainMenu : public FrontEndWorld {
public:
    platform::ComponentRegistry registry;
    MainMenu() { registerFrontEnds(registry); }

    Admanager_MainMenu& menu() { return *component<Admanager_MainMenu>(); }
    // Looks up the component kind, then the operation, and runs it on the menu found in the scene.
    // A failed ASSERT leaves only this helper, so after a misspelled name the test records a
    // failure and carries on.
    void call(std::string_view op) {
        const platform::ComponentKind* kind = registry.find("Admanager_MainMenu");
        ASSERT_TRUE(kind);
        const platform::ComponentOperation* o = kind->findOperation(op);
        ASSERT_TRUE(o) << op;
        o->call(menu());
    }
    AudioSource& music() { return *engine.find("mainmenucamera")->getComponent<AudioSource>(); }
};

TEST_F(MainMenu, CheckInitializationReachesTheManager) {
    ads.admob.init = std::nullopt;  // the start-up wait is still running
    startMenu();
    stepSeconds(1);
    // A count taken beforehand, because the start-up itself may already have asked; the check is
    // for exactly one more request.
    const int asked = net().countCalls(Network::AdMob, "initialize");
    call("CheckInitialization");
    EXPECT_EQ(net().countCalls(Network::AdMob, "initialize"), asked + 1);
}

TEST_F(MainMenu, AllowMRECAndTheMediumRectangle) {
    startMenu();
    ASSERT_TRUE(stepUntil([&] { return manager().admobinitilization_comp; }, 2));
    call("AllowMREC");
    EXPECT_TRUE(manager().allowMREC);
    call("LoadMREC");
    ASSERT_TRUE(stepUntil([&] { return net().mrecVisible(); }, 2)) << dumpLog();
    call("HideMREC");
    EXPECT_FALSE(net().mrecVisible());
    call("DestroyMREC");
    EXPECT_FALSE(net().mrecExists());
}

TEST_F(MainMenu, NOADsIsTakenOnceAtStart) {
    store().setInt("removeads", 1);
    startMenu();
    EXPECT_TRUE(menu().NOADs);
    // Clearing the manager's flag and running a frame must not reach the menu, which holds the
    // value it read at the start.
    manager().NOADs = false;
    step();
    EXPECT_TRUE(menu().NOADs);
}

TEST_F(MainMenu, PlayMusicTwiceStartsItOnce) {
    startMenu(Reachability::NotReachable);  // the manager starts the music in the first frame
    // Stopped first, so that isPlaying() at the end can only be the work of the calls below. The
    // count is relative for the same reason.
    music().stop();
    const int plays = music().playCount();
    call("PlayMusic");
    call("PlayMusic");
    EXPECT_TRUE(music().isPlaying());
    EXPECT_EQ(music().playCount(), plays + 1);
}

TEST_F(MainMenu, WithoutAnAdManagerOnlyTheMusicPlays) {
    menuHasManager = false;
    startMenu();
    for (const char* op :
         {"LoadMREC", "DestroyMREC", "HideMREC", "Show_a_InterstitialAd", "AllowMREC", "CheckInitialization"})
        call(op);
    step();
    // Six operations were called with no manager in the scene, and none of them may end in a
    // network request.
    EXPECT_TRUE(net().calls().empty());
    call("PlayMusic");
    EXPECT_TRUE(music().isPlaying());
}

TEST_F(MainMenu, ALaterVisitTakesThePersistentManagerNotTheSceneDuplicate) {
    startGame();
    Admanager& persistent = manager();
    load(0);
    // Called right after the load with no explicit step() between, so the lookup by name must
    // already give the object held since before it.
    call("AllowMREC");
    EXPECT_TRUE(persistent.allowMREC);
    step();
    EXPECT_EQ(&manager(), &persistent);
}

}  // namespace
}  // namespace fetest
