// The program as a user meets it: each row of cases/escape_sim/table.txt runs escape-sim in that folder
// and holds it to its exit status and the first line it prints. Bad input gets one clear line and exit 2;
// no value in a file or on the command line makes a run endless.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "files.h"

namespace fs = std::filesystem;

namespace {

const fs::path kFolder = fs::path(ESCAPE_SOURCE_DIR) / "tests/reliability/cases/escape_sim";

struct Result {
    int status = -1;
    std::string output;
};

// Runs the program with `arguments` (split by the shell) in `folder`, stdout and stderr together.
Result runProgram(const fs::path& folder, const std::string& arguments, const std::string& wrapper = "timeout 120") {
    // A cross build runs the program through its emulator (ESCAPE_SIM_LAUNCHER, set by make arm64-test).
    const char* launcher = std::getenv("ESCAPE_SIM_LAUNCHER");
    const std::string program = (launcher ? std::string(launcher) + " " : std::string()) + "'" + ESCAPE_SIM + "'";
    const std::string command =
        "cd '" + folder.string() + "' && " + wrapper + " " + program + " " + arguments + " 2>&1";
    Result r;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return r;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) r.output.append(buffer, n);
    const int status = ::pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::string trim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    while (!s.empty() && s.front() == ' ') s.erase(s.begin());
    return s;
}

}  // namespace

TEST(EscapeSim, EachBadInputGetsItsLineAndStatus) {
    std::ifstream table(kFolder / "table.txt");
    ASSERT_TRUE(table) << (kFolder / "table.txt");
    int row = 0;
    for (std::string line; std::getline(table, line);) {
        ++row;
        if (line.empty() || line[0] == '#') continue;
        const size_t a = line.find(" | "), b = line.find(" | ", a + 3);
        ASSERT_NE(b, std::string::npos) << "table.txt:" << row << ": expected status | arguments | line";
        const int status = std::stoi(line.substr(0, a));
        const std::string arguments = trim(line.substr(a + 3, b - a - 3));
        const std::string expected = trim(line.substr(b + 3));
        SCOPED_TRACE("table.txt:" + std::to_string(row) + ": " + arguments);
        const Result r = runProgram(kFolder, arguments);
        EXPECT_EQ(r.status, status) << r.output;
        EXPECT_EQ(trim(r.output.substr(0, r.output.find('\n'))), expected);
    }
}

// Ctrl-C during a run prints the checks so far and the summary, and ends with 130 as a shell expects.
TEST(EscapeSim, AnInterruptedRunPrintsItsSummary) {
    const Result r = runProgram(kFolder, "ok.json --quiet --seconds 1000000 --max-frames 100000000",
                                "timeout --preserve-status -s INT 1");
    EXPECT_EQ(r.status, 130) << r.output;
    EXPECT_NE(r.output.find("interrupted at "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("1 passed, 0 failed"), std::string::npos) << r.output;
}

// Output files are checked before the first frame; a missing folder is made only when asked.
TEST(EscapeSim, OutputFoldersAreMadeOnlyWhenAsked) {
    const reliability::TempDir dir;
    fs::copy_file(kFolder / "ok.json", dir / "ok.json");
    fs::copy_file(kFolder / "ok.scene.json", dir / "ok.scene.json");
    EXPECT_EQ(runProgram(dir.path(), "ok.json --quiet --trace out/run.jsonl").status, 2);
    EXPECT_FALSE(fs::exists(dir / "out"));
    EXPECT_EQ(runProgram(dir.path(), "ok.json --quiet --trace out/run.jsonl --make-folders").status, 0);
    EXPECT_TRUE(fs::exists(dir / "out/run.jsonl"));
}
