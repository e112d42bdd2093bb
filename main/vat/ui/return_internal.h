// The pieces of the return's screens the dialogs and the information
// screen share.
#pragma once

#include <string>
#include <string_view>

#include "base/decimal.h"
#include "base/result.h"
#include "base/value.h"
#include "shell/table_access.h"
#include "vat/vat_return.h"

namespace tvx::vat::ui {

// Opens a table of the return in a work area of its own; a table that
// cannot be opened is told, naming it, and the answer is false.
bool open_table(std::string_view table, std::string_view index, shell::OpenTable& into,
                std::string_view index_set = {});
// The waits of the program's record locks.
RecordLock record_lock();
// The tax year.
int year_number();
std::string year_text();
// A row as a keyed record of its upper-case field names.
Record row_of(const dbf::Table& t);

// A failure told to the user (";" separates lines).
void report(const Error& e);
// Row 24 cleared and the hint written.
void hint(std::string_view text);

// The attachments of one call of the return.
struct Attachments {
    bool correction = false;
    bool ordzu = false;  // the justification is wanted
    std::string justification;
    Record vatzd;  // "rob", "PB", "P_10", "P_11"
};
// VAT_ZALACZNIKI19: the dialog of the attachments; `with_vatzd` offers VAT-ZD.
void VAT_ZALACZNIKI19(Attachments& a, bool with_vatzd, dbf::Table& vat7zd, int company, int month);
// VAT_ZD_EDYCJA: the VAT-ZD rows of the company-month in a list screen.
void VAT_ZD_EDYCJA(dbf::Table& vat7zd, std::string_view company_key, int month);
// DEKLVKWA: the overpayment of a "7D" quarter and whether it is credited.
void DEKLVKWA(Decimal& amount, std::string& credited);

// INFOV716 over the working values of the return.
void INFOV716(const Record& values, std::string_view kind, const ReturnPeriod& period);

}  // namespace tvx::vat::ui
