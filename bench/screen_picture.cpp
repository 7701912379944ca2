// The screen of the bundled demo's game scene as the demo leaves it (the banner up, the native-ad board
// filled, two vision cones in view): building the screen model, and building it and drawing a 1280 x 720
// picture of it (the figure to keep under 20 ms). Writing the PNG file is timed apart, as it is zlib's work.
//
// A warm model is rebuilt in place: BM_ScreenModel fails when that allocates (allocs_per_build counts it).
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <filesystem>
#include <sstream>

#include "alloc_count/alloc_count.h"
#include "platform/screen/screen_model.h"
#include "sim/catalog.h"
#include "sim/runner.h"
#include "sim/scenario.h"
#include "sim/screen_picture.h"

namespace {

using platform::screen::ScreenModel;

// Plays the demo to its end once; the runner keeps its engine.
struct Demo {
    sim::Catalog catalog;
    sim::Scenario scenario;
    std::ostringstream out;
    std::unique_ptr<sim::Runner> runner;

    Demo() {
        sim::registerAll(catalog);
        scenario =
            sim::readScenario(std::filesystem::path(ESCAPE_SOURCE_DIR) / "scenes/demo/demo.scenario.json", catalog);
        sim::RunOptions options;
        options.quiet = true;
        runner = std::make_unique<sim::Runner>(scenario, catalog, options, out);
        runner->run();
    }
    platform::Engine& engine() { return runner->engine(); }
};

Demo& demo() {
    static Demo d;
    return d;
}

void BM_ScreenModel(benchmark::State& state) {
    platform::Engine& engine = demo().engine();
    ScreenModel model;
    platform::screen::buildScreenModel(engine, model);
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        const std::uint64_t before = alloc_count::allocations();
        platform::screen::buildScreenModel(engine, model);
        allocations += alloc_count::allocations() - before;
        benchmark::DoNotOptimize(model.items3d.data());
    }
    state.counters["allocs_per_build"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
    state.counters["items3d"] = static_cast<double>(model.items3d.size());
    state.counters["items2d"] = static_cast<double>(model.items2d.size());
    if (allocations) state.SkipWithError("rebuilding a warm screen model allocated");
}
BENCHMARK(BM_ScreenModel)->Unit(benchmark::kMicrosecond);

void BM_ScreenPicture(benchmark::State& state) {
    platform::Engine& engine = demo().engine();
    ScreenModel model;
    sim::ScreenPainter painter;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1280, 720);
    cairo_t* cr = cairo_create(surface);
    for (auto _ : state) {
        platform::screen::buildScreenModel(engine, model);
        painter.draw(cr, model);
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_ScreenPicture)->Unit(benchmark::kMillisecond);

void BM_ScreenPng(benchmark::State& state) {
    platform::Engine& engine = demo().engine();
    const auto file = std::filesystem::temp_directory_path() / "escape_bench_screen.png";
    for (auto _ : state) {
        std::string error;
        if (!sim::writePicture(engine, file, sim::PictureView::Screen, error)) state.SkipWithError(error.c_str());
    }
    std::filesystem::remove(file);
}
BENCHMARK(BM_ScreenPng)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
