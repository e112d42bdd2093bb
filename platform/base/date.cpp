/*
 * Turns calendar days into Julian day numbers and back, and reads and writes them as text. A Date
 * holds only the day number, with 0 for the empty date, so each calendar question splits the
 * number through from_jd and each result is rebuilt through to_jd. Outside values pass the range
 * checks of from_ymd, which from_dtos, today and DateTime::from_parts all use; the month
 * arithmetic builds its results directly, since it computes a valid day itself. DateTime adds the
 * milliseconds since midnight to such a day.
 */
#include "base/date.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <ctime>

namespace tvx {
namespace {

// Gregorian calendar <-> Julian day number (Fliegel and Van Flandern).
int32_t to_jd(int y, int m, int d) {
    // Years are counted from March, so the leap day comes last and January and February belong to
    // the year before. For 2000-01-01: a = 1, yy = 6799, mm = 10, and the sum is 2451545.
    const int a = (14 - m) / 12;
    const int yy = y + 4800 - a;
    const int mm = m + 12 * a - 3;
    return d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
}

void from_jd(int32_t jd, int& y, int& m, int& d) {
    // Undoes to_jd: b is the century, dd the year in it, e the day of the year that starts in
    // March. mm / 10 is 1 only for January and February and moves them into the next year. 2451545
    // gives b = 67, dd = 99, e = 306, mm = 10, which is 2000-01-01.
    const int a = jd + 32044;
    const int b = (4 * a + 3) / 146097;
    const int c = a - 146097 * b / 4;
    const int dd = (4 * c + 3) / 1461;
    const int e = c - 1461 * dd / 4;
    const int mm = (5 * e + 2) / 153;
    d = e - (153 * mm + 2) / 5 + 1;
    m = mm + 3 - 12 * (mm / 10);
    y = 100 * b + dd - 4800 + mm / 10;
}

}  // namespace

bool Date::is_leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int Date::days_in_month(int y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m < 1 || m > 12) return 0;
    return m == 2 && is_leap(y) ? 29 : kDays[m - 1];
}

std::optional<Date> Date::from_ymd(int y, int m, int d) {
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > days_in_month(y, m)) return std::nullopt;
    return from_julian(to_jd(y, m, d));
}

std::optional<Date> Date::from_dtos(std::string_view t) {
    bool blank = true;
    for (char c : t)
        if (c != ' ' && c != '\0') blank = false;
    // Tested before the length, so blank text of any length, even none, is the empty date and not
    // an error.
    if (blank) return Date();
    if (t.size() != 8) return std::nullopt;
    int v[8];
    for (int i = 0; i < 8; ++i) {
        if (t[i] < '0' || t[i] > '9') return std::nullopt;
        v[i] = t[i] - '0';
    }
    return from_ymd(v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3], v[4] * 10 + v[5], v[6] * 10 + v[7]);
}

Date Date::today() {
    // The end-to-end tests run the program on a fixed day ("YYYYMMDD").
    if (const char* fixed = std::getenv("TVX_TEST_TODAY"); fixed != nullptr && *fixed != '\0')
        if (auto d = from_dtos(fixed); d && !d->empty()) return *d;
    // Also reached when the variable holds blanks or text that is no date.
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return *from_ymd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

int Date::year() const {
    if (empty()) return 0;
    int y, m, d;
    from_jd(m_jd, y, m, d);
    return y;
}
int Date::month() const {
    if (empty()) return 0;
    int y, m, d;
    from_jd(m_jd, y, m, d);
    return m;
}
int Date::day() const {
    if (empty()) return 0;
    int y, m, d;
    from_jd(m_jd, y, m, d);
    return d;
}
void Date::ymd(int& y, int& m, int& d) const {
    if (empty()) {
        y = m = d = 0;
        return;
    }
    from_jd(m_jd, y, m, d);
}
// For 2000-01-01, day number 2451545, (2451546 % 7) + 1 is 7, a Saturday.
int Date::dow() const {
    if (empty()) return 0;
    // JD 0 mod 7: Monday is 0; shift so that Sunday is 1.
    return static_cast<int>((m_jd + 1) % 7) + 1;
}

Date Date::add_months(int n) const {
    if (empty()) return *this;
    int y, m, d;
    from_jd(m_jd, y, m, d);
    // Months counted from year 0, so the year carries by itself, for a negative n too. 2024-01-31
    // plus 1 gives 24289, that is 2024 and month 2, and day 31 is clipped to 29.
    int total = y * 12 + (m - 1) + n;
    const int ny = total / 12, nm = total % 12 + 1;
    const int nd = d > days_in_month(ny, nm) ? days_in_month(ny, nm) : d;
    return from_julian(to_jd(ny, nm, nd));
}

Date Date::end_of_month() const {
    if (empty()) return *this;
    int y, m, d;
    from_jd(m_jd, y, m, d);
    return from_julian(to_jd(y, m, days_in_month(y, m)));
}

Date Date::begin_of_month() const {
    if (empty()) return *this;
    int y, m, d;
    from_jd(m_jd, y, m, d);
    return from_julian(to_jd(y, m, 1));
}

std::string Date::dtos() const {
    if (empty()) return std::string(8, ' ');
    int y, m, d;
    from_jd(m_jd, y, m, d);
    char buf[16];
    // Must stay the same test as in dtos_into: each function hands the other the years it does not
    // format itself, and differing limits could make them call each other without end.
    if (y < 0 || y > 9999) {
        std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, m, d);
        return buf;
    }
    std::string s(8, '0');
    dtos_into(s.data());
    return s;
}

// Keys and rows carry dates by the million: the digits without printf.
void Date::dtos_into(char* out) const {
    // Exactly eight bytes are written and no terminator; the caller provides the room.
    if (empty()) {
        std::memset(out, ' ', 8);
        return;
    }
    int y, m, d;
    from_jd(m_jd, y, m, d);
    if (y < 0 || y > 9999) {
        const std::string s = dtos();
        std::memcpy(out, s.data(), 8);
        return;
    }
    const int parts[] = {y / 1000, y / 100 % 10, y / 10 % 10, y % 10, m / 10, m % 10, d / 10, d % 10};
    for (int i = 0; i < 8; ++i) out[i] = static_cast<char>('0' + parts[i]);
}

std::string Date::dtoc(char sep) const {
    if (empty()) return std::string(10, ' ');
    int y, m, d;
    from_jd(m_jd, y, m, d);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d%c%02d%c%02d", y, sep, m, sep, d);
    return buf;
}

std::optional<DateTime> DateTime::from_parts(int y, int mo, int d, int h, int mi, int s, int ms) {
    auto date = Date::from_ymd(y, mo, d);
    if (!date || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59 || ms < 0 || ms > 999) return std::nullopt;
    // 01:02:03.004 becomes 3723004. The largest value, 86399999, fits an int32_t.
    return DateTime(*date, ((h * 60 + mi) * 60 + s) * 1000 + ms);
}

DateTime DateTime::now() {
    using namespace std::chrono;
    // One reading of the clock serves both the seconds and the milliseconds; two readings could
    // fall in different seconds.
    const auto tp = system_clock::now();
    const std::time_t t = system_clock::to_time_t(tp);
    std::tm tm{};
    localtime_r(&t, &tm);
    const int ms = static_cast<int>(duration_cast<milliseconds>(tp.time_since_epoch()).count() % 1000);
    return *from_parts(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
}

std::string DateTime::iso() const {
    if (empty()) return "";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%sT%02d:%02d:%02d", m_date.dtoc('-').c_str(), hour(), minute(), second());
    return buf;
}

}  // namespace tvx
