#pragma once
// What the fuzz targets (fuzz/) and the reliability tests that replay and bound their inputs share: the
// catalog of every module, whole-file writes and reads, the repository's scenes beside a scenario input, and
// the rule every loader error keeps.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "sim/catalog.h"
#include "sim/json_file.h"

namespace loader_inputs {

// Built once and never destroyed, so that nothing that runs at exit can find it gone.
inline const sim::Catalog& catalog() {
    static const sim::Catalog* c = [] {
        auto* made = new sim::Catalog;
        sim::registerAll(*made);
        return made;
    }();
    return *c;
}

inline void writeFile(const std::filesystem::path& file, std::string_view bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The repository's scene files (not its scenarios), copied flat into `dir`, so that a scenario input finds
// the scenes it names beside it.
inline void copyRepositoryScenes(const std::filesystem::path& dir) {
    namespace fs = std::filesystem;
    for (const char* folder : {"scenes", "tests/scenarios"}) {
        const fs::path root = fs::path(ESCAPE_SOURCE_DIR) / folder;
        if (!fs::exists(root)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            const std::string name = entry.path().filename().string();
            if (entry.is_regular_file() && entry.path().extension() == ".json" &&
                name.find(".scenario.") == std::string::npos)
                fs::copy_file(entry.path(), dir / name, fs::copy_options::overwrite_existing);
        }
    }
}

// "" when the error line starts with the file it names and says what is wrong, and that file is `file`
// (any file when `file` is empty: a scenario's error may name one of its scenes); what is amiss otherwise.
inline std::string unclearError(const sim::BadInput& e, const std::filesystem::path& file = {}) {
    if (e.file().empty()) return "the error names no file: " + std::string(e.what());
    if (!file.empty() && e.file() != file.string())
        return "the error names " + e.file() + " instead of " + file.string();
    if (e.message().empty() || std::string_view(e.what()).rfind(e.file(), 0) != 0)
        return "unclear error: " + std::string(e.what());
    return "";
}

}  // namespace loader_inputs
