// The arithmetic of the VAT information screens without a screen: the
// split of a retail sales total by the purchase structure, the year's real
// sales structure with the correction of input tax on mixed purchases, and
// the title of a VAT payment.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "base/decimal.h"
#include "base/result.h"

namespace tvx::dbf {
class Table;
}

namespace tvx::vat {

// ---- STRUKTUR ----------------------------------------------------------------------

// Rows A, B, C (taxed at their rates), "0" and "ZW".
struct StructureRow {
    Decimal percent, net, vat, gross;
};
struct StructureSplit {
    std::array<StructureRow, 5> rows;
    StructureRow total;
};
// The gross total split by the percentages; the rounding difference goes to
// the first row with a non-zero gross value (A, B, C, 0, ZW in that order).
StructureSplit split_by_structure(const Decimal& total, const std::array<Decimal, 5>& percents,
                                  const std::array<Decimal, 3>& rates);

// ---- INFO_KOR ---------------------------------------------------------------------

struct YearStructure {
    std::array<Decimal, 12> taxed, all, mixed_tax, ratio_tax;  // per month
    Decimal ratio;                                             // FIRMA.STRUSPROB
};
// The company's live sales rows (RODZDOW other than "FP") and purchase
// invoices of the year, month by month.
Result<YearStructure> year_structure(dbf::Table& rejs, dbf::Table& rejz, std::string_view company_key,
                                     const Decimal& ratio);
// The real structure in whole percent: 2 or less is 0, 98 or more 100,
// otherwise rounded up; 0 when the total is 0.
Decimal real_structure(const Decimal& taxed, const Decimal& total);
struct StructureCorrection {
    Decimal taxed, all, mixed_tax, ratio_tax;  // the year with the typed "INNE" amounts
    Decimal structure, updated, correction;
};
StructureCorrection structure_correction(const YearStructure& y, const Decimal& other_taxed, const Decimal& other_all);

// ---- payments ---------------------------------------------------------------------

// The title of a VAT payment: the NIP without hyphens padded to 14, " N  ",
// " " + the year's last two digits + "M" + month or "K" + quarter, two
// blanks, "VAT7   ".
std::string vat_payment_title(std::string_view nip, int year, bool quarterly, int number);

}  // namespace tvx::vat
