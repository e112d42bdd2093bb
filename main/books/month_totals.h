// The month totals statement (SUMA_MC) of a book-keeping company, without a
// screen: the ledger's month totals of a range of the working year with
// revenue, costs and the balance, the month's column 16 and, for the whole
// year, the stock difference; the graphic data and the 123-column text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/decimal.h"
#include "base/result.h"
#include "base/value.h"
#include "books/yearly.h"
#include "ledger/books.h"

namespace tvx::books {

// One month of SUMA_MC with the figures of its ledger rows.
struct MonthTotal {
    Month month;
    Decimal P7, P8, P10, P11, P12, P13, P15;
    Decimal P16;          // K16WART of the month's live ledger rows
    Decimal RP10;         // closing - opening stock, in the month of the closing row
    bool RPJest = false;  // the month holds a closing-stock row
    Decimal P9() const { return P7 + P8; }
    Decimal P14() const { return P12 + P13; }
    Decimal costs() const { return P10 + P11 + P14(); }
    Decimal balance() const { return P9() - costs(); }
};

// The company's month totals from `from` to `to` in month order; with
// `stock` the stock-taking rows give RP10 and RPJest, the opening value
// carried from earlier months of the run.  Empty when the range has none.
Result<std::vector<MonthTotal>> month_totals(ledger::Books& books, Month from, Month to, bool stock);

// The graphic data: "uzytkownik", "rok", "firma", "rem" (1 or 0) and the
// dataset "pozycje" ("miesiac", "P7" ... "P16", "RP7" ... "RP16", "RPJest").
Record SUMA_MC_DANE(const std::vector<MonthTotal>& months, const CompanyLines& company, std::string_view year,
                    std::string_view user_label, bool stock);
// The text form, 123 wide.
std::vector<std::string> SUMA_MC_TEKST(const std::vector<MonthTotal>& months, const CompanyLines& company,
                                       std::string_view year);

}  // namespace tvx::books
