// VAT rates: the domestic table TAB_VAT (rates A to D valid from a date),
// the EU table TAB_VATUE (per country), the lookups of the rates in force on
// a date, and the tax arithmetic of the registers.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/date.h"
#include "base/decimal.h"
#include "base/result.h"
#include "base/value.h"
#include "base/vars.h"

namespace tvx::dbf {
class Table;
}

namespace tvx::vat {

// Error codes of this room (Error::code).
enum ErrorCode : int {
    kErrVatTable = 801,  // TAB_VAT or TAB_VATUE could not be opened or read
};

// VAT_A ... VAT_D: the four rates in force on a date, whole percent.
struct Rates {
    Decimal a, b, c, d;
    friend bool operator==(const Rates&, const Rates&) = default;
};

// The rates of the live TAB_VAT row with the latest ODDNIA not after `date`;
// all 0 when no row is in force.  The table's position is kept.
Result<Rates> rates_in_force(dbf::Table& tab_vat, Date date);

// The same, nothing when no row is in force on the date.
Result<std::optional<Rates>> rates_row_in_force(dbf::Table& tab_vat, Date date);

// SPRAWDZVAT's lookup: opens TAB_VAT of the data folder read-only for the
// moment of the lookup.  A folder without the table gives rates 0.
Result<Rates> SPRAWDZVAT(const std::filesystem::path& folder, Date date);

// The program-wide rates A to D in whole percent, as SPRAWDZVAT loads them.
inline const NumVar VAT_A{"VAT_A"}, VAT_B{"VAT_B"}, VAT_C{"VAT_C"}, VAT_D{"VAT_D"};
// SPRAWDZVAT: loads VAT_A ... VAT_D with the rates in force on the date, by
// the same row walk as the lookups above (0 when none is in force).  TAB_VAT
// of the current data folder is opened shared and read-only for the moment
// it is read, in a work area of its own; the wait while another workstation
// holds it cannot be abandoned, as a document cannot be priced without its
// rates.  False, with the rates left as they were, only when the table
// cannot be opened at all; a row that cannot be read is reported and the
// rates become 0.
bool SPRAWDZVAT(Date date);
// The same, nothing when no row is in force on the date (or the folder has
// no table), so that a document is never computed at 0 % by mistake.
Result<std::optional<Rates>> rates_on_date(const std::filesystem::path& folder, Date date);
// The refusal of a document dated where no rate row applies, naming the date.
std::string no_rates_message(const Date& date);

// TAB_VATUEZNAJDZ: {"a", "b", "c", "d"} of the country's live row valid on
// the date, all 0 when the country has no row on or before it.  The caller
// has TAB_VATUE open; its position is kept.
Result<Record> TAB_VATUEZNAJDZ(dbf::Table& tab_vatue, std::string_view kraj, Date date);

// Register tax from a net amount: round(net x (1 + rate/100), 2) - net.
Decimal vat_from_net(const Decimal& net, const Decimal& rate);
// Net from a gross amount: round(gross / (1 + rate/100), 2).
Decimal net_from_gross(const Decimal& gross, const Decimal& rate);
// Tax on a bill: round(gross x round(rate / (100 + rate), 4), 2).
Decimal bill_vat_from_gross(const Decimal& gross, const Decimal& rate);

}  // namespace tvx::vat
