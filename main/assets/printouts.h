// The fixed-asset printouts as screenless functions: the lines of the text
// versions and the data records of the graphic ones, for the card register
// (SRODKI), one asset's write-off table (TABAMW), a month's write-offs
// (UMORZ) and the yearly VAT correction (KORVATST).  The screens hand the
// lines to the print engine and the records to the report bridge.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "base/month.h"
#include "base/result.h"
#include "base/value.h"

namespace tvx::assets {

// What the headings and closings of the printouts name.
struct PrintHeader {
    std::string symbol;      // the company's symbol
    std::string name;        // the company's name
    std::string user_label;  // the program user's label (KOD_UZYTK)
};

// The text shown instead of a printout without data.
inline constexpr std::string_view kNoDataText = "b r a k   d a n y c h";
inline constexpr std::string_view kNoDataGraphic = "b r a k    d a n y c h";

// The method's word in the text printouts ("Liniowo ", "Jednoraz",
// "Degresyw") and in the graphic ones ("Liniowo", "Jednorazowo",
// "Degresywnie").
std::string method_text(std::string_view sposob);
std::string method_graphic(std::string_view sposob);

// SRODKITXT / SRODKIGR: every card of the list (the filter's, or all).
// The lines are empty when there is no card.
Result<std::vector<std::string>> SRODKITXT(ledger::Books& books, const PrintHeader& header,
                                           const Record* filter = nullptr);
Result<Record> SRODKIGR(ledger::Books& books, const PrintHeader& header, const Record* filter = nullptr);

// TABAMWTXT / TABAMWGR: the write-off table of one card (its record).
Result<std::vector<std::string>> TABAMWTXT(ledger::Books& books, const PrintHeader& header, uint32_t card);
Result<Record> TABAMWGR(ledger::Books& books, const PrintHeader& header, uint32_t card);

// UMORZTXT / UMORZGR: the write-offs of a month of the year.  The lines are
// empty, and "pozycje" is, when no card has a write-off in the month.
Result<std::vector<std::string>> UMORZTXT(ledger::Books& books, const PrintHeader& header, Month month, int year,
                                          const Record* filter = nullptr);
Result<Record> UMORZGR(ledger::Books& books, const PrintHeader& header, Month month, int year,
                       const Record* filter = nullptr);

// The VAT correction of a card in the working year with the share (percent)
// of taxed sales: whether it is listed, the yearly correction K and the sale
// correction S.
struct VatCorrection {
    bool listed = false;
    Decimal K, S;
};
VatCorrection vat_correction(const Card& card, int year, const Decimal& share);
// KORVATST: the lines of the yearly VAT correction of the company's cards;
// empty when the company has no card.
Result<std::vector<std::string>> KORVATST(ledger::Books& books, const PrintHeader& header, int year,
                                          const Decimal& share);

}  // namespace tvx::assets
