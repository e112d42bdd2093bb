// Calendar dates (with the empty date of the tables) and timestamps.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tvx {

class Date {
public:
    constexpr Date() = default;  // the empty date

    // A real calendar date, or nothing (31 February, month 13 ...).
    static std::optional<Date> from_ymd(int year, int month, int day);
    // From the table form "YYYYMMDD"; blanks give the empty date, bad text nothing.
    static std::optional<Date> from_dtos(std::string_view text);
    // Julian day number (0 is the empty date).
    static Date from_julian(int32_t jd) {
        Date d;
        d.m_jd = jd;
        return d;
    }
    // The calendar's today; TVX_TEST_TODAY ("YYYYMMDD") fixes it for tests.
    static Date today();

    bool empty() const { return m_jd == 0; }
    int32_t julian() const { return m_jd; }
    int year() const;
    int month() const;
    int day() const;
    // All three at once (0, 0, 0 for the empty date): one conversion, for
    // the writers of many dates.
    void ymd(int& year, int& month, int& day) const;
    // 1 Sunday ... 7 Saturday, as DOW() of the run time; 0 for the empty date.
    int dow() const;

    // Day arithmetic; the empty date stays empty.
    Date add_days(int n) const { return empty() ? *this : from_julian(m_jd + n); }
    // Same day n months later, clipped to the month's last day.
    Date add_months(int n) const;
    // Difference in days (this - other).
    int operator-(const Date& o) const { return m_jd - o.m_jd; }

    Date end_of_month() const;
    Date begin_of_month() const;

    // "YYYYMMDD", 8 blanks for the empty date.
    std::string dtos() const;
    // The same into out[0, 8), with no string on the way (a year outside
    // 0-9999: the first eight characters of dtos()).
    void dtos_into(char* out) const;
    // "yyyy.mm.dd" (the program's format), 10 blanks for the empty date.
    std::string dtoc(char sep = '.') const;

    static bool is_leap(int year);
    static int days_in_month(int year, int month);

    friend bool operator==(const Date&, const Date&) = default;
    friend auto operator<=>(const Date&, const Date&) = default;

private:
    int32_t m_jd = 0;
};

// The "@" timestamp of the tables: a day and the milliseconds since midnight.
class DateTime {
public:
    constexpr DateTime() = default;
    DateTime(Date d, int32_t ms) : m_date(d), m_ms(ms) {}
    static std::optional<DateTime> from_parts(int y, int mo, int d, int h, int mi, int s, int ms = 0);
    static DateTime now();

    bool empty() const { return m_date.empty(); }
    Date date() const { return m_date; }
    int32_t millis() const { return m_ms; }
    int hour() const { return m_ms / 3600000; }
    int minute() const { return m_ms / 60000 % 60; }
    int second() const { return m_ms / 1000 % 60; }

    // "yyyy-mm-ddThh:mm:ss"
    std::string iso() const;

    friend bool operator==(const DateTime&, const DateTime&) = default;
    friend auto operator<=>(const DateTime&, const DateTime&) = default;

private:
    Date m_date;
    int32_t m_ms = 0;
};

}  // namespace tvx
