// The payout settlement printouts: WYPLACON (what each card owed against
// its payouts and advances), WYPLDNIA (the payouts made in a period),
// ROZLICP4 (the cards settled in a PIT-4 month) and NIEROZP4 (the cards not
// settled yet).  The rows of ROBWYP are plain values of the run, so
// workstations never share a working table; the texts with their page
// headings and subtotals, and the data of the graphic templates.  No screen.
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

// One printout row, as ROBWYP holds it.  A card's first row carries the
// name, PESEL, month, amount to pay, tax and PIT-4 month; its later rows
// only a payout or an advance.
struct RobWyp {
    std::string NAZWISKO, PESEL, MCWYP;
    Decimal DOWYPLATY, WYPLACONO, ZALICZKA, PODATEK;
    Date DATAWYPLA, DATAZALI, DATA;
    std::string DOPIT4;
};

inline constexpr std::string_view kMissingPerson = "BRAK PRACOWNIKA W BAZIE DANYCH  ";
inline constexpr std::string_view kMissingPesel = "? ? ? ? ? ?";

// A payout or an advance of a card (ROBWYPZA).
struct RobWypZa {
    Date DATA;
    char RODZAJ = 'W';  // 'W' payout, 'Z' advance
    Decimal KWOTA;
    std::string IDENT, MC;
};

// What the rows of one card are built from.
struct CardOwed {
    std::string name, pesel, mc;
    Decimal DO_WYPLATY, PODATEK;
    std::string DO_PIT4;
};
// The rows of one card: its payouts then its advances in date order (equal
// dates keep that order), one row each, the first carrying the card.
std::vector<RobWyp> card_rows(const CardOwed& card, std::vector<RobWypZa> paid);

// What every printout needs besides its rows.
struct SettlementHead {
    std::string symbol;   // SYMBOL_FIR
    std::string heading;  // the "Nagłówek"
    int year = 2024;      // PARAM_ROK
    int page_lines = 60;  // _DRUK_2
    std::string user;     // DOS_C(CODE())
};

// ---- WYPLACON --------------------------------------------------------------

struct MonthRange {
    int from = 1, to = 1;
    bool one_month() const { return from == to; }
};
// The persons of the company in name order with status "E" or "U", not
// hidden, among `chosen` (REC_NO numbers; empty: all) and with the PESEL
// when one is given; their cards of the months in month order.
Result<std::vector<RobWyp>> WYPLACON_rows(dbf::Table& prac, dbf::Table& etaty, dbf::Table& wyplaty,
                                          dbf::Table& zaliczki, std::string_view company, const MonthRange& months,
                                          const std::vector<int64_t>& chosen = {}, std::string_view pesel = {});
// " heading " centred in 71 and the period right-aligned in 24.
std::string WYPLACON_heading(const SettlementHead& h, const MonthRange& months);
std::vector<std::string> WYPLACON_text(const std::vector<RobWyp>& rows, const SettlementHead& h,
                                       const MonthRange& months);
Record WYPLACON_data(const std::vector<RobWyp>& rows, const SettlementHead& h, const MonthRange& months,
                     bool hide_zero);
// "frf/wyplaconl.frf" for one month, "frf/wyplacong.frf" for a range.
std::string WYPLACON_template(const MonthRange& months);

// ---- WYPLDNIA --------------------------------------------------------------

// Every payout and then every advance of the company paid from `from` to
// `to`, one row each with its person (the missing-person name when the
// number has no person), among `chosen`; in the order date, card month,
// name, PESEL.
Result<std::vector<RobWyp>> WYPLDNIA_rows(dbf::Table& prac, dbf::Table& wyplaty, dbf::Table& zaliczki,
                                          std::string_view company, const Date& from, const Date& to,
                                          const std::vector<int64_t>& chosen = {});
std::vector<std::string> WYPLDNIA_text(const std::vector<RobWyp>& rows, const SettlementHead& h, const Date& from,
                                       const Date& to);
Record WYPLDNIA_data(const std::vector<RobWyp>& rows, const SettlementHead& h, const Date& from, const Date& to);

// ---- ROZLICP4 --------------------------------------------------------------

// The cards whose DO_PIT4 is `period` ("202404") with something to pay,
// to settle or taxed; persons in name order, each person's cards in month
// order; WYPLACONO is the amount going to PIT-4 (BRUT_RAZEM − WAR_PSUM).
Result<std::vector<RobWyp>> ROZLICP4_rows(dbf::Table& prac, dbf::Table& etaty, std::string_view company,
                                          std::string_view period, const std::vector<int64_t>& chosen = {});
std::vector<std::string> ROZLICP4_text(const std::vector<RobWyp>& rows, const SettlementHead& h,
                                       std::string_view period);
Record ROZLICP4_data(const std::vector<RobWyp>& rows, const SettlementHead& h, std::string_view period);

// ---- NIEROZP4 --------------------------------------------------------------

// The cards of the months with no PIT-4 month, in month-then-person order,
// each with its payouts and advances (the missing-person name when the
// number has no person).
Result<std::vector<RobWyp>> NIEROZP4_rows(dbf::Table& prac, dbf::Table& etaty, dbf::Table& wyplaty,
                                          dbf::Table& zaliczki, std::string_view company, const MonthRange& months);
std::vector<std::string> NIEROZP4_text(const std::vector<RobWyp>& rows, const SettlementHead& h,
                                       const MonthRange& months);

// "2024.04" of "202404"; 7 blanks for an empty month.
std::string pit4_month_text(std::string_view dopit4);

}  // namespace tvx::payroll
