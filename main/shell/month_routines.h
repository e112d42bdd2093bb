// The month routines every monthly screen shares: the working month, the
// company panel and the month totals panel, the recomputation and editing
// of a month's totals, month closing and the duplicate document-number
// checks of the entry screens.
//
// All of them work for the current company (IDENT_FIR) and the tax year
// PARAM_ROK; the tables key a month as two characters right-aligned
// (" 1" ... "12"), which these make from a Month where they read them.
#pragma once

#include <string>
#include <string_view>

#include "base/date.h"
#include "base/decimal.h"
#include "base/month.h"
#include "base/result.h"
#include "base/value.h"
#include "base/vars.h"

namespace tvx::shell {

// The working month and the company's first month with entries; the
// monthly menu sets both.  The tables key them as text: MIESIAC() and
// MC_ROZP() make that text (" 5", "  " while none is chosen).
struct WorkingMonth {
    Month month;  // none while none is chosen
    Month first;  // the first month with entries
    std::string MIESIAC() const { return month.key(); }
    std::string MC_ROZP() const { return first.key(); }
};
WorkingMonth& working_month();
// The working month's number for the screens that always work in a month:
// 1 while none is chosen.
int working_month_number();

// INFOFIRMA: the company panel at the top right (rows 3 to 9, from column 43).
void INFOFIRMA();
// INFOOBR: the month totals panel (rows 10 to 22, from column 43).
void INFOOBR(Month month);
// INFOMIES: the month chooser's callback, in the light-bar chooser's modes
// and answers (below).  `item` is the highlighted month (1 to 12).
enum class ChooserMode { Idle, Key };
enum class ChooserAnswer { Abandon, Select, Continue, Jump };
ChooserAnswer INFOMIES(ChooserMode mode, int item, int row, int key);

// OBLICZSUMMIES: the month's totals recomputed from its live rows (EWID for a
// flat-rate company, OPER otherwise), stock-taking rows left out: keys
// "uslugi", "wyr_tow", "handel", "ry20", "ry17", "ry10", "ryk07", "ryk08",
// "ryk09", "ryk10" or "uslugi", "wyr_tow", "zakup", "uboczne", "wynagr_g",
// "wydatki", and "pozycje".  A row that cannot be read is an error.
Result<Record> OBLICZSUMMIES(Month month);
// AKTSUMIES: editing of one month's stored totals and closed flag, after
// the question whether to recompute them first.
void AKTSUMIES(Month month);
// CZYOBRVAT: the notice that a non-VAT company with the VAT-limit warning on
// has reached PARAM_VAT.  True when it was shown.
bool CZYOBRVAT(const Decimal& turnover);

// ZAMEK: closing of the working month, after two questions.  True when the
// month was closed.
bool ZAMEK();
// True when the current company's month is closed (SUMA_MC.ZAMEK); the
// entry screens refuse changes in such a month.
bool month_closed(Month month);

// EWIDSPRAWDZNRDOK: with PARAM_KSND "T" (the month) or "R" (the year up to
// the month) the warning that live rows of `table` ("OPER", "EWID", "REJS",
// "REJZ") of the company already carry the number, other than the row
// `own_record`.  True when it warned; the entry goes on either way.
bool EWIDSPRAWDZNRDOK(std::string_view table, std::string_view company, std::string_view month, std::string_view number,
                      uint32_t own_record);
// EWIDSPRAWDZNRDOKREC: true when a live row of the table with the company,
// month and number (padded to 20) exists; the row comes back in `found`
// (keys the lower-case field names).
bool EWIDSPRAWDZNRDOKREC(std::string_view table, std::string_view company, std::string_view month,
                         std::string_view number, Record& found);

}  // namespace tvx::shell
