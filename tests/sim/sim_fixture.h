/*
 * Gives each test its own temporary folder, where it writes scenario text that is then either
 * checked for a reading error or played to the end. A path from write() goes to fault(), which
 * turns a BadInput into its text, or to play(), which runs the scenario and returns what it
 * printed. Both read against one catalog shared by the whole test program, made of the registered
 * modules plus Probe. Probe's fields() and operations() tell the catalog which names a scene may
 * set and call.
 */
#pragma once
// A folder of scenario and scene files written by the test, and a runner over them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/core/curve.h"
#include "platform/core/engine.h"
#include "sim/catalog.h"
#include "sim/runner.h"
#include "sim/scenario.h"

namespace simtest {

// A component of every field kind, with an operation that logs the moment it is called.
enum class Mode { Off, Both, XZ };

struct Slot {
    bool isLoaded = false;
    platform::Ref<platform::SceneObject> detector;
    template <class V>
    void fields(V& v) {
        v("isLoaded", isLoaded);
        v("detector", detector);
    }
};

struct Axis {
    float Value = 0;
    template <class V>
    void fields(V& v) {
        v("Value", Value);
    }
};

}  // namespace simtest

template <>
struct platform::EnumNames<simtest::Mode> {
    // Pairs each name with the enumerator's number, so the numbers must follow the order in Mode:
    // Off 0, Both 1, XZ 2.
    static constexpr std::array<EnumName, 3> values{{{"Off", 0}, {"Both", 1}, {"XZ", 2}}};
};

namespace simtest {

class Probe : public platform::Component {
    PLATFORM_COMPONENT(Probe)
public:
    bool flag = false;
    int count = 0;
    float ratio = 0;
    std::string label;
    platform::Vec2 v2{0.0f};
    platform::Vec3 v3{0.0f};
    platform::Color tint;
    platform::LayerMask mask;
    platform::ResponseCurve curve;
    Mode mode = Mode::Off;
    platform::Ref<platform::SceneObject> target;
    platform::Ref<Probe> peer;
    std::vector<Slot> slots;
    std::vector<int> numbers;
    // Starts out non-null, so fields() hands the visitor an existing Axis even before anything is
    // read into it.
    std::shared_ptr<Axis> HorizintalAxis = std::make_shared<Axis>();

    template <class V>
    void fields(V& v) {
        v("flag", flag);
        v("count", count);
        v("ratio", ratio);
        v("label", label);
        v("v2", v2);
        v("v3", v3);
        v("tint", tint);
        v("mask", mask);
        v("curve", curve);
        v("mode", mode);
        v("target", target);
        v("peer", peer);
        v("slots", slots);
        v("numbers", numbers);
        v("HorizintalAxis", HorizintalAxis);
    }
    template <class O>
    static void operations(O& o) {
        o("Mark", &Probe::Mark);
    }
    // Logs the frame and the real time of the call, so a test can tell when it ran: frame 30 at
    // 0.5 s gives "mark f30 0.500".
    void Mark() {
        auto& t = engine().time();
        char buf[64];
        std::snprintf(buf, sizeof buf, "mark f%lld %.3f", static_cast<long long>(t.frameCount), t.unscaledTime);
        engine().log().info(buf);
    }
};

inline sim::Catalog& testCatalog() {
    // Built on the first call and never deleted, so references to it stay valid until the process
    // ends.
    static sim::Catalog* c = [] {
        auto* cat = new sim::Catalog;
        sim::registerAll(*cat);
        cat->components.add<Probe>();
        return cat;
    }();
    return *c;
}

class SimFiles : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        // Slashes in parameterised test names would otherwise make nested folders: "A/B_C/0"
        // becomes "A_B_C_0".
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        // The process id keeps test programs running side by side out of each other's folders.
        dir_ = std::filesystem::temp_directory_path() / ("escape_sim_" + std::to_string(::getpid()) + "_" + name);
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::filesystem::path write(const std::string& name, const std::string& text) {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the path is returned.
        std::ofstream(dir_ / name) << text;
        return dir_ / name;
    }
    // The fault line of reading a scenario, or "" when it reads.
    std::string fault(const std::filesystem::path& scenario) {
        try {
            sim::readScenario(scenario, testCatalog());
        } catch (const sim::BadInput& e) {
            return e.what();
        }
        return "";
    }
    // Plays a scenario; the printed output.
    std::string play(const std::filesystem::path& scenario, int* status = nullptr, sim::RunOptions options = {}) {
        // A BadInput is not caught here, so a scenario that cannot be read fails the test.
        sim::Scenario s = sim::readScenario(scenario, testCatalog());
        std::ostringstream out;
        sim::Runner runner(s, testCatalog(), options, out);
        int rc = runner.run();
        if (status) *status = rc;
        return out.str();
    }

    std::filesystem::path dir_;
};

}  // namespace simtest
