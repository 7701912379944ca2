/*
 * Checks the parsing and printing of dates, arithmetic on local moments, offsets such as +4h, and
 * a clock advanced by fractions of a second. Parsers return an empty optional for text that is not
 * exactly in their format, so the tables list accepted and refused spellings side by side. Moments
 * are a count of milliseconds from 1970 with no time zone applied, and the calendar is checked
 * both against a day by day walk and against known counts. The last case feeds a parsed offset to
 * the clock, joining the two.
 */
#include "platform/services/datetime.h"

#include <gtest/gtest.h>

#include <limits>

namespace platform {
namespace {

// Bad text is recorded as a failure and a default moment is returned, so the caller goes on. The
// fatal ASSERT form cannot be used in a function that returns a value.
LocalDateTime at(std::string_view text) {
    const auto t = parseDateTime(text);
    EXPECT_TRUE(t) << text;
    return t.value_or(LocalDateTime());
}

TEST(ParseDate, AcceptsExactlyRealCalendarDates) {
    struct Case {
        std::string_view text;
        int y, m, d;  // y == 0: rejected
    };
    // 2000 is divisible by 400 and has a 29 February; 1900 is not and has none. The signed rows
    // hold text that a general number parser could accept. The last row passes its length of 10,
    // because a plain literal would end at the zero byte and test only nine characters.
    const Case cases[] = {
        {"2024-05-03", 2024, 5, 3},
        {"2024-02-29", 2024, 2, 29},
        {"2000-02-29", 2000, 2, 29},
        {"0001-01-01", 1, 1, 1},
        {"9999-12-31", 9999, 12, 31},
        {"2023-02-10", 2023, 2, 10},
        {"2023-02-29", 0, 0, 0},
        {"1900-02-29", 0, 0, 0},
        {"2024-04-31", 0, 0, 0},
        {"2024-13-01", 0, 0, 0},
        {"2024-00-10", 0, 0, 0},
        {"2024-05-00", 0, 0, 0},
        {"0000-01-01", 0, 0, 0},
        {"2024-5-3", 0, 0, 0},
        {"24-05-03", 0, 0, 0},
        {"2024-05-03 ", 0, 0, 0},
        {" 2024-05-03", 0, 0, 0},
        {"2024-05-03x", 0, 0, 0},
        {"+2024-05-03", 0, 0, 0},
        {"2024-+5-03", 0, 0, 0},
        {"2024-05-3 ", 0, 0, 0},
        {"abcd-ef-gh", 0, 0, 0},
        {"2024/05/03", 0, 0, 0},
        {"", 0, 0, 0},
        {"2024-05-03 00:00:00", 0, 0, 0},
        {std::string_view("2024-05-0\0", 10), 0, 0, 0},
    };
    for (const Case& c : cases) {
        const auto t = parseDate(c.text);
        if (c.y == 0) {
            EXPECT_FALSE(t) << '"' << c.text << '"';
            // There is no value to look at after a refusal, so the field checks are skipped.
            continue;
        }
        ASSERT_TRUE(t) << c.text;
        EXPECT_EQ(t->year(), c.y) << c.text;
        EXPECT_EQ(t->month(), c.m) << c.text;
        EXPECT_EQ(t->day(), c.d) << c.text;
        // date() drops the time of day, so equality shows that the parsed moment is midnight.
        EXPECT_EQ(*t, t->date()) << c.text << " is not midnight";
    }
}

TEST(ParseDateTime, AcceptsExactlyRealMoments) {
    EXPECT_EQ(formatDateTime(at("2024-05-03 09:00:00")), "2024-05-03 09:00:00");
    EXPECT_EQ(at("2024-05-03 00:00:01").second(), 1);
    const auto t = at("2024-12-31 23:59:59");
    EXPECT_EQ(t.hour(), 23);
    EXPECT_EQ(t.minute(), 59);
    EXPECT_EQ(t.second(), 59);
    // Each entry is one step from valid: a field just past its range, another separator, a missing
    // digit, a space too many, no time at all or a day that does not exist.
    for (std::string_view bad : {"2024-05-03 24:00:00", "2024-05-03 23:60:00", "2024-05-03 23:59:60",
                                 "2024-05-03T09:00:00", "2024-05-03 9:00:00", "2024-05-03", "2024-02-30 00:00:00",
                                 "2024-05-03 09:00:00 ", "2024-05-03 09-00-00", "2024-05-03  9:00:00"})
        EXPECT_FALSE(parseDateTime(bad)) << bad;
}

TEST(FormatDate, PadsMonthAndDayAndRoundTrips) {
    EXPECT_EQ(formatDate(*parseDate("2024-01-05")), "2024-01-05");
    // The time of day is left out of the text, not rounded into the date.
    EXPECT_EQ(formatDate(*LocalDateTime::fromCivil(2024, 1, 5, 13, 4, 5)), "2024-01-05");
    EXPECT_EQ(formatDateTime(*LocalDateTime::fromCivil(2024, 1, 5, 3, 4, 5)), "2024-01-05 03:04:05");
    // Years are plain decimal: only four-digit years come back through parseDate.
    EXPECT_EQ(formatDate(*LocalDateTime::fromCivil(999, 3, 1)), "999-03-01");
}

// Walks day by day over leap years, century years and 400-year years, checking the calendar against
// a plain successor rule and every day's text against the parser.
TEST(LocalDateTime, CalendarWalkAgreesWithParser) {
    // Starts two days before 1897 and runs to the end of 2104, so it meets 1900 and 2100, which
    // have no leap day, and 2000, which has one.
    int y = 1896, m = 12, d = 30;
    LocalDateTime t = *LocalDateTime::fromCivil(y, m, d);
    while (y < 2105) {
        ASSERT_EQ(t.year(), y);
        ASSERT_EQ(t.month(), m);
        ASSERT_EQ(t.day(), d);
        const std::string text = formatDate(t);
        // Fatal on the first mismatch, as the later days of some 76,000 would probably fail as
        // well.
        ASSERT_EQ(parseDate(text), t) << text;
        t = t.addDays(1);
        // Moves the expected date on by hand, so that addDays is compared with a rule that does
        // not use it.
        if (++d > daysInMonth(y, m)) {
            d = 1;
            if (++m > 12) {
                m = 1;
                ++y;
            }
        }
    }
    // Anchor against the Unix count of seconds, which uses the same calendar.
    EXPECT_EQ(parseDate("2024-05-03")->milliseconds(), 1714694400000);
    // The zero of the count. 3 May 2024 above lies 19846 days later, and 19846 * 86400000 gives
    // its milliseconds.
    EXPECT_EQ(parseDate("1970-01-01")->milliseconds(), 0);
}

TEST(LocalDateTime, AccessorsBeforeTheEpoch) {
    const auto t = LocalDateTime::fromMilliseconds(-1);
    EXPECT_EQ(formatDateTime(t), "1969-12-31 23:59:59");
    // Rounds down and not toward zero: -1 ms is the last millisecond of the previous day, so the
    // part is 999 and not -1.
    EXPECT_EQ(t.millisecond(), 999);
    EXPECT_EQ(t.date(), *parseDate("1969-12-31"));
}

TEST(LocalDateTime, ArithmeticAndStrictComparison) {
    // A popup last shown on 1 May is due from the first instant after 3 May begins.
    const auto due = parseDate("2024-05-01")->addDays(2);
    const auto midnight = at("2024-05-03 00:00:00");
    EXPECT_EQ(due, midnight);
    EXPECT_FALSE(midnight > due);
    EXPECT_TRUE(midnight.addMilliseconds(1) > due);
    EXPECT_FALSE(at("2024-05-02 23:59:59") > due);

    // Crosses midnight on a leap day, so the result is 1 March and not 30 February.
    EXPECT_EQ(at("2024-02-29 22:30:00").addHours(4), at("2024-03-01 02:30:00"));
    EXPECT_EQ(at("2023-12-31 23:59:30").addSeconds(90), at("2024-01-01 00:01:00"));
    EXPECT_EQ(at("2024-03-01 00:00:00").addDays(-1), at("2024-02-29 00:00:00"));
    EXPECT_LT(at("2024-05-03 09:00:00"), at("2024-05-03 09:00:00").addHours(4));

    const auto top = LocalDateTime::fromMilliseconds(std::numeric_limits<int64_t>::max());
    // At the top of the range the sum stays at the maximum instead of wrapping around to a
    // negative time.
    EXPECT_EQ(top.addDays(1), top);
    // Here even turning the seconds into milliseconds exceeds 64 bits, so the limit has to hold
    // for the multiplication as well as the sum.
    EXPECT_EQ(top.addSeconds(std::numeric_limits<int64_t>::max()), top);
}

TEST(ParseClockOffset, Table) {
    struct Case {
        std::string_view text;
        // Optional, so that the valid +0s, which is 0, stays distinct from refused text.
        std::optional<int64_t> seconds;
    };
    // A plus sign, then numbers with units in the order d, h, m, s, each unit at most once.
    // +1d2h3m4s is 86400 + 7200 + 180 + 4 = 93784. Nine digits are accepted and ten refused.
    const Case cases[] = {
        {"+4h", 14400},
        {"+90s", 90},
        {"+3h59m", 14340},
        {"+1d2h3m4s", 93784},
        {"+0s", 0},
        {"+05m", 300},
        {"+2d", 172800},
        {"+1h30s", 3630},
        {"+999999999s", 999999999},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"4h", std::nullopt},
        {"-4h", std::nullopt},
        {"+4", std::nullopt},
        {"+h", std::nullopt},
        {"+4x", std::nullopt},
        {"+4h4h", std::nullopt},
        {"+59m3h", std::nullopt},
        {"+4h ", std::nullopt},
        {" +4h", std::nullopt},
        {"+4 h", std::nullopt},
        {"+1.5h", std::nullopt},
        {"+1234567890s", std::nullopt},
        {"++4h", std::nullopt},
        {"+4H", std::nullopt},
        {"+4h-1m", std::nullopt},
        {"2024-05-03 00:00:01", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parseClockOffset(c.text), c.seconds) << '"' << c.text << '"';
}

TEST(LocalClock, AdvanceCarriesTheRemainder) {
    LocalClock clock;
    const auto start = at("2024-05-03 09:00:00");
    clock.set(start);

    // 1/1024 s is 0.9765625 ms, exact in binary: no single step reaches a millisecond, all of them a second.
    clock.advance(1.0 / 1024);
    EXPECT_EQ(clock.now(), start);
    // Begins at 1 because one step was already taken above, which makes 1024 steps in all.
    for (int i = 1; i < 1024; ++i) clock.advance(1.0 / 1024);
    EXPECT_EQ(clock.now(), start.addSeconds(1));

    clock.set(start);
    for (int i = 0; i < 60 * 3600; ++i) clock.advance(1.0 / 60);
    // 1/60 has no exact binary form, so 216,000 steps may miss the hour slightly; one millisecond
    // is allowed.
    EXPECT_NEAR(double(clock.now().milliseconds() - start.milliseconds()), 3600000.0, 1.0);

    clock.set(start);
    for (double bad : {-1.0, 0.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
        clock.advance(bad);
    // Negative, zero, NaN and infinite steps all leave the time exactly where it was.
    EXPECT_EQ(clock.now(), start);
    // A good step must still work after the bad ones; a NaN kept in the remainder would spoil it.
    // 3 h 59 min is 14340 s, which takes 09:00 to 12:59.
    clock.advance(double(*parseClockOffset("+3h59m")));
    EXPECT_EQ(clock.now(), at("2024-05-03 12:59:00"));
}

}  // namespace
}  // namespace platform
