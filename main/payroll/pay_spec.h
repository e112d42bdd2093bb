// SPECPLAC, the pay breakdown of a range of months: per person the
// sums of the cards of the months it was employed in, the absence days by
// reason, the rates, codes and benefit of the last card; the company
// totals; the 126-column text and the data of "frf/specplac.frf".  No screen.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/decimal.h"
#include "base/result.h"
#include "base/value.h"

namespace tvx::dbf {
class Table;
}

namespace tvx::payroll {

struct SpecBlock {
    std::string NAZWISKO, IMIE1, IMIE2, PESEL, STATUS;
    std::map<std::string, Decimal> sums;  // the summed fields and s7, s10, b4, dopl_bzus (with ZASI_BZUS)
    std::map<std::string, Decimal> last;  // the rates, the benefit of the last card
    std::string KOD_KASY = "   ", KOD_TYTU = "      ";
    std::map<char, int> absences;  // days by reason code
    Decimal get(const std::string& name) const;
    Decimal rate(const std::string& name) const;
};

struct SpecPeriod {
    int from = 1, to = 1, year = 2024;
    bool one_month() const { return from == to; }
};

// The persons of the company in name order employed in a month of the
// period (`chosen` REC_NO numbers, when not empty, limit them).
Result<std::vector<SpecBlock>> SPECPLAC_blocks(dbf::Table& prac, dbf::Table& prac_hz, dbf::Table& etaty,
                                               dbf::Table& nieobec, std::string_view company, const SpecPeriod& p,
                                               const std::vector<int64_t>& chosen = {});
// "U=3 C=2 " in the order U C Z O B M N W I P.
std::string spec_absence_text(const std::map<char, int>& days);
// "okres: " + month + "." + year, or "okres od  3 do  5  2024".
std::string spec_period_text(const SpecPeriod& p);

std::vector<std::string> SPECPLAC_text(const std::vector<SpecBlock>& blocks, const SpecPeriod& p,
                                       std::string_view heading, std::string_view symbol);
Record SPECPLAC_data(const std::vector<SpecBlock>& blocks, const SpecPeriod& p, std::string_view heading,
                     std::string_view symbol, std::string_view user);

}  // namespace tvx::payroll
