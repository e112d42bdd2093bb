// Pieces the two register postings share (private to the room).
#pragma once

#include <string>
#include <string_view>

#include "base/decimal.h"
#include "base/result.h"
#include "base/xbase.h"
#include "ledger/register_books.h"

namespace tvx::ledger::detail {

// The value as an N(width, decimals) field writes it, or an error naming it.
Status amount_fits(const Decimal& v, std::string_view field, int width = 11, int decimals = 2);
// A text that the field would cut is refused rather than stored cut.
Status text_fits(std::string_view text, std::string_view what, int width);

// " Miesiąc jest zamknięty " naming the month, for postings that reach a
// month other than the one on the screen.
Error closed_month(std::string_view month, std::string_view what);

// The document date: the tax year, `month` and `day`.
Date document_date(const PostingState& s, std::string_view month, std::string_view day);

inline std::string day_key(std::string_view day) { return PADL(ALLTRIM(day), 2); }
inline std::string trimmed_column(std::string_view c) { return ALLTRIM(c); }

}  // namespace tvx::ledger::detail
