// Screen helpers every document entry screen of the room shares (the
// ledger, the registers, the flat-rate record): the mode caption, the
// closed-month test and the payment-control fields.
#pragma once

#include <optional>
#include <string_view>

#include "base/date.h"
#include "ledger/books.h"

namespace tvx::ledger::ui {

// Row 23: a spaced caption ("M O D Y F I K A C J A") centred over a frame
// of "■"; an empty text clears the row.
void mode_caption(std::string_view text);
// KTOROPER: "W P I S Y W A N I E" for a new document, else "M O D Y F I K A C J A".
void KTOROPER(bool INS);
// ZAMSUM1: true, after " Miesiąc jest zamknięty " on the bottom line, when
// the company's month is closed.
bool ZAMSUM1(Books& books, std::string_view month);
// WROZRGET: the payment-control hint on the bottom line; true.
bool WROZRGET();
// VROZRGET: "T" or "N", completed on screen to "Tak"/"Nie" after the letter
// at (row, col); another value shows the hint again and is refused.
bool VROZRGET(std::string_view value, int row, int col);
// WZAP_DAT: the due date of the document date and the term in days.
Date WZAP_DAT(const Date& document, int term);
// VZAP_DAT: the term from the document date to the due date; nothing when
// it does not fit the term's three digits (0 to 999).
std::optional<int> VZAP_DAT(const Date& document, const Date& due);

}  // namespace tvx::ledger::ui
