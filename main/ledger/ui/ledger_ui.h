// The ledger's screens: the booking menu KSIEG of the monthly working menu
// and the ledger entry screen OPER.  They fill entry records and call the
// posting operations of main/ledger; nothing here writes a table itself.
#pragma once

#include <functional>
#include <string_view>

#include "data/dictionary.h"
#include "ledger/books.h"
#include "ledger/renumber.h"

namespace tvx::ledger::ui {

// KSIEG: the booking menu of the working month (MIESIAC) of the current
// company (IDENT_FIR).  Returns after Esc.
void KSIEG(data::Session& session);
// OPER: the ledger entry screen of the working month.
void OPER(data::Session& session);

// The entry screens of the other booking items ("RYCZ", "KREJS", "KREJZ",
// "DOWEW") and the ledger imports ("JPKIMP_OPERS", "JPKIMP_PKPIR"), which
// their rooms register; an item without one shows that it is not
// available yet.
using ScreenRoutine = std::function<void(data::Session&)>;
void register_screen(std::string_view name, ScreenRoutine screen);

// The posting context from the program-wide variables: the current company
// (IDENT_FIR, ZRYCZALT, ZVAT, FIRMA_RODZNRKS, PZROZRZAPK), the working month
// MIESIAC and the settings (PARAM_ROK, PARAM_LP, PARAM_KSLP, PARAM_AUT),
// with the waits that show the program's notices.
Context program_context();
// LPSTART: with ordinals on, the current company's first ordinal
// (FIRMA.LICZBA) into the context; 1 when the company row cannot be read.
void LPSTART(data::Session& session, Context& ctx);

// The waits of a renumbering: the program's notices, Esc gives up.
Waits renumbering_waits();
// RIZUZI_PRZENUMERUJ with its progress lines on row 24 ("Trwa nadawanie
// liczby porządkowej księgi - proszę czekać..." and "... ewidencji ...",
// for one company "Trwa nadawanie liczby porządkowej - proszę czekać..."),
// PARAM_KSLP from the settings and, unless given, the program's waits.
Status renumber(const std::filesystem::path& folder, RenumberOptions options);
// Plugs "RIZUZI_PRZENUMERUJ" (every company) into the program's routine
// table.
void register_ordinal_routines();
// Plugs the catalogues of the company menu ("KONTR") and the flat-rate
// record's screens into the program's routine table and the booking menu.
void register_ledger_routines();
// KASYFISKALNE and EWIDENCJAZWROTOWPARAGONOW: the fiscal cash registers and
// the record of their receipt returns.
void register_cash_register_routines();
// ZBIORCZE: the daily sales statements of the working month.
void register_daily_routines();

}  // namespace tvx::ledger::ui
