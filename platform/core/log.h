#pragma once
// The engine's debug log: two levels, every line stamped with its frame and clocks, kept for readers
// (tests and the scenario runner read exactly what was logged and in which order).
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

enum class LogLevel { Info, Error };

struct LogLine {
    LogLevel level = LogLevel::Info;
    std::string text;
    int64_t frame = 0;
    double gameTime = 0;
    double realTime = 0;
};

class Log {
public:
    using Listener = std::function<void(const LogLine&)>;
    using Stamp = std::function<void(LogLine&)>;

    void info(std::string_view text) { write(LogLevel::Info, text); }
    void error(std::string_view text) { write(LogLevel::Error, text); }

    void write(LogLevel level, std::string_view text) {
        LogLine line;
        line.level = level;
        line.text = std::string(text);
        if (stamp_) stamp_(line);
        lines_.push_back(std::move(line));
        if (listener_) listener_(lines_.back());
    }

    const std::vector<LogLine>& lines() const { return lines_; }
    void clear() { lines_.clear(); }

    // Number of lines with exactly this text.
    int count(std::string_view text) const {
        int n = 0;
        for (const auto& l : lines_)
            if (l.text == text) ++n;
        return n;
    }
    bool contains(std::string_view text) const { return count(text) > 0; }

    // Called for every line as it is written (the runner prints them as they happen).
    void setListener(Listener l) { listener_ = std::move(l); }
    // Fills in frame and clocks; set by the engine that owns this log.
    void setStamp(Stamp s) { stamp_ = std::move(s); }

private:
    std::vector<LogLine> lines_;
    Listener listener_;
    Stamp stamp_;
};

}  // namespace platform
