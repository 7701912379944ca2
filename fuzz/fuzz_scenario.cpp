// The scenario loader. Whatever a scenario file holds, reading it (its scenes, steps and checks) never
// crashes: it is a scenario or a BadInput whose line names a file and the fault. The scenes it may name are
// the repository's own, copied beside it once.
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "sim/catalog.h"
#include "sim/scenario.h"

namespace {

const sim::Catalog& catalog() {
    static const sim::Catalog* c = [] {
        auto* made = new sim::Catalog;
        sim::registerAll(*made);
        return made;
    }();
    return *c;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    catalog();
    namespace fs = std::filesystem;
    for (const char* folder : {"scenes", "tests/scenarios"}) {
        const fs::path root = fs::path(ESCAPE_SOURCE_DIR) / folder;
        if (!fs::exists(root)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            const std::string name = entry.path().filename().string();
            if (entry.is_regular_file() && entry.path().extension() == ".json" &&
                name.find(".scenario.") == std::string::npos)
                fs::copy_file(entry.path(), fuzz::scratch() / name, fs::copy_options::overwrite_existing);
        }
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::filesystem::path file = fuzz::scratch() / "input.scenario.json";
    fuzz::writeFile(file, std::string_view(reinterpret_cast<const char*>(data), size));
    try {
        sim::readScenario(file, catalog());
    } catch (const sim::BadInput& e) {
        if (e.file().empty() || e.message().empty() || std::string_view(e.what()).rfind(e.file(), 0) != 0)
            fuzz::violated("an error line that does not name a file and the fault");
    }
    return 0;
}
