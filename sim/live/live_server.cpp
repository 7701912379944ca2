/*
 * Plays one LiveSession in real time and lets a browser watch and steer it over HTTP. The calling
 * thread runs the frame loop while a second thread runs the listener, whose handlers answer the
 * page. Handlers that read the session take engineMutex, which the loop holds while it steps and
 * publishes; posted input goes through session.post(), which has its own queue lock. Each frame's
 * diff goes to Streams, and every open event connection drains its own queue from there. The port
 * is bound and the session begun before the listener starts; at the end the streams close first,
 * then the server, and the recording is written last.
 */
#include "sim/live/live_server.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

// The build says whether the HTTP library was found for this target: a cross build may see its headers
// without a library to link.
#ifdef ESCAPE_HAS_HTTP
#include <httplib.h>
#endif

#include "sim/live/streams.h"
#include "sim/project_files.h"

namespace sim::live {

std::filesystem::path findWebRoot() {
    return std::filesystem::absolute(findProjectFile("web/index.html")).parent_path();
}

#ifdef ESCAPE_HAS_HTTP

namespace {

// A signal handler may do very little, so this one just sets the flag; the frame loop tests it
// between frames and does the real shutdown on its own thread.
std::atomic<bool> g_stop{false};
extern "C" void onSignal(int) { g_stop = true; }

struct Asset {
    std::string type;
    std::string body;
};

std::string contentType(const std::filesystem::path& p) {
    const auto ext = p.extension().string();
    if (ext == ".html") return "text/html; charset=utf-8";
    if (ext == ".js" || ext == ".mjs") return "text/javascript; charset=utf-8";
    if (ext == ".css") return "text/css; charset=utf-8";
    if (ext == ".png") return "image/png";
    if (ext == ".svg") return "image/svg+xml";
    return "application/octet-stream";
}

// Binary mode keeps images byte for byte. An empty file counts as read and gives an empty body;
// false means that it could not be opened.
bool readWhole(const std::filesystem::path& p, std::string& out) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

// Every file the page may ask for, by its address: the page's own files and three.js's build. Read once:
// a request can only pick one of these, never a path.
std::map<std::string, Asset> loadAssets(const std::filesystem::path& root, std::ostream& status) {
    std::map<std::string, Asset> assets;
    auto addFolder = [&](const std::filesystem::path& dir, const std::string& prefix) {
        std::error_code ec;
        // With an error code, a folder that cannot be opened gives an empty range instead of an
        // exception, so the loop is skipped and the lambda returns false. Subfolders are not
        // entered.
        for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
            if (!entry.is_regular_file()) continue;
            const auto ext = entry.path().extension().string();
            if (ext != ".html" && ext != ".js" && ext != ".mjs" && ext != ".css" && ext != ".png" && ext != ".svg")
                continue;
            Asset a{contentType(entry.path()), {}};
            // The key is the address a request must match exactly: app.js in src becomes
            // "/src/app.js". A file that cannot be read gets no entry, so asking for it gives a
            // 404.
            if (readWhole(entry.path(), a.body)) assets[prefix + entry.path().filename().string()] = std::move(a);
        }
        return !ec;
    };
    if (!addFolder(root, "/")) status << root.string() << ": the page's folder cannot be read\n";
    addFolder(root / "src", "/src/");
    if (!addFolder(root / "node_modules/three/build", "/vendor/three/"))
        status << "three.js is not installed: run `npm ci` in " << root.string() << " (the 3D view stays empty)\n";
    return assets;
}

}  // namespace

int serve(LiveSession& session, const ServeOptions& options, std::ostream& status) {
    // The probe opens in append mode, so an existing recording keeps its contents until the
    // session is over and the new one replaces it.
    if (!options.record.empty()) {
        // Found out now, not after an hour of play.
        std::ofstream probe(options.record, std::ios::app);
        if (!probe) {
            status << options.record.string() << ": cannot be written\n";
            return 2;
        }
    }
    const auto assets = loadAssets(options.webRoot, status);
    std::mutex engineMutex;  // the frame loop holds it while it steps; readers of the session take it briefly
    Streams streams;
    // Declared after the mutex and the streams, which its handlers capture by reference, so that
    // it is destroyed before them.
    httplib::Server server;
    // Bodies up to this are read and then refused by the input check with its own reason; larger ones are
    // cut off by the library, and reported the same way.
    server.set_payload_max_length(1024 * 1024);
    // Turns the library's 413 into the 400 the page expects for refused input. Other statuses
    // return at once, which keeps the text refuse() has already set. A 2 MiB body ends here; one
    // of 20 KiB is under the library's limit and goes on to post().
    server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.status != 413) return;
        res.status = 400;
        res.set_content("body too large (at most " + std::to_string(kMaxBody) + " bytes)\n",
                        "text/plain; charset=utf-8");
    });
    server.set_read_timeout(5, 0);
    server.set_write_timeout(5, 0);
    server.set_keep_alive_max_count(1000);

    auto json = [](httplib::Response& res, const Json& j) { res.set_content(j.dump(), "application/json"); };
    auto refuse = [](httplib::Response& res, int code, const std::string& reason) {
        res.status = code;
        res.set_content(reason + "\n", "text/plain; charset=utf-8");
    };

    server.Get("/state", [&](const httplib::Request& req, httplib::Response& res) {
        std::string object = req.has_param("object") ? req.get_param_value("object") : std::string();
        // Checked before the lock is taken, so a refused request never waits for a frame.
        if (object.size() > 256) return refuse(res, 400, "object: a path of at most 256 characters");
        std::lock_guard lock(engineMutex);
        json(res, session.state(object));
    });
    server.Get("/info", [&](const httplib::Request&, httplib::Response& res) {
        std::lock_guard lock(engineMutex);
        json(res, session.info());
    });
    server.Get("/session", [&](const httplib::Request&, httplib::Response& res) {
        // The ordered type keeps the keys in the order sessionScenario() inserts them.
        nlohmann::ordered_json j;
        {
            // Just the building of the recording needs the engine. Turning it into text can take a
            // while in a long session, so that happens after the lock is released.
            std::lock_guard lock(engineMutex);
            j = session.recording({});
        }
        res.set_header("Content-Disposition", "attachment; filename=\"session.scenario.json\"");
        res.set_content(j.dump(2) + "\n", "application/json");
    });
    server.Post("/input", [&](const httplib::Request& req, httplib::Response& res) {
        // No engineMutex here: the input is checked and queued, and "ok" means accepted, not yet
        // run. It takes effect in the next frame().
        if (auto reason = session.post(req.body)) return refuse(res, 400, *reason);
        json(res, Json{{"ok", true}});
    });
    server.Get("/events", [&](const httplib::Request&, httplib::Response& res) {
        auto stream = streams.open();
        if (!stream) return refuse(res, 503, "too many open pages");
        res.set_header("Cache-Control", "no-cache");
        res.set_header("X-Accel-Buffering", "no");
        res.set_chunked_content_provider(
            "text/event-stream",
            [stream](size_t, httplib::DataSink& sink) {
                std::string msg;
                {
                    std::unique_lock lock(stream->m);
                    // Wakes for a message, for closing, or after one second with neither. The
                    // library calls this provider again until it returns false, and each call
                    // sends one message.
                    stream->cv.wait_for(lock, std::chrono::seconds(1),
                                        [&] { return stream->closed || !stream->queue.empty(); });
                    if (stream->closed) return false;
                    if (!stream->queue.empty()) {
                        msg = "data: " + stream->queue.front() + "\n\n";
                        stream->queue.pop_front();
                    }
                }
                // A line that starts with a colon is a comment in server-sent events, so the
                // browser ignores it; the write fails once the connection is gone, and that ends
                // the stream.
                if (msg.empty()) msg = ": still here\n\n";  // finds a page that has gone
                return sink.write(msg.data(), msg.size());
            },
            [stream, &streams](bool) { streams.close(stream); });
    });

    // Last: the named routes above come first.
    server.Get(R"(/[A-Za-z0-9_./-]*)", [&](const httplib::Request& req, httplib::Response& res) {
        std::string path = req.path == "/" ? "/index.html" : req.path;
        // The address is only a key into the map. A request such as "/../x" fits the route's
        // pattern but matches no key, so it gets a 404.
        auto it = assets.find(path);
        if (it == assets.end()) return refuse(res, 404, "not found: " + req.path);
        res.set_header("Cache-Control", "no-cache");
        res.set_content(it->second.body, it->second.type.c_str());
    });
    // Binding comes before the session begins and before the thread starts, so a port already in
    // use returns 2 with nothing to undo.
    int port = options.port;
    if (port == 0) {
        port = server.bind_to_any_port(options.host);
        if (port < 0) {
            status << "cannot listen on " << options.host << "\n";
            return 2;
        }
    } else if (!server.bind_to_port(options.host, port)) {
        status << "cannot listen on " << options.host << ":" << port << " (in use? try --port 0)\n";
        return 2;
    }

    {
        // The engine must exist before the listener starts, or a handler could read a session that
        // has not begun.
        std::lock_guard lock(engineMutex);
        session.begin();
    }
    // The two wildcard addresses mean "all interfaces" and are no use in a browser, so the
    // loopback address is shown instead.
    const std::string shown = options.host == "0.0.0.0" || options.host == "::" ? "127.0.0.1" : options.host;
    status << "Live page: http://" << shown << ":" << port << "/  (Ctrl-C ends the session)\n";
    if (options.host != "127.0.0.1" && options.host != "localhost" && options.host != "::1")
        status << "The page is reachable from the network on " << options.host << ":" << port
               << "; anyone who can reach it can play this session.\n";
    status.flush();

    // Cleared so that a signal from an earlier serve() in the same process does not end this one
    // at once.
    g_stop = false;
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    struct sigaction oldInt {
    }, oldTerm{};
    sigaction(SIGINT, &sa, &oldInt);
    sigaction(SIGTERM, &sa, &oldTerm);

    // listen_after_bind() blocks until server.stop(), so it needs a thread of its own.
    std::thread listener([&] { server.listen_after_bind(); });

    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(session.frameTime()));
    auto next = Clock::now();
    while (!g_stop) {
        {
            std::lock_guard lock(engineMutex);
            session.frame();
            // Published under the same lock as the step, so the diff and any full picture describe
            // the same frame. The full picture is passed as a function and costs nothing unless
            // publish() calls it.
            streams.publish(session.stream().diff(), [&] { return session.stream().full(session.engine()); });
        }
        // The deadline advances from the last deadline, not from now, so small delays do not add
        // up. At 20 ms a frame, a lag of up to 200 ms is made up by frames that do not sleep; a
        // longer one is dropped.
        next += period;
        const auto now = Clock::now();
        // After a stall (a debugger, a suspended laptop) the clock starts again from now instead of racing.
        if (now > next + 10 * period) next = now;
        std::this_thread::sleep_until(next);
    }

    // Closing the streams first wakes event handlers that wait on their queues and makes them
    // return false, so they do not hold up the join below.
    streams.shutdown();
    server.stop();
    listener.join();
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGTERM, &oldTerm, nullptr);

    int rc = 0;
    if (!options.record.empty()) {
        std::lock_guard lock(engineMutex);
        // Scene paths are written relative to the recording's own folder: a recording in /a/rec of
        // a scene in /a/scenes names it as "../scenes/...".
        const auto folder = std::filesystem::absolute(options.record).parent_path();
        std::ofstream out(options.record, std::ios::trunc);
        out << session.recording(folder).dump(2) << "\n";
        if (!out) {
            status << options.record.string() << ": cannot be written\n";
            rc = 2;
        } else {
            status << "Session written to " << options.record.string() << "\n";
        }
    }
    return rc;
}

#else
// Same signature as the full version, so callers build either way; 2 is also what a failed start
// returns.
int serve(LiveSession&, const ServeOptions&, std::ostream& status) {
    status << "this escape-sim was built without cpp-httplib (libcpp-httplib-dev): no live page\n";
    return 2;
}
#endif

}  // namespace sim::live
