// One month of the tax year or the whole year.
#pragma once

#include <string>
#include <string_view>

#include "base/month.h"

namespace tvx {

// One month of the tax year or the whole year, for the screens and
// printouts that cover either (the write-off tables, the pay records).
// The routines called by name take it as its key: "C" for the year, else
// the month's.
class MonthSpan {
public:
    static constexpr MonthSpan year() {
        MonthSpan s(Month{});
        s.m_year = true;
        return s;
    }
    constexpr MonthSpan(Month month) : m_month(month) {}
    // "C" the year; else the month the key names (none for "  ").
    static MonthSpan from_key(std::string_view key);

    constexpr bool whole_year() const { return m_year; }
    // The month; no month for the year.
    constexpr Month month() const { return m_month; }
    // "C" for the year, else the month's key.
    std::string key() const;

    friend constexpr bool operator==(MonthSpan, MonthSpan) = default;

private:
    Month m_month;
    bool m_year = false;
};

}  // namespace tvx
