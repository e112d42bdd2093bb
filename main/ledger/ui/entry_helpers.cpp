/*
 * Carries the parts of an entry screen that do not depend on the kind of document: captions, field
 * checks, searches, copying to the buffer, and the frame around posting and deleting. The screens
 * pass in what differs as callbacks, and MonthRows tells which rows belong to the working month.
 * The helpers share the table's current position and its order with the calling screen, so they
 * save and restore them around their walks. The combined search runs in two rounds, first by
 * document number and then over the month, without showing a row twice.
 */
#include "ledger/ui/entry_helpers.h"

#include "base/codec.h"
#include "base/xbase.h"
#include "ledger/errors.h"
#include "ledger/ledger.h"
#include "shell/doc_buffer.h"
#include "ledger/ui/oper_internal.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/drawing.h"
#include "shell/error_handler.h"
#include "shell/menu.h"
#include "shell/messages.h"
#include "shell/screen_guards.h"
#include "screen/get.h"

namespace tvx::ledger::ui {

namespace {
constexpr std::string_view kControlHint = "Wpisz: T-kontroluj stan zapłat, N-nie kontroluj stanu zapłat";
}

void KTOROPER(bool INS) { mode_caption(INS ? "W P I S Y W A N I E" : "M O D Y F I K A C J A"); }

bool ZAMSUM1(Books& books, Month month) {
    auto closed = month_closed(books, month);
    if (!closed.ok()) {
        shell::report_read_error(closed.error());
        return false;
    }
    if (!*closed) return false;
    shell::KOM(3, 0, kMsgClosedMonth);
    return true;
}

bool WROZRGET() {
    screen::current().clear(24, 0, 24, screen::kCols - 1);
    center(24, kControlHint);
    return true;
}

// The hint disappears once the letter is accepted and comes back when it is refused, so it stays
// visible as long as an answer is needed.
bool VROZRGET(std::string_view value, int row, int col) {
    if (shell::VALIDTAKNIE(value, row, col)) {
        screen::current().clear(24, 0, 24, screen::kCols - 1);
        return true;
    }
    WROZRGET();
    return false;
}

Date WZAP_DAT(const Date& document, int term) { return document.add_days(term); }

// The inverse of WZAP_DAT: 3 May to 17 May gives 14. A due date before the document gives a
// negative term and is refused, as is a term of 1000 days.
std::optional<int> VZAP_DAT(const Date& document, const Date& due) {
    const int term = due - document;
    if (term < 0 || term > 999) return std::nullopt;
    return term;
}

// The number is returned without a check against the month's length; find_day() copes with a day
// that has no rows. The caption is cleared after Esc too.
std::optional<int> ask_day() {
    screen::Screen& s = screen::current();
    mode_caption("S Z U K A N I E");
    s.clear(24, 0, 24, screen::kCols - 1);
    say(24, 30, "Dzień:");
    std::string day = "  ";
    screen::GetList gets;
    gets.add(
        24, 37, [&day] { return Value(day); }, [&day](const Value& v) { day = v.text(); }, "99");
    const screen::ReadResult r = screen::read(gets);
    s.clear(24, 0, 24, screen::kCols - 1);
    mode_caption("");
    if (r.escaped || ALLTRIM(day).empty()) return std::nullopt;
    return static_cast<int>(VAL(day).to_int());
}

// All filled criteria must hold together. Day and ordinal are compared as numbers, so " 5" equals
// "5".
bool SearchCriteria::matches(const dbf::Table& o) const {
    auto contains = [](const std::string& field, const std::string& wanted) {
        return wanted.empty() || UPPER(field).find(UPPER(wanted)) != std::string::npos;
    };
    if (!ALLTRIM(day).empty() && VAL(o.text("DZIEN")) != VAL(day)) return false;
    if (!contains(o.text("NUMER"), ALLTRIM(number)) || !contains(o.text("NAZWA"), ALLTRIM(name)) ||
        !contains(o.text("TRESC"), ALLTRIM(event)))
        return false;
    return ALLTRIM(ordinal).empty() || o.number("LP") == VAL(ordinal);
}

// When criteria are returned the caption stays on, because the search is still running; the code
// that ends the search clears it.
std::optional<SearchCriteria> ask_search(bool with_ordinal, bool with_contractor) {
    screen::Screen& s = screen::current();
    mode_caption("S Z U K A N I E");
    shell::ScopedRegion saved(8, 15, 15, 64);
    s.box(8, 15, 15, 64, std::string(screen::kBoxSingle) + " ");
    // The blanks set the width of each field, for instance 20 characters for the number.
    SearchCriteria c{"  ", std::string(20, ' '), std::string(30, ' '), std::string(30, ' '), "     "};
    screen::GetList gets;
    auto field = [&](int row, std::string_view label, std::string& v, const std::string& pic) {
        say(row, 17, label);
        gets.add(
            row, 30, [&v] { return Value(v); }, [&v](const Value& x) { v = x.text(); }, pic);
    };
    // The row is counted on as fields are added, so a field left out leaves no gap in the box.
    int row = 9;
    field(row++, "      Dzień:", c.day, "99");
    field(row++, "  Nr dowodu:", c.number, "@! " + std::string(20, 'X'));
    if (with_contractor) field(row++, " Kontrahent:", c.name, "@! " + std::string(30, 'X'));
    field(row++, "  Zdarzenie:", c.event, std::string(30, 'X'));
    if (with_ordinal) field(row++, "       L.p.:", c.ordinal, "99999");
    const screen::ReadResult r = screen::read(gets);
    saved.restore();
    if (r.escaped || (ALLTRIM(c.day).empty() && ALLTRIM(c.number).empty() && ALLTRIM(c.name).empty() &&
                      ALLTRIM(c.event).empty() && ALLTRIM(c.ordinal).empty())) {
        mode_caption("");
        return std::nullopt;
    }
    return c;
}

// Any answer but the first, leaving the menu included, ends the search.
bool search_further() {
    const int choice = shell::MENU({{24, 15, "[ Dalsze szukanie ]"}, {24, 45, "[ Koniec szukania ]"}});
    screen::current().clear(24, 0, 24, screen::kCols - 1);
    return choice == 1;
}

void search_ended() {
    shell::KOM(2, 0, " KONIEC SZUKANIA ");
    mode_caption("");
}

// At either end of the table there is no row to test. The prefix is converted from UTF-8 because
// the key holds the table's own bytes.
bool MonthRows::in() const {
    if (table.eof() || table.bof()) return false;
    const std::string raw = from_utf8(prefix);
    return table.current_key().compare(0, raw.size(), raw) == 0;
}

void find_day(const MonthRows& rows) {
    const auto day = ask_day();
    if (!day) return;
    dbf::Table& t = rows.table;
    const uint32_t here = t.recno();
    (void)t.seek(rows.prefix + STR(Decimal(*day), 2), true);
    // With day 20 as the month's last and 25 asked, the first seek lands outside the month. The
    // second seeks a mark sorting after the digits, and one step back gives the last row of day
    // 20. If that is outside too, the month is empty and the old position returns.
    if (!rows.in()) {
        // Past the month's last day: its last row.
        (void)t.seek(rows.prefix + "■", true);
        (void)t.skip(-1);
        if (!rows.in()) (void)t.go_to(here);
    }
}

bool NumberRound::covers(const dbf::Table& row) const {
    return used && row.text("NUMER").compare(0, number.size(), number) == 0;
}

// With no number asked, or no number order on the table, the result has `used` false and no hits;
// covers() then answers false and the month walk weighs all rows itself.
Result<NumberRound> number_round(dbf::Table& t, std::string_view prefix, const SearchCriteria& wanted) {
    NumberRound round;
    round.number = ALLTRIM(wanted.number);
    if (round.number.empty()) return round;
    const int order = t.order();
    // The order is named after the file: a table file "ABC" has "ABC2".
    if (!t.set_order(t.path().stem().string() + "2").ok()) {
        (void)t.set_order(order);
        return round;
    }
    round.used = true;
    // The walk is limited to numbers beginning with the one asked, and the other criteria are
    // tested on each row. Record numbers are collected rather than shown at once, because the
    // screen needs its own order back before it draws.
    const Status walked = dbf::for_each_row(t, std::string(prefix) + round.number, [&](dbf::Table&) {
        if (wanted.matches(t)) round.hits.push_back(t.recno());
    });
    // The order is restored before either error is returned, so a failed walk does not leave the
    // table in number order.
    const Status back = t.set_order(order);
    if (!walked.ok()) return walked.error();
    if (!back.ok()) return back.error();
    return round;
}

// Shows the matching rows one by one, asking after each whether to go on. Stopping leaves the
// table on the row shown. Running to the end, or an error, leaves it on the last hit, or on the
// starting row when nothing was found.
void combined_search(const MonthRows& rows, bool with_contractor, const std::function<void()>& show) {
    const auto wanted = ask_search(true, with_contractor);
    if (!wanted) return;
    dbf::Table& t = rows.table;
    const uint32_t here = t.recno();
    uint32_t last_hit = 0;
    bool stopped = false;
    auto hit = [&] {
        last_hit = t.recno();
        show();
        stopped = !search_further();
        return stopped;
    };
    const Result<NumberRound> first = number_round(t, rows.prefix, *wanted);
    Status walked = first.ok() ? Status() : Status(first.error());
    // `first` holds hits only when it succeeded, so walked.ok() has to be tested before they are
    // touched.
    for (size_t i = 0; walked.ok() && !stopped && i < first->hits.size(); ++i) {
        walked = t.go_to(first->hits[i]);
        if (walked.ok()) hit();
    }
    if (walked.ok() && !stopped)
        walked = dbf::for_each_row(t, rows.prefix, [&](dbf::Table&) {
            // Rows weighed in the first round are passed over. For number "12", "12/A" belongs to
            // the first round, while "A12" contains the number without beginning with it and turns
            // up here.
            if (first->covers(t) || !wanted->matches(t)) return dbf::Walk::Next;
            return hit() ? dbf::Walk::Stop : dbf::Walk::Next;
        });
    if (stopped) {
        mode_caption("");
        return;
    }
    if (!walked.ok()) shell::report_read_error(walked.error());
    else search_ended();
    (void)t.go_to(last_hit ? last_hit : here);
}

void all_to_buffer(const MonthRows& rows, std::string_view kind,
                   const std::function<Record(const dbf::Table&)>& document) {
    if (!shell::TNESC("Czy skopiować wszytkie dokumenty do bufora? (Tak/Nie)")) return;
    dbf::Table& t = rows.table;
    const uint32_t here = t.recno();
    int count = 0;
    // The count grows only for rows stored. If the walk fails, the error replaces the count, and
    // documents already stored stay in the buffer.
    const Status walked = dbf::for_each_row(t, rows.prefix, [&](dbf::Table&) {
        if (DOCSYS(t)) return;
        shell::store_in_buffer(kind, document(t));
        ++count;
    });
    (void)t.go_to(here);
    if (!walked.ok()) return shell::report_read_error(walked.error());
    shell::KOM(2, 0, "Skopiowano " + std::to_string(count) + " dokumentów");
}

// The position is saved first because `fields` and `post` may move the table. An empty table or
// its end gives a record number one past the last, hence the comparison with reccount() before
// going back.
bool post_entry(dbf::Table& t, bool insert, const std::function<bool()>& fields, const std::function<Status()>& post) {
    const uint32_t here = t.recno();
    for (;;) {
        if (!fields()) {
            mode_caption("");
            if (here <= t.reccount()) (void)t.go_to(here);
            return false;
        }
        // A change must be posted to the row it was opened on, wherever the fields have left the
        // table.
        if (!insert) (void)t.go_to(here);
        Status posted = post();
        if (posted.ok()) break;
        shell::KOMUN(posted.error().message);
        if (here <= t.reccount()) (void)t.go_to(here);
        // The caption is set again for the next round of fields, after the error message.
        KTOROPER(insert);
    }
    mode_caption("");
    return true;
}

// The refusal is tested before the question, so the user is not asked to confirm a deletion that
// cannot be done.
void delete_row(const MonthRows& rows, const std::function<Status()>& refusal, const std::function<Status()>& remove) {
    if (Status refused = refusal(); !refused.ok()) {
        shell::KOM(3, 0, refused.error().message);
        return;
    }
    mode_caption("K A S O W A N I E");
    const bool yes = shell::TNESC("   Czy skasować? (T/N)   ");
    mode_caption("");
    if (!yes) return;
    if (Status s = remove(); !s.ok()) shell::KOM(3, 0, s.error().message);
    // After the deletion the table may stand outside the month; the seek then goes to the month's
    // first row.
    if (!rows.in()) (void)rows.table.seek(rows.prefix, true);
}

}  // namespace tvx::ledger::ui
