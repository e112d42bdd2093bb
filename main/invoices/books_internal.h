// Helpers the room's postings share (private to the room): numbering under
// the company's lock, the next REC_NO, the lines of a document, a row as a
// keyed record.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "base/result.h"
#include "base/value.h"
#include "invoices/invoices.h"
#include "ledger/register_books.h"

namespace tvx::invoices::detail {

// A day as the tables keep it (" 5").
std::string day_key(std::string_view day);
// The date of a day of a month of the tax year (empty when there is none).
Date document_date(const ledger::PostingState& s, Month month, std::string_view day);
// A numeric field of the current row as a whole number.
int int_of(const dbf::Table& t, std::string_view field);
// The company's FIRMA row locked inside the transaction.
Status lock_company(InvoiceBooks& b);
// True when a live document of the company has that kind and number in
// `headers` (its order on DEL + FIRMA + RACH + STR(NUMER, 5)).
Result<bool> number_taken(InvoiceBooks& b, dbf::Table& headers, std::string_view order, std::string_view rach,
                          int number);
// The next REC_NO of `headers`: the highest + 1, under the table lock.
Result<int> next_rec_no(InvoiceBooks& b, dbf::Table& headers, std::string_view rec_order);
// The live line rows of a document, in their order.
Result<std::vector<uint32_t>> line_rows(dbf::Table& lines, std::string_view order, int rec_no);
// The lines written over the stored ones: extra stored lines get DEL "-",
// missing ones are added.
Status write_lines(InvoiceBooks& b, dbf::Table& lines, std::string_view order, int rec_no,
                   const std::vector<ledger::Fields>& rows);
// The current row as a keyed record, texts trimmed on the right.
Record row_record(const dbf::Table& t);

}  // namespace tvx::invoices::detail
