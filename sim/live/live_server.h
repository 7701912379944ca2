#pragma once
// `escape-sim --serve`: plays a LiveSession in real time at the scenario's frame rate and serves the live
// page. Routes (nothing a request says names a file on this machine):
//   GET  /, /<asset>      the page: files of web/ and three.js's build, read once at start-up
//   GET  /events          server-sent events, one message per frame (ScreenFrame's form)
//   GET  /state[?object=P] where the session stands (LiveSession::state), as JSON
//   GET  /info            screen, frame time, scenes, callable operations
//   GET  /session         the session so far as a scenario, to download
//   POST /input           one input (live_input.h); 400 with a one-line reason when refused
#include <filesystem>
#include <ostream>
#include <string>

#include "sim/live/live_session.h"

namespace sim::live {

struct ServeOptions {
    std::string host = "127.0.0.1";
    int port = 8765;                // 0: any free port (the line printed at start names it)
    std::filesystem::path record;   // written when the session ends; empty: none
    std::filesystem::path webRoot;  // the page's folder (web/)
};

// The page's folder: web/ beside the working folder, or beside the program (build/<preset>/escape-sim).
std::filesystem::path findWebRoot();

// Runs until SIGINT or SIGTERM. Status lines go to `status`; the session prints its log lines itself.
// 0 when it ended cleanly, 2 when it could not start or the recording could not be written.
int serve(LiveSession& session, const ServeOptions& options, std::ostream& status);

}  // namespace sim::live
