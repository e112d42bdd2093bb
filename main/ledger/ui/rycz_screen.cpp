// RYCZ: the flat-rate revenue record of the working month, one row at a
// time, with the keys of the ledger screen; the entry fills a RyczEntry
// and RYCZ_KSIEGUJ posts it.
#include <algorithm>
#include <functional>
#include <optional>

#include "base/codec.h"
#include "base/xbase.h"
#include "data/settings_vars.h"
#include "ledger/errors.h"
#include "ledger/record.h"
#include "ledger/ui/book_browse.h"
#include "ledger/ui/entry_helpers.h"
#include "ledger/ui/ledger_ui.h"
#include "ledger/ui/month_screens.h"
#include "ledger/ui/oper_internal.h"
#include "ledger/ui/record_ui.h"
#include "ledger/ui/catalogues.h"
#include "screen/get.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/doc_buffer.h"
#include "shell/list_browser.h"
#include "shell/messages.h"
#include "shell/say.h"
#include "shell/table_access.h"
#include "shell/working_month.h"

namespace tvx::ledger::ui {

namespace {

using namespace screen;

// Past the longest label: a 24-character one ends in column 66.
constexpr int kValueCol = 68;
// Eleven characters, columns 68 to 78, with a zero shown blank. The total is one digit wider and
// starts one column earlier, which keeps the decimal points in line.
constexpr std::string_view kAmountPicture = "@Z 99999999.99";

// The nine numbered revenue columns fill rows 7 to 15 from kFirstColumnRow, so the fixed rows have
// to start at 16.
constexpr int kDayRow = 3, kDateRow = 4, kTrescRow = 5, kNumberRow = 6, kFirstColumnRow = 7;
constexpr int kRyk08Row = 16, kTotalRow = 17, kUwagiRow = 18, kPaymentRow = 19;
constexpr int kDayCol = 60, kDateCol = 60, kTrescCol = 40, kNumberCol = 56, kUwagiCol = 12;

// " (5)  Wartość sprzedazy wg stawki 17.00% (wolne zawody)......"; a label
// too long for the dots is shown whole, never cut.
std::string column_label(int column, size_t slot) {
    const RateColumn c = program_rates()[slot];
    // Column 5 gives " (5)" and column 10 gives "(10)"; without a column number four blanks keep
    // the text aligned.
    const std::string head = column > 0 ? PADL("(" + std::to_string(column) + ")", 4) : std::string(4, ' ');
    const std::string named = "% (" + LOWER(c.label) + ")";
    // A rate is held as a fraction, so 0.17 prints as "17.00". The width counts characters, not
    // bytes, because Polish letters take several bytes in UTF-8: a 10-character name gets 15 dots,
    // a 30-character one gets none.
    return head + "  Wartość sprzedazy wg stawki " + STR(c.rate * Decimal(100), 5, 2) +
           PADR(named, std::max(25, static_cast<int>(utf8::length(named))), U'.');
}

// Slots 0 to 8 are columns 5 to 13 on rows 7 to 15; the optional tenth rate, slot 9, has its own
// row.
int row_of(size_t slot) { return slot < 9 ? kFirstColumnRow + static_cast<int>(slot) : kRyk08Row; }

// The flat-rate book on top of BookBrowse, whose hooks it overrides. open() draws the labels once
// and show_row() fills in the values of the current row. edit() prepares a RyczEntry, edit_entry()
// takes it through two groups of fields and RYCZ_KSIEGUJ posts it, so the table is not written
// from the fields themselves.
class RyczScreen : public BookBrowse {
public:
    using BookBrowse::BookBrowse;

private:
    dbf::Table& ewid() { return table(); }
    // The same setting decides on the tenth rate's label, its value and its entry field, so the
    // three appear together.
    bool with_ryk08() const { return data::STAW_K08W.get(); }

    // The book's parts.
    std::string_view kind() const override { return "rycz"; }
    Record document(const dbf::Table& row) const override { return RYCZ_POBIERZDOK(row); }
    bool edit(Start start, const Record* document) override;
    bool refused() override;
    Status deletion_refusal(Deletion kind) override { return record_deletion_refusal(m_books, kind); }
    Status erase(Deletion kind) override { return RYCZ_KASUJ(m_books, kind); }
    Status move_row(int direction) override { return RYCZ_PRZESUN(m_books, direction); }
    bool searches_contractor() const override { return false; }

    Result<bool> open() override;
    void draw_form();
    void show_entry(const RyczEntry& e);
    void show_total(const RyczEntry& e);
    void show_payment(const RyczEntry& e, bool register_row);
    void show_row() override;

    // The entry is taken by value, so an abandoned edit leaves the caller's data as it was.
    bool edit_entry(RyczEntry e, bool insert);
    bool first_group(RyczEntry& e, bool insert);
    bool second_group(RyczEntry& e);
    void help() override;

    // Once set, the guard of every field in the first group refuses entry, which ends the group.
    bool m_end_group = false;
    // Index of the field to go to next, -1 for none; the fields before it are skipped.
    int m_jump_to = -1;
};

// Clears rows 2 to 24, so values must be written after it.
void RyczScreen::draw_form() {
    Screen& s = current();
    s.clear(2, 0, 24, kCols - 1);
    say(1, 47, "[F1]-pomoc");
    say(kDayRow, 1, "(2)  Data wpisu (dzień)");
    say(kDateRow, 1, "(3)  Data uzyskania przychodu");
    say(kTrescRow, 1, "Opis zdarzenia");
    say(kNumberRow, 1, "(4)  Nr fakt/rach lub dziennego zestawienia sprzedaży");
    for (size_t i = 0; i < 9; ++i) say(row_of(i), 0, column_label(static_cast<int>(i) + 5, i));
    if (with_ryk08()) say(kRyk08Row, 0, column_label(0, 9));
    say(kTotalRow, 0, "(14)  OGÓŁEM PRZYCHÓD (5+6+7+8+9+10+11+12+13)");
    say(kUwagiRow, 0, "(15) Uwagi");
}

void RyczScreen::show_total(const RyczEntry& e) {
    Screen& s = current();
    s.write(kTotalRow, kValueCol - 1, TRANSFORM(revenue_sum(e), "@Z 999999999.99"), s.standard());
}

// A row that came from the sales register only points there. Otherwise "2" shows the part paid,
// "3" unpaid, and any other value, a blank one included, counts as paid.
void RyczScreen::show_payment(const RyczEntry& e, bool register_row) {
    Screen& s = current();
    s.clear(kPaymentRow, 0, kPaymentRow, kCols - 1);
    std::string text;
    if (register_row) text = "Informacja w Rejestrze Sprzedaży";
    else if (e.ZZAPLATA == "2") text = "Zapłacono " + ALLTRIM(TRANSFORM(e.ZKWOTA, "@E 99 999 999.99"));
    else if (e.ZZAPLATA == "3") text = "Niezapłacone";
    else text = "Zapłacone";
    say(kPaymentRow, 1, text);
}

void RyczScreen::show_entry(const RyczEntry& e) {
    Screen& s = current();
    const Attr a = s.standard();
    s.write(kDayRow, kDayCol, PADL(ALLTRIM(e.ZDZIEN), 2), a);
    s.write(kDateRow, kDateCol, DTOC(e.ZDATAPRZY), a);
    s.write(kTrescRow, kTrescCol, PADR(e.ZTRESC, 30), a);
    // The number can be longer than its place on the form; only its first 20 characters are shown
    // here.
    s.write(kNumberRow, kNumberCol, PADR(LEFT(e.ZNUMER, 20), 20), a);
    for (size_t i = 0; i < 9; ++i) s.write(row_of(i), kValueCol, TRANSFORM(e.amounts[i], kAmountPicture), a);
    if (with_ryk08()) s.write(kRyk08Row, kValueCol, TRANSFORM(e.amounts[9], kAmountPicture), a);
    show_total(e);
    s.write(kUwagiRow, kUwagiCol, PADR(LEFT(e.ZUWAGI, 40), 40), a);
}

// SAY1E: the current row with its ordinal and payment line.
void RyczScreen::show_row() {
    Screen& s = current();
    s.clear(2, 0, 2, kCols - 1);
    if (!in_month()) {
        // An empty entry overwrites the values left from the row shown before.
        show_entry(RyczEntry{});
        shell::show(kDayRow, kDayCol, "  ", s.standard());
        s.clear(kPaymentRow, 0, kPaymentRow, kCols - 1);
        s.clear(24, 0, 24, kCols - 1);
        center(24, "Brak pozycji w miesiącu - [Ins] wpisywanie, [Esc] wyjście");
        return;
    }
    const RyczEntry e = rycz_entry_from_record(RYCZ_POBIERZDOK(ewid()));
    show_entry(e);
    // Numbers with the reserved prefix "RS-" mark the rows whose payment is kept in the sales
    // register.
    show_payment(e, reserved_prefix(ewid().get("NUMER").text()) == "RS-");
    if (ctx().ordinals_on()) s.write(2, 1, "L.p.: " + STR(ewid().number("LP"), 5), s.standard());
    s.clear(24, 0, 24, kCols - 1);
}

Result<bool> RyczScreen::open() {
    draw_form();
    start_month();
    auto closed = month_closed(m_books, ctx().MIESIAC);
    // A closed month without rows offers nothing to view or enter, so the screen does not open.
    // With rows it opens for viewing, and a failed check of the closing does not prevent opening
    // either.
    if (closed.ok() && *closed && !in_month()) {
        message(kMsgClosedMonthEmpty);
        return false;
    }
    return true;
}

// The text from RYCZSYMBOLSYS is the reason the current row may not be touched here; an empty text
// lets the operation go on.
bool RyczScreen::refused() {
    const std::string_view m = RYCZSYMBOLSYS(ewid());
    if (!m.empty()) message(m, 4);
    return !m.empty();
}

bool RyczScreen::edit(Start start, const Record* document) {
    if (start == Start::Blank) return edit_entry(RyczEntry{}, true);
    // Only Start::Change rewrites the current row. Any other start inserts a new row prefilled
    // from the document handed in, or from the current row without one.
    return edit_entry(rycz_entry_from_record(document ? *document : RYCZ_POBIERZDOK(ewid())), start != Start::Change);
}

// Returns true only after a new row has been posted; a change, an abandoned entry and a refused
// month all give false.
bool RyczScreen::edit_entry(RyczEntry e, bool insert) {
    e.INS = insert;
    KTOROPER(insert);
    // Asked before any field opens, so that nothing is typed into a month that will not take it.
    if (ZAMSUM1(m_books, ctx().MIESIAC)) {
        mode_caption("");
        return false;
    }
    // Row 2 still holds the ordinal of the row shown before, which does not belong to the new one.
    if (insert) current().clear(2, 0, 2, kCols - 1);
    current().clear(24, 0, 24, kCols - 1);
    show_entry(e);
    show_payment(e, false);
    // Both lambdas work on the same e, so the posting sees what the fields left in it. Esc in the
    // first group skips the second one.
    const bool posted = post_entry(
        ewid(), insert, [&] { return first_group(e, insert) && second_group(e); },
        [&]() -> Status {
            auto r = RYCZ_KSIEGUJ(m_books, e);
            return r.ok() ? Status() : Status(r.error());
        });
    if (!posted) return false;
    show_row();
    return insert;
}

// Fields are numbered in the order they are added: 0 day, 1 date, 2 description, 3 number, from 4
// the amounts. The guards and the jump rely on these numbers, so a field added in between shifts
// them all.
bool RyczScreen::first_group(RyczEntry& e, bool insert) {
    // Both marks outlive a single entry; one left set would close fields of the next.
    m_end_group = false;
    m_jump_to = -1;
    GetList gets;
    // Wraps a field's own condition. With m_jump_to at 7, fields 4 to 6 refuse entry and field 7
    // opens and clears the mark, so that moving back up works again afterwards.
    auto guard = [this](int index, std::function<bool(Get&)> when = {}) {
        return [this, index, when](Get& g) {
            if (m_end_group) return false;
            if (m_jump_to >= 0) {
                if (index < m_jump_to) return false;
                m_jump_to = -1;
            }
            return !when || when(g);
        };
    };
    const int year = static_cast<int>(VAL(ctx().PARAM_ROK).to_int());
    const int month = ctx().MIESIAC.number();
    // (2) entry day: new rows only; blank is today.
    gets.add(
            kDayRow, kDayCol, [&e] { return Value(PADL(ALLTRIM(e.ZDZIEN), 2)); },
            [&e](const Value& v) { e.ZDZIEN = v.text(); }, "99")
        .when(guard(0, [insert](Get&) { return insert; }))
        .valid([&, year, month](Get& g) {
            // Only the day number is taken from today, while month and year are the working ones.
            // On the 31st with April as working month, the check below refuses the filled-in 31.
            if (ALLTRIM(e.ZDZIEN).empty()) e.ZDZIEN = std::to_string(Date::today().day());
            const int day = static_cast<int>(VAL(e.ZDZIEN).to_int());
            if (day < 1 || day > Date::days_in_month(year, month)) {
                e.ZDZIEN.clear();
                g.set_value(Value("  "));
                return false;
            }
            // Asked again for a new row, as the answer may have changed since the entry was
            // opened.
            if (ZAMSUM1(m_books, ctx().MIESIAC)) return false;
            // Stored right-aligned in two characters, so 5 becomes " 5".
            e.ZDZIEN = STR(Decimal(day), 2);
            g.set_value(Value(e.ZDZIEN));
            return true;
        });
    // (3) revenue date: blank is the entry day.
    gets.add(
            kDateRow, kDateCol, [&e] { return Value(e.ZDATAPRZY); }, [&e](const Value& v) { e.ZDATAPRZY = v.date(); })
        .when(guard(1))
        .valid([&, year, month](Get& g) {
            if (e.ZDATAPRZY.empty()) {
                // Built from the working year and month with the entry day: day 7 in March 2024
                // gives 7 March 2024.
                if (auto d = Date::from_ymd(year, month, static_cast<int>(VAL(e.ZDZIEN).to_int()))) e.ZDATAPRZY = *d;
                g.set_value(Value(e.ZDATAPRZY));
            }
            return true;
        });
    // The description: the picker when empty; its column is where the cursor
    // goes.  A picked description is shown and passed, so that what is typed
    // next goes to the number and not over it.
    std::string column;
    gets.add(
            kTrescRow, kTrescCol, [&e] { return Value(PADR(e.ZTRESC, 30)); },
            [&e](const Value& v) { e.ZTRESC = RTRIM(v.text()); }, std::string(30, 'X'))
        .when(guard(2, [this, &e, &column](Get& g) {
            // Returning false passes over the field once a description is picked; leaving the
            // picker without a choice opens the field for typing.
            if (ALLTRIM(e.ZTRESC).empty() && has_descriptions(m_books)) {
                if (auto t = TRESC_(m_books)) {
                    e.ZTRESC = RTRIM(t->get("TRESC").text());
                    column = ALLTRIM(t->get("KOLUMNA").text());
                    g.display();
                    return false;
                }
            }
            return true;
        }));
    // (4) number.
    gets.add(
            kNumberRow, kNumberCol, [&e] { return Value(PADR(e.ZNUMER, 100)); },
            [&e](const Value& v) { e.ZNUMER = RTRIM(v.text()); }, "@!S20")
        .when(guard(3))
        .valid([this, &e, &column, insert](Get&) {
            const std::string n = ALLTRIM(e.ZNUMER);
            // The two stock-taking symbols only bring up a notice here; whether the number is
            // accepted is decided by record_number_refusal below.
            if (n == kRemP) message(" Symbol zastrzezony dla remanentu początkowego ");
            if (n == kRemK) message(" Symbol zastrzezony dla remanentu końcowego ");
            const std::string refused = record_number_refusal(n);
            // A single blank refuses without a message, an empty text accepts, and any other text
            // is shown as the reason.
            if (refused == " ") return false;
            if (!refused.empty()) {
                message(refused, 4);
                return false;
            }
            // Stock-taking numbers are left out of this check. A changed row passes its own record
            // number, a new one 0, and the outcome does not hold the field back.
            if (!is_stock_taking(n))
                EWIDSPRAWDZNRDOK("EWID", ctx().IDENT_FIR, ctx().MIESIAC, n, insert ? 0 : ewid().recno());
            const int c = static_cast<int>(VAL(column).to_int());
            // Column c is slot c - 5, and slots start at field 4, so its field is c - 1: column 8
            // leads to field 7. Column 5 is the next field anyway, and an empty column reads as 0,
            // so neither needs a jump.
            if (c >= 6 && c <= 13) m_jump_to = c - 1;
            // Cleared so that coming back to the number does not jump a second time.
            column.clear();
            return true;
        });
    // The revenue columns; 5 to 11 end the group on a non-zero value with
    // Enter, which an amount typed to its last grosz waits for.
    const size_t count = with_ryk08() ? 10 : 9;
    for (size_t i = 0; i < count; ++i) {
        const int index = 4 + static_cast<int>(i);
        gets.add(
                row_of(i), kValueCol, [&e, i] { return Value(e.amounts[i]); },
                [&e, i](const Value& v) { e.amounts[i] = v.number(); }, std::string(kAmountPicture))
            .confirm()
            .when(guard(index))
            .valid([this, &e, i](Get&) {
                show_total(e);
                // Slots 0 to 6 are columns 5 to 11. Leaving with an arrow key, or with zero in the
                // field, goes on to the next column, so one entry can still hold several rates.
                if (i < 7 && !e.amounts[i].is_zero() && current().last_key() == K_ENTER) m_end_group = true;
                return true;
            });
    }
    ReadOptions options;
    options.page_keys_end = false;
    current().set_cursor_shape(CursorShape::Underline);
    return !read(gets, options).escaped;
}

// Runs after the amounts: the remarks, up to 200 characters scrolling in 40, then the payment. Esc
// at either gives up the whole entry.
bool RyczScreen::second_group(RyczEntry& e) {
    GetList gets;
    gets.add(
        kUwagiRow, kUwagiCol, [&e] { return Value(PADR(e.ZUWAGI, 200)); },
        [&e](const Value& v) { e.ZUWAGI = RTRIM(v.text()); }, "@S40");
    ReadOptions options;
    options.page_keys_end = false;
    if (read(gets, options).escaped) return false;
    // A stock-taking is not a sale to be paid, so the question is skipped and any payment carried
    // over by a copied or changed row is reset.
    if (is_stock_taking(e.ZNUMER)) {
        e.ZZAPLATA = "1";
        e.ZKWOTA = Decimal();
        return true;
    }
    // The choice starts from the entry's present payment kind; a blank one reads as 0.
    const auto paid = ZAPLACONO(static_cast<int>(VAL(e.ZZAPLATA).to_int()), "Zaplacono", kPaymentRow);
    if (!paid) return false;
    e.ZZAPLATA = paid->ZZAPLATA;
    e.ZKWOTA = paid->ZKWOTA;
    return true;
}

void RyczScreen::help() {
    shell::WYSWIETLPOMOC({"[PgUp/PgDn].............poprzednia/następna strona",
                          "[Home/End]..............pierwsza/ostatnia pozycja", "[Ins]...................wpisywanie",
                          "[M].....................modyfikacja pozycji", "[K].....................kopiowanie dokumentu",
                          "[Del]...................kasowanie pozycji", "[F5 ]...................kopiowanie do bufora",
                          "[Shift+F5]..............kopiowanie wsyst. do bufora",
                          "[F6 ]...................wstawianie z bufora", "[F9 ]...................szukanie złożone",
                          "[F10]...................szukanie dnia", "[Esc]...................wyjście"});
}

}  // namespace

void RYCZ(data::Session& session) {
    // The screen object lives for this one call and takes over the books, while the EWID table is
    // only borrowed by reference.
    run_book_screen(session, "EWID",
                    [&](Books books, dbf::Table& ewid) { (void)RyczScreen(session, std::move(books), ewid).run(); });
}

}  // namespace tvx::ledger::ui
