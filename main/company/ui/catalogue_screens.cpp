// The catalogue screens URZEDY, ORGANY and REJESTRY on one frame (the list
// of live rows, the entry on a list row, deletion, search and help), and
// the pickers over the same catalogues.
#include "company/ui/catalogue_screens.h"

#include <functional>
#include <optional>

#include "base/codec.h"
#include "base/vars.h"
#include "base/xbase.h"
#include "company/catalogues.h"
#include "company/ui/edek_settings.h"
#include "company/ui/list_captions.h"
#include "company/ui/pickers.h"
#include "data/company.h"
#include "dbf/dbf.h"
#include "screen/get.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/drawing.h"
#include "shell/error_handler.h"
#include "shell/list_browser.h"
#include "shell/messages.h"
#include "shell/routine_registry.h"
#include "shell/say.h"
#include "shell/screen_guards.h"
#include "shell/table_access.h"

namespace tvx::company::ui {
namespace {

using namespace screen;
using shell::workspace;

// Shows three office catalogues as full screens and, with the owners of a company, as pop-up
// pickers. A Layout describes what differs between the screens: tables, window, row text and entry
// form; run_catalogue opens the tables and hands the Layout to CatalogueScreen, whose run() loops
// between the list browser and adding, changing, deleting or searching. LiveRows confines both
// screens and pickers to keys that begin with a prefix, so the table's order must be set before it
// is used. The table's current record is the shared state: each action leaves it on the row the
// list is to show next. Failures travel up as Status or Result, and the registered routines pass
// them to report().
constexpr std::string_view kAskDelete = "   Czy skasować? (T/N)   ";
// Codes of the keys at which the list hands control back to run(), 247 being kKeySearch2. A key
// handled in the switch there has to be covered here as well.
constexpr std::string_view kListKeys = "27,-9,247,22,48,77,109,7,46,28";
constexpr std::string_view kPickerKeys = "27,28,13,32,7,46,1006";
constexpr int kKeySearch2 = 247;
constexpr double kNoticeSeconds = 3;

std::string cut(const dbf::Table& t, std::string_view field, int width) {
    // Gives exactly `width` characters, cutting longer text and padding shorter, so the columns
    // stay aligned: "12" at width 4 becomes "12" and two blanks.
    return PADR(LEFT(t.get(field).text(), width), width);
}

// The live rows of a table whose key begins with a prefix ("+" for a whole
// catalogue, "+" and the company for its owners), as the list browser sees them.
class LiveRows {
public:
    // m_cp852 is built from m_prefix, not from the parameter, which has already been moved away by
    // then.
    LiveRows(dbf::Table& t, std::string prefix) : m_t(t), m_prefix(std::move(prefix)), m_cp852(from_utf8(m_prefix)) {}

    bool inside() const {
        // The end-of-table checks come first, since there is no row whose key could be compared
        // there. A key shorter than the prefix does not match either.
        return !m_t.eof() && !m_t.bof() && m_t.current_key().compare(0, m_cp852.size(), m_cp852) == 0;
    }
    // Goes to the first row; false when there is none.
    bool first() {
        (void)m_t.seek(m_prefix, true);
        // The seek is a soft one and may stop on a row beyond the prefix, so the position is
        // checked again before it counts as found.
        return inside();
    }
    // The lambdas hold a copy of the key but a reference to the table, and the list keeps a
    // pointer to `source`: table and source must outlive the list, this object need not.
    void bind(shell::ListScreen& ls, shell::TableSource& source) const {
        dbf::Table& t = m_t;
        const std::string key = m_cp852;
        ls.TOP = [&t, key] { return !t.eof() && t.current_key().compare(0, key.size(), key) < 0; };
        // With the prefix "+", a key starting with "-" compares greater and so lies past the end.
        // The end of the table counts as past the end too, while TOP excludes it.
        ls.BOT = [&t, key] { return t.eof() || t.current_key().compare(0, key.size(), key) > 0; };
        ls.STOP = m_prefix;
        // In CP852 "■" is byte 0xFE, above letters and digits, so the prefix followed by it sorts
        // after the rows of the range.
        ls.SBOT = m_prefix + "■";
        ls.source = &source;
    }
    // A search: the first row at or after the text, else the last row.
    void seek(std::string_view text) {
        (void)m_t.seek(m_prefix + std::string(text), true);
        // When nothing in the range follows the text, the seek goes past the range and one step
        // back gives its last row.
        if (inside()) return;
        (void)m_t.seek(m_prefix + "■", true);
        (void)m_t.skip(-1);
    }

private:
    dbf::Table& m_t;
    // Has to stay declared before m_cp852, because members are initialised in the order of
    // declaration.
    std::string m_prefix;
    std::string m_cp852;
};

// These two refusals can be cured by typing something else, so the entry is offered again; other
// errors end the screen.
bool refused(const Error& e) { return e.code == kErrCatalogueTaken || e.code == kErrCatalogueEmpty; }

// The checks of the entry let Up pass, so the user can go back to an
// earlier field; the store checks the row again.
bool going_back() { return current().last_key() == K_UP; }

bool not_empty(Get& g) { return going_back() || !ALLTRIM(g.value().text()).empty(); }

// The name fields' check: not empty, and no other live row of that name.
bool name_free(const Catalogue& c, const Record& typed, uint32_t recno) {
    if (going_back()) return true;
    // The record number lets a row keep its own name while it is changed; a new row passes 0. If
    // the check itself fails, its message is shown and the field is held, just as for a taken
    // name.
    auto taken = catalogue_taken(c, typed, recno);
    if (taken.ok() && !*taken) return true;
    shell::KOM(kNoticeSeconds, 0, taken.ok() ? c.taken : std::string_view(taken.error().message));
    return false;
}

// ---- the catalogue screens ------------------------------------------------------

struct Layout {
    // Held as a pointer, so the catalogue must outlive the Layout.
    const Catalogue* catalogue = nullptr;
    std::vector<std::string_view> tables;          // opened in this order
    int top = 0, bottom = 0, left = 0, right = 0;  // the list window
    // The search field is opened on the highlighted list row, at this column and width.
    int search_col = 0, search_width = 0;
    // After deleting the last live row the list goes to its first row;
    // otherwise to the row before.
    bool back_to_first = false;
    std::string_view insert_help;
    std::function<void()> draw;
    // Builds the text of a list row from the table's current record.
    std::function<std::string(const dbf::Table&)> line;
    std::function<void(const dbf::Table&)> details;  // may be empty
    // The entry of the typed fields on screen row `row`; false after Esc.
    std::function<bool(int row, Record& values, uint32_t recno)> enter;
};

// Runs one Layout on an open table. It keeps references to both, so they must outlive it, and it
// is meant for a single run().
class CatalogueScreen {
public:
    CatalogueScreen(const Layout& l, dbf::Table& t) : m_l(l), m_t(t), m_rows(t, "+"), m_source(t) {}

    Status run() {
        Screen& s = current();
        shell::ScopedColour old_colour(shell::COLSTD());
        s.clear(3, 0, kRows - 1, kCols - 1);
        m_l.draw();
        shell::say(1, 47, "[F1]-pomoc");
        caption("");
        shell::ListScreen& ls = m_ls;
        ls.ROW_G = m_l.top;
        ls.ROW_D = m_l.bottom;
        ls.COL_L = m_l.left;
        ls.COL_P = m_l.right;
        ls.CURS_L = m_l.left;
        ls.CURS_P = m_l.right;
        ls.INVERS = shell::CCOLINV.get();
        ls.ESC = std::string(kListKeys);
        ls.PROC = [this] { return m_l.line(m_t); };
        if (m_l.details)
            ls.PROC_SPE = [this] {
                // The current record may lie outside the live rows, and then there are no details
                // to show.
                if (m_rows.inside()) m_l.details(m_t);
            };
        m_rows.bind(ls, m_source);
        // Has to be taken after draw() and before the list first appears, or the saved row would
        // hold a list line.
        m_blank = s.save(m_l.bottom, m_l.left, m_l.bottom, m_l.right);
        // The list's rows without lines show the empty table, also after a run of entries.
        ls.CLS = s.save(m_l.top, 0, m_l.bottom + 1, kCols - 1);

        int row = m_l.top;
        for (;;) {
            // A current record that is live is kept, so the list stays where the last action left
            // it; otherwise it starts from the first row.
            if (!m_rows.inside() && !m_rows.first()) {
                // An empty list opens the entry; Esc there leaves.
                s.restore(ls.CLS);
                TRYV(add_rows());
                if (!m_rows.inside() && !m_rows.first()) break;
                // New rows scroll in from the bottom, so the last one added is on the window's
                // last row.
                row = m_l.bottom;
            }
            ls.DISP = true;
            const int at = shell::WYBOR(ls, row);
            // A negative answer is not a row: the loop starts over, checks again for an empty list
            // and keeps the old row.
            if (at < 0) continue;
            row = at;
            const int key = s.last_key();
            if (key == K_ESC) break;
            switch (key) {
                case K_INS:
                case '0':
                    // The highlight moves only if something was added; otherwise add_rows has gone
                    // back to the earlier record.
                    if (TRY(add_rows())) row = m_l.bottom;
                    break;
                case 'M':
                case 'm': TRYV(modify(row)); break;
                case K_DEL:
                case '.': TRYV(remove(row)); break;
                case K_F10:
                case kKeySearch2: search(row); break;
                case K_F1: help(); break;
                default: break;
            }
        }
        old_colour.restore();
        // Set last, so that the caller finds Esc as the last key whichever way the loop ended.
        s.set_last_key(K_ESC);
        return {};
    }

private:
    const Catalogue& catalogue() const { return *m_l.catalogue; }

    // Successive new rows on the list's last row until Esc; true when one
    // was added.
    Result<bool> add_rows() {
        Screen& s = current();
        caption(kAdding);
        // Remembered for the case that Esc is pressed before any row has been stored.
        const uint32_t before = m_t.recno();
        bool added = false;
        // Declared outside the loop so that a refused row comes back with its typed text; it is
        // emptied only after a successful store.
        Record values;
        for (;;) {
            s.restore(m_blank);
            if (!m_l.enter(m_l.bottom, values, 0)) break;
            auto stored = catalogue_store(catalogue(), 0, values);
            if (!stored.ok()) {
                // Another workstation added the same row meanwhile: the entry goes on with what was typed.
                if (!refused(stored.error())) return std::move(stored).error();
                shell::KOM(kNoticeSeconds, 0, stored.error().message);
                continue;
            }
            added = true;
            values = Record();
            // The text is read from the table's current record, so this relies on catalogue_store
            // leaving the table on the new row.
            s.write(m_l.bottom, m_l.left, PADR(m_l.line(m_t), m_l.right - m_l.left + 1), s.standard());
            // Moves the lines up by one, which frees the last row for the next entry.
            s.scroll(m_l.top, m_l.left, m_l.bottom, m_l.right, 1);
            s.restore(m_blank);
        }
        s.restore(m_blank);
        // At the end of the table recno() is one past the last record, for example 1 in an empty
        // table with a count of 0, and there is no such record to go back to.
        if (!added && before <= m_t.reccount()) TRYV(m_t.go_to(before));
        caption("");
        return added;
    }

    Status modify(int row) {
        caption(kChanging);
        const uint32_t recno = m_t.recno();
        Record values = catalogue_row(catalogue(), recno);
        // After a refusal the loop opens the form again with the typed values; it ends on Esc or a
        // successful store.
        while (m_l.enter(row, values, recno)) {
            auto stored = catalogue_store(catalogue(), recno, values);
            if (stored.ok()) break;
            if (!refused(stored.error())) return std::move(stored).error();
            shell::KOM(kNoticeSeconds, 0, stored.error().message);
        }
        // Both ways out return to the changed row, so the list shows it wherever its new name
        // sorts.
        TRYV(m_t.go_to(recno));
        caption("");
        return {};
    }

    Status remove(int& row) {
        const uint32_t recno = m_t.recno();
        // A row still in use is refused before the question is asked; the table then returns to
        // it, as the check may have moved the record.
        if (const CatalogueUser* user = TRY(catalogue_user(catalogue(), recno))) {
            shell::KOM(kNoticeSeconds, 0, user->refusal);
            return m_t.go_to(recno);
        }
        caption(kDeleting);
        if (shell::TNESC(kAskDelete)) {
            // Where the list goes: the next row, else the first or the one before.
            uint32_t next = 0;
            int next_row = row;
            // The neighbour is looked up before the deletion, while the row still has its place
            // among the live ones.
            TRYV(m_t.skip(1));
            // Take A, B and C on rows 8 to 10. After deleting B the list goes to C on the same row
            // 9. After deleting C nothing follows, so a list with back_to_first goes to A on row
            // 8, and one without it to B on row 9.
            if (m_rows.inside()) {
                next = m_t.recno();
            } else if (m_l.back_to_first) {
                // If the first live row is the one being deleted, it was the last left and `next`
                // stays 0.
                if (m_rows.first() && m_t.recno() != recno) next = m_t.recno();
                next_row = m_l.top;
            } else {
                TRYV(m_t.go_to(recno));
                TRYV(m_t.skip(-1));
                if (m_rows.inside()) next = m_t.recno();
                next_row = std::max(m_l.top, row - 1);
            }
            if (Status st = catalogue_delete(catalogue(), recno); !st.ok()) {
                // A row taken into use between the check and the deletion is reported and kept
                // highlighted; other errors leave the screen.
                if (st.error().code != kErrCatalogueInUse) return st;
                // A company took the row meanwhile.
                shell::KOM(kNoticeSeconds, 0, st.error().message);
                next = recno;
                next_row = row;
            }
            // With no row left, run() finds the list empty on its next round and opens the entry.
            if (next != 0) {
                TRYV(m_t.go_to(next));
                row = next_row;
            } else {
                (void)m_rows.first();
            }
        } else {
            TRYV(m_t.go_to(recno));
        }
        caption("");
        return {};
    }

    void search(int& row) {
        caption(kSearching);
        const uint32_t recno = m_t.recno();
        // The field starts as blanks of its full width, which the Get needs as room to type in.
        Value wanted(std::string(static_cast<size_t>(m_l.search_width), ' '));
        GetList gets;
        gets.add(row, m_l.search_col, wanted, "@!");
        const ReadResult r = shell::READ_(gets);
        caption("");
        // Esc and a blank search both put the earlier record back and leave the highlight alone.
        if (r.escaped || ALLTRIM(wanted.text()).empty()) {
            (void)m_t.go_to(recno);
            return;
        }
        // The trailing blanks have to go, or a short text would be sought with its padding and
        // would not match the start of a longer name.
        m_rows.seek(RTRIM(wanted.text()));
        // The found row goes to the middle of the window: (8 + 20) / 2 = 14 for the offices and (8
        // + 21) / 2 = 14, rounded down, for the name lists.
        row = (m_l.top + m_l.bottom) / 2;
    }

    void help() const {
        const std::string lines[] = {
            "[↑/↓]...................poprzednia/następna pozycja",
            "[PgUp/PgDn].............poprzednia/następna strona",
            "[Home/End]..............pierwsza/ostatnia pozycja",
            "[Ins]..................." + std::string(m_l.insert_help),
            "[M].....................modyfikacja pozycji",
            "[Del]...................kasowanie pozycji",
            "[F10]...................szukanie",
            "[Esc]...................wyjście",
        };
        std::vector<std::string> shown;
        for (const std::string& l : lines) shown.push_back(PADR("   " + l, 56));
        shell::WYSWIETLPOMOC(shown, "N/W");
    }

    const Layout& m_l;
    dbf::Table& m_t;
    LiveRows m_rows;
    shell::TableSource m_source;
    shell::ListScreen m_ls;
    Region m_blank;  // the list's last row without a line
};

Status run_catalogue(const Layout& l) {
    // Closes the tables on every return, also when a later one in the list cannot be opened. Being
    // declared first, it runs after the screen object is gone.
    struct Closer {
        ~Closer() { shell::CLOSE_(); }
    } closer;
    // A table that is not granted ends the screen without an error; an actual failure goes up to
    // the caller.
    for (std::string_view table : l.tables)
        if (!TRY(shell::DOSTEPPRO(table, {}, true, {}, table))) return {};
    // The catalogue's own table must be among l.tables, since the pointer is used without a check.
    dbf::Table* t = workspace().table(l.catalogue->table);
    TRYV(t->set_order(l.catalogue->order));
    CatalogueScreen screen(l, *t);
    return screen.run();
}

// ---- tax offices ------------------------------------------------------------------

// The widths of the office table's columns: place, name, street, code,
// house number, postal code.
constexpr int kOfficeColumns[] = {20, 23, 15, 4, 5, 6};

// The widths add up to 73; with five separators and two edges the rule is 80 characters, the full
// width of the screen.
std::string office_rule(char32_t left, char32_t middle, char32_t right, char32_t fill) {
    std::string out;
    utf8::append(out, left);
    bool first = true;
    for (int w : kOfficeColumns) {
        if (!first) utf8::append(out, middle);
        first = false;
        out += std::string(PADR("", w, fill));
    }
    utf8::append(out, right);
    return out;
}

// LINIA131 (the screen, "│" between the columns) and LINIA131S (the picker).
std::string office_line(const dbf::Table& t, std::string_view separator) {
    // These widths have to match kOfficeColumns. 73 characters and five one-character separators
    // make 78, which fills columns 1 to 78 on the screen and inside the picker's frame alike.
    return cut(t, "MIEJSC_US", 20) + std::string(separator) + cut(t, "URZAD", 23) + std::string(separator) +
           cut(t, "ULICA", 15) + std::string(separator) + cut(t, "KODURZEDU", 4) + std::string(separator) +
           cut(t, "NR_DOMU", 5) + std::string(separator) + cut(t, "KOD_POCZT", 6);
}
std::string LINIA131(const dbf::Table& t) { return office_line(t, "│"); }
std::string LINIA131S(const dbf::Table& t) { return office_line(t, " "); }

constexpr int kOfficeDetailsRow = 22;
// Each value starts right after its label in draw_offices: "Bank:" takes columns 0 to 4, so the
// bank begins at 5.
constexpr int kBankCol = 5, kIncomeTaxCol = 36, kVatCol = 62;

// LINIA151: the current office's bank and accounts on row 22.
void LINIA151(const dbf::Table& t) {
    Screen& s = current();
    const Attr bright(kWhite, s.standard().bg());
    s.write(kOfficeDetailsRow, kBankCol, cut(t, "BANK", 15), bright);
    s.write(kOfficeDetailsRow, kIncomeTaxCol, cut(t, "KONTODOCH", 18), bright);
    s.write(kOfficeDetailsRow, kVatCol, cut(t, "KONTOVAT", 18), bright);
}

void draw_offices() {
    Screen& s = current();
    shell::CENTER(4, "K A T A L O G   U R Z E D Ó W   S K A R B O W Y C H");
    shell::say(6, 0, "     Miejscowość           Urząd Skarbowy         Ulica       KodU  Dom    Kod  ");
    s.say(7, 0, office_rule(U'┌', U'┬', U'┐', U'─'));
    // Rows 8 to 20 must agree with the top and bottom that URZEDY sets in its Layout.
    for (int row = 8; row <= 20; ++row) s.say(row, 0, office_rule(U'│', U'│', U'│', U' '));
    s.say(21, 0, office_rule(U'└', U'┴', U'┘', U'─'));
    shell::say(kOfficeDetailsRow, 0, "Bank:                KONTA: P.Doch.-                    P.VAT-");
}

std::string padded(const Record& values, std::string_view field, int width) {
    // The Get edits a text of fixed width, so a field missing from a new, empty Record becomes
    // blanks of the full width.
    return PADR(values.get(field).text(), width);
}

bool enter_office(int row, Record& values, uint32_t recno) {
    const Catalogue& c = tax_offices();
    // The form works on copies, so Esc leaves `values` as it was. Some fields are wider than their
    // list column: the name holds 25 characters and scrolls within 23.
    Value place(padded(values, "MIEJSC_US", 20)), name(padded(values, "URZAD", 25)),
        street(padded(values, "ULICA", 20)), code(padded(values, "KODURZEDU", 4)), house(padded(values, "NR_DOMU", 5)),
        postal(padded(values, "KOD_POCZT", 6)), bank(padded(values, "BANK", 30)),
        income_tax(padded(values, "KONTODOCH", 32)), vat(padded(values, "KONTOVAT", 32));
    // The columns follow from the widths plus one separator each: 1, then 1 + 20 + 1 = 22, 22 + 23
    // + 1 = 46, then 62, 67 and 73.
    GetList gets;
    gets.add(row, 1, place, "@!").valid(not_empty);
    // The name is checked together with the place typed before it, so the same name in another
    // place is a different pair.
    gets.add(row, 22, name, "@!S23").valid([&](Get& g) {
        return not_empty(g) && name_free(c, Record{{"MIEJSC_US", place}, {"URZAD", g.value()}}, recno);
    });
    gets.add(row, 46, street, "@!S15").valid(not_empty);
    gets.add(row, 62, code, "9999");
    gets.add(row, 67, house);
    gets.add(row, 73, postal, "99-999");
    gets.add(kOfficeDetailsRow, kBankCol, bank, "@!S15");
    gets.add(kOfficeDetailsRow, kIncomeTaxCol, income_tax, "@!S18");
    // On entering the field an empty VAT account takes over the income tax account; one already
    // filled in is kept. Returning true opens the field in both cases.
    gets.add(kOfficeDetailsRow, kVatCol, vat, "@!S18").when([&](Get&) {
        if (ALLTRIM(vat.text()).empty()) vat = income_tax;
        return true;
    });
    const ReadResult r = shell::READ_(gets);
    if (r.escaped) return false;
    values = Record{{"MIEJSC_US", place}, {"URZAD", name},           {"ULICA", street},
                    {"KODURZEDU", code},  {"NR_DOMU", house},        {"KOD_POCZT", postal},
                    {"BANK", bank},       {"KONTODOCH", income_tax}, {"KONTOVAT", vat}};
    return true;
}

// ---- registration authorities and registers ----------------------------------------

constexpr int kNameCol = 9, kNameWidth = 60;

// LINIA141, LINIA152 (the screens), LINIA251, LINIA351 (the pickers): the name.
std::string name_line(const dbf::Table& t, std::string_view field) { return cut(t, field, kNameWidth); }

std::function<void()> draw_names(std::string_view title, std::string_view heading) {
    // The lambda keeps views, not copies, so title and heading must outlive the Layout; the
    // callers pass literals.
    return [title, heading] {
        Screen& s = current();
        shell::CENTER(4, title);
        shell::say(6, 8, heading);
        // The box runs one cell outside the list window of rows 8 to 21 and columns 9 to 68.
        s.box(7, 8, 22, 69, kBoxSingle);
    };
}

std::function<bool(int, Record&, uint32_t)> enter_name(const Catalogue& c) {
    // The catalogue is captured by reference and has to live as long as the returned form.
    return [&c](int row, Record& values, uint32_t recno) {
        const std::string field(c.name_fields.front());
        Value name(padded(values, field, kNameWidth));
        GetList gets;
        gets.add(row, kNameCol, name, "@!").valid([&](Get& g) {
            return not_empty(g) && name_free(c, Record{{field, g.value()}}, recno);
        });
        if (shell::READ_(gets).escaped) return false;
        values = Record{{field, name}};
        return true;
    };
}

Layout name_layout(const Catalogue& c, std::string_view title, std::string_view heading) {
    Layout l;
    l.catalogue = &c;
    l.tables = {"FIRMA", c.table};
    l.top = 8;
    l.bottom = 21;
    l.left = kNameCol;
    // 9 + 60 - 1 = 68, the last column inside the box.
    l.right = kNameCol + kNameWidth - 1;
    l.search_col = kNameCol;
    l.search_width = kNameWidth;
    // Deleting the last row of a name list goes to the top, unlike in the office list, which steps
    // back one row.
    l.back_to_first = true;
    l.insert_help = "dopisanie pozycji";
    l.draw = draw_names(title, heading);
    const std::string field(c.name_fields.front());
    l.line = [field](const dbf::Table& t) { return name_line(t, field); };
    l.enter = enter_name(c);
    return l;
}

// ---- pickers ------------------------------------------------------------------------

struct Frame {
    int top, left, bottom, right;  // the "░" frame; the list lies inside it
};

// The list of live rows in a frame of "░" until Esc, Enter or a double
// click; the chosen row's record number after Enter or the double click,
// when `chosen` also reads the row.
Result<std::optional<uint32_t>> pick(std::string_view table, std::string_view order, const std::string& prefix, Frame f,
                                     std::function<std::string(const dbf::Table&)> line,
                                     std::string_view empty_notice = {},
                                     const std::function<void(const dbf::Table&)>& chosen = {}) {
    Screen& s = current();
    shell::OpenTable own;
    // A table the caller already has open is used in place, so the list can start from its current
    // record; otherwise `own` holds one opened for this call.
    dbf::Table* t = workspace().table(table);
    if (t == nullptr) {
        own = TRY(shell::open_in_new_area(table, table, {}, table, true));
        // A table that could not be had without an error counts as no choice, and Esc is reported.
        if (!own) {
            s.set_last_key(K_ESC);
            return std::optional<uint32_t>();
        }
        t = own.get();
    }
    const uint32_t here = t->recno();
    TRYV(t->set_order(order));
    // Goes back to the record after the change of order. At the end of the table the number is one
    // past the count and is skipped.
    if (here <= t->reccount()) TRYV(t->go_to(here));
    LiveRows rows(*t, prefix);
    if (!rows.inside() && !rows.first()) {
        if (!empty_notice.empty()) shell::KOM(kNoticeSeconds, 0, empty_notice);
        s.set_last_key(K_ESC);
        return std::optional<uint32_t>();
    }
    auto saved = shell::ScopedRegion::whole_screen();
    shell::ScopedColour old_colour(shell::COLSTD());
    s.box(f.top, f.left, f.bottom, f.right, "░░░░░░░░ ");
    shell::ListScreen ls;
    shell::TableSource source(*t);
    rows.bind(ls, source);
    // The list lies one cell inside the frame: {8, 0, 22, 79} gives rows 9 to 21 and columns 1 to
    // 78.
    ls.ROW_G = f.top + 1;
    ls.ROW_D = f.bottom - 1;
    ls.COL_L = ls.CURS_L = f.left + 1;
    ls.COL_P = ls.CURS_P = f.right - 1;
    ls.INVERS = shell::CCOLINV.get();
    ls.ESC = std::string(kPickerKeys);
    ls.PROC = [t, &line] { return line(*t); };
    int row = ls.ROW_G;
    int key = K_ESC;
    for (;;) {
        ls.DISP = true;
        row = shell::WYBOR(ls, row);
        if (row < 0) break;
        key = s.last_key();
        // The other keys that end the browser have no meaning here and just show the list again.
        if (key == K_ESC || key == K_ENTER || key == K_LDBLCLK) break;
    }
    saved.restore();
    old_colour.restore();
    // Set after the screen and the colours are back, so the caller reads the key that closed the
    // list.
    s.set_last_key(key);
    // The row is checked once more, because it may have been deleted while the list was up.
    if ((key == K_ENTER || key == K_LDBLCLK) && rows.inside() && t->text("DEL") == "+") {
        // Runs while the table is still open and on the chosen row, so the caller can read fields
        // it could not reach from the record number alone.
        if (chosen) chosen(*t);
        return std::optional<uint32_t>(t->recno());
    }
    // Whatever ended the list without a usable row, the caller sees Esc, matching the empty
    // result.
    if (key != K_ESC) s.set_last_key(K_ESC);
    return std::optional<uint32_t>();
}

// The one place the catalogue routines report a failure: the program's
// error handler.
void report(const Error& e) {
    shell::RunError r;
    r.gen_code = shell::EG_OPEN;
    r.subsystem = "TVX";
    r.description = e.message;
    r.can_default = true;
    (void)shell::runtime_error(r);
}

shell::Routine screen_routine(Status (*screen)()) {
    // Arguments are ignored, and the answer is an empty Value whether the screen succeeded or
    // failed.
    return [screen](std::span<const Value>) {
        if (Status st = screen(); !st.ok()) report(st.error());
        return Value();
    };
}

// A picker called by name answers the chosen record number and, as the
// callers' screens read it, sets their variable (ZSKARB ...) to it.
shell::Routine picker_routine(Result<std::optional<uint32_t>> (*picker)(), std::string_view variable) {
    // `variable` is kept as a view, so the name must outlive the registered routine; the callers
    // pass literals.
    return [picker, variable](std::span<const Value>) {
        auto chosen = picker();
        if (!chosen.ok()) {
            report(chosen.error());
            return Value();
        }
        // Leaving without a choice keeps the variable's old value. Choosing record 7 for ZSKARB
        // sets it to 7 and answers 7.
        if (!*chosen) return Value();
        const Value recno(static_cast<long long>(**chosen));
        VarStore::global().set(variable, recno);
        return recno;
    };
}

}  // namespace

Status URZEDY() {
    // The Layout lives on this stack frame, which is enough because run_catalogue returns only
    // after the screen is closed.
    Layout l;
    l.catalogue = &tax_offices();
    l.tables = {"FIRMA", "PRAC", "SPOLKA", "URZEDY"};
    l.top = 8;
    l.bottom = 20;
    l.left = 1;
    l.right = 78;
    l.search_col = 1;
    // As wide as the place column, the first on the list row.
    l.search_width = 20;
    l.insert_help = "wpisywanie";
    l.draw = draw_offices;
    l.line = LINIA131;
    l.details = LINIA151;
    l.enter = enter_office;
    return run_catalogue(l);
}

Status ORGANY() {
    return run_catalogue(name_layout(authorities(), "K A T A L O G   O R G A N Ó W   R E J E S T R O W Y C H",
                                     "                   Nazwa Organu Rejestrowego"));
}

Status REJESTRY() {
    return run_catalogue(name_layout(registers(), "KATALOG  NAZW  REJESTRÓW  DZIAŁALNOŚCI  GOSPODARCZEJ",
                                     "                         Nazwa Rejestru"));
}

Result<std::optional<uint32_t>> URZEDY_() {
    // An empty office catalogue is announced; the other pickers pass no notice and just end as if
    // Esc had been pressed.
    return pick("URZEDY", "urzedy", "+", {8, 0, 22, 79}, LINIA131S, " Brak Urzędów Skarbowych w katalogu ");
}

Result<std::optional<uint32_t>> ORGANY_() {
    return pick("ORGANY", "organy", "+", {12, 8, 22, 69},
                [](const dbf::Table& t) { return name_line(t, "NAZWA_ORG"); });
}

Result<std::optional<uint32_t>> REJESTR_() {
    return pick("REJESTRY", "rejestry", "+", {13, 8, 22, 69},
                [](const dbf::Table& t) { return name_line(t, "NAZWA_REJ"); });
}

Result<std::optional<std::string>> WLAS_() {
    // LINIA261: the owner's name, its first 30 characters centred.
    std::string name;
    // The prefix adds the current company's number, so the owners of other companies stay out. The
    // frame's inner columns 24 to 53 hold exactly the 30 characters of a line.
    auto chosen = TRY(pick(
        "SPOLKA", "spolka", "+" + data::IDENT_FIR.get(), {10, 23, 19, 54},
        [](const dbf::Table& t) { return PADC(ALLTRIM(LEFT(t.get("NAZ_IMIE").text(), 30)), 30); }, {},
        [&name](const dbf::Table& t) { name = t.text("NAZ_IMIE"); }));
    if (!chosen) return std::optional<std::string>();
    // The full name, read by the callback, not the shortened and centred text of the list line.
    return std::optional<std::string>(name);
}

void register_office_routines() {
    shell::register_routine("URZEDY", screen_routine(URZEDY));
    shell::register_routine("ORGANY", screen_routine(ORGANY));
    shell::register_routine("REJESTRY", screen_routine(REJESTRY));
    // EDEKKONFIG hands back no Status, so it needs a wrapper of its own instead of screen_routine.
    shell::register_routine("EDEKKONFIG", [](std::span<const Value>) {
        EDEKKONFIG();
        return Value();
    });
    shell::register_routine("URZEDY_", picker_routine(URZEDY_, "ZSKARB"));
    shell::register_routine("ORGANY_", picker_routine(ORGANY_, "ZORGAN"));
    shell::register_routine("REJESTR_", picker_routine(REJESTR_, "ZREJESTR"));
    // Registered apart from picker_routine because it answers a name instead of a record number.
    shell::register_routine("WLAS_", [](std::span<const Value>) {
        auto chosen = WLAS_();
        if (!chosen.ok()) {
            report(chosen.error());
            return Value();
        }
        if (!*chosen) return Value();
        // The owner's name as its field holds it, the width of FIRMA.NAZWISKO.
        const Value name(PADR(**chosen, 60));
        VarStore::global().set("ZNAZWISKO", name);
        return name;
    });
}

}  // namespace tvx::company::ui
