// Whole game frames of a heavy game scene, one core: the house of bench/house.h with 50 enemies whose default
// vision cones cast every frame (their meshes rebuilt after the updates), the on-screen controls with a drag
// going on (a SimpleJoystick held and moving, a SimpleButton held, a look drag), the follow camera with the
// camera collider on a virtual camera and the boom collision, and the ads: the persistent manager on scripted
// ad networks, the game-scene front-end and the native-ad controller with 6 slots. The player walks with a
// character controller, and the enemies are navigation agents walking between the rooms on the house's
// navigation mesh (one crowd step per physics step).
//
// Heap allocations per frame are counted by the replaced global operator new; after the warm-up a frame
// allocates nothing (BM_GameFrame fails when it does). BM_AdsIdleFrame is the ads' share of a frame while
// nothing happens: the same scene without enemies, controls and cameras against an empty one.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "Touch Controls/Actions/Tapzo_GetAxisVector.h"
#include "Touch Controls/Scripts/Controllers/SimpleButton.h"
#include "Touch Controls/Scripts/Controllers/SimpleJoystick.h"
#include "Touch Controls/Scripts/Tapzo_Touch/Tapzo_Touch_InputManager.h"
#include "actions/FOV/DynamicVisionConeFov.h"
#include "ads/Admanager.h"
#include "ads/NativeAdsController.h"
#include "alloc_count/alloc_count.h"
#include "camera/CameraFollow.h"
#include "camera/FixedTouchField.h"
#include "camera/SimpleCameraCollider.h"
#include "camera/objectcollision.h"
#include "front_ends/Admanager_GameScene.h"
#include "house.h"
#include "platform/ads/ad_networks.h"
#include "platform/core/engine.h"
#include "platform/fsm/fsm.h"
#include "platform/fsm/motion_actions.h"
#include "platform/fsm/stock_actions.h"
#include "platform/input/input.h"
#include "platform/input/rect.h"
#include "platform/input/ui.h"
#include "platform/nav/navigation.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/physics.h"
#include "platform/render/audio_source.h"
#include "platform/render/camera.h"
#include "platform/render/camera_rig.h"
#include "platform/render/mesh.h"
#include "platform/services/services.h"
#include "tests/support/native_panel.h"

using namespace platform;

namespace {

constexpr int kEnemies = 50;
constexpr int kNativeSlots = 6;
constexpr int kAdLayer = 10;

// Asks its machine for after-updates hooks, as an enemy's machine does when one of its actions needs them: the
// default cones cast in the per-frame hook and rebuild their meshes after the updates.
class AskForLateUpdates : public StateAction {
    PLATFORM_ACTION(AskForLateUpdates)
public:
    template <class V>
    void params(V&) {}
    void preprocess() override { requestLateUpdates(); }
};

// Turns an enemy as it looks around, every frame.
class LookAround : public Component {
    PLATFORM_COMPONENT(LookAround)
public:
    float phase = 0;
    void update() override {
        phase += engine().time().deltaTime;
        object().setEulerAngles(Vec3(0, 90.0f * std::sin(0.5f * phase) + 40.0f * phase, 0));
    }
};

// Walks its agent from room to room of the house: a new room whenever it has arrived. The rooms are the
// centres that the mesh reaches from the first one (furniture closes a few doors), and an agent only goes
// where its path leads.
class Wander : public Component {
    PLATFORM_COMPONENT(Wander)
public:
    uint32_t seed = 1;
    void update() override {
        NavAgent* agent = object().getComponent<NavAgent>();
        Navigation& nav = engine().system<Navigation>();
        if (!agent || !agent->navigated || !nav.hasMesh() || agent->pathPending) return;
        if (rooms_.empty()) {
            for (int i = 0; i < 36; ++i) {
                Vec3 p(5.0f * static_cast<float>(i % 6) + 2.5f, 1.0f, 5.0f * static_cast<float>(i / 6) + 2.5f);
                if (!nav.nearestPoint(p, 1.5f, p)) continue;
                p.y += 1.5f;
                if (rooms_.empty() || nav.pathExists(rooms_.front(), p)) rooms_.push_back(p);
            }
            if (rooms_.empty()) return;
        }
        if (agent->hasDestination && agent->remainingDistance() > 0.6f) return;
        // A room the agent can reach (one that stands in a closed room has none and stays).
        for (int tries = 0; tries < 8; ++tries) {
            seed = seed * 1664525u + 1013904223u;
            const Vec3 to = rooms_[(seed >> 8) % rooms_.size()];
            if (nav.pathExists(object().position(), to)) return agent->setDestination(to);
        }
    }

private:
    std::vector<Vec3> rooms_;
};

struct Options {
    bool enemies = true;
    bool controls = true;
    bool cameras = true;
    bool ads = true;
    int houses = 1;             // the level: the benchmark house alone, or that many side by side
    int enemyCount = kEnemies;  // fifty to a house, from the first house on
};

struct GameScene {
    Engine engine;
    Options options;
    SceneObject* joystickArea = nullptr;
    float dragX = 0;
    int cones = 0;

    explicit GameScene(Options o) : options(o) {
        Tapzo::Tapzo_Touch_InputManager::resetForTests();
        ads::AdsConfig config;
        ads::AdOutcome never;
        never.answer = ads::AdOutcome::Answer::Never;
        config.admob.appOpen = {never};  // no app-open ad covering the start
        engine.system<ads::AdNetworks>().configure(config);
        engine.system<Services>().device().setReachability(Reachability::ReachableViaLocalAreaNetwork);
        engine.addScene(0, "MainMenu", [this](Engine& e, const SceneInfo&) {
            if (!options.ads) return;
            SceneObject& holder = e.createObject("AdManager");
            holder.setTag("Admanager");
            holder.addComponent<Admanager>();
            e.createObject("loadingforinitialize");
            e.createObject("mainmenucamera").addComponent<AudioSource>();
        });
        engine.addScene(1, "Game", [this](Engine& e, const SceneInfo&) { build(e); });
        engine.loadScene(0);
        engine.stepSeconds(1.5);  // the networks initialise
        engine.loadScene(1);
        engine.stepFrames(3);
        if (options.ads) {
            Admanager* manager = engine.findComponent<Admanager>();
            if (!manager || !manager->admobinitilization_comp || !manager->nativeAdsAssets ||
                manager->nativeAdsAssets->size() != static_cast<size_t>(kNativeSlots))
                throw std::runtime_error("the game scene did not come up with its ad slots");
        }
        if (options.controls) {
            // Press the joystick, the button and the look area; the joystick's finger then keeps moving.
            Input& in = engine.system<Input>();
            const TouchInput touches[] = {{0, TouchPhase::Began, {200, 200}, {}},
                                          {1, TouchPhase::Began, {1100, 150}, {}},
                                          {2, TouchPhase::Began, {900, 500}, {}}};
            in.setTouches(touches);
            engine.step();
        }
        // Warm-up: every buffer grows to its size, every cone casts, the camera settles.
        for (int f = 0; f < 120; ++f) frame();
        check();
    }

    // The scene runs as described: otherwise the figures would be of something else.
    void check() {
        auto fail = [](const std::string& what) { throw std::runtime_error("game scene: " + what); };
        if (options.enemies)
            for (auto& o : engine.allObjects()) {
                if (o->name() != "FOV") continue;
                const MeshFilter* filter = o->getComponent<MeshFilter>();
                if (!filter || filter->mesh().vertexCount() != 361) fail("a cone without its 361-vertex mesh");
            }
        if (options.controls) {
            using Registry = Tapzo::Tapzo_Touch_InputManager;
            if (Registry::GetAxis("Horizontal") == 0 && Registry::GetAxis("Vertical") == 0) fail("the stick is idle");
            if (!Registry::GetButton("Jump")) fail("the button is not held");
            const FixedTouchField* field = engine.findComponent<FixedTouchField>();
            if (!field || !field->Pressed) fail("the look area is not pressed");
        }
    }
    ~GameScene() { Tapzo::Tapzo_Touch_InputManager::resetForTests(); }

    void frame() {
        if (options.controls) {
            dragX = dragX > 60 ? -60 : dragX + 2;
            const TouchInput touches[] = {{0, TouchPhase::Moved, {200 + dragX, 200 + dragX / 2}, {}},
                                          {1, TouchPhase::Stationary, {1100, 150}, {}},
                                          {2, TouchPhase::Moved, {900 + dragX, 500}, {}}};
            engine.system<Input>().setTouches(touches);
        }
        engine.step();
    }

    void build(Engine& e) {
        SceneObject& gm = e.createObject("GameManager");
        gm.addComponent<StateMachine>("Continuesystem").addState("Idle");
        gm.addComponent<StateMachine>("HintSystem").addState("Idle");
        for (const char* name : {"continueRewardedButton", "getHintRewardedButton"}) {
            SceneObject& b = e.createObject(name);
            b.addComponent<Button>();
            e.createObject("Text", &b).addComponent<Text>().text = "Continue";
        }
        e.createObject("Nonetworktext").setActive(false);
        e.createObject("loadingforinitialize_gamescene").setActive(false);

        SceneObject& mainCamera = e.createObject("Main Camera");
        mainCamera.setTag("MainCamera");
        mainCamera.setPosition(Vec3(2.5f, 1.6f, 1.0f));
        mainCamera.addComponent<Camera>();

        if (options.enemies || options.cameras) bench::buildLevel(e, options.houses);
        if (options.enemies && options.houses == 1) {
            // The house's navigation mesh (the growth levels' enemies stand: their figures stay comparable).
            SceneObject& floor = e.createObject("Floor");
            floor.setPosition(Vec3(15.0f, -0.1f, 15.0f));
            floor.addComponent<BoxCollider>().size = Vec3(32.0f, 0.2f, 32.0f);
            e.createObject("Navigation").addComponent<NavMeshSettings>().agentRadius = 0.35f;
        }
        SceneObject& player = e.createObject("Player");
        player.setTag("Player");
        player.setPosition(Vec3(2.5f, 1.0f, 2.5f));
        player.addComponent<Rigidbody>();
        player.addComponent<CharacterController>();

        if (options.ads) buildAds(e);
        if (options.controls) buildControls(e, player);
        if (options.cameras) buildCameras(e, player, mainCamera);
        if (options.enemies) buildEnemies(e, player);
    }

    // Six panels in the far corner room, out of the camera's sight: the controller tests one per frame and
    // finds nothing to load.
    void buildAds(Engine& e) {
        auto& front = e.createObject("GameAds").addComponent<Admanager_GameScene>();
        for (int j = 0; j < kNativeSlots; ++j) {
            const support::NativePanel n = support::buildNativePanel(e, "NativePanel" + std::to_string(j));
            n.root->setPosition(Vec3(26.0f + 0.5f * static_cast<float>(j), 1.5f, 29.8f));
            for (SceneObject* o : {n.detector, n.image}) {
                o->setLayer(kAdLayer);
                o->addComponent<BoxCollider>().size = Vec3(0.4f, 0.3f, 0.05f);
            }
            front.nativeAdsAssets->push_back(n.asset());
        }
        auto& controller = e.createObject("NativeAds").addComponent<NativeAdsController>();
        controller.admanager_GameScene = &front;
        controller.castLayerMask = LayerMask::of({kAdLayer, 0});
    }

    void buildControls(Engine& e, SceneObject& player) {
        SceneObject& canvas = e.createObject("Canvas");
        canvas.addComponent<Canvas>();
        auto element = [&](const char* name, Vec2 centre, Vec2 size, SceneObject* parent) -> SceneObject& {
            SceneObject& o = e.createObject(name, parent ? parent : &canvas);
            RectTransform& r = rectOf(o);
            r.setSize(size);
            r.setWorldPosition(Vec3(centre, 0));
            return o;
        };
        // The look area first, under the controls: the topmost element under a finger gets its press.
        SceneObject& look = element("LookArea", {640, 360}, {1280, 720}, nullptr);
        look.addComponent<Image>();
        look.addComponent<FixedTouchField>();

        SceneObject& joy = element("Joystick", {200, 200}, {300, 300}, nullptr);
        joy.setActive(false);
        SceneObject& base = element("Base", {200, 200}, {120, 120}, &joy);
        SceneObject& stick = element("Stick", {200, 200}, {60, 60}, &joy);
        joy.addComponent<Image>();
        auto& joystick = joy.addComponent<Tapzo::SimpleJoystick>();
        joystick.JoystickBase = &base.addComponent<Image>();
        joystick.Stick = &stick.addComponent<Image>();
        joy.setActive(true);
        joystickArea = &joy;

        SceneObject& button = element("Jump", {1100, 150}, {160, 160}, nullptr);
        button.addComponent<Image>();
        button.addComponent<Tapzo::SimpleButton>().ButtonName = "Jump";

        // The player's machine reads the stick every frame and walks.
        auto& fsm = player.addComponent<StateMachine>("Move");
        State& walk = fsm.addState("Walk");
        auto& axes = walk.addAction<Tapzo::Tapzo_GetAxisVector>();
        axes.reset();
        axes.storeVector.bind(*fsm.addVariable("move", Vec3(0.0f)));
        axes.storeMagnitude.bind(*fsm.addVariable("speed", 0.0f));
        auto& move = walk.addAction<MoveCharacter>();
        move.reset();
        move.vector.bind(*fsm.variable("move"));
    }

    void buildCameras(Engine& e, SceneObject& player, SceneObject& mainCamera) {
        auto& follow = e.createObject("CameraRig").addComponent<CameraFollow>();
        follow.follow = &player;
        if (FixedTouchField* field = e.findComponent<FixedTouchField>()) follow.TouchField = field;
        follow.RotationSensitivity = 0.2f;
        follow.RotateMin = -30;
        follow.RotateMax = 60;
        follow.lerpspeed = 5;

        SceneObject& vcamObject = e.createObject("Vcam");
        auto& vcam = vcamObject.addComponent<VirtualCamera>();
        vcamObject.addComponent<SimpleCameraCollider>();
        vcam.follow = &player;
        vcam.lookAt = &player;
        vcam.offset = {0, 1.5f, -3.5f};

        // The boom of the main camera: pulled in front of walls between the player and the camera.
        SceneObject& pivot = e.createObject("Boom");
        pivot.setPosition(player.position() + Vec3(0, 1.5f, 0));
        mainCamera.setParent(&pivot);
        mainCamera.setLocalPosition(Vec3(0, 0.5f, -3.0f));
        auto& boom = pivot.addComponent<objectcollision>();
        boom.obj = &mainCamera;
        boom.movetowards = &pivot;
        boom.CollisionRadius = 0.2f;
        boom.CollisionOffset = 0.2f;
        boom.collisionLayer = LayerMask::of({0});
    }

    void buildEnemies(Engine& e, SceneObject& player) {
        auto idle = std::make_shared<Material>(Material{"Idle"});
        bench::Lcg random{777};
        for (int k = 0; k < options.enemyCount; ++k) {
            SceneObject& enemy = e.createObject("Enemy" + std::to_string(k));
            // One or two per room, clear of the walls; past fifty, in the next house.
            const int room = k % 36;
            const Vec3 house = bench::houseOrigin((k / kEnemies) % options.houses, options.houses);
            enemy.setPosition(house + Vec3(5.0f * static_cast<float>(room % 6) + random(1.0f, 4.0f), 1.5f,
                                           5.0f * static_cast<float>(room / 6) + random(1.0f, 4.0f)));
            enemy.addComponent<LookAround>().phase = random(0.0f, 20.0f);
            auto& agent = enemy.addComponent<NavAgent>();
            agent.speed = 1.5f;
            agent.angularSpeed = 0;  // LookAround turns it
            enemy.addComponent<Wander>().seed = static_cast<uint32_t>(k + 1);
            auto& brain = enemy.addComponent<StateMachine>("Brain");
            State& watch = brain.addState("Watch");
            auto& cone = watch.addAction<DynamicVisionConeFov>();
            cone.reset();  // the defaults: 90 degrees, 4 rays per degree, 15 m, every frame
            cone.target.bind(*brain.addVariable("target", Ref<SceneObject>(&player)));
            cone.insideFov.bind(*brain.addVariable("insideFov", false));
            cone.status.bind(*brain.addVariable("status", 0));
            cone.material.add(idle);
            watch.addAction<AskForLateUpdates>();
            ++cones;
        }
    }
};

void BM_GameFrame(benchmark::State& state) {
    GameScene game(Options{});
    const uint64_t before = alloc_count::allocations();
    for (auto _ : state) game.frame();
    const double perFrame =
        static_cast<double>(alloc_count::allocations() - before) / static_cast<double>(state.iterations());
    state.counters["allocs_per_frame"] = perFrame;
    state.counters["cones"] = game.cones;
    state.counters["colliders"] = static_cast<double>(game.engine.system<Physics>().colliderCount());
    if (perFrame != 0) state.SkipWithError("a steady-state frame allocated");
}
BENCHMARK(BM_GameFrame)->Unit(benchmark::kMillisecond);

// The heavy frame as the level grows: the same 50 enemies (in the first house) among 1, 10 and 100 houses.
void BM_GameFrameHouses(benchmark::State& state) {
    Options o;
    o.houses = static_cast<int>(state.range(0));
    GameScene game(o);
    const uint64_t before = alloc_count::allocations();
    for (auto _ : state) game.frame();
    state.counters["allocs_per_frame"] =
        static_cast<double>(alloc_count::allocations() - before) / static_cast<double>(state.iterations());
    state.counters["colliders"] = static_cast<double>(game.engine.system<Physics>().colliderCount());
}
BENCHMARK(BM_GameFrameHouses)->ArgName("houses")->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

// The heavy frame as the enemies grow, in the 100-house level: 50, 200 and 1,000 enemies, fifty to a house.
void BM_GameFrameEnemies(benchmark::State& state) {
    Options o;
    o.houses = 100;
    o.enemyCount = static_cast<int>(state.range(0));
    GameScene game(o);
    const uint64_t before = alloc_count::allocations();
    for (auto _ : state) game.frame();
    state.counters["allocs_per_frame"] =
        static_cast<double>(alloc_count::allocations() - before) / static_cast<double>(state.iterations());
    state.counters["cones"] = game.cones;
}
BENCHMARK(BM_GameFrameEnemies)->ArgName("enemies")->Arg(50)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond);

// The same frame without the enemies: what the cones leave to everything else.
void BM_GameFrameWithoutEnemies(benchmark::State& state) {
    Options o;
    o.enemies = false;
    GameScene game(o);
    for (auto _ : state) game.frame();
}
BENCHMARK(BM_GameFrameWithoutEnemies)->Unit(benchmark::kMicrosecond);

// The ads while idle: the manager, the front-end and the controller with its 6 slots, in an otherwise empty
// game scene, against the same scene without them.
void BM_AdsIdleFrame(benchmark::State& state) {
    Options o;
    o.enemies = o.controls = o.cameras = false;
    o.ads = state.range(0) != 0;
    GameScene game(o);
    const uint64_t before = alloc_count::allocations();
    for (auto _ : state) game.frame();
    state.counters["allocs_per_frame"] =
        static_cast<double>(alloc_count::allocations() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_AdsIdleFrame)->ArgName("ads")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
