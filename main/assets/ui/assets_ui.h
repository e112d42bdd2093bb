// The fixed-asset screens: the card register KARTST and the write-off
// tables TABAM with their value changes.  They fill cards and changes and
// call the operations of main/assets; nothing here writes a table itself.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "base/month_span.h"
#include "base/value.h"

namespace tvx::print {
class GraphicReports;
}

namespace tvx::assets::ui {

// KARTST: the company's cards (company menu "K - Kartoteki").
void KARTST();
// TABAM(MIESKART): the write-off tables; the year from the company menu, the
// working month from the monthly menu, which decides what Enter prints.
void TABAM(MonthSpan MIESKART);
// KARTST_FILTR: the filter box over the record; true when accepted (the
// record then holds the new conditions), false after Esc (unchanged).
bool KARTST_FILTR(Record& APOLAFILTRU);

// The printouts of the asset screens, each after the graphic-or-text
// choice: SRODKI the cards the filter passes (an empty record: all; true
// when the text version was printed, after which the list goes to the
// first card), TABAMW one card's table, UMORZ the month's write-offs.
bool SRODKI(const Value& filter);
void TABAMW(uint32_t card);
void UMORZ(Month month, const Value& filter);
// KORVATST: the yearly VAT correction of the company's assets.
void KORVATST();

// The equipment register of all years (EWIDWYP) and of the working month
// (WYPOSAZ).
void EWIDWYP();
void WYPOSAZ();
// The private cars: the catalogue of cars, the rates per km (every
// company's), the routes, the month's trips and bills, and the cumulative
// settlement of one car.
void SAMOCHOD();
void TAB_POJ();
void RELACJE();
void EWIDPOJ();
void RACHPOJ();
void ROZPOJ();

// Plugs the routines above ("KARTST", "TABAM", "SRODKI", "TABAMW", "UMORZ",
// "KORVATST", "EWIDWYP", "WYPOSAZ", "SAMOCHOD", "TAB_POJ", "RELACJE",
// "EWIDPOJ", "RACHPOJ", "ROZPOJ") into the program's routine table;
// `reports` gives the program's graphic printouts.
void register_assets_routines(std::function<print::GraphicReports*()> reports = {});

}  // namespace tvx::assets::ui
