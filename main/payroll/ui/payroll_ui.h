// The payroll screens (room tvx_payroll_ui) over the operations of
// main/payroll, and the payroll and posting settings screens.
// register_payroll_routines() plugs them into the program's routine table
// under the names the menus call.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/month_span.h"
#include "base/value.h"

namespace tvx::dbf {
class Table;
}
namespace tvx::print {
class GraphicReports;
}

namespace tvx::payroll::ui {

// PRACOW ("P - Pracownicy"): the persons of the current company.
void PRACOW();
// ETATY: the year view of the employees' pay, for the whole year or the
// working month.
void ETATY(MonthSpan month);
// ETATYTAB ("4 - Etaty-dodatkowe dane do PIT-4R"): the extra PIT-4R amounts
// of sections C4 to C8 per employee and month.
void ETATYTAB(MonthSpan month);
// KARTOT_W: the yearly income card of the person at the current PRAC row,
// graphic or text, for the year or one month.
void KARTOT_W(dbf::Table& prac, dbf::Table& etaty, dbf::Table& wyplaty, MonthSpan month);
// ETATY1: the pay card screen of the person at the current PRAC row.
void ETATY1(dbf::Table& prac);
// PRAC_HZ_POKAZ: the earlier employment periods of the person at the row.
void PRAC_HZ_POKAZ(dbf::Table& prac);
// PRACWYBIERZ: the multi-choice of employees for the working month; the
// chosen REC_NO numbers in the order they were marked, empty after Esc or
// when nobody qualifies.
std::vector<int64_t> PRACWYBIERZ();
// PRAC_ (statuses "U" and "Z") and PRACW_ (every person of the company):
// single-choice pickers over the table's current order.  On Enter the
// program-wide ZIDENT is the chosen REC_NO as five characters and the
// answer is true; false after Esc or for an empty catalogue (after
// "Brak pracowników w katalogu").
bool PRAC_(dbf::Table& prac);
// PRACW_ starts on the person of `pesel` when one has it.
bool PRACW_(dbf::Table& prac, std::string_view pesel = {});

// UMOWY ("E - Ewidencja innych wypłat"): contracts and other payouts.
void UMOWY();
// JAKI_TYTUL: the box of the title letters and their meanings.
void JAKI_TYTUL();
// WYBZBIOR: a template of the data folder whose name begins with `prefix`
// ("UMOW", "RACH", "WYPL"), filled from the current contract and its person
// (the current rows of the tables) and printed through the profile dialog.
void WYBZBIOR(std::string_view prefix, const dbf::Table& umowy, const dbf::Table& prac);
// UMOWA: the template editor of a file of the data folder; the file is
// written only when the edit is accepted with Ctrl+W.
void UMOWA(std::string_view file);

// PIT_4R and PIT_8AR: the payer's return computed for the tax year, the
// correction editor first when asked; `output` "E" the information of the
// working month, "X" the e-declaration, otherwise the printed form.
Value PIT_4R(bool with_editor, std::string_view output);
Value PIT_8AR(bool with_editor, std::string_view output);
// PIT48_COVID: the twelve deferral flags (program-wide APIT48COVID); false when abandoned.
bool PIT48_COVID();
// PIT_811: the PIT-11 of the person at the PRAC row; `output` "X"
// e-declaration, "K" print, "D" and "P" the working values only.
void PIT_811(std::string_view output);

// The person choice of the payroll printouts on row 24: all (an empty
// list) or those chosen with PRACWYBIERZ; nothing after Esc or an empty choice.
std::optional<std::vector<int64_t>> choose_persons();
// LISTAPLA ("E - płace pracowników etatowych") and LISTAPLM ("I - lista
// innych wypłat") of the working month.
void LISTAPLA();
void LISTAPLM();
// SPECPLAC ("S - specyfikacja płac"): the pay breakdown, the months
// offered from `from` to `to`.
void SPECPLAC(Month from, Month to);
// UMOWYSUM ("Z - Zestawienie innych wypłat"): the summary of contracts.
void UMOWYSUM();
// PRZELPRA ("P - przelewy płac"): the salary transfers of the working month.
void PRZELPRA();

// The payout settlement printouts; the months offered from `from` to `to`
// (the working month for no month); WYPLDNIA offers the days of the `from`
// month, ROZLICP4 that month as the PIT-4 period.
void WYPLACON(Month from, Month to);
void WYPLDNIA(Month from, Month to);
void ROZLICP4(Month from, Month to);
void NIEROZP4(Month from, Month to);

// The PPK files: registration, the working month's contributions and
// their correction, the participants' declarations, the leaving.
void PPK_ZGLOS();
void PPK_SKLADKA();
void PPK_KORSKLADKA();
void PPK_DEKLARACJA();
void PPK_ZWOLNIENIE();

// The settings screens.
void PARAM_P();
void PARAM_PRYCZ();
void PARAM_PPLA();
void PARAM_RO();
void MENUKONFIGRIZUZI();
// The list line of the current TAB_PLA row.
std::string LINIATABPLA(const dbf::Table& tab_pla);

// `reports` gives the program's graphic reports.
void register_payroll_routines(std::function<print::GraphicReports*()> reports);

}  // namespace tvx::payroll::ui
