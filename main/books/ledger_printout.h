// The ledger printout of the working month without a screen: the month's
// rows (RIZUZI16LICZ) that the graphic layouts, the JPK_PKPIR file and the
// spreadsheet take, the values of the graphic layouts, the SAF-T values of
// the JPK_PKPIR file and the spreadsheet "PKPiR".
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/date.h"
#include "base/decimal.h"
#include "base/result.h"
#include "base/value.h"
#include "jpk/books_saft.h"
#include "ledger/books.h"
#include "ledger/record_printouts.h"

namespace tvx::books {

// RIZUZI16LICZ: {"pozycje", "miesiac" (in capitals), "rok", "firma"} of the
// working month, the rows of OPER in the ledger's order with "k1" ... "k17"
// ("k12" is no column), "k16w", "k16o" and the summing copies "k7s" ...
// "k16s" (0 for a stock-taking row, whose number loses its sort character
// and gets a blank appended); nothing when the month has no rows.  A table
// that cannot be opened or read is an error naming it: no rows from part
// of the month.
Result<std::optional<Record>> RIZUZI16LICZ(ledger::Books& books);

// The values of the graphic layouts: the month's data with "uzytkownik" and
// the running sums "FP7" ... "FP16", "FPPS", "FS7" ... "FS16", "FSPS" at 0
// (the layouts keep their own sums).
Record rizuzi16_graphic_data(Record data, std::string_view user);

// The month's data completed for the JPK_PKPIR writer: the box's values
// (pkpir_header, with "DataOd"/"DataDo" of the working month whatever the
// period says), "rok" and "miesiac" as numbers, "LiczbaWierszy" and
// "SumaPrzychodow" (the sum of "k9" over every row).
Record PKPIR_DANE(Record data, const ledger::Books& books, const ledger::RecordCompany& company,
                  jpk::PkpirPeriod answers, std::string_view created);

// NORMALIZUJNAZWE("JPK_PKPIR_" + short name) + "_" + year + "_" + the month's name.
std::string pkpir_file_name(const ledger::RecordCompany& company, std::string_view year, Month month);

// The spreadsheet of the month's data: sheet "PKPiR", written to `file`
// (its extension chooses the format).
Status RIZUZI16_ARKUSZ(const Record& data, std::string_view year, Month month, const std::filesystem::path& file);

}  // namespace tvx::books
