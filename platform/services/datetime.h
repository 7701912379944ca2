#pragma once
// Local calendar date and time for the device's simulated clock.
//
// A LocalDateTime is a wall-clock reading with no time zone: a count of milliseconds since
// 1970-01-01 00:00:00 local time, on the proleptic Gregorian calendar. Every day has exactly
// 86400 seconds (no daylight-saving jumps, no leap seconds), so adding hours or days is plain
// arithmetic and comparisons are exact. Parsing and formatting never consult a locale.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class LocalDateTime {
public:
    static constexpr int64_t kMillisPerSecond = 1000;
    static constexpr int64_t kSecondsPerDay = 86400;

    // 1970-01-01 00:00:00.
    constexpr LocalDateTime() = default;
    static constexpr LocalDateTime fromMilliseconds(int64_t ms) { return LocalDateTime(ms); }
    // Absent unless the parts name a real moment of the years 1..9999 (29 February only in leap years).
    static std::optional<LocalDateTime> fromCivil(int year, int month, int day, int hour = 0, int minute = 0,
                                                  int second = 0);

    constexpr int64_t milliseconds() const { return ms_; }

    int year() const;
    int month() const;  // 1..12
    int day() const;    // 1..31
    int hour() const;
    int minute() const;
    int second() const;
    int millisecond() const;

    // Midnight at the start of this day.
    LocalDateTime date() const;

    // Arithmetic saturates at the ends of the range instead of overflowing.
    LocalDateTime addMilliseconds(int64_t ms) const;
    LocalDateTime addSeconds(int64_t seconds) const;
    LocalDateTime addHours(int64_t hours) const;
    LocalDateTime addDays(int64_t days) const;

    constexpr auto operator<=>(const LocalDateTime&) const = default;

private:
    constexpr explicit LocalDateTime(int64_t ms) : ms_(ms) {}
    int64_t ms_ = 0;
};

bool isLeapYear(int year);
int daysInMonth(int year, int month);

// "yyyy-MM-dd" exactly: four-digit year 0001..9999, two-digit month and day, a real calendar date.
// No signs, spaces or extra characters. The result is that day at 00:00:00.
std::optional<LocalDateTime> parseDate(std::string_view text);
// "yyyy-MM-dd HH:mm:ss" exactly, with the same rules; hours 00..23, minutes and seconds 00..59.
std::optional<LocalDateTime> parseDateTime(std::string_view text);

// Year in plain decimal, then "-MM-dd" with leading zeros: "2024-01-05". Years 1000..9999 therefore
// come out as four digits and parse back with parseDate.
std::string formatDate(LocalDateTime t);
// formatDate followed by " HH:mm:ss"; milliseconds are dropped.
std::string formatDateTime(LocalDateTime t);

// A forward move of the clock in whole seconds: "+" then one or more number-unit pairs with units
// d, h, m, s, each at most once and in that order ("+4h", "+90s", "+3h59m", "+1d2h3m4s").
// Each number has 1..9 digits. Anything else is absent.
std::optional<int64_t> parseClockOffset(std::string_view text);

// The device's local clock. Simulated: the engine advances it by each frame's real duration, and a
// scenario can set it or move it. Sub-millisecond remainders are carried between advances, so many
// small frames add up to the same reading as one long advance.
class LocalClock {
public:
    // Starts at 2024-01-01 00:00:00, so a run that never sets the clock is still deterministic.
    LocalClock();

    void set(LocalDateTime t);
    LocalDateTime now() const { return now_; }
    // Moves forward by that many seconds. Negative, zero and non-finite amounts are ignored:
    // the local clock never runs backwards except through set().
    void advance(double seconds);

private:
    LocalDateTime now_;
    double remainderMs_ = 0;  // in [0, 1)
};

}  // namespace platform
