// The SAF-T runs of the monthly working menu and their dialogs: JPK_V7M /
// JPK_V7K from the declarations item and JPK_VAT from the register
// printouts.  A run collects (main/jpk), asks the few values the file
// needs, calls the writer and hands the text to the document store.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/result.h"
#include "jpk/books_saft.h"

namespace tvx::jpk::ui {

// What the runs of every room share (JPK_FA_ROB is the invoices'): the
// company as the ledger's SAF-T files need it, nothing (after saying why)
// for a company without its tax office; and a collector's or writer's
// failure as the runs tell it: the company's incomplete data in the message
// window, a table that could not be read with the runs' own notice.
std::optional<ledger::RecordCompany> saft_company(ledger::Books& books);
void report(const Error& e);

// JPK_V7_ROB: the JPK_V7 run of the working month; the choices stand at
// the menu position (row, col).
void JPK_V7_ROB(int row = 15, int col = 4);
// JPK_VAT_ROB: the JPK_VAT run of the working month.
void JPK_VAT_ROB();

// JPK_V7_POBIERZDANEAUT: the telephone, the e-mail (which must not be
// blank) and, when `correction` is given, whether the file is a
// correction; the company's TEL and EMAIL are proposed and written back.
// False for Esc.
bool JPK_V7_POBIERZDANEAUT(int top, int left, std::string& email, std::string& phone, bool* correction);
// JPK_VAT_POBIERZNRWER: the submission number (0 first filing) and the
// e-mail (saved in the company record); -1 for Esc.
int JPK_VAT_POBIERZNRWER(int top, int left, int proposed, std::string& email);

// JPKPKPIRPARAM: the JPK_PKPIR dialog (with the period "Dane za okres od"
// / "do" when `with_period`, else the working month's); false for Esc.
bool JPKPKPIRPARAM(PkpirPeriod& period, bool with_period = true);
// JPKPKPIRROB: JPK_PKPIR (2) of the ledger over the asked period.
void JPKPKPIRROB();
// JPK_EWP_ROB: JPK_EWP (3) of the flat-rate record's month, `data` as the
// record's printouts menu (EWID_DR16ROB) worked it out.
void JPK_EWP_ROB(const Record& data);
// VAT_INFOSUM: the VAT summary printout of the company's month (report 1
// "frf/infovats.frf", 2 "frf/infovat.frf"); nothing without register rows.
Status VAT_INFOSUM(int report_number, uint32_t company, int month);

// The SAF-T imports: JPKIMP_VATS (purpose 1 into the sales register, 2
// into the ledger), JPKIMP_VATZ (into the purchase register), JPKIMP_PKPIR
// (ledger rows into the ledger).
void JPKIMP_VATS(int purpose = 1);
void JPKIMP_VATZ();
void JPKIMP_PKPIR();

// Plugs "JPK_V7_ROB", "JPK_VAT_ROB", "JPKPKPIRROB", "JPK_EWP_ROB" and the imports into the program's
// routine table (and the ledger's import items into its screen table).
void register_jpk_routines();

}  // namespace tvx::jpk::ui
