// The ledger entry screen OPER: one document of the working month at a time,
// the keys of the ledger screen, and the two entry groups that fill the
// entry record before OPER_KSIEGUJ posts it.
#include <functional>
#include <optional>

#include "base/codec.h"
#include "base/helpers.h"
#include "base/xbase.h"
#include "data/settings_vars.h"
#include "ledger/ledger.h"
#include "ledger/ui/book_browse.h"
#include "ledger/ui/entry_helpers.h"
#include "ledger/ui/ledger_ui.h"
#include "ledger/ui/month_screens.h"
#include "ledger/ui/oper_internal.h"
#include "ledger/ui/contractors.h"
#include "ledger/ui/catalogues.h"
#include "screen/get.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/doc_buffer.h"
#include "shell/drawing.h"
#include "shell/error_handler.h"
#include "shell/list_browser.h"
#include "shell/menu.h"
#include "shell/messages.h"
#include "shell/say.h"
#include "shell/screen_guards.h"
#include "shell/table_access.h"
#include "shell/working_month.h"

namespace tvx::ledger::ui {
namespace {

using namespace screen;

// All the amounts of the form share this column, so one constant places both their display and
// their entry fields.
constexpr int kValueCol = 62;
// @Z shows a zero as blanks, which keeps empty columns of the document empty on the screen.
constexpr std::string_view kAmountPicture = "@Z 99999999.99";

// @! turns what is typed into capitals; plain_template leaves the letters as they are and serves
// the description and the notes.
std::string text_template(int width) { return "@! " + std::string(static_cast<size_t>(width), 'X'); }
std::string plain_template(int width) { return std::string(static_cast<size_t>(width), 'X'); }

// The labels of the form, with the rows the values stand on.
struct Label {
    int row, col;
    std::string_view text;
};
// These positions are written out by hand. Values are placed by the constants and the amount table
// below, so moving a label means moving its value there as well.
constexpr Label kLabels[] = {
    {3, 1, "(2) Dzień miesiąca"},
    {4, 1, "(3) Nr dowodu księgowego"},
    {5, 1, "Kontrahent:   NIP"},
    {6, 12, "nazwa"},
    {7, 12, "adres"},
    {8, 1, "(6) Opis zdarzenia gospodarczego"},
    {9, 1, "(7) Wartość sprzedanych towarów i usług"},
    {10, 1, "(8) Pozostałe przychody"},
    {11, 1, "(10) Zakup towarów handlowych i materiałów wg cen zakupu"},
    {12, 1, "(11) Koszty uboczne zakupu"},
    {13, 30, "RAZEM ZAKUPY"},
    {14, 1, "(12) Wynagrodzenia w gotówce i w naturze"},
    {15, 1, "(13) Pozostałe wydatki"},
    {16, 30, "(14) RAZEM KOSZTY"},
    {17, 1, "(15)"},
    {18, 1, "(16) Opis kosztu działalności badawczej"},
    {19, 1, "(16) Wartość kosztu działalności badawczej"},
    {20, 1, "(17) Uwagi"},
    {20, 30, "Kontrola zapłat:"},
    {20, 53, "Termin:"},
    {20, 65, "dni"},
    {21, 1, "Data płatności:"},
    {21, 30, "Zapłacono:"},
};

// Where each value of the entry record stands.
constexpr int kDayRow = 3, kDayCol = 44;
constexpr int kNumberRow = 4, kNumberCol = 26;
constexpr int kNipRow = 5, kNipCol = 19;
constexpr int kNameRow = 6, kTextCol = 19;
constexpr int kAddressRow = 7;
constexpr int kTrescRow = 8, kTrescCol = 35;
constexpr int kK16OpisRow = 18, kK16OpisCol = 42;
constexpr int kUwagiRow = 20, kUwagiCol = 12;
constexpr int kControlCol = 47, kTermCol = 61;
constexpr int kDueRow = 21, kDueCol = 17, kPaidCol = 41;

// The amount fields of the first group in screen order, with their ledger
// column.
struct AmountField {
    int column;
    int row;
    Decimal OperEntry::*member;
};
// The order counts as well as the rows: amount_gets numbers the fields from 6 in this order,
// column 7 being 6 and column 15 being 12, and the jumps in description_left rely on those
// numbers.
const AmountField kAmounts[] = {
    {7, 9, &OperEntry::ZWYR_TOW},   {8, 10, &OperEntry::ZUSLUGI},    {10, 11, &OperEntry::ZZAKUP},
    {11, 12, &OperEntry::ZUBOCZNE}, {12, 14, &OperEntry::ZWYNAGR_G}, {13, 15, &OperEntry::ZWYDATKI},
    {15, 17, &OperEntry::ZPUSTA},
};

Value text_value(const std::string& s, int width) { return Value(PADR(s, width)); }

// A text field of the entry, shown padded to `width`, taken back trimmed.
std::pair<Get::Getter, Get::Setter> text_of(OperEntry& e, std::string OperEntry::*m, int width) {
    // Both functions keep a reference to the entry, so it must outlive the list of fields that
    // uses them. Padding gives the field room to type; trimming keeps those blanks out of the
    // entry.
    return {[&e, m, width] { return text_value(e.*m, width); }, [&e, m](const Value& v) { e.*m = RTRIM(v.text()); }};
}

// The ledger's side of the common book browser: BookBrowse works with the rows and calls these
// overrides to draw a row, edit, delete or move it. Editing goes from edit to edit_document, which
// runs the two groups of fields and then posts. One object serves many documents in turn, so the
// entry state at the end of the class is set afresh by first_group.
class OperScreen : public BookBrowse {
public:
    using BookBrowse::BookBrowse;

private:
    dbf::Table& oper() { return table(); }
    bool month_closed();

    // The book's parts.
    std::string_view kind() const override { return "oper"; }
    Record document(const dbf::Table& row) const override { return OPER_POBIERZDOK(row); }
    bool edit(Start start, const Record* document) override;
    bool refused() override { return reserved_refused(); }
    Status deletion_refusal(Deletion kind) override { return ledger::deletion_refusal(m_books, kind); }
    // Del removes through OPER_KASUJ; the other kind of deletion has its own operation.
    Status erase(Deletion kind) override { return kind == Deletion::Del ? OPER_KASUJ(m_books) : OPER_KASUJRZ(m_books); }
    Status move_row(int direction) override { return OPER_PRZESUN(m_books, direction); }
    bool searches_contractor() const override { return true; }

    // Drawing.
    Result<bool> open() override;
    void draw_form();
    void show_row() override;
    void show_entry(const OperEntry& e);
    void show_totals(const OperEntry& e);
    void caption(std::string_view text);
    void hint(std::string_view text);

    // Keys.
    bool own_key(int key, bool on_row) override;
    bool edit_document(OperEntry e, bool insert);
    bool first_group(OperEntry& e, bool insert);
    Get::Check entry_guard(int index, bool fuel, Get::Check when = {});
    void day_get(GetList& gets, OperEntry& e, bool insert);
    void number_get(GetList& gets, OperEntry& e, bool insert);
    void contractor_gets(GetList& gets, OperEntry& e, bool insert, const std::string& original_nip);
    void description_get(GetList& gets, OperEntry& e, std::string& column);
    // Where the cursor goes after the description: its catalogue column, or
    // the stock-taking value.
    void description_left(const OperEntry& e, std::string& column);
    void amount_gets(GetList& gets, OperEntry& e);
    bool second_group(OperEntry& e);
    void change_sum();
    void ift2();
    void wartzus();
    void import_menu();
    void help() override;

    // Entry state of the first group.
    bool m_end_group = false;
    // The index of the field the cursor is to reach, or -1 for none. Fields with a lower index
    // refuse entry until it is reached.
    int m_jump_to = -1;
    // Set when the contractor came from the catalogue, so that its name and address are passed
    // over.
    bool m_skip_name = false, m_skip_address = false;
    // Two keys, as P and p are separate codes. They are optional so that entry_guard can drop them
    // and set them again from field to field.
    std::optional<ScopedKey> m_fuel_upper, m_fuel_lower;
};

// A month without a totals row counts as open, and so does one whose row cannot be read, after the
// error has been reported.
bool OperScreen::month_closed() {
    auto sm = m_books.suma_mc();
    Status sought = sm.ok() ? (*sm)->seek(month_key()) : Status(sm.error());
    if (!sought.ok()) {
        shell::report_read_error(sought.error());
        return false;
    }
    return (*sm)->found() && (*sm)->logical("ZAMEK");
}

void OperScreen::caption(std::string_view text) { mode_caption(text); }

// The whole row is cleared first, or the end of a longer text would remain beside a shorter one.
void OperScreen::hint(std::string_view text) {
    Screen& s = current();
    s.clear(24, 0, 24, kCols - 1);
    center(24, text);
}

// Clears from row 2 down, so whatever stands on the top rows stays, and draws labels without
// values; a caller that needs them shows a row or an entry afterwards.
void OperScreen::draw_form() {
    Screen& s = current();
    s.clear(2, 0, 24, kCols - 1);
    say(1, 47, "[F1]-pomoc");
    for (const Label& l : kLabels) say(l.row, l.col, l.text);
}

// Called for a whole entry and again after each amount is typed, so the sums follow the typing.
// Two full columns, 99999999.99 twice, make 199999999.98, hence nine digits before the point.
// Without @Z an empty sum shows as 0.00.
void OperScreen::show_totals(const OperEntry& e) {
    Screen& s = current();
    // Two full columns add up to one digit more than a column holds.
    s.write(13, kValueCol, TRANSFORM(e.ZZAKUP + e.ZUBOCZNE, "999999999.99"), s.standard());
    s.write(16, kValueCol, TRANSFORM(e.ZWYNAGR_G + e.ZWYDATKI, "999999999.99"), s.standard());
}

// Writes the values where the entry fields will stand, so browsing and typing look alike. It takes
// an entry and not a table row, which lets it show a copy or a document from the buffer before
// that is posted.
void OperScreen::show_entry(const OperEntry& e) {
    Screen& s = current();
    const Attr a = s.standard();
    s.write(kDayRow, kDayCol, PADL(ALLTRIM(e.ZDZIEN), 2), a);
    s.write(kNumberRow, kNumberCol, PADR(e.ZNUMER, 40), a);
    s.write(kNipRow, kNipCol, PADR(e.ZNR_IDENT, 30), a);
    s.write(kNameRow, kTextCol, PADR(e.ZNAZWA, 52), a);
    s.write(kAddressRow, kTextCol, PADR(e.ZADRES, 52), a);
    s.write(kTrescRow, kTrescCol, PADR(e.ZTRESC, 30), a);
    for (const AmountField& f : kAmounts) s.write(f.row, kValueCol, TRANSFORM(e.*f.member, kAmountPicture), a);
    show_totals(e);
    s.write(kK16OpisRow, kK16OpisCol, PADR(e.ZK16OPIS, 30), a);
    s.write(19, kValueCol, TRANSFORM(e.ZK16WART, kAmountPicture), a);
    s.write(kUwagiRow, kUwagiCol, PADR(e.ZUWAGI, 14), a);
    // The stored letter is completed to a word: "T" gives "Tak" and "N" gives "Nie".
    s.write(kUwagiRow, kControlCol, PADR(e.ZROZRZAPK, 1) + (e.ZROZRZAPK == "T" ? "ak" : "ie"), a);
    s.write(kUwagiRow, kTermCol, STR(Decimal(e.ZZAP_TER), 3), a);
    s.write(kDueRow, kDueCol, DTOC(e.ZZAP_DAT), a);
    s.write(kDueRow, kPaidCol, TRANSFORM(e.ZZAP_WART, kAmountPicture), a);
}

// SAY1: the current row, with its ordinal, IFT-2R mark and health income.
void OperScreen::show_row() {
    Screen& s = current();
    // The marks on this row are written only when the document has them, so those of the previous
    // document must go first.
    s.clear(2, 0, 2, kCols - 1);
    if (!in_month()) {
        // An empty entry wipes the values of the document shown before, for instance after the
        // month's last one was deleted.
        show_entry(OperEntry{});
        shell::show(kDayRow, kDayCol, "  ", s.standard());
        hint("Brak dokumentów w miesiącu - [Ins] dopisanie dokumentu, [Esc] wyjście");
        return;
    }
    dbf::Table& o = oper();
    show_entry(entry_from_row(o));
    if (ctx().ordinals_on()) s.write(2, 1, "L.p.: " + STR(o.number("LP"), 5), s.standard());
    if (!o.number("WARTZUS").is_zero())
        say(2, 20, "(przychód do ZUS: " + TRANSFORM(o.number("WARTZUS"), "99999999.99") + ")");
    if (o.text("IFT2") == "T") s.write(2, 64, "IFT-2 (" + ALLTRIM(o.text("IFT2SEK")) + ")", s.standard());
    // Removes the hint of the empty month once there is a row to show.
    s.clear(24, 0, 24, kCols - 1);
}

Result<bool> OperScreen::open() {
    draw_form();
    // Checked after the form is drawn, so the notice appears over it; the false answer refuses the
    // opening.
    if (month_closed()) {
        message(kMsgClosedMonth);
        return false;
    }
    start_month();
    return true;
}

bool OperScreen::edit(Start start, const Record* document) {
    if (start == Start::Blank) return edit_document(OperEntry{}, true);
    // Without a document from outside, the current row is the source. Every start but Change makes
    // a new document, so a copy takes the row's values and is posted as an insertion.
    return edit_document(document ? entry_from_record(*document) : entry_from_row(oper()), start != Start::Change);
}

bool OperScreen::own_key(int key, bool on_row) {
    switch (key) {
        case K_CTRL_F10: {
            // No reserved_refused here, unlike the keys below: change_sum works on documents with
            // reserved numbers and tests the prefix itself. The claim on the row lasts until the
            // dialog has ended.
            shell::EditClaim lock(oper());
            if (lock.held()) change_sum();
            return true;
        }
        case 'F':
        case 'f': {
            // Refused before the row is claimed, so a reserved document is not held for a dialog
            // that will not open.
            if (reserved_refused()) return true;
            shell::EditClaim lock(oper());
            if (lock.held()) ift2();
            return true;
        }
        case 'S':
        case 's': {
            if (reserved_refused()) return true;
            shell::EditClaim lock(oper());
            if (lock.held()) wartzus();
            return true;
        }
        case 'I':
        case 'i': import_menu(); return true;
        // Keys not handled here belong to the browser common to the books.
        default: return BookBrowse::own_key(key, on_row);
    }
}

// ---------------------------------------------------------------- entry

bool OperScreen::edit_document(OperEntry e, bool insert) {
    // The posting operation receives only the entry, so the entry itself must say whether it is
    // new or a change.
    e.INS = insert;
    KTOROPER(insert);
    // A true answer ends the entry before anything is typed. The caption set just above is taken
    // off again, as nothing else would do it on this path.
    if (ZAMSUM1(m_books, ctx().MIESIAC)) {
        caption("");
        return false;
    }
    if (insert) {
        // A plain new document starts blank with the company's payment
        // control; a copy and a buffer entry keep their values.
        if (e.ZNUMER.empty() && e.ZDZIEN.empty()) {
            e.ZROZRZAPK = ctx().PZROZRZAPK == "T" ? "T" : "N";
            e.ZZAP_DAT = Date::today();
        }
        // Set for copies too. When the copy has a NIP, leaving that field looks the contractor up
        // again and fills these three from the catalogue.
        e.ZEXPORT = "N";
        e.ZUE = "N";
        e.ZKRAJ = "PL";
    }
    // Row 2 still carries the ordinal and marks of the document shown before, which do not belong
    // to a new one.
    if (insert) current().clear(2, 0, 2, kCols - 1);
    current().clear(24, 0, 24, kCols - 1);  // the empty month's hint is no help while typing
    show_entry(e);
    // The first function gathers the input, the second posts it. The second group of fields opens
    // only when the first was not left with Esc. The entry is a copy of the caller's, so giving up
    // loses nothing but what was typed.
    const bool posted = post_entry(
        oper(), insert, [&] { return first_group(e, insert) && second_group(e); },
        [&]() -> Status {
            auto r = OPER_KSIEGUJ(m_books, e);
            return r.ok() ? Status() : Status(r.error());
        });
    if (!posted) return false;
    show_row();
    // True is returned only for a new document that was posted; a change returns false even when
    // it succeeded.
    return insert;
}

// Every field's entry condition first drops the fuel key and honours the
// jumps of the group; `fuel` gives the field the fuel calculator.
Get::Check OperScreen::entry_guard(int index, bool fuel, Get::Check when) {
    // The order of the tests matters. The fuel keys go first, whatever follows; then come the end
    // of the group and a pending jump; the field's own condition is last, so that no picker opens
    // on a field that is merely passed over.
    return [this, index, fuel, when](Get& g) {
        // Without this the calculator would open on a letter P typed into a text field reached
        // after an amount.
        m_fuel_upper.reset();
        m_fuel_lower.reset();
        if (m_end_group) return false;
        if (m_jump_to >= 0) {
            // With a jump to 10, the fields 6 to 9 refuse the cursor and field 10 takes it. The
            // jump is then forgotten, so that the user can move back to the earlier fields.
            if (index < m_jump_to) return false;
            m_jump_to = -1;
        }
        if (when && !when(g)) return false;
        if (fuel) {
            // Called while the field is being edited, so it asks for the active field at that
            // moment. The calculator starts from the value in it, and Esc there leaves that value
            // alone.
            auto calc = [vat = ctx().ZVAT == "T"] {
                Get* g = active_get();
                if (!g) return;
                if (auto v = POLEPALIWO(g->value().number(), vat)) g->set_value(Value(*v));
            };
            m_fuel_upper.emplace(current(), 'P', calc);
            m_fuel_lower.emplace(current(), 'p', calc);
        }
        return true;
    };
}

// (2) day: only for a new document; blank is today.
void OperScreen::day_get(GetList& gets, OperEntry& e, bool insert) {
    auto [get, set] = text_of(e, &OperEntry::ZDZIEN, 2);
    gets.add(kDayRow, kDayCol, get, set, "99")
        .when(entry_guard(0, false, [insert](Get&) { return insert; }))
        .valid([this, &e](Get& g) {
            // Today's day number is taken even when the working month is another one, and is then
            // checked like a typed day: on the 31st a blank day in a month of 30 days becomes 31
            // and is refused.
            if (ALLTRIM(e.ZDZIEN).empty()) e.ZDZIEN = std::to_string(Date::today().day());
            const int day = static_cast<int>(VAL(e.ZDZIEN).to_int());
            const int year = static_cast<int>(VAL(ctx().PARAM_ROK).to_int());
            const int mc = ctx().MIESIAC.number();
            if (day < 1 || day > Date::days_in_month(year, mc)) {
                // Both are cleared: the entry, and the field's own text, which would otherwise
                // still show the refused day.
                e.ZDZIEN.clear();
                g.set_value(Value("  "));
                return false;
            }
            // Another workstation may have closed the month meanwhile.
            if (ZAMSUM1(m_books, ctx().MIESIAC)) return false;
            // Stored at the width of two, so 5 becomes " 5"; the field is redrawn because its
            // value was changed beneath it.
            e.ZDZIEN = STR(Decimal(day), 2);
            g.display();
            return true;
        });
}

// (3) number.
void OperScreen::number_get(GetList& gets, OperEntry& e, bool insert) {
    // The number may hold 100 characters, while the field on the form is 40 wide.
    auto [get, set] = text_of(e, &OperEntry::ZNUMER, 100);
    gets.add(kNumberRow, kNumberCol, get, set, text_template(40))
        .when(entry_guard(1, false))
        .valid([this, &e, insert](Get&) {
            // The two stock-taking numbers bring a notice but are accepted, and leave before the
            // prefix and duplicate tests. Any other number with a reserved prefix is refused and
            // the cursor stays in the field.
            const std::string n = ALLTRIM(e.ZNUMER);
            if (n == kRemP) {
                message(" Symbol zastrzeżony dla remanentu początkowego ");
                return true;
            }
            if (n == kRemK) {
                message(" Symbol zastrzeżony dla remanentu końcowego ");
                return true;
            }
            if (const auto p = reserved_prefix(n); !p.empty()) {
                message(typed_reserved_message(p), 4);
                return false;
            }
            // The result is not used: a repeated number is warned of, not forbidden. When a
            // document is changed its own record number is passed, so that it is not reported as
            // its own duplicate; a new one has none and passes 0.
            EWIDSPRAWDZNRDOK("OPER", ctx().IDENT_FIR, ctx().MIESIAC, n, insert ? 0 : oper().recno());
            return true;
        });
}

// NIP, name and address: the catalogue gives the contractor by its NIP, or
// its picker opens on the name.
void OperScreen::contractor_gets(GetList& gets, OperEntry& e, bool insert, const std::string& original_nip) {
    {
        auto [get, set] = text_of(e, &OperEntry::ZNR_IDENT, 30);
        gets.add(kNipRow, kNipCol, get, set, text_template(30))
            .when(entry_guard(2, false))
            .valid([this, &e, insert, original_nip, &gets](Get&) {
                // Moving up leaves the field without a lookup, so going back does not overwrite
                // the name and address.
                if (current().last_key() == K_UP) return true;
                const bool changed = RTRIM(e.ZNR_IDENT) != RTRIM(original_nip);
                // The catalogue is asked for a new document with a NIP, or when the NIP differs
                // from the one the entry began with. Changing an old document without touching its
                // NIP thus keeps the name and address it was posted with.
                if (!((insert && !ALLTRIM(e.ZNR_IDENT).empty()) || changed)) return true;
                if (auto k = KONTRAHZNAJDZ(m_books, e.ZNR_IDENT)) {
                    e.ZNAZWA = RTRIM(k->get("nazwa").text());
                    e.ZADRES = RTRIM(k->get("adres").text());
                    e.ZEXPORT = k->get("export").text();
                    e.ZUE = k->get("ue").text();
                    e.ZKRAJ = k->get("kraj").text();
                    // The name's entry condition reads this and passes the address over as well,
                    // so the cursor goes straight on to the description.
                    m_skip_name = true;
                } else {
                    // With an unknown NIP the details of the previous contractor must go, or they
                    // would be posted under the new number. The contractor counts as domestic
                    // until one is picked.
                    e.ZNAZWA.clear();
                    e.ZADRES.clear();
                    e.ZEXPORT = "N";
                    e.ZUE = "N";
                    e.ZKRAJ = "PL";
                    m_skip_name = false;
                }
                // Name and address are the fourth and fifth fields added in first_group, hence 3
                // and 4. They are added after this check is set up, which works because the list
                // is held by reference and read when the check runs.
                gets[3].display();
                gets[4].display();
                return true;
            });
    }
    // Name: the contractor picker opens first.
    {
        auto [get, set] = text_of(e, &OperEntry::ZNAZWA, 200);
        gets.add(kNameRow, kTextCol, get, set, text_template(52)).when(entry_guard(3, false, [this, &e, &gets](Get&) {
            // The skip is handed on to the address; the flag for the name stays set until the NIP
            // is looked up again without success or another entry begins.
            if (m_skip_name) {
                m_skip_address = true;
                return false;
            }
            m_skip_address = false;
            // The picker opens before the field is entered. Leaving it without a choice lets the
            // name be typed, and the address after it.
            auto k = pick_contractor(m_books, e.ZNR_IDENT, e.ZNAZWA, e.ZADRES);
            if (!k) return true;
            e.ZNAZWA = RTRIM(k->get("NAZWA").text());
            e.ZADRES = RTRIM(k->get("ADRES").text());
            e.ZNR_IDENT = RTRIM(k->get("NR_IDENT").text());
            // A blank mark in the catalogue is taken as not an export, not EU and country PL, the
            // same values a new document starts with.
            e.ZEXPORT = k->get("EXPORT").text().empty() ? "N" : k->get("EXPORT").text();
            e.ZUE = k->get("UE").text().empty() ? "N" : k->get("UE").text();
            e.ZKRAJ = k->get("KRAJ").text().empty() ? "PL" : k->get("KRAJ").text();
            // The chosen contractor also replaces the NIP, so fields 2 to 4 are all redrawn.
            for (size_t i = 2; i <= 4; ++i) gets[i].display();
            m_skip_address = true;
            return false;
        }));
    }
    {
        auto [get, set] = text_of(e, &OperEntry::ZADRES, 200);
        gets.add(kAddressRow, kTextCol, get, set, text_template(52)).when(entry_guard(4, false, [this](Get&) {
            // The flag works once: it is cleared as it is read, so the address can be entered when
            // the cursor comes back to it.
            const bool skip = m_skip_address;
            m_skip_address = false;
            return !skip;
        }));
    }
}

// (6) description: the picker when empty; its column (kept in `column`
// until the field is left) is where the cursor goes.
void OperScreen::description_get(GetList& gets, OperEntry& e, std::string& column) {
    auto [get, set] = text_of(e, &OperEntry::ZTRESC, 30);
    gets.add(kTrescRow, kTrescCol, get, set, plain_template(30))
        .when(entry_guard(5, false,
                          [this, &e, &column](Get& g) {
                              // The picker opens on an empty description and when there are
                              // descriptions to choose from. A text already there, or Esc in the
                              // picker, leads to ordinary typing.
                              if (ALLTRIM(e.ZTRESC).empty() && has_descriptions(m_books)) {
                                  if (auto t = TRESC_(m_books)) {
                                      e.ZTRESC = RTRIM(t->get("TRESC").text());
                                      column = ALLTRIM(t->get("KOLUMNA").text());
                                      // Shown and passed: what is typed next
                                      // goes to the column, not over it.
                                      g.display();
                                      // The check below runs for a description that was typed; a
                                      // picked one passes the field over, so the jump is set here
                                      // instead.
                                      description_left(e, column);
                                      return false;
                                  }
                              }
                              return true;
                          }))
        .valid([this, &e, &column](Get&) {
            description_left(e, column);
            return true;
        });
}

void OperScreen::description_left(const OperEntry& e, std::string& column) {
    // From the ledger column of the chosen description to the index of its field: "7" is field 6,
    // "13" is field 11, and "16" is field 13, the research description. Any index changed in
    // amount_gets must be changed here too.
    static const std::map<std::string, int> kJump{{"7", 6},   {"8", 7},   {"10", 8}, {"11", 9},
                                                  {"12", 10}, {"13", 11}, {"16", 13}};
    if (auto it = kJump.find(column); it != kJump.end()) {
        m_jump_to = it->second;
    } else if (is_stock_taking(e.ZNUMER)) {
        // Without a known column, a stock-taking document goes to field 8, column 10, where
        // purchases are entered.
        m_jump_to = 8;
    }
    // Emptied once used, so that leaving the description a second time does not repeat the old
    // jump.
    column.clear();
}

// The columns; 7, 8 and 15 end the group on a non-zero value with Enter
// (which an amount typed to its last grosz waits for), 10 to 13 have the fuel calculator on P.  Then column 16's description and
// value.
void OperScreen::amount_gets(GetList& gets, OperEntry& e) {
    for (size_t i = 0; i < std::size(kAmounts); ++i) {
        // A copy, held by the functions below, as they run long after this pass of the loop.
        const AmountField f = kAmounts[i];
        // The first five fields and the description hold 0 to 5, so the amounts begin at 6.
        const int index = 6 + static_cast<int>(i);
        const bool fuel = f.column >= 10 && f.column <= 13;
        const bool ends = f.column == 7 || f.column == 8 || f.column == 15;
        gets.add(
                f.row, kValueCol, [&e, f] { return Value(e.*f.member); },
                [&e, f](const Value& v) { e.*f.member = v.number(); }, std::string(kAmountPicture))
            .confirm()
            .when(entry_guard(index, fuel))
            .valid([this, &e, f, ends](Get&) {
                show_totals(e);
                // Once set, the remaining entry conditions refuse and the group comes to its end.
                // An amount of 1230.00 in column 7 left with Enter goes on to the payment fields;
                // a zero, or leaving with an arrow, goes to the neighbouring field.
                if (ends && !(e.*f.member).is_zero() && current().last_key() == K_ENTER) m_end_group = true;
                return true;
            });
    }
    {
        auto [get, set] = text_of(e, &OperEntry::ZK16OPIS, 30);
        // Indexes 13 and 14 continue the count after the seven amounts; they too are passed over
        // once the group has ended.
        gets.add(kK16OpisRow, kK16OpisCol, get, set, text_template(30)).when(entry_guard(13, false));
    }
    gets.add(
            19, kValueCol, [&e] { return Value(e.ZK16WART); }, [&e](const Value& v) { e.ZK16WART = v.number(); },
            std::string(kAmountPicture))
        .when(entry_guard(14, false));
}

bool OperScreen::first_group(OperEntry& e, bool insert) {
    // Left over from the previous document, the end mark would refuse every field and a jump would
    // skip the first ones.
    m_end_group = false;
    m_jump_to = -1;
    m_skip_name = m_skip_address = false;
    // Kept before typing begins, as the field writes into the entry and the old NIP is needed for
    // comparison.
    const std::string original_nip = e.ZNR_IDENT;
    GetList gets;
    Screen& s = current();
    // The order of these calls gives the fields their places in the list. It must agree with the
    // indexes passed to entry_guard and with the direct uses of gets[2] to gets[4].
    day_get(gets, e, insert);
    number_get(gets, e, insert);
    contractor_gets(gets, e, insert, original_nip);
    // The fields keep a reference to this text, so it must live until the read below has ended.
    std::string column;
    description_get(gets, e, column);
    amount_gets(gets, e);

    ReadOptions options;
    options.page_keys_end = false;
    s.set_cursor_shape(CursorShape::Underline);
    const ReadResult r = read(gets, options);
    // When the group is left from a fuel field no further entry condition runs, so the keys are
    // dropped here, or P would go on opening the calculator.
    m_fuel_upper.reset();
    m_fuel_lower.reset();
    return !r.escaped;
}

bool OperScreen::second_group(OperEntry& e) {
    Screen& s = current();
    GetList gets;
    // Fixed once for the group: the number belongs to the first group and cannot change here.
    const bool stock = is_stock_taking(e.ZNUMER);
    // The document's date put together from the settings' year, the working month and the typed
    // day; if these make no valid date, today serves.
    auto doc_date = [this, &e] {
        auto d = Date::from_ymd(static_cast<int>(VAL(ctx().PARAM_ROK).to_int()), ctx().MIESIAC.number(),
                                static_cast<int>(VAL(e.ZDZIEN).to_int()));
        return d ? *d : Date::today();
    };
    gets.add(
        kUwagiRow, kUwagiCol, [&e] { return text_value(e.ZUWAGI, 14); },
        [&e](const Value& v) { e.ZUWAGI = RTRIM(v.text()); }, plain_template(14));
    // Payment control: forced off for stock-taking rows.
    gets.add(
            kUwagiRow, kControlCol, [&e] { return Value(PADR(e.ZROZRZAPK, 1)); },
            [&e](const Value& v) { e.ZROZRZAPK = v.text(); }, "!")
        .when([this, &e, stock](Get&) {
            if (stock) {
                // With the control at "N" the term and the amount paid refuse the cursor by their
                // own conditions.
                e.ZROZRZAPK = "N";
                return false;
            }
            return WROZRGET();
        })
        .valid([&e](Get&) { return VROZRGET(e.ZROZRZAPK, kUwagiRow, kControlCol); });
    gets.add(
            kUwagiRow, kTermCol, [&e] { return Value(Decimal(e.ZZAP_TER)); },
            [&e](const Value& v) { e.ZZAP_TER = static_cast<int>(v.number().to_int()); }, "999")
        .when([&e](Get&) { return e.ZROZRZAPK == "T"; });
    // The due date follows the term, and the term the date.
    gets.add(
            kDueRow, kDueCol, [&e] { return Value(e.ZZAP_DAT); }, [&e](const Value& v) { e.ZZAP_DAT = v.date(); })
        .when([&e, doc_date](Get& g) {
            // Worked out again at each entry from the document's date and the term. A date typed
            // earlier is not lost by this, because its check has already turned it into the term.
            e.ZZAP_DAT = WZAP_DAT(doc_date(), e.ZZAP_TER);
            g.set_value(Value(e.ZZAP_DAT));
            return true;
        })
        .valid([this, &e, doc_date, &gets](Get&) {
            // An empty date is accepted and leaves the term as it was.
            if (e.ZZAP_DAT.empty()) return true;
            const auto term = VZAP_DAT(doc_date(), e.ZZAP_DAT);
            if (!term) {
                message(" Termin płatności musi wynosić od 0 do 999 dni ");
                return false;
            }
            e.ZZAP_TER = *term;
            // The term is the third field of this group, and its value has just been changed from
            // outside it.
            gets[2].display();
            return true;
        });
    gets.add(
            kDueRow, kPaidCol, [&e] { return Value(e.ZZAP_WART); }, [&e](const Value& v) { e.ZZAP_WART = v.number(); },
            std::string(kAmountPicture))
        .when([&e](Get&) { return e.ZROZRZAPK == "T"; })
        .valid([this, &e](Get&) {
            // Compared without the sign, so a document of -500.00 takes a payment of up to 500.00
            // as one of 500.00 does.
            if (e.ZZAP_WART > signed_amount(e).abs()) {
                message(" Kwota zapłacona przekracza wartość dokumentu ");
                return false;
            }
            return true;
        });
    ReadOptions options;
    options.page_keys_end = false;
    const ReadResult r = read(gets, options);
    s.clear(24, 0, 24, kCols - 1);
    return !r.escaped;
}

// ---------------------------------------------------------------- other keys

void OperScreen::change_sum() {
    // Corrects the amount of a document numbered RS- or RZ- in its own place on the form. Any
    // other document is left alone without a notice.
    dbf::Table& o = oper();
    const std::string number = ALLTRIM(o.get("NUMER").text());
    const std::string_view prefix = reserved_prefix(number);
    if (prefix != "RS-" && prefix != "RZ-") return;
    caption("M O D Y F I K A C J A   S U M Y");
    Decimal value;
    // Read for both kinds, as the operation takes a description each time: for RS- the stored one
    // is passed back unchanged, for RZ- it can be edited.
    std::string opis = o.text("K16OPIS");
    GetList gets;
    int row = 19;
    if (prefix == "RS-") {
        // RS-7 is edited in column 7 on row 9; every other RS- number in column 8 on row 10. RZ-
        // keeps row 19, the value of column 16.
        row = number == "RS-7" ? 9 : 10;
        value = o.number(number == "RS-7" ? "WYR_TOW" : "USLUGI");
    } else {
        value = o.number("K16WART");
        gets.add(
            kK16OpisRow, kK16OpisCol, [&opis] { return text_value(opis, 30); },
            [&opis](const Value& v) { opis = RTRIM(v.text()); }, text_template(30));
    }
    gets.add(
        row, kValueCol, [&value] { return Value(value); }, [&value](const Value& v) { value = v.number(); },
        std::string(kAmountPicture));
    ReadOptions options;
    options.page_keys_end = false;
    const ReadResult r = read(gets, options);
    // Taken off before the test for Esc, so that it goes on both paths.
    caption("");
    if (r.escaped) return;
    if (Status s = OPER_ZMIENSUME(m_books, value, opis); !s.ok()) message(s.error().message);
}

void OperScreen::import_menu() {
    const int n = shell::MENUEX(5, 20, {"Import z pliku JPK_FA, JPK_V7", "Import z pliku JPK_PKPIR"});
    if (n == 0) return;
    // The import may move the table, so the place is remembered by record number. It is returned
    // to only if the table still has that many records.
    const uint32_t here = oper().recno();
    run_screen(n == 1 ? "JPKIMP_OPERS" : "JPKIMP_PKPIR", m_session);
    if (here <= oper().reccount()) (void)oper().go_to(here);
    // The import has used the screen, so the labels have to be drawn again.
    draw_form();
}

void OperScreen::ift2() {
    Screen& s = current();
    dbf::Table& o = oper();
    // Saved down to the last row although the box ends at 13, because the list of kinds opens
    // beneath it.
    shell::ScopedRegion saved(8, 4, kRows - 1, 75);
    shell::ScopedColour colour(shell::COLDLG());
    s.box(8, 4, 13, 75, std::string(kBoxDouble) + " ");
    center(8, " WYKAZYWANIE W DEKLARACJI IFT-2R ");
    std::string shown = o.text("IFT2") == "T" ? "T" : "N";
    std::string kind = ALLTRIM(o.text("IFT2SEK"));
    Decimal amount = o.number("IFT2KWOT");
    // With no stored amount the form proposes purchases, side costs and other expenses in whole
    // zlotys: 1000.40 + 0 + 50.30 = 1050.70 gives 1051.
    if (amount.is_zero()) amount = (o.number("ZAKUP") + o.number("UBOCZNE") + o.number("WYDATKI")).round(0);
    GetList gets;
    say(9, 6, "Wykaż w deklaracji IFT-2R (Tak/Nie)");
    gets.add(
            9, 50, [&shown] { return Value(shown); }, [&shown](const Value& v) { shown = v.text(); }, "!")
        .valid([&shown](Get&) { return shell::VALIDTAKNIE(shown, 9, 50); });
    say(10, 6, "Rodzaj przychodu (sekcja D, 1-9)");
    // Shared by the two functions of the next field: entry saves what the list will cover, and a
    // valid answer puts it back.
    Region kinds;
    gets.add(
            10, 50, [&kind] { return Value(PADR(kind, 1)); }, [&kind](const Value& v) { kind = ALLTRIM(v.text()); },
            "9")
        .when([&](Get&) {
            // When the document is not to be shown in the declaration, the kind is passed over and
            // the list stays closed.
            if (shown != "T") return false;
            kinds = s.save(14, 0, 24, kCols - 1);
            s.box(14, 0, 24, kCols - 1, std::string(kBoxSingle) + " ");
            static constexpr std::string_view kKinds[] = {
                "1 - Opłaty za wywóz ładunków i pasażerów przyjętych do przewozu w portach pols",
                "2 - Przychody uzyskane na ter. RP przez zagr. przedsiębiorstwa żeglugi powiet.",
                "3 - Dywidendy i inne przychody (dochody)z tytułu udziału w zyskach osób prawny",
                "4 - Odsetki",
                "5 - Opłaty licencyjne",
                "6 - Działalność widowiskowa, rozrywkowa lub sportowa",
                "7 - Przychody z tytułu świadczeń: doradczych, księgowych, badania rynku, us.pr",
                "8 - Przychód określony zgodnie z art. 21 i 22 ustawy",
                "9 - Przychód z tytułu zysków kapitałowych, o których mowa w art.7b ust.1pkt3-6"};
            for (int i = 0; i < 9; ++i) say(15 + i, 1, kKinds[i]);
            return true;
        })
        .valid([&](Get&) {
            // Exactly one digit from 1 to 9 is accepted; after anything else the list stays open
            // and the cursor stays in the field.
            const bool ok = kind.size() == 1 && kind[0] >= '1' && kind[0] <= '9';
            if (ok && !kinds.empty()) s.restore(kinds);
            return ok;
        });
    say(11, 6, "Wykazana kwota");
    gets.add(
            11, 50, [&amount] { return Value(amount); }, [&amount](const Value& v) { amount = v.number(); },
            "99999999999")
        .when([&shown](Get&) { return shown == "T"; })
        .valid([&amount](Get&) { return amount > Decimal(0); });
    ReadOptions options;
    options.page_keys_end = false;
    const ReadResult r = read(gets, options);
    saved.restore();
    colour.restore();
    if (r.escaped) return;
    const bool on = shown == "T";
    // With the mark off the kind may be empty, so its first digit is read only when the mark is
    // on; otherwise section 0 and a zero amount are written. With the mark on, '4' - '0' gives
    // section 4.
    Status st = OPER_ZAPISZIFT2(m_books, on, on ? kind[0] - '0' : 0, on ? amount : Decimal());
    if (!st.ok()) message(st.error().message);
}

// Edits the one amount in a small box over the form and hands it to the posting operation; Esc
// writes nothing. A document whose amount is zero carries no ZUS mark on row 2.
void OperScreen::wartzus() {
    Screen& s = current();
    dbf::Table& o = oper();
    shell::ScopedRegion saved(11, 20, 13, 59);
    shell::ScopedColour colour(shell::COLDLG());
    s.box(11, 20, 13, 59, std::string(kBoxSingle) + " ");
    // The blanks inside the brackets leave room for the field, which starts at column 40.
    say(12, 22, "(przychód do ZUS:             )");
    Decimal amount = o.number("WARTZUS");
    GetList gets;
    gets.add(
        12, 40, [&amount] { return Value(amount); }, [&amount](const Value& v) { amount = v.number(); }, "99999999.99");
    ReadOptions options;
    options.page_keys_end = false;
    const ReadResult r = read(gets, options);
    saved.restore();
    colour.restore();
    if (r.escaped) return;
    if (Status st = OPER_ZAPISZWARTZUS(m_books, amount); !st.ok()) message(st.error().message);
}

// Plain text, not drawn from the key handling: a key added to or taken from own_key has to be
// changed here by hand.
void OperScreen::help() {
    shell::WYSWIETLPOMOC(
        {"[PgUp/PgDn].............poprzednia/następna strona", "[Home/End]..............pierwsza/ostatnia pozycja",
         "[Ins]...................dopisanie dokumentu", "[M].....................modyfikacja dokumentu",
         "[I].....................import dokumentów z pliku", "[K].....................kopiowanie dokumentu",
         "[F].....................wykazywanie w dek. IFT-2R", "[S].....................przychód do ZUS zdrowotne",
         "[Del]...................kasowanie dokumentu", "[F5 ]...................kopiowanie do bufora",
         "[Shift+F5]..............kopiowanie wsyst. do bufora", "[F6 ]...................wstawianie z bufora",
         "[F9 ]...................szukanie złożone", "[F10]...................szukanie dnia",
         "[Esc]...................wyjście", "REM-P   nr dowodu zastrzeżony dla remanentu pocz.",
         "REM-K   nr dowodu zastrzeżony dla remanentu końc."});
}

}  // namespace

void OPER(data::Session& session) {
    // The screen object takes over the books and lives for a single run, so nothing of its state
    // is left for the next opening.
    run_book_screen(session, "OPER",
                    [&](Books books, dbf::Table& oper) { (void)OperScreen(session, std::move(books), oper).run(); });
}

}  // namespace tvx::ledger::ui
