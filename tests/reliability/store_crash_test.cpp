// The persistent store survives its process dying at any point of a save. A child saves two known stores
// in turn, over and over, and is killed at random moments; after every kill the file must read as exactly
// one of the two, never a mixture, an empty store or an unreadable file.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <iostream>

#include <chrono>
#include <random>
#include <thread>

#include "files.h"
#include "platform/services/key_value_store.h"

namespace fs = std::filesystem;
using platform::KeyValueStore;
using Clock = std::chrono::steady_clock;

namespace {

// The same keys with different values, over 100 KB of file each, so that a save takes long enough
// for kills to land inside it.
KeyValueStore::Values contents(char fill, int32_t base) {
    KeyValueStore::Values v;
    for (int i = 0; i < 1000; ++i) {
        const std::string key = "key" + std::to_string(i);
        if (i % 3 == 0)
            v.emplace(key, KeyValueStore::Value(base + i));
        else
            v.emplace(key, KeyValueStore::Value(std::string(120, fill) + std::to_string(i)));
    }
    return v;
}

[[noreturn]] void saveForever(KeyValueStore& store, const KeyValueStore::Values& a, const KeyValueStore::Values& b,
                              int ready) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive the test
    const char go = 1;
    if (::write(ready, &go, 1) != 1) ::_exit(3);
    for (int i = 0; i < 100000; ++i) store.preset(i % 2 == 0 ? b : a);
    ::_exit(0);
}

}  // namespace

TEST(StoreCrash, AKillDuringASaveLeavesTheOldOrTheNewStore) {
    const reliability::TempDir dir;
    const fs::path file = dir / "prefs.json";
    const auto a = contents('a', 1000), b = contents('b', -1000);

    platform::Log log;
    KeyValueStore writer(file, log);
    writer.preset(a);

    // One save's duration, to spread the kills over a few saves.
    const auto t0 = Clock::now();
    for (int i = 0; i < 4; ++i) writer.preset(i % 2 == 0 ? b : a);
    const auto save = (Clock::now() - t0) / 4;
    const auto spread = std::chrono::duration_cast<std::chrono::microseconds>(save * 2) + std::chrono::microseconds(1);

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed) + ", one save takes " +
                 std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(save).count()) + " us");
    std::mt19937 random(seed);
    std::uniform_int_distribution<int64_t> delay(0, spread.count());

    int kills = 0, sawA = 0, sawB = 0, leftTemp = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (kills < 200 && Clock::now() < deadline) {
        int pipe[2];
        ASSERT_EQ(::pipe(pipe), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipe[0]);
            saveForever(writer, a, b, pipe[1]);
        }
        ::close(pipe[1]);
        char go = 0;
        ASSERT_EQ(::read(pipe[0], &go, 1), 1);
        ::close(pipe[0]);
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the saving child ended on its own";
        ++kills;

        leftTemp += fs::exists(dir / "prefs.json.tmp");
        platform::Log after;
        const KeyValueStore reader(file, after);
        ASSERT_TRUE(after.lines().empty()) << "after kill " << kills << ": " << after.lines().front().text;
        const bool isA = reader.values() == a, isB = reader.values() == b;
        ASSERT_TRUE(isA || isB) << "after kill " << kills << " the store holds " << reader.values().size()
                                << " keys, neither the old nor the new contents";
        sawA += isA;
        sawB += isB;
    }
    // Where the kills landed (inside a write, before or after the switch) depends on the machine's speed and
    // load; it is reported, while the guarantee above is what the test holds the store to.
    std::cerr << "kills: " << kills << ", old contents seen " << sawA << " times, new " << sawB
              << ", interrupted writes " << leftTemp << "\n";
    EXPECT_EQ(log.lines().size(), 0u);
}
