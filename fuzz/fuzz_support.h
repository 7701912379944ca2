#pragma once
// What the fuzz targets share besides tests/support/loader_inputs.h: a scratch folder of their own and the
// way they report a broken promise.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzz {

// One folder per process, below $ESCAPE_FUZZ_SCRATCH when it is set (the run script points it at a
// folder it removes afterwards), otherwise on a memory file system where there is one: the store
// flushes every save to the disk, and a real disk would slow each run to a few hundred inputs a second.
inline const std::filesystem::path& scratch() {
    // Never destroyed, so that the clean-up at exit can still use it.
    static const std::filesystem::path* dir = [] {
        namespace fs = std::filesystem;
        const char* env = std::getenv("ESCAPE_FUZZ_SCRATCH");
        const fs::path base = env && *env              ? fs::path(env)
                              : fs::exists("/dev/shm") ? fs::path("/dev/shm")
                                                       : fs::temp_directory_path();
        auto* d = new fs::path(base / ("escape-fuzz-" + std::to_string(::getpid())));
        fs::remove_all(*d);
        fs::create_directories(*d);
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(*dir, ec);
        });
        return d;
    }();
    return *dir;
}

// A broken promise of the code under test: libFuzzer keeps the input that led here.
[[noreturn]] inline void violated(const char* what) {
    std::fprintf(stderr, "fuzz: %s\n", what);
    std::abort();
}

}  // namespace fuzz
