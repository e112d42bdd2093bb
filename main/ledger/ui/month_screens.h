// The month screens every monthly menu shares: the company panel and the
// month totals panel, the month chooser's callback, the editing of a
// month's stored totals, month closing and the duplicate document-number
// warning of the entry screens.  The rules they show are main/ledger's
// (months.h); these ask the questions and show the notices.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/decimal.h"
#include "base/month.h"

namespace tvx::ledger::ui {

// INFOFIRMA: the company panel at the top right (rows 3 to 9, from column 43).
void INFOFIRMA();
// INFOOBR: the month totals panel (rows 10 to 22, from column 43).
void INFOOBR(Month month);
// INFOMIES: the month chooser's callback, in the light-bar chooser's modes
// and answers (below).  `item` is the highlighted month (1 to 12).
enum class ChooserMode { Idle, Key };
enum class ChooserAnswer { Abandon, Select, Continue, Jump };
ChooserAnswer INFOMIES(ChooserMode mode, int item, int row, int key);

// AKTSUMIES: editing of one month's stored totals and closed flag, after
// the question whether to recompute them first.
void AKTSUMIES(Month month);
// CZYOBRVAT: the notice that a non-VAT company with the VAT-limit warning on
// has reached PARAM_VAT.  True when it was shown.
bool CZYOBRVAT(const Decimal& turnover);

// ZAMEK: closing of the working month, after two questions.  True when the
// month was closed.
bool ZAMEK();

// EWIDSPRAWDZNRDOK: the warning that live rows of `table` already carry the
// number (ledger::number_uses).  True when it warned; the entry goes on
// either way.
bool EWIDSPRAWDZNRDOK(std::string_view table, std::string_view company, Month month, std::string_view number,
                      uint32_t own_record);

}  // namespace tvx::ledger::ui
