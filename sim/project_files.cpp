/*
 * Looks for a project file from the working directory, then in the running program's folder and
 * the two above it; when none has it, the path comes back unchanged.
 */
#include "sim/project_files.h"

#include <unistd.h>

namespace sim {

std::filesystem::path findProjectFile(const std::filesystem::path& rel) {
    if (std::filesystem::exists(rel)) return rel;
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        // readlink adds no terminator; the byte held back above leaves room for it.
        self[n] = 0;
        std::filesystem::path dir = std::filesystem::path(self).parent_path();
        for (int up = 0; up < 3 && !dir.empty(); ++up, dir = dir.parent_path())
            if (std::filesystem::exists(dir / rel)) return dir / rel;
    }
    return rel;
}

}  // namespace sim
