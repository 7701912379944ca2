// The scene loader. Whatever a scene file holds, reading and checking it never crashes: it is a scene or
// a BadInput whose line names the file. A scene that passes the check also builds for real and runs a
// few frames.
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "sim/scene_loader.h"
#include "tests/support/loader_inputs.h"

using loader_inputs::catalog;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    catalog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::filesystem::path file = fuzz::scratch() / "scene.json";
    loader_inputs::writeFile(file, std::string_view(reinterpret_cast<const char*>(data), size));
    try {
        const sim::SceneFile scene = sim::readSceneFile(file);
        sim::validateScene(scene, catalog());
        platform::Engine engine;
        engine.addScene(0, scene.name, sim::sceneBuilder(scene, catalog()));
        engine.loadScene(0);
        engine.stepFrames(3);
    } catch (const sim::BadInput& e) {
        if (!loader_inputs::unclearError(e, file).empty())
            fuzz::violated("an error line that does not name the file and the fault");
    }
    return 0;
}
