/*
 * Converts months and month spans to their table keys and back.
 */
#include "base/month.h"

#include "base/helpers.h"
#include "base/month_span.h"
#include "base/xbase.h"

namespace tvx {

Month Month::from_key(std::string_view key) {
    const int64_t n = VAL(key).to_int();
    // The range is tested on the 64-bit number, before the cast: 4294967297 would otherwise narrow
    // to 1 and pass as January.
    return n >= 1 && n <= 12 ? Month(static_cast<int>(n)) : Month();
}

std::string Month::key() const {
    if (m_number == 0) return "  ";
    return m_number < 10 ? " " + std::to_string(m_number) : std::to_string(m_number);
}

std::string Month::name() const { return MIESIAC(m_number); }

namespace {
constexpr std::string_view kYearKey = "C";
}  // namespace

MonthSpan MonthSpan::from_key(std::string_view key) {
    if (ALLTRIM(key) == kYearKey) return year();
    return MonthSpan(Month::from_key(key));
}

std::string MonthSpan::key() const { return m_year ? std::string(kYearKey) : m_month.key(); }

}  // namespace tvx
