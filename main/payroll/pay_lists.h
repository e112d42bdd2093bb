// The pay lists of a month: LISTAPLA, the short list of the employees' pay
// (who is listed, the 130-column text with its heading repeated by the line
// count, the data of the graphic form "frf/listaplac.frf"), and LISTAPLM,
// the list of the other payouts (contracts paid in the month, 116 columns).
// No screen.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"
#include "base/result.h"
#include "base/value.h"

namespace tvx::dbf {
class Table;
}

namespace tvx::payroll {

// A listed person with the amounts of the month's card.
struct ListRow {
    std::string NAZWISKO, IMIE1, IMIE2, PESEL;  // trimmed
    Decimal BRUT_RAZEM, PODATEK, DOPL_NIEOP, ODL_NIEOP, PRZEL_NAKO, DO_WYPLATY;
    Decimal cash() const { return DO_WYPLATY - PRZEL_NAKO; }
};

// The persons of the company in name order whose card of the month exists
// and has something to pay, or who were employed in the month and are not
// contract workers.  `chosen` (REC_NO numbers), when not empty, limits them.
Result<std::vector<ListRow>> LISTAPLA_rows(dbf::Table& prac, dbf::Table& prac_hz, dbf::Table& etaty,
                                           std::string_view company, int month, int year,
                                           const std::vector<int64_t>& chosen = {});
// What the text and the graphic form print besides the rows.
struct ListHead {
    std::string symbol;   // SYMBOL_FIR
    std::string month;    // MIESIAC as the program keeps it (" 3")
    std::string year;     // PARAM_ROK
    int page_lines = 60;  // _DRUK_2
    std::string user;     // DOS_C(CODE())
};
std::vector<std::string> LISTAPLA_text(const std::vector<ListRow>& rows, const ListHead& h);
Record LISTAPLA_data(const std::vector<ListRow>& rows, const ListHead& h);

// A contract paid in the month with its person.
struct OtherPayout {
    Date DATA_WYP, DATA_UMOWY;
    std::string NUMER;
    Decimal BRUT_RAZEM, DO_WYPLATY;
    std::string NAZWISKO, IMIE1, PESEL;
};
// The company's contracts paid in the month of the year, in payout-date order.
Result<std::vector<OtherPayout>> LISTAPLM_rows(dbf::Table& prac, dbf::Table& umowy, std::string_view company, int month,
                                               int year);
std::vector<std::string> LISTAPLM_text(const std::vector<OtherPayout>& rows, const ListHead& h);

// The two closing lines of the payroll's text printouts.
std::vector<std::string> user_lines(std::string_view user);

}  // namespace tvx::payroll
