/*
 * Calendar arithmetic on a signed count of milliseconds since 1970-01-01 00:00, with no time zone
 * involved. Dates turn into day numbers and back through daysFromCivil() and civilFromDays(), and
 * the field accessors, parsers and formatters build on that pair. Divisions round down so that
 * times before 1970 split correctly, and the add methods stop at the int64 limits instead of
 * wrapping. LocalClock moves such a time forward in fractional seconds.
 */
#include "platform/services/datetime.h"

#include <cmath>
#include <limits>

namespace platform {
namespace {

constexpr int64_t kMillisPerDay = LocalDateTime::kSecondsPerDay * LocalDateTime::kMillisPerSecond;

// C++ division cuts towards zero, so -1 / 1000 is 0; rounding down gives -1. Without it, a moment
// just before 1970 would land on the wrong day.
int64_t floorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

int64_t saturatingAdd(int64_t a, int64_t b) {
    int64_t r;
    // A sum can overflow only when both numbers have the same sign, so the sign of b alone tells
    // which limit was passed.
    if (__builtin_add_overflow(a, b, &r))
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return r;
}

int64_t saturatingMul(int64_t a, int64_t b) {
    int64_t r;
    if (__builtin_mul_overflow(a, b, &r))
        return ((a < 0) != (b < 0)) ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    return r;
}

// Days since 1970-01-01 of a proleptic Gregorian date, by whole 400-year eras (146097 days each),
// counting years from 1 March so that the leap day falls at the end of the year.
int64_t daysFromCivil(int64_t y, int m, int d) {
    // January and February count as months of the year before, which puts the leap day last.
    y -= m <= 2;
    const int64_t era = floorDiv(y, 400);
    const int64_t yoe = y - era * 400;
    // Months run from 0 for March to 11 for February, and (153 * month + 2) / 5 is the number of
    // days before that month: 31 for April, 61 for May.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the day number of 1970-01-01 counted from 0000-03-01. For that date era is 4 and
    // doe 135080, and 4 * 146097 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

struct Civil {
    int year, month, day;
};

// The inverse of daysFromCivil(), working through the same eras and March-based years.
Civil civilFromDays(int64_t z) {
    z += 719468;
    const int64_t era = floorDiv(z, 146097);
    const int64_t doe = z - era * 146097;
    // The corrections take out leap days so that 365 divides evenly. On an era's last day, doe =
    // 146096, this is (146096 - 100 + 4 - 1) / 365 = 399; without the last term it would be 400, a
    // year too many.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February go back to the following calendar year, undoing the shift made in
    // daysFromCivil().
    return {static_cast<int>(yoe + era * 400 + (m <= 2)), m, d};
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Exactly `width` ASCII digits at `pos`; -1 otherwise.
int digitsAt(std::string_view s, size_t pos, size_t width) {
    if (pos + width > s.size()) return -1;
    int v = 0;
    for (size_t i = pos; i < pos + width; ++i) {
        if (!isDigit(s[i])) return -1;
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

std::optional<LocalDateTime> parseDatePart(std::string_view s) {
    // The length is tested first, so the separators can be indexed. Whether the day exists is left
    // to fromCivil(), which turns down 2023-02-29.
    if (s.size() < 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
    const int y = digitsAt(s, 0, 4), m = digitsAt(s, 5, 2), d = digitsAt(s, 8, 2);
    if (y < 0 || m < 0 || d < 0) return std::nullopt;
    return LocalDateTime::fromCivil(y, m, d);
}

// Expects 0 to 99; other values would not give two digits.
void appendTwoDigits(std::string& out, int v) {
    out.push_back(static_cast<char>('0' + v / 10));
    out.push_back(static_cast<char>('0' + v % 10));
}

}  // namespace

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // A month out of range has 0 days, and the check also guards the table index.
    if (month < 1 || month > 12) return 0;
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// Accepts years 1 to 9999 and real dates and times only; 24:00 and a second of 60 give nullopt
// rather than rolling over.
std::optional<LocalDateTime> LocalDateTime::fromCivil(int year, int month, int day, int hour, int minute, int second) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month))
        return std::nullopt;
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) return std::nullopt;
    const int64_t seconds = daysFromCivil(year, month, day) * kSecondsPerDay + hour * 3600 + minute * 60 + second;
    return LocalDateTime(seconds * kMillisPerSecond);
}

int LocalDateTime::year() const { return civilFromDays(floorDiv(ms_, kMillisPerDay)).year; }
int LocalDateTime::month() const { return civilFromDays(floorDiv(ms_, kMillisPerDay)).month; }
int LocalDateTime::day() const { return civilFromDays(floorDiv(ms_, kMillisPerDay)).day; }

int LocalDateTime::hour() const {
    // Subtracting the start of the day leaves 0 to 86399999, which fits an int. For ms_ = -1 the
    // day is -1 and the rest 86399999, so the hour is 23.
    return static_cast<int>(ms_ - floorDiv(ms_, kMillisPerDay) * kMillisPerDay) / 3600000;
}
// Whole minutes less those in whole hours: 90 minutes after the epoch give 90 - 1 * 60 = 30. The
// next two accessors work the same way.
int LocalDateTime::minute() const { return static_cast<int>(floorDiv(ms_, 60000) - floorDiv(ms_, 3600000) * 60); }
int LocalDateTime::second() const { return static_cast<int>(floorDiv(ms_, 1000) - floorDiv(ms_, 60000) * 60); }
int LocalDateTime::millisecond() const { return static_cast<int>(ms_ - floorDiv(ms_, 1000) * 1000); }

LocalDateTime LocalDateTime::date() const { return LocalDateTime(floorDiv(ms_, kMillisPerDay) * kMillisPerDay); }

LocalDateTime LocalDateTime::addMilliseconds(int64_t ms) const { return LocalDateTime(saturatingAdd(ms_, ms)); }
LocalDateTime LocalDateTime::addSeconds(int64_t seconds) const {
    // Both the conversion to milliseconds and the addition saturate, so a huge argument ends at a
    // limit.
    return addMilliseconds(saturatingMul(seconds, kMillisPerSecond));
}
LocalDateTime LocalDateTime::addHours(int64_t hours) const { return addMilliseconds(saturatingMul(hours, 3600000)); }
LocalDateTime LocalDateTime::addDays(int64_t days) const { return addMilliseconds(saturatingMul(days, kMillisPerDay)); }

std::optional<LocalDateTime> parseDate(std::string_view text) {
    if (text.size() != 10) return std::nullopt;
    return parseDatePart(text);
}

std::optional<LocalDateTime> parseDateTime(std::string_view text) {
    if (text.size() != 19 || text[10] != ' ' || text[13] != ':' || text[16] != ':') return std::nullopt;
    const auto date = parseDatePart(text.substr(0, 10));
    const int h = digitsAt(text, 11, 2), m = digitsAt(text, 14, 2), s = digitsAt(text, 17, 2);
    // The time is checked here because addSeconds() would take 24:00:00 without complaint and move
    // to the next day.
    if (!date || h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59) return std::nullopt;
    return date->addSeconds(h * 3600 + m * 60 + s);
}

std::string formatDate(LocalDateTime t) {
    const Civil c = civilFromDays(floorDiv(t.milliseconds(), kMillisPerDay));
    std::string out = std::to_string(c.year);
    out.push_back('-');
    appendTwoDigits(out, c.month);
    out.push_back('-');
    appendTwoDigits(out, c.day);
    return out;
}

// Milliseconds are cut off, not rounded.
std::string formatDateTime(LocalDateTime t) {
    std::string out = formatDate(t);
    out.push_back(' ');
    appendTwoDigits(out, t.hour());
    out.push_back(':');
    appendTwoDigits(out, t.minute());
    out.push_back(':');
    appendTwoDigits(out, t.second());
    return out;
}

// Reads a plus sign followed by number and unit pairs and returns seconds: "+1d2h" is 86400 + 7200
// = 93600. Nothing else may appear, not even spaces.
std::optional<int64_t> parseClockOffset(std::string_view text) {
    if (text.size() < 3 || text[0] != '+') return std::nullopt;
    static constexpr char kUnits[] = {'d', 'h', 'm', 's'};
    static constexpr int64_t kUnitSeconds[] = {86400, 3600, 60, 1};
    int64_t total = 0;
    size_t pos = 1;
    size_t nextUnit = 0;  // units must come in descending order, each at most once
    while (pos < text.size()) {
        const size_t start = pos;
        int64_t n = 0;
        while (pos < text.size() && isDigit(text[pos])) n = n * 10 + (text[pos++] - '0');
        const size_t digits = pos - start;
        // Turns down a unit without a number, more than nine digits, and a number with no unit
        // after it.
        if (digits == 0 || digits > 9 || pos == text.size()) return std::nullopt;
        // The search starts after the last unit used, so a repeated or larger unit is not found:
        // in "+5m1h" only 's' is left when 'h' comes.
        size_t unit = nextUnit;
        while (unit < 4 && kUnits[unit] != text[pos]) ++unit;
        if (unit == 4) return std::nullopt;
        total += n * kUnitSeconds[unit];
        nextUnit = unit + 1;
        ++pos;
    }
    return total;
}

LocalClock::LocalClock() : now_(*LocalDateTime::fromCivil(2024, 1, 1)) {}

void LocalClock::set(LocalDateTime t) {
    now_ = t;
    // The carried fraction belonged to the old time, so it is dropped.
    remainderMs_ = 0;
}

void LocalClock::advance(double seconds) {
    // Written as a negation so that NaN is refused too; the clock only moves forward here.
    if (!(seconds > 0) || !std::isfinite(seconds)) return;
    // The fraction of a millisecond is carried over. At 60 steps a second each step is 16.67 ms;
    // cutting each to 16 would lose about 40 ms every second.
    const double ms = seconds * 1000.0 + remainderMs_;
    // Beyond this the cast to int64 further down could be out of range, so the largest step is
    // added and the time saturates.
    if (ms >= 9.0e18) {
        now_ = now_.addMilliseconds(std::numeric_limits<int64_t>::max());
        remainderMs_ = 0;
        return;
    }
    const double whole = std::floor(ms);
    remainderMs_ = ms - whole;
    now_ = now_.addMilliseconds(static_cast<int64_t>(whole));
}

}  // namespace platform
