// The scenario loader. Whatever a scenario file holds, reading it (its scenes, steps and checks) never
// crashes: it is a scenario or a BadInput whose line names a file and the fault. The scenes it may name are
// the repository's own, copied beside it once.
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "sim/scenario.h"
#include "tests/support/loader_inputs.h"

using loader_inputs::catalog;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    catalog();
    loader_inputs::copyRepositoryScenes(fuzz::scratch());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::filesystem::path file = fuzz::scratch() / "input.scenario.json";
    loader_inputs::writeFile(file, std::string_view(reinterpret_cast<const char*>(data), size));
    try {
        sim::readScenario(file, catalog());
    } catch (const sim::BadInput& e) {
        if (!loader_inputs::unclearError(e).empty())
            fuzz::violated("an error line that does not name a file and the fault");
    }
    return 0;
}
