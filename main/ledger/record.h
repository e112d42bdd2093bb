// The flat-rate revenue record (table EWID) of a flat-rate company: the
// entry record of one row, its posting with everything it moves (the
// description's running amount, the month totals, the ordinals), the
// deletions and the ordinal swap.  No screen: the record screen RYCZ fills
// a RyczEntry and calls RYCZ_KSIEGUJ.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/date.h"
#include "base/decimal.h"
#include "base/result.h"
#include "base/value.h"
#include "data/book_columns.h"
#include "ledger/books.h"
#include "ledger/ledger.h"

namespace tvx::ledger {

// The record field of a column 5 to 13 (data::kRecordColumns), "" for another.
std::string_view record_field(int column);

// One row of the record, as the screen and the callers fill it.
struct RyczEntry {
    bool INS = true;
    std::string ZDZIEN;  // entry day, "5" or " 5"
    Date ZDATAPRZY;      // revenue date; empty: year, month and entry day
    std::string ZNUMER;  // invoice, bill or daily statement number (100)
    std::string ZTRESC;  // description (30)
    // Revenue by field, in the order of data::kRecordColumns.
    std::array<Decimal, data::kRecordColumnCount> amounts{};
    std::string ZUWAGI;          // remarks (200)
    std::string ZZAPLATA = "1";  // "1" paid, "2" partly paid, "3" unpaid
    Decimal ZKWOTA;              // amount paid (state "2")

    Decimal& amount(std::string_view field);
    const Decimal& amount(std::string_view field) const;
};

// Column 14: the sum of every revenue field, RYK08 included.
Decimal revenue_sum(const RyczEntry& e);
Decimal revenue_sum(const dbf::Table& ewid);

// The refusal of a number typed into the record: a blank inside it, or a
// reserved prefix (its message); "" when it may be used.  "REM-P" and
// "REM-K" are accepted.
std::string record_number_refusal(std::string_view number);
// RYCZSYMBOLSYS's message for the current row (K and M), "" when it is the record's own.
std::string_view RYCZSYMBOLSYS(const dbf::Table& ewid);

// Posts one row of the working month (a new one, or the current EWID row
// when INS is false): the description's running amount, the month totals
// (stock-taking rows counted but not summed), the row and the ordinals, all
// in one transaction.  Returns the row's record number; EWID stands on it.
Result<uint32_t> RYCZ_KSIEGUJ(Books& books, const RyczEntry& entry);

// Del and "." of the screen, and Ctrl+Del (an "RS-" row whose register
// document no longer exists): refuses closed months and rows of other
// modules with their messages; removes the row with everything it moved.
Status RYCZ_KASUJ(Books& books, Deletion kind);
// The refusal either deletion would give for the current row.
Status record_deletion_refusal(Books& books, Deletion kind);

// Ctrl+PgUp / Ctrl+PgDn with row order "3": the current row exchanges its
// ordinal with the previous (-1) or next (+1) row of the same day.
Status RYCZ_PRZESUN(Books& books, int direction);

// RYCZ_POBIERZDOK: the current row as a document-buffer entry of kind "rycz".
Record RYCZ_POBIERZDOK(const dbf::Table& ewid);
// The entry prefilled from a buffer entry or a row (K, M, F6).
RyczEntry rycz_entry_from_record(const Record& document);

}  // namespace tvx::ledger
