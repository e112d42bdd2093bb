// Screen helpers every document entry screen of the room shares (the
// ledger, the registers, the flat-rate record): the mode caption, the
// closed-month test and the payment-control fields.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "base/result.h"
#include "base/value.h"
#include "ledger/books.h"
#include "shell/common.h"

namespace tvx::ledger::ui {

// Row 23: a spaced caption ("M O D Y F I K A C J A") centred over a frame
// of "■"; an empty text clears the row.
using shell::mode_caption;
// KTOROPER: "W P I S Y W A N I E" for a new document, else "M O D Y F I K A C J A".
void KTOROPER(bool INS);
// ZAMSUM1: true, after " Miesiąc jest zamknięty " on the bottom line, when
// the company's month is closed.
bool ZAMSUM1(Books& books, Month month);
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

// The searches of the entry screens (F10 and F9).
// F10: the day asked on the bottom line under the caption "S Z U K A N I E";
// nothing after Esc or a blank day.
std::optional<int> ask_day();
// F9: what the combined search looks for; a blank text matches any row.
struct SearchCriteria {
    std::string day, number, name, event, ordinal;
    // Day and ordinal equal, the texts contained in NUMER, NAZWA and TRESC
    // (letter case ignored).
    bool matches(const dbf::Table& row) const;
};
// The box "      Dzień:", "  Nr dowodu:", " Kontrahent:", "  Zdarzenie:" and,
// `with_ordinal`, "       L.p.:" (" Kontrahent:" only `with_contractor`);
// nothing after Esc or when all are blank (the caption is then cleared again).
std::optional<SearchCriteria> ask_search(bool with_ordinal, bool with_contractor = true);
// F9's first round, when a number is asked: the month's rows whose NUMER
// begins with it, sought in the book's number order (its tag named after the
// file with "2": DEL+FIRMA+MC+NUMER) instead of walking the month, so that a
// document found by its number is found at once in a month of any size.
// The second round walks the month for the other rows that match.
struct NumberRound {
    bool used = false;           // the table has the order and a number is asked
    std::string number;          // the number asked, trimmed
    std::vector<uint32_t> hits;  // the rows of the first round that match, in number order
    // A row the first round has already weighed.
    bool covers(const dbf::Table& row) const;
};
// The first round over the month `prefix` ("+" + company + month); the
// table's order comes back as it was.
Result<NumberRound> number_round(dbf::Table& table, std::string_view prefix, const SearchCriteria& wanted);
// A hit is shown: "[ Dalsze szukanie ]" (true) or "[ Koniec szukania ]".
bool search_further();
// The walk found no more: " KONIEC SZUKANIA " and the caption cleared.
void search_ended();

// The working month's rows of an entry screen's table: the key prefix
// "+" + company + month of its controlling order.
struct MonthRows {
    dbf::Table& table;
    std::string prefix;
    bool in() const;
};
// F10: the day asked and sought; past the month's last day its last row
// (the position stays when the month has no row).
void find_day(const MonthRows& rows);
// F9: the combined search over the month's rows (`with_contractor`: the
// ledger's name field too); `show` shows each hit.  The last hit stays.
void combined_search(const MonthRows& rows, bool with_contractor, const std::function<void()>& show);
// Shift+F5: after the question, every row of the month that is not another
// module's into the document buffer of `kind`; the count is told.
void all_to_buffer(const MonthRows& rows, std::string_view kind,
                   const std::function<Record(const dbf::Table&)>& document);
// The entry of one document: `fields` until they are confirmed (false:
// Esc), then `post`; a posting refused shows why and opens the fields
// again, so nothing typed is lost.  The caption is cleared at the end; the
// table stands where it stood after Esc, on the changed row otherwise.
// True when posted.
bool post_entry(dbf::Table& table, bool insert, const std::function<bool()>& fields,
                const std::function<Status()>& post);
// Del, "." and Ctrl+Del: the refusal's message, or the question and the
// deletion (its error shown); afterwards a row of the month is current.
void delete_row(const MonthRows& rows, const std::function<Status()>& refusal, const std::function<Status()>& remove);

}  // namespace tvx::ledger::ui
