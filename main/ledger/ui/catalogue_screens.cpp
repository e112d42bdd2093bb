// The description catalogue TRESC with its picker TRESC_, the register
// catalogue KAT_REJ with KAT_REJ_WYBIERZ, the shared field routines, and
// the internal vouchers DOWEW with their printout DOWEWW.
#include "ledger/ui/catalogues.h"

#include <algorithm>

#include "base/codec.h"
#include "base/helpers.h"
#include "base/xbase.h"
#include "data/company.h"
#include "ledger/catalogues.h"
#include "ledger/record_printouts.h"
#include "ledger/ui/catalogue_frame.h"
#include "ledger/ui/entry_helpers.h"
#include "ledger/ui/ledger_ui.h"
#include "ledger/ui/oper_internal.h"
#include "ledger/ui/register_form.h"
#include "ledger/ui/register_screens.h"
#include "print/graphic_report.h"
#include "print/text_print.h"
#include "screen/colour.h"
#include "screen/get.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/drawing.h"
#include "shell/error_handler.h"
#include "shell/form_choices.h"
#include "shell/list_browser.h"
#include "shell/messages.h"
#include "shell/routine_registry.h"
#include "shell/say.h"
#include "shell/screen_guards.h"
#include "shell/table_access.h"

namespace tvx::ledger::ui {

using namespace screen;

namespace {

// ---------------------------------------------------------------- the shared lists

struct CodeList {
    // The two vectors run in parallel: the line at an index is what the box shows for the code at
    // the same index. An entry added to one needs its partner at the same place in the other.
    std::vector<std::string> lines, codes;
};

// Picks the list by kind, "S" for sales and "Z" for purchases. The lists are function statics,
// built once on first use, so the returned reference stays valid after the call and callers may
// hold it.
const CodeList& document_types(std::string_view kind) {
    static const CodeList sales = {{"    - spacje - żadne z poniższych", "RO  - Dokument zbiorczy z kas rejestr.",
                                    "WEW - Dokument wewnętrzny", "FP  - Faktura,zg.z art.109 ust.3d ust."},
                                   {"", "RO", "WEW", "FP"}};
    static const CodeList purchases = {{"    - spacje - żadne z poniższych", "MK  - Metoda kasowa rozliczeń art. 21",
                                        "VAT_RR - Faktura VAT RR, art. 116", "WEW - Dokument wewnętrzny"},
                                       {"", "MK", "VAT_RR", "WEW"}};
    // Other kinds, "O" among them, get this empty list. The W14 routine then opens no box, and the
    // V14 check accepts no value at all, since nothing is found in an empty list.
    static const CodeList none;
    return kind == "S" ? sales : kind == "Z" ? purchases : none;
}

// Works as document_types does, for the VAT-return marks. The marks are at most two characters,
// which is the width of the SEK_CV7 field that DefaultFields reads.
const CodeList& vat_marks(std::string_view kind) {
    static const CodeList sales = {{"   - dwie spacje - zadne z ponizszych ", "PN - podatnikiem nabywca (towar)",
                                    "PU - podatnikiem nabywca (usługa)", "SP - mechanizm podzielonej płatności",
                                    "DP - dodatowe pola (K_36, K_46)"},
                                   {"", "PN", "PU", "SP", "DP"}};
    static const CodeList purchases = {
        {"   - dwie spacje - zadne z ponizszych ", "WT - wewnatrzwspolnotowe nabycie tow. ",
         "WZ - WNT tylko podatek naliczony      ", "WS - WNT tylko podatek należny        ",
         "IT - import towarow (art.33a ustawy)  ", "IZ - import tow.(tylko pod. naliczony)",
         "IS - import tow.(tylko pod. należny)  ", "IU - import uslug                     ",
         "UZ - import usl.(tylko pod. naliczony)", "US - import usl.(tylko pod. należny)  ",
         "PN - dostawa tow.(podatnikiem nabywca)", "PZ - podat.nab. (tylko pod. naliczony)",
         "PS - podat.nab. (tylko pod. należny)  ", "SP - mechanizm podzielonej płatności  "},
        {"", "WT", "WZ", "WS", "IT", "IZ", "IS", "IU", "UZ", "US", "PN", "PZ", "PS", "SP"}};
    static const CodeList none;
    return kind == "S" ? sales : kind == "Z" ? purchases : none;
}

// The value is trimmed first because fields arrive padded to their width: "RO    " from a
// six-character field matches the code "RO". The comparison is exact, letter case included.
bool in_codes(const CodeList& list, std::string_view value) {
    const std::string v = ALLTRIM(value);
    return std::find(list.codes.begin(), list.codes.end(), v) != list.codes.end();
}

constexpr int kF10Alt = 247;

const std::vector<std::string> kMovingKeys = {"[↑/↓]...................poprzednia/następna pozycja",
                                              "[PgUp/PgDn].............poprzednia/następna strona",
                                              "[Home/End]..............pierwsza/ostatnia pozycja"};

// Works on a copy of kMovingKeys, so the shared lines stay as they are and each help box starts
// with the same three lines.
std::vector<std::string> with_moving_keys(std::vector<std::string> rest) {
    std::vector<std::string> out = kMovingKeys;
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

// A text asked on row 24 and sought behind the catalogue's prefix; past the
// last row the last row, nothing found leaves the row where it was.
void seek_asked(PrefixRows& rows, std::string_view label, int width) {
    Screen& s = current();
    // Row 24 is saved before it is cleared, since the question borrows the line from the screen
    // underneath.
    shell::ScopedRegion saved(24, 0, 24, kCols - 1);
    s.clear(24, 0, 24, kCols - 1);
    say(24, 10, label);
    Value text = SPACE(width);
    GetList gets;
    // The label starts at column 10 and the field stands one blank behind it: "Szukaj:" has 7
    // characters and ends at column 16, so the field starts at 11 + 7 = 18.
    gets.add(24, 11 + static_cast<int>(LEN(label)), text, "@!");
    const ReadResult r = read(gets);
    // Restored before the test for Esc, so that giving up and searching both leave row 24 as it
    // was found.
    saved.restore();
    if (r.escaped || ALLTRIM(text.text()).empty()) return;
    dbf::Table& t = rows.table();
    // Kept before the first seek, which moves the table even when it finds no match.
    const uint32_t here = t.recno();
    (void)t.seek(rows.prefix() + RTRIM(text.text()), true);
    // The seek may stop behind the company's last row: with ADAM and EWA stored, "F" lands outside
    // the prefix. A second seek with a character that sorts behind letters and digits, and one
    // step back, then give EWA.
    if (!rows.in()) {
        (void)t.seek(rows.prefix() + "■", true);
        (void)t.skip(-1);
        // Still outside means the prefix has no rows, so the table goes back to where it stood.
        if (!rows.in()) (void)t.go_to(here);
    }
}

// Binds the session's workspace and folder to the program context. The screens take the company's
// IDENT_FIR from that context for their key prefix.
Books screen_books(data::Session& session) { return Books(session.workspace, session.folder, program_context()); }

// Read from the setting at each call and not kept, so an open form follows the current value.
bool flat_rate() { return data::ZRYCZALT.get() == "T"; }

// Alt+S of a catalogue: the question when the company is linked to the
// document service, then the routine that sends it.
void send_to_service(std::string_view question, std::string_view routine, std::span<const Value> args = {}) {
    // When the check answers false the routine ends silently, before the question. The arguments
    // are only a view of the caller's values, which must live until the call returns.
    if (!shell::call_routine("SALSPRAWDZ").logical()) return;
    if (shell::TNESC(question)) shell::call_routine(routine, args);
}

}  // namespace

// ---------------------------------------------------------------- field routines

bool W14_PROCEDUR(std::string_view kind, std::string& value) {
    // The result is false on every path, also after a successful choice, so a caller learns of a
    // change from `value` and not from the return. Kinds other than "S" open no box and leave
    // `value` alone.
    if (kind != "S") return false;
    // The box edits a copy, so a list refused below for its length leaves the caller's value
    // untouched.
    std::string chosen = value;
    multi_choice("Oznaczenia dotyczące procedur", procedure_items(false), chosen);
    // A list that does not fit the field is refused, never cut.
    if (LEN(chosen) > 32) {
        shell::KOMUN("Wybrane oznaczenia procedur nie mieszczą się w polu (32 znaki) - wybierz mniej oznaczeń");
        return false;
    }
    value = chosen;
    return false;
}

// Unlike W14_PROCEDUR, the result tells whether a code was accepted. `value` is written only then,
// and without padding, so the caller pads it to the width of its field.
bool W14_RODZDOW(std::string_view kind, std::string& value) {
    const CodeList& l = document_types(kind);
    // A kind without a list, such as "O", has nothing to choose from, so the box is not opened.
    if (l.codes.empty()) return false;
    std::string v = ALLTRIM(value);
    const bool accepted = form::code_box("Podaj rodzaj dowodu sprzedaży:", l.lines, l.codes, v, 6);
    if (accepted) value = v;
    return accepted;
}

// For a kind without a list this is false for each value, a blank one included, so ask it only for
// "S" or "Z".
bool V14_RODZDOW(std::string_view kind, std::string_view value) { return in_codes(document_types(kind), value); }

// Same contract as W14_RODZDOW: true after an accepted choice, with `value` changed only then and
// left unpadded.
bool W14_SEKCV7(std::string_view kind, std::string& value) {
    const CodeList& l = vat_marks(kind);
    if (l.codes.empty()) return false;
    std::string v = ALLTRIM(value);
    const bool accepted = form::code_box("Podaj sekcje deklaracji VAT-7:", l.lines, l.codes, v, 2);
    if (accepted) value = v;
    return accepted;
}

bool V14_SEKCV7(std::string_view kind, std::string_view value) { return in_codes(vat_marks(kind), value); }

// ---------------------------------------------------------------- the description picker

bool has_descriptions(Books& books) {
    // A table that cannot be opened, ordered or sought counts as having no descriptions, so the
    // caller cannot tell a failure from an empty catalogue. The call also leaves the table in the
    // "tresc" order, on another row.
    auto opened = books.table("TRESC");
    if (!opened.ok()) return false;
    dbf::Table& t = **opened;
    return t.set_order("tresc").ok() && t.seek("+" + books.context().IDENT_FIR).ok() && t.found();
}

namespace {

// The company's descriptions of a filter, in the catalogue's order.
std::vector<uint32_t> filtered_rows(dbf::Table& t, std::string_view company, std::string_view filter) {
    // Record numbers are gathered instead of rows, so the picker can show a filtered list and
    // still read each row fresh from the table.
    std::vector<uint32_t> out;
    const Status walked = dbf::for_each_row(t, "+" + std::string(company), [&](dbf::Table&) {
        const std::string kind = t.text("RODZAJ");
        // Rows of kind "O" belong to both sides and pass each filter. With rows S, Z and O, the
        // filter "S" keeps S and O, while the filter "O" keeps all three.
        if (filter == "O" || kind == filter || kind == "O") out.push_back(t.recno());
    });
    // A failed walk is reported, but the rows gathered up to that point are still returned and
    // shown.
    if (!walked.ok()) shell::report_read_error(walked.error());
    return out;
}

std::string filter_name(std::string_view filter) {
    if (filter == "S") return "sprzedaż";
    if (filter == "Z") return "zakup";
    return "wszystko";
}

}  // namespace

// Lets the user pick one description and returns its fields as a record, or nothing after Esc or a
// failure to open. The loop draws the box, runs the list over the filtered record numbers and acts
// on the key that ended it; F5 changes the filter and the next pass draws anew.
std::optional<Record> TRESC_(Books& books, std::string_view start_filter) {
    auto opened = books.table("TRESC");
    if (!opened.ok()) {
        shell::KOMUN(opened.error().message);
        return std::nullopt;
    }
    dbf::Table& t = **opened;
    if (!t.set_order("tresc").ok()) return std::nullopt;
    const std::string company = books.context().IDENT_FIR;
    // A start filter other than "S" or "Z" is taken as "O", which shows everything.
    std::string filter = start_filter == "S" || start_filter == "Z" ? std::string(start_filter) : "O";
    std::vector<uint32_t> recnos = filtered_rows(t, company, filter);
    // When the asked filter has no rows the picker opens on all descriptions instead. This holds
    // for the opening only: F5 may later reach an empty filter, and the empty box is then shown.
    if (recnos.empty() && filter != "O") {
        filter = "O";
        recnos = filtered_rows(t, company, filter);
    }
    Screen& s = current();
    auto saved = shell::ScopedRegion::whole_screen();
    shell::ScopedColour colour(shell::COLSTD());
    constexpr int top = 5, left = 8, bottom = 20, right = 71;
    std::optional<Record> chosen;
    for (bool done = false; !done;) {
        s.box(top, left, bottom, right, kBoxSingle);
        s.fill(top + 1, left + 1, bottom - 1, right - 1, U' ', s.standard());
        s.write(kRows - 1, 0, PADC("  [Enter]-akceptacja    [F5]-filtrowanie  ", kCols), s.standard());
        say(bottom, left + 2, " Filtr: " + filter_name(filter) + " ");
        std::vector<std::string> keys;
        // The keys are just positions in `recnos`, padded with zeros to six digits so that their
        // text order equals their number order: 2 and 10 become 000002 and 000010.
        for (size_t i = 0; i < recnos.size(); ++i) keys.push_back(STRZERO(Decimal(static_cast<int64_t>(i)), 6));
        // Built again on each pass because F5 replaces `recnos`. The list screen below points to
        // this source, so it has to live as long as `ls`.
        shell::MemorySource src(keys);
        shell::ListScreen ls;
        ls.ROW_G = top + 1;
        ls.ROW_D = bottom - 1;
        ls.COL_L = ls.CURS_L = left + 1;
        ls.COL_P = ls.CURS_P = right - 1;
        ls.INVERS = "N/W";
        // The codes of the keys that end the list. A key added to the switch below needs its code
        // here too, or it would work only on an empty list, where keys are read directly.
        ls.ESC = "13,27,1006,-4,28";
        ls.STOP = "";
        ls.SBOT = "~";
        ls.source = &src;
        // Gives the text of one line on demand: the source's index selects the record number and
        // the table is moved to that row. The table's position therefore follows the drawing, and
        // Enter has to go to its row again.
        ls.PROC = [&] {
            if (src.eof()) return std::string();
            (void)t.go_to(recnos[src.index()]);
            // The text is cut and then padded to 30 characters, so the amount behind it starts at
            // the same column on each line.
            return " " + PADR(t.text("RODZAJ"), 1) + " ░ " + PADR(LEFT(t.text("TRESC"), 30), 30) + "     " +
                   shell::screen_amount(t.number("STAN"), 14);
        };
        int key = K_ESC;
        if (recnos.empty()) {
            // An empty filter: only Esc, F5 and help do anything.
            key = s.read_key();
            // Enter must not reach the switch here: its case reads an element of `recnos`, which
            // is empty. The loop simply draws the box again and waits for another key.
            if (key == K_ENTER || key == K_LDBLCLK) continue;
        } else {
            (void)shell::WYBOR(ls, ls.ROW_G);
            key = s.last_key();
        }
        switch (key) {
            case K_ENTER:
            case K_LDBLCLK: {
                (void)t.go_to(recnos[src.index()]);
                // The fields are copied out of the table, so the result stays valid when the table
                // moves or is closed. The description is cut to its first 30 characters, though
                // the catalogue accepts up to 512.
                Record r;
                r.set("TRESC", Value(LEFT(t.text("TRESC"), 30)));
                for (const char* f : {"KOLUMNA", "RODZAJ", "OPCJE", "PROCEDUR", "RODZDOW", "SEK_CV7"})
                    r.set(f, Value(t.text(f)));
                chosen = std::move(r);
                done = true;
                break;
            }
            case K_F5:
                // F5 goes round in the order "O", "Z", "S" and back to "O". The rows must be
                // gathered again at once, as the next pass draws from them.
                filter = filter == "O" ? "Z" : filter == "Z" ? "S" : "O";
                recnos = filtered_rows(t, company, filter);
                break;
            case K_F1:
                shell::WYSWIETLPOMOC(with_moving_keys({"[Enter]........akceptacja", "[Esc]..........wyjście",
                                                       "[F5]...........filtrowanie zakup/sprzedaz/wszystko"}));
                break;
            case K_ESC: done = true; break;
            default: break;
        }
    }
    // Colour and screen are put back in the reverse of the order in which they were taken.
    colour.restore();
    saved.restore();
    // Callers that look at the last key see just two outcomes: a double click is reported as
    // Enter, and a picker that ended without a choice as Esc.
    s.set_last_key(chosen ? K_ENTER : K_ESC);
    return chosen;
}

// ---------------------------------------------------------------- the description catalogue

namespace {

// The first of three rows, 18 to 20, right under the box of the two catalogues, whose bottom is
// row 17. Moving that box means moving this row too.
constexpr int kDetailsRow = 18;

// Draws the labels and, when `values` is set, the three values. Columns 13, 17 and 14 and widths
// 32, 6 and 2 are those of the fields in DefaultFields::add, so the shown text and the field cover
// the same cells.
void show_defaults(const std::string& procedures, const std::string& type, const std::string& marks, bool values) {
    Screen& s = current();
    s.clear(kDetailsRow, 0, kDetailsRow + 2, kCols - 1);
    say(kDetailsRow, 2, "Procedura:");
    say(kDetailsRow + 1, 2, "Rodzaj dowodu:");
    say(kDetailsRow + 2, 2, "Sekcja VAT:");
    if (!values) return;
    const Attr a = s.standard();
    s.write(kDetailsRow, 13, PADR(procedures, 32), a);
    s.write(kDetailsRow + 1, 17, PADR(type, 6), a);
    s.write(kDetailsRow + 2, 14, PADR(marks, 2), a);
}

// The fields the two catalogues share after the options: column,
// procedures, document type and VAT-return marks, each by kind.
struct DefaultFields {
    // The blanks set the width of each field. `procedur` holds the chosen list that is saved, and
    // `procedur_shown` its copy padded to 32 for the screen, so the two have to change together.
    Value kolumna = SPACE(2), procedur_shown = SPACE(32), rodzdow = SPACE(6), sek = SPACE(2);
    std::string procedur;

    // The clauses keep `this`, so the object must live until the read is over. The kind comes as a
    // function because on the description screen an earlier field of the same read can change it.
    void add(GetList& gets, int row, int column_col, std::function<std::string()> kind, bool column_skipped) {
        gets.add(row, column_col, kolumna, "@!")
            .when([kind, column_skipped](Get&) {
                // The field is passed over when the caller says so or when the kind has no allowed
                // columns at all.
                if (column_skipped || WV14_4_KOL(kind(), flat_rate()).empty()) return false;
                form::hint(column_hint(kind(), flat_rate()));
                return true;
            })
            .valid([kind](Get& g) {
                // A blank column is accepted; anything else has to be in the list for the current
                // kind. The value is kept right-aligned in two characters, so a typed "7" becomes
                // " 7".
                const std::string c = ALLTRIM(g.value().text());
                const auto allowed = WV14_4_KOL(kind(), flat_rate());
                if (!c.empty() && std::find(allowed.begin(), allowed.end(), c) == allowed.end()) return false;
                form::keep(g, Value(PADL(c, 2)));
                form::hint("");
                return true;
            });
        // The choice is made in the `when` clause, which then refuses the field: moving onto it
        // opens the box, and the text itself cannot be typed over. The document type and the VAT
        // marks below work the same way.
        gets.add(kDetailsRow, 13, procedur_shown).when([this, kind](Get&) {
            W14_PROCEDUR(kind(), procedur);
            procedur_shown = PADR(procedur, 32);
            return false;
        });
        gets.add(kDetailsRow + 1, 17, rodzdow, "@!").when([this, kind](Get&) {
            std::string v = ALLTRIM(rodzdow.text());
            // Only an accepted choice is stored, padded back to the six characters of the field.
            // After Esc, or for a kind without a list, the old value stays.
            if (W14_RODZDOW(kind(), v)) rodzdow = PADR(v, 6);
            return false;
        });
        gets.add(kDetailsRow + 2, 14, sek, "@!").when([this, kind](Get&) {
            std::string v = ALLTRIM(sek.text());
            if (W14_SEKCV7(kind(), v)) sek = PADR(v, 2);
            return false;
        });
    }
    // Blanks keep their full widths, because the fields already added to a form go on using these
    // values.
    void clear() {
        kolumna = SPACE(2);
        procedur.clear();
        procedur_shown = SPACE(32);
        rodzdow = SPACE(6);
        sek = SPACE(2);
    }
};

// Supplies the frame with the lines, details and entry form of the rows under "+" and the
// company's IDENT_FIR. It keeps a reference to the Books, which must outlive the screen.
class DescriptionScreen final : public CatalogueScreen {
public:
    DescriptionScreen(Books& books, dbf::Table& tresc)
        : CatalogueScreen(tresc, "+" + books.context().IDENT_FIR), m_books(books) {}

protected:
    Layout layout() const override {
        Layout l;
        l.title = "K A T A L O G    Z D A R Z E Ń    G O S P O D A R C Z Y C H";
        l.top = 3;
        l.bottom = 17;
        // The head has the widths of line(): 28 + 3 + 14 + 2 + 10 + 1 + 17 + 1 + 2 = 78, the
        // inside of a box from column 0 to 79. A width changed here has to change in line() and in
        // the columns of edit() as well.
        l.heads = {{1, PADC("Opis zdarzenia", 28) + " │ " + PADC("Stan", 14) + " │" + PADC("Rodzaj", 10) + "│" +
                           PADC("Opcje", 17) + "│" + "Kl"}};
        return l;
    }
    std::string line() override {
        dbf::Table& t = table();
        const std::string kind = t.text("RODZAJ");
        return shell::line(" ", PADR(LEFT(t.text("TRESC"), 27), 27), " │ ", shell::screen_amount(t.number("STAN"), 14),
                           " │", shell::Words{RODZAJ2STR(kind)}, "│",
                           PADR(description_options_label(kind, t.text("OPCJE")), 17), "│",
                           PADL(ALLTRIM(t.text("KOLUMNA")), 2));
    }
    void details(bool have_row) override {
        // On an empty list the labels stay and the values are blank, and no field of the table is
        // read.
        if (!have_row) return show_defaults({}, {}, {}, false);
        dbf::Table& t = table();
        show_defaults(t.text("PROCEDUR"), t.text("RODZDOW"), t.text("SEK_CV7"), true);
    }
    bool edit(int row, uint32_t recno) override;
    void remove(uint32_t recno) override {
        if (Status s = TRESC_USUN(m_books, recno); !s.ok()) show(s.error().message);
    }
    void search() override { seek_asked(rows(), "Szukaj:", 30); }
    void help() override {
        shell::WYSWIETLPOMOC(
            with_moving_keys({"[Ins]...................wpisywanie", "[M].....................modyfikacja pozycji",
                              "[ALT-S].................eksport do Saldeo", "[Del]...................kasowanie pozycji",
                              "[F10]...................szukanie", "[Esc]...................wyjście"}));
    }
    std::vector<int> own_keys() const override { return {K_ALT_S}; }
    void own_key(int key, bool) override {
        if (key == K_ALT_S) send_to_service("Czy wysłać kartotekę treści do SaldeoSMART? (Tak/Nie)", "SALTRESCIWYSLIJ");
        mode_caption("");
    }

private:
    Books& m_books;
};

// Copies the row into padded work values, reads the fields on the list's own line, then builds a
// new row and saves it. Esc returns false with nothing written. The columns 2, 34, 48, 59 and 77
// fall inside those of line().
bool DescriptionScreen::edit(int row, uint32_t recno) {
    KTOROPER(recno == 0);
    DescriptionRow r;
    // The row is read from the table's current position, so the table has to stand on `recno` when
    // the frame calls this. For a new row the default values are the starting point.
    if (recno) r = description_row(table());
    const std::string stored_kind = recno ? r.RODZAJ : std::string();
    Value tresc = PADR(r.TRESC, 512), stan = r.STAN, rodzaj = PADR(r.RODZAJ, 1);
    // OPCJE means different things by kind: one typed character for purchases and a list of marks
    // for sales. It is therefore split into a typed value, a shown text and the full list in
    // `gtu`, and put together again before saving.
    Value opcje_typed = PADR(r.RODZAJ == "Z" ? r.OPCJE : std::string(), 1);
    Value opcje_shown = PADR(LEFT(r.RODZAJ == "S" ? r.OPCJE : std::string(), 17), 17);
    std::string gtu = r.RODZAJ == "S" ? r.OPCJE : std::string();
    DefaultFields d;
    d.kolumna = PADL(r.KOLUMNA, 2);
    d.procedur = r.PROCEDUR;
    d.procedur_shown = PADR(r.PROCEDUR, 32);
    d.rodzdow = PADR(r.RODZDOW, 6);
    d.sek = PADR(r.SEK_CV7, 2);
    show_defaults(r.PROCEDUR, r.RODZDOW, r.SEK_CV7, true);
    // Reads the field's value at the moment of the call, so the clauses below follow a kind
    // changed during the same read.
    auto kind = [&rodzaj] { return rodzaj.text(); };
    std::string last_kind = r.RODZAJ;
    GetList gets;
    gets.add(row, 2, tresc, "@S27").valid([this, recno](Get& g) {
        if (ALLTRIM(g.value().text()).empty()) return false;
        // `recno` is passed along so that the row being changed can be told from other rows with
        // the same text. The field is refused only when the look-up succeeds and reports the text
        // as taken.
        auto taken = description_taken(m_books, g.value().text(), recno);
        if (taken.ok() && *taken) {
            show(kMsgDescriptionExists);
            return false;
        }
        return true;
    });
    gets.add(row, 34, stan, "999999999.99");
    gets.add(row, 48, rodzaj, "!")
        .when([](Get&) {
            form::hint("Wpisz: S - sprzedaż , Z - zakup lub O - oba (zakup / sprzedaż)");
            return true;
        })
        .valid([&, stored_kind](Get& g) {
            const std::string k = g.value().text();
            if (k != "S" && k != "Z" && k != "O") return false;
            form::hint("");
            // A stored row whose kind changes takes none of the old kind's
            // defaults along; "O" has no options.
            if (k != last_kind && !stored_kind.empty()) {
                gtu.clear();
                opcje_typed = SPACE(1);
                opcje_shown = SPACE(17);
                d.clear();
            }
            if (k == "O") {
                gtu.clear();
                opcje_typed = SPACE(1);
                opcje_shown = SPACE(17);
            }
            // Set after the comparison above, so that the next pass through the field clears only
            // on a further change.
            last_kind = k;
            shell::show(g.row(), 48, RODZAJ2STR(k), current().standard());
            // Painted again because the values may just have been cleared, and the old ones would
            // otherwise stay on the screen.
            show_defaults(d.procedur, d.rodzdow.text(), d.sek.text(), true);
            return true;
        });
    // Sales: the GTU marks' multi-choice; purchases type one character.
    gets.add(row, 59, opcje_shown).when([&](Get&) {
        if (kind() == "S") {
            multi_choice(" Oznaczenie dotyczące dostawy i świadczenia usług ", gtu_items(), gtu);
            // Only the shown text is cut to 17 characters; the full list stays in `gtu`, and that
            // is what gets saved.
            opcje_shown = PADR(LEFT(gtu, 17), 17);
        }
        return false;
    });
    gets.add(row, 59, opcje_typed, "!")
        .when([&](Get&) {
            if (kind() != "Z") return false;
            form::hint("Wpisz: P - paliwo 50%, 2 - paliwo 20%, 7 - paliwo 70%");
            return true;
        })
        .valid([&](Get& g) {
            const std::string o = ALLTRIM(g.value().text());
            if (!o.empty() && o != "2" && o != "7" && o != "P") return false;
            form::hint("");
            // The typed character is replaced on the screen by its label, padded to 17 so that it
            // covers the whole column.
            opcje_shown = PADR(description_options_label("Z", o), 17);
            current().write(g.row(), 59, opcje_shown.text(), current().standard());
            return true;
        });
    // The column is skipped for purchases of a flat-rate company: the
    // allowed list is empty then.
    d.add(gets, row, 77, kind, false);
    ReadOptions o;
    o.page_keys_end = false;
    for (;;) {
        const ReadResult res = read(gets, o);
        // Clears the hint line before the test for Esc, so a hint left by an abandoned field does
        // not stay behind.
        current().clear(24, 0, 24, kCols - 1);
        if (res.escaped) return false;
        DescriptionRow out;
        out.TRESC = RTRIM(tresc.text());
        out.STAN = stan.number();
        out.RODZAJ = rodzaj.text();
        // Takes the options from the value that belongs to the final kind: the full list for "S",
        // the typed character for "Z", nothing for "O".
        out.OPCJE = out.RODZAJ == "S" ? gtu : out.RODZAJ == "Z" ? ALLTRIM(opcje_typed.text()) : std::string();
        out.KOLUMNA = ALLTRIM(d.kolumna.text());
        out.PROCEDUR = d.procedur;
        out.RODZDOW = ALLTRIM(d.rodzdow.text());
        out.SEK_CV7 = ALLTRIM(d.sek.text());
        out = with_kind(out, out.RODZAJ, out.RODZAJ);
        auto saved = TRESC_ZAPISZ(m_books, out, recno, flat_rate());
        // The save returns the record number of the row, also for a new one. The table is moved
        // there so that the frame finds the saved row as the current one.
        if (saved.ok()) {
            (void)table().go_to(*saved);
            return true;
        }
        // Nothing typed is lost: after the message the fields are open again.
        shell::KOMUN(saved.error().message);
    }
}

// ---------------------------------------------------------------- the register catalogue

class RegisterCatalogueScreen final : public CatalogueScreen {
public:
    RegisterCatalogueScreen(Books& books, dbf::Table& t, std::string table)
        : CatalogueScreen(t, "+" + books.context().IDENT_FIR), m_books(books), m_table(std::move(table)) {}

protected:
    // Any name but KAT_SPR counts as purchases here. That holds because KAT_REJ lets only KAT_SPR
    // and KAT_ZAK through.
    bool sales() const { return m_table == "KAT_SPR"; }
    Layout layout() const override {
        Layout l;
        l.title = sales() ? "K A T A L O G   R E J E S T R Ó W   S P R Z E D A Ż Y"
                          : "K A T A L O G   R E J E S T R Ó W   Z A K U P Ó W";
        l.top = 3;
        l.bottom = 17;
        // Each head ends where its column's rule stands in line().
        l.heads = {{1, "Symb. rejes.│" + PADC("Opis", 40) + "│" +
                           (sales() ? " Oznaczenia GTU  " : "      Opcje      ") + "│Kol."}};
        return l;
    }
    // The inner list starts at column 1, so the symbol falls on 6, the text on 14, the options on
    // 55 and the column on 73. edit() places its fields at these same numbers.
    std::string line() override {
        dbf::Table& t = table();
        return "     " + PADR(t.text("SYMB_REJ"), 2) + "     │" + PADR(t.text("OPIS"), 40) + "│" +
               PADR(register_options_label(sales(), t.text("OPCJE")), 17) + "│" + PADL(ALLTRIM(t.text("KOLUMNA")), 2);
    }
    void details(bool have_row) override {
        if (!have_row) return show_defaults({}, {}, {}, false);
        dbf::Table& t = table();
        show_defaults(t.text("PROCEDUR"), t.text("RODZDOW"), t.text("SEK_CV7"), true);
    }
    bool edit(int row, uint32_t recno) override;
    void remove(uint32_t recno) override {
        if (Status s = KAT_REJ_USUN(m_books, m_table, recno); !s.ok()) show(s.error().message);
    }
    void search() override { seek_asked(rows(), "Symbol:", 2); }
    void help() override {
        shell::WYSWIETLPOMOC(with_moving_keys(
            {"[Ins]...................wpisywanie", "[M].....................modyfikacja pozycji",
             "[ALT-S].................wyślij do SaldeoSMART", "[Del]...................kasowanie pozycji",
             "[F10]...................szukanie", "[Esc]...................wyjście"}));
    }
    std::vector<int> own_keys() const override { return {K_ALT_S}; }
    void own_key(int key, bool) override {
        if (key == K_ALT_S) {
            // A named value is needed because the span only points to it; it lives until the
            // sending routine has returned.
            const Value arg(m_table);
            send_to_service("Czy wysłać rejestry do SaldeoSMART? (Tak/Nie)", "SALREJVATWYSLIJ",
                            std::span<const Value>(&arg, 1));
        }
        mode_caption("");
    }

private:
    Books& m_books;
    std::string m_table;
};

// Follows the same path as the description form, but the kind is fixed by the table. No field can
// change it, so there are no defaults to clear on the way.
bool RegisterCatalogueScreen::edit(int row, uint32_t recno) {
    KTOROPER(recno == 0);
    RegisterRow r;
    if (recno) r = register_row(table());
    const std::string kind = sales() ? "S" : "Z";
    Value symbol = PADR(r.SYMB_REJ, 2), opis = PADR(r.OPIS, 40);
    Value opcje_typed = PADR(sales() ? std::string() : r.OPCJE, 1);
    Value opcje_shown = PADR(register_options_label(sales(), r.OPCJE), 17);
    std::string gtu = sales() ? r.OPCJE : std::string();
    DefaultFields d;
    d.kolumna = PADL(r.KOLUMNA, 2);
    d.procedur = r.PROCEDUR;
    d.procedur_shown = PADR(r.PROCEDUR, 32);
    d.rodzdow = PADR(r.RODZDOW, 6);
    d.sek = PADR(r.SEK_CV7, 2);
    show_defaults(r.PROCEDUR, r.RODZDOW, r.SEK_CV7, true);
    GetList gets;
    gets.add(row, 6, symbol, "!!").valid([this, recno](Get& g) {
        if (ALLTRIM(g.value().text()).empty()) return false;
        // Looks for the symbol among this company's registers, with `recno` given so that a row
        // changed in place can be told from the others.
        auto taken = register_symbol_taken(table(), m_books.context().IDENT_FIR, g.value().text(), recno);
        if (taken.ok() && *taken) {
            show(kMsgRegisterExists);
            return false;
        }
        return true;
    });
    gets.add(row, 14, opis, "@!");
    // Since the kind cannot change during the read, only the one options field that applies is
    // added, where the description form adds both.
    if (sales()) {
        gets.add(row, 55, opcje_shown).when([&](Get&) {
            multi_choice(" Oznaczenie dotyczące dostawy i świadczenia usług ", gtu_items(), gtu);
            opcje_shown = PADR(LEFT(gtu, 17), 17);
            return false;
        });
    } else {
        gets.add(row, 55, opcje_typed, "!")
            .when([](Get&) {
                form::hint("Wpisz:  P - paliwo, części...(50% kwoty VAT) lub puste - brak opcji");
                return true;
            })
            .valid([&](Get& g) {
                const std::string o = ALLTRIM(g.value().text());
                if (!o.empty() && o != "2" && o != "7" && o != "P") return false;
                form::hint("");
                current().write(g.row(), 55, PADR(register_options_label(false, o), 17), current().standard());
                return true;
            });
    }
    // The kind is copied into the function as a constant. The last argument passes over the column
    // for the purchase registers of a flat-rate company, and a value already stored there is saved
    // back unchanged.
    d.add(
        gets, row, 73, [kind] { return kind; }, !sales() && flat_rate());
    ReadOptions o;
    o.page_keys_end = false;
    for (;;) {
        const ReadResult res = read(gets, o);
        current().clear(24, 0, 24, kCols - 1);
        if (res.escaped) return false;
        RegisterRow out;
        out.SYMB_REJ = symbol.text();
        out.OPIS = RTRIM(opis.text());
        out.OPCJE = sales() ? gtu : ALLTRIM(opcje_typed.text());
        out.KOLUMNA = ALLTRIM(d.kolumna.text());
        out.PROCEDUR = d.procedur;
        out.RODZDOW = ALLTRIM(d.rodzdow.text());
        out.SEK_CV7 = ALLTRIM(d.sek.text());
        // A refused save shows its message and returns to the read with all the values still in
        // place, so the loop ends only with a saved row or Esc.
        auto saved = KAT_REJ_ZAPISZ(m_books, m_table, out, recno, flat_rate());
        if (saved.ok()) {
            (void)table().go_to(*saved);
            return true;
        }
        shell::KOMUN(saved.error().message);
    }
}

}  // namespace

void TRESC(data::Session& session) {
    // Declared first and so destroyed last: the screen refers to the books and the table, and both
    // must still be there while it exists.
    ScreenTables tables(session.workspace);
    Books books = screen_books(session);
    auto t = books.table("TRESC");
    if (!t.ok()) return shell::KOMUN(t.error().message);
    (void)(*t)->set_order("tresc");
    DescriptionScreen screen(books, **t);
    screen.run();
}

void KAT_REJ(data::Session& session, std::string_view table) {
    // Other names are ignored without a message. The name decides both which table is opened and
    // whether the screen acts as sales or purchases.
    if (table != "KAT_SPR" && table != "KAT_ZAK") return;
    ScreenTables tables(session.workspace);
    Books books = screen_books(session);
    auto t = books.table(table);
    if (!t.ok()) return shell::KOMUN(t.error().message);
    (void)(*t)->set_order(1);
    RegisterCatalogueScreen screen(books, **t, std::string(table));
    screen.run();
}

// `symbol` is both the start and the result: the list opens near it, and it is overwritten only
// after Enter or a double click. On Esc or a failure to open it keeps its old value and the result
// is false.
bool KAT_REJ_WYBIERZ(std::string& symbol, std::optional<int> top, std::optional<int> left, std::string_view kind) {
    auto t = form::open_catalogue(shell::session().folder, kind == "S" ? "KAT_SPR" : "KAT_ZAK");
    if (!t) {
        shell::KOMUN("Nie można otworzyć katalogu rejestrów");
        return false;
    }
    const std::string company = "+" + data::IDENT_FIR.get();
    (void)t->seek(company + ALLTRIM(symbol), true);
    const int key = shell::KAT_REJ_(*t);
    if (key != K_ENTER && key != K_LDBLCLK) return false;
    // Padded to two characters, the width of the symbol field, so that writing it on the screen
    // covers the symbol shown before.
    symbol = PADR(ALLTRIM(t->text("SYMB_REJ")), 2);
    // The symbol is drawn only when both coordinates were given; one alone is ignored.
    if (top && left) current().write(*top, *left, symbol, current().standard());
    return true;
}

// ---------------------------------------------------------------- internal vouchers

namespace {

// Lists the company's voucher lines and prints a whole set from any of its lines. It has no
// details under the list, so its box reaches down to row 20.
class VoucherScreen final : public CatalogueScreen {
public:
    VoucherScreen(Books& books, dbf::Table& t) : CatalogueScreen(t, "+" + books.context().IDENT_FIR), m_books(books) {}

protected:
    Layout layout() const override {
        Layout l;
        l.title = "D O W Ó D   W E W N Ę T R Z N Y";
        l.top = 3;
        l.bottom = 20;
        l.heads = {{1, "Ze│Ko│" + PADC("Opis pozycji", 35) + "│" + PADC("Wartość", 10) + "│" + PADC("Data", 10) + "│" +
                           PADC("Nr dowodu", 10) + "│Drk"}};
        return l;
    }
    std::string line() override {
        dbf::Table& t = table();
        const Date d = t.get("DATA").date();
        // An empty date is replaced by ten blanks, the width of its column, so the rules behind it
        // stay in line. With the list starting at column 1, the four typed fields fall on 1, 4, 7
        // and 43, as in edit().
        return PADR(t.text("ZESTAW"), 2) + "│" + PADR(t.text("NRKOL"), 2) + "│" + PADR(LEFT(t.text("OPIS"), 35), 35) +
               "│" + STR(t.number("WARTOSC"), 10, 2) + "│" + (d.empty() ? std::string(10, ' ') : DTOC(d)) + "│" +
               PADR(t.text("NRDOK"), 10) + "│" + (t.get("DRUKOWAC").logical() ? "Tak" : "Nie");
    }
    bool edit(int row, uint32_t recno) override {
        KTOROPER(recno == 0);
        VoucherLine l;
        // The whole line is loaded and kept in `l`. The read replaces just four of its fields, so
        // the number, date and print mark go back to the save as they were.
        if (recno) l = voucher_line(table());
        Value zestaw = PADR(l.ZESTAW, 2), nrkol = PADR(l.NRKOL, 2), opis = PADR(l.OPIS, 100), wartosc = l.WARTOSC;
        GetList gets;
        gets.add(row, 1, zestaw, "!!");
        gets.add(row, 4, nrkol, "!!");
        gets.add(row, 7, opis, "@S35");
        gets.add(row, 43, wartosc, "9999999.99");
        ReadOptions o;
        o.page_keys_end = false;
        for (;;) {
            const ReadResult res = read(gets, o);
            if (res.escaped) return false;
            l.ZESTAW = zestaw.text();
            l.NRKOL = nrkol.text();
            l.OPIS = RTRIM(opis.text());
            l.WARTOSC = wartosc.number();
            auto saved = DOWEW_ZAPISZ(m_books, l, recno);
            if (saved.ok()) {
                (void)table().go_to(*saved);
                return true;
            }
            shell::KOMUN(saved.error().message);
        }
    }
    void remove(uint32_t recno) override {
        if (Status s = DOWEW_USUN(m_books, recno); !s.ok()) show(s.error().message);
    }
    void search() override {}
    void help() override {
        shell::WYSWIETLPOMOC(with_moving_keys(
            {"[Ins]...................dopisanie pozycji", "[M].....................modyfikacja pozycji",
             "[D].....................drukować/nie drukować pozycje", "[Del]...................kasowanie pozycji",
             "[Enter].................wydruk dowodu wewnętrznego", "[Esc]...................wyjście"}));
    }
    // Both letter cases are listed because the list ends on exact key codes.
    std::vector<int> own_keys() const override { return {'D', 'd', K_ENTER}; }
    void own_key(int key, bool have_row) override {
        if (!have_row) return;
        // Remembered before the operation, since changing the mark or printing reads the same
        // table and may leave it on another row.
        const uint32_t recno = table().recno();
        if (key == 'D' || key == 'd') {
            if (Status s = DOWEW_DRUKOWAC(m_books, recno); !s.ok()) shell::KOMUN(s.error().message);
        } else if (key == K_ENTER) {
            DOWEWW(recno);
            redraw();
        }
        // Brings the list back to the row the key was pressed on, provided that number still lies
        // within the table.
        if (recno <= table().reccount()) (void)table().go_to(recno);
    }

private:
    void DOWEWW(uint32_t recno);
    Books& m_books;
};

// DOWEWW: the box, then graphic or text; the set's printable lines are
// stamped only once the printout is chosen, so Esc changes no line.
void VoucherScreen::DOWEWW(uint32_t recno) {
    dbf::Table& t = table();
    // Copied before anything moves the table: the set, the proposed number and the proposed date
    // all come from the line the list stood on.
    const VoucherLine current_line = voucher_line(t);
    const std::string set = current_line.ZESTAW;
    Screen& s = current();
    auto saved = shell::ScopedRegion::whole_screen();
    shell::ScopedColour colour(shell::COLDLG());
    constexpr int top = 9, left = 18, bottom = 14, right = 61;
    s.box(top, left, bottom, right, kBoxDouble);
    s.fill(top + 1, left + 1, bottom - 1, right - 1, U' ', s.standard());
    say(top + 1, left + 2, "     Pozycje z zestawu " + set);
    say(top + 2, left + 2, "drukować jako dowód wewnętrzny");
    say(top + 3, left + 2, "nr");
    say(top + 3, left + 20, "z dnia");
    Value nrdok = PADR(current_line.NRDOK, 10);
    // A line stamped before offers its own date again; one without a date offers today's.
    Value data = current_line.DATA.empty() ? Value(Date::today()) : Value(current_line.DATA);
    GetList gets;
    gets.add(top + 3, left + 5, nrdok, "@!");
    gets.add(top + 3, left + 27, data, "@D");
    const ReadResult r = read(gets);
    // Put back before the test for Esc, so the box is gone on every way out and before a later
    // message appears.
    colour.restore();
    saved.restore();
    (void)recno;
    if (r.escaped) return;
    // A first reading, made only to stop early when the set has no lines, before the company data
    // is read and the kind of printout is asked.
    auto lines = voucher_set(m_books, set, false);
    if (!lines.ok()) return shell::KOMUN(lines.error().message);
    if (lines->empty()) return shell::KOM(3, 0, "b r a k   d a n y c h");
    auto company = record_company(m_books);
    if (!company.ok()) return shell::KOMUN(company.error().message);
    print::GraphicReports* reports = print::program_reports();
    // Without the graphic reports there is nothing to ask, and the text printout, 2, is taken.
    // Choice 1 can therefore come only from an existing `reports`, which is why it is used below
    // without another test.
    const int choice = reports ? reports->GRAFICZNYCZYTEKST("DoWewW") : 2;
    if (choice != 1 && choice != 2) return;
    // From here on the table is changed: the number and date go into the set's lines even if the
    // printing after it fails.
    auto stamped = DOWEWW_STEMPLUJ(m_books, set, RTRIM(nrdok.text()), data.date());
    if (!stamped.ok()) return shell::KOMUN(stamped.error().message);
    // Read again after the stamping, so the printout carries the lines as they are now stored, and
    // limited this time to the printable ones.
    auto printable = voucher_set(m_books, set, true);
    if (!printable.ok()) return shell::KOMUN(printable.error().message);
    Voucher v;
    v.company = company->NAZWA;
    v.place = company->MIEJSC;
    v.user = ALLTRIM(CODE());
    v.number = RTRIM(nrdok.text());
    v.date = data.date();
    v.lines = std::move(*printable);
    if (choice == 1) {
        if (Status st = reports->FRDRUKUJ("frf/doweww.frf", voucher_graphic_data(v)); !st.ok())
            shell::KOMUN(st.error().message);
        return;
    }
    print::ReportVars rv;
    rv.PRAWA = rv.SZEROKOSC = 119;
    // The start marker, the text lines and the end marker go out in this order. The first failing
    // line ends the block with its error, which is shown after the block has returned.
    const Status st = print::print_block([&]() -> Status {
        TRYV(print::MON_DRK(rv, std::string(print::kStartMarker) + "DOWEWW"));
        for (const std::string& l : voucher_text(v)) TRYV(print::MON_DRK(rv, l));
        return print::MON_DRK(rv, print::kEndMarker);
    });
    if (!st.ok()) shell::KOMUN(st.error().message);
}

}  // namespace

void DOWEW(data::Session& session) {
    ScreenTables tables(session.workspace);
    Books books = screen_books(session);
    auto t = books.table("DOWEW");
    if (!t.ok()) return shell::KOMUN(t.error().message);
    (void)(*t)->set_order("dowew");
    VoucherScreen screen(books, **t);
    screen.run();
}

// Makes the screens callable by name. The routines receive only a list of values, so they take the
// session from the shell, and they have effect only once this function has run.
void register_catalogue_routines() {
    shell::register_routine("TRESC", [](std::span<const Value>) {
        TRESC(shell::session());
        return Value();
    });
    // By name (the imports): the chosen text, nil after Esc.
    shell::register_routine("TRESC_", [](std::span<const Value> args) {
        data::Session& session = shell::session();
        Books books = screen_books(session);
        // Without an argument the picker starts on all descriptions; TRESC_ itself also turns an
        // unknown filter into "O".
        const std::string filter = args.empty() ? std::string("O") : args[0].text();
        auto chosen = TRESC_(books, filter);
        // Just the description text is handed back, at most 30 characters; the other fields of the
        // chosen record are dropped.
        return chosen ? chosen->get("TRESC") : Value();
    });
    shell::register_routine("KAT_REJ", [](std::span<const Value> args) {
        // Without the table's name there is no catalogue to open, so the call does nothing and
        // returns nil.
        if (!args.empty()) KAT_REJ(shell::session(), args[0].text());
        return Value();
    });
    // By name: (symbol, top, left, kind); the chosen symbol, nil when none.
    shell::register_routine("KAT_REJ_WYBIERZ", [](std::span<const Value> args) {
        std::string symbol = args.size() > 0 ? args[0].text() : std::string();
        std::optional<int> top, left;
        // The position counts only when both arguments are numbers. Otherwise both stay unset and
        // the chosen symbol is returned without being drawn.
        if (args.size() > 2 && args[1].is_number() && args[2].is_number()) {
            top = static_cast<int>(args[1].number().to_int());
            left = static_cast<int>(args[2].number().to_int());
        }
        // A missing kind means sales, while a given kind other than "S" opens the purchase
        // registers.
        const std::string kind = args.size() > 3 ? args[3].text() : std::string("S");
        return KAT_REJ_WYBIERZ(symbol, top, left, kind) ? Value(symbol) : Value();
    });
    register_screen("DOWEW", DOWEW);
}

}  // namespace tvx::ledger::ui
