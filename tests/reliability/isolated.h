#pragma once
// Runs a piece of code in a child process, so that a crash, a hang or runaway memory use shows as one
// failed expectation instead of taking the whole test program down with it.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <string>

namespace reliability {

struct Outcome {
    bool finished = false;  // the code returned; `result` holds what it said
    std::string result;
    std::string fault;  // otherwise: how the child ended
};

inline constexpr int kThrew = 70;

// `body` returns a short text (at most a few KiB) that the parent gets back in `Outcome::result`. The child
// is killed after `seconds`.
inline Outcome runIsolated(const std::function<std::string()>& body, unsigned seconds = 10) {
    int fds[2];
    if (::pipe(fds) != 0) return {false, "", "pipe failed"};
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) return {false, "", "fork failed"};
    if (child == 0) {
        ::close(fds[0]);
        ::alarm(seconds);
        std::string text;
        int status = 0;
        try {
            text = body();
        } catch (const std::exception& e) {
            text = std::string("threw: ") + e.what();
            status = kThrew;
        } catch (...) {
            text = "threw something that is not a std::exception";
            status = kThrew;
        }
        const char* p = text.data();
        size_t left = text.size();
        while (left > 0) {
            const ssize_t n = ::write(fds[1], p, left);
            if (n <= 0) break;
            p += n;
            left -= static_cast<size_t>(n);
        }
        ::_exit(status);  // no test-framework teardown in the child
    }
    ::close(fds[1]);
    Outcome out;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0) break;
        out.result.append(buffer, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        out.finished = true;
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == kThrew) {
        out.fault = out.result;  // an exception the code let out would end the game
        out.result.clear();
    } else if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) {
        out.fault = "did not finish within " + std::to_string(seconds) + " s";
    } else if (WIFSIGNALED(status)) {
        out.fault = std::string("crashed: ") + ::strsignal(WTERMSIG(status));
    } else {
        out.fault = "exited with status " + std::to_string(WEXITSTATUS(status));
    }
    return out;
}

}  // namespace reliability
