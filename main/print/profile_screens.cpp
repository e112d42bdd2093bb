/*
 * Lets the user view, edit and choose printer profiles, and prints a text or a copy of the screen
 * with the chosen one. The editor lists the rows of the DRUKARKA table on the left and draws the
 * current profile on the right; its key loop in Uruchom() calls Edytuj() and reloads the list
 * after a change. Printing goes through DRUKUJNOWYPROFIL(), which asks for a profile first. The
 * last part edits the printer and margins for graphic printouts, kept in a record that the caller
 * supplies.
 */
#include "print/profile_screens.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "base/xbase.h"
#include "dbf/dbf.h"
#include "print/drukuj.h"
#include "printer/page_device.h"
#include "printer/printer.h"
#include "print/printer_codes.h"
#include "print/profiles.h"
#include "print/ui.h"
#include "screen/get.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/drawing.h"
#include "shell/error_handler.h"
#include "shell/list_browser.h"
#include "shell/menu.h"
#include "shell/messages.h"
#include "shell/say.h"
#include "shell/screen_guards.h"
#include "shell/table_access.h"

namespace tvx::print {
namespace {

using namespace screen;

constexpr int kRight = 41;  // left column of the right half's texts

using shell::show;

// Data (names, numbers) as they stand; program texts go through show().
void value(int row, int col, std::string_view text) {
    Screen& s = current();
    s.write(row, col, text, s.standard());
}

std::string num(const Decimal& d, int width, int decimals = 0) { return STR(d, width, decimals); }

// Picks one of `items` in a box on the right; the current value first.
std::string pick(const std::vector<std::string>& items, const std::string& now) {
    if (items.empty()) return now;
    int first = 1;
    // The menu counts from 1: with items A, B, C and a current value "B  ", the match at i = 1
    // starts the menu at 2. A value not in the list starts at the first item, and leaving the menu
    // without a choice keeps the old value.
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i] == ALLTRIM(now)) first = static_cast<int>(i) + 1;
    const int n = shell::MENUEX(4, 42, items, first);
    return n > 0 ? items[static_cast<size_t>(n - 1)] : now;
}

// A failed query gives an empty list, just as having no printers does. The editors take an empty
// list as the sign to let the name be typed.
std::vector<std::string> printer_names() {
    std::vector<std::string> out;
    if (auto list = printer::list_printers(); list.ok())
        for (const auto& p : *list) out.push_back(p.name);
    return out;
}

// The right half: the fields of a profile for its driver.
void show_profile(const PrinterProfile& p) {
    Screen& s = current();
    // Clears the whole right half first, because each driver shows different fields and those of
    // the driver shown before would otherwise remain. The positions used here are repeated in
    // Edytuj(), so a field moved in one place must be moved in the other.
    s.clear(2, kRight - 1, 22, kCols - 1);
    const std::string& d = p.sterownik;
    show(2, kRight, "Nazwa");
    value(2, 55, PADR(p.nazwa, 24));
    show(4, kRight, "Drukarka");
    value(5, kRight, PADR(p.drukarka, 38));
    show(6, kRight, "Drukarka zgodna z  (IBM-IBM PCL-PCL)");
    show(7, kRight, "(EPS-EPS WIN-WIN WN2-WN2)");
    value(7, 68, PADR(d, 3));
    if (d == "IBM" || d == "EPS" || d == "PCL") {
        show(9, kRight, "Szerokość drukarki (10/15)");
        value(9, 70, num(p.szercal, 3));
        return;
    }
    // An unknown driver, such as one half typed, shows just the common fields.
    if (d != "WIN" && d != "WN2") return;
    show(9, kRight, "Margines (mm)");
    show(10, kRight + 2, "Lewy");
    show(11, kRight + 2, "Prawy");
    show(12, kRight + 2, "Górny");
    show(13, kRight + 2, "Dolny");
    value(10, 50, num(p.marginl, 6, 1));
    value(11, 50, num(p.marginp, 6, 1));
    value(12, 50, num(p.marging, 6, 1));
    value(13, 50, num(p.margind, 6, 1));
    show(14, kRight, "Czcionka dla wydruku");
    value(15, kRight, PADR(p.czcionka, 38));
    if (d == "WIN") {
        show(16, kRight, "Rozmiar");
        show(17, kRight, "Lini na cal");
        show(18, kRight, "Lini na strone");
        show(19, kRight, "Podział wydruku na osobne strony");
        value(16, 70, num(p.czcionrozm, 3));
        value(17, 70, num(p.lininacal, 3));
        value(18, 70, num(p.lininastr, 3));
        value(19, 75, p.podzialstr ? "Tak" : "Nie");
        return;
    }
    show(16, kRight, "Ustawienia szerokości");
    const int cpi_rows[] = {17, 18, 19};
    const char* cpi_names[] = {"10 CPI -     znaków na     cal(i)", "12 CPI -     znaków na     cal(i)",
                               "17 CPI -     znaków na     cal(i)"};
    // Each pair is characters and inches. For i = 1 they go to row 18, columns 50 and 64, which
    // are the gaps left in the caption text drawn just before, so the caption has to be drawn
    // first.
    const int cpi[][2] = {{p.cpi10z, p.cpi10c}, {p.cpi12z, p.cpi12c}, {p.cpi17z, p.cpi17c}};
    for (int i = 0; i < 3; ++i) {
        show(cpi_rows[i], kRight, cpi_names[i]);
        value(cpi_rows[i], kRight + 9, num(cpi[i][0], 4));
        value(cpi_rows[i], kRight + 23, num(cpi[i][1], 4));
    }
    show(20, kRight, "Ustawienia wysokości");
    show(21, kRight, "6 LPI -        lini na cal, rozm:");
    show(22, kRight, "8 LPI -        lini na cal, rozm:");
    value(21, kRight + 8, num(p.lpi6l, 6, 2));
    value(21, kRight + 35, num(p.lpi6z, 4));
    value(22, kRight + 8, num(p.lpi8l, 6, 2));
    value(22, kRight + 35, num(p.lpi8z, 4));
}

// Fills row 23 with blocks and then centres the title over them. The block is repeated as a string
// because it takes more than one byte in UTF-8.
void caption(std::string_view text) {
    Screen& s = current();
    std::string line;
    for (int i = 0; i < kCols; ++i) line += "■";
    s.write(23, 0, line, s.standard());
    shell::CENTER(23, " " + std::string(text) + " ");
}

}  // namespace

int WYBIERZPROFILDRUKARKI(int index) {
    const ProfileSet& ps = profiles();
    if (ps.APROFILEDRUKAREK.empty()) return 0;
    std::vector<std::string> items;
    for (size_t i = 0; i < ps.APROFILEDRUKAREK.size(); ++i) {
        // The default's index counts from 1 and the loop from 0. With index 2, the profile at i =
        // 1 gets the star.
        const bool is_default = static_cast<int>(i) + 1 == ps.NDOMPROFILDRUKARKIIDX;
        items.push_back((is_default ? "* " : "  ") + PADR(ps.APROFILEDRUKAREK[i].nazwa, 25));
    }
    // An index of 0 means that no profile was chosen before, and the menu then starts at the first
    // one.
    return shell::MENUEX(6, 24, items, shell::MenuText::stored, std::max(1, index));
}

// The profile editor.  The edited values live in one profile record
// instead of a field each; the page-split answer is cTmpPodzialStr.
class TMenuKonfigDruk {
public:
    TMenuKonfigDruk& New() { return *this; }
    void Uruchom();

private:
    void Tlo();
    void Pokaz();
    bool Edytuj(bool adding);
    bool SprawdzDrkRodz(Get& g);
    bool SprawdzSzerCal(Get& g);
    bool SprawdzPodzialStr(Get& g);
    void Klawisz() {}
    void PoSkip() {}
    void Skip() {}

    void reload();
    PrinterProfile current_profile();

    shell::OpenTable m_table;  // DRUKARKA, shared
    std::string m_me;
    // Record numbers in the order of the list. m_source has one key for each of them, so its
    // index() is also the index into this vector.
    std::vector<uint32_t> m_rows;
    std::unique_ptr<shell::MemorySource> m_source;
    shell::ListScreen oTB;
    PrinterProfile m_edit;
    // "T" or "N" while editing; copied back to the profile's flag just before saving.
    std::string cTmpPodzialStr;
    // Points at the common fields while they are being read and is null otherwise. The driver
    // check uses it to redraw them.
    GetList* m_gets = nullptr;
};

// Replaces the record numbers and the list source together, since one indexes the other. A read
// error is reported and leaves an empty list.
void TMenuKonfigDruk::reload() {
    auto rows = workstation_rows(*m_table, m_me);
    if (!rows.ok()) shell::report_read_error(rows.error());
    m_rows = rows.ok() ? std::move(rows).value() : std::vector<uint32_t>();
    std::vector<std::string> keys;
    // The keys are just positions, "0001", "0002" and so on; the names are read from the table
    // when a row is drawn.
    for (size_t i = 0; i < m_rows.size(); ++i) keys.push_back(STRZERO(Decimal(static_cast<int64_t>(i) + 1), 4));
    m_source = std::make_unique<shell::MemorySource>(std::move(keys));
    // The browser holds a plain pointer to the source, and the assignment above has destroyed the
    // old one, so it must be pointed at the new source before the next WYBOR.
    oTB.source = m_source.get();
    oTB.DISP = true;
}

// Moves the table to the listed row before reading, because drawing the list moves the record
// pointer too. With an empty list, or past its end, the built-in profile is given instead.
PrinterProfile TMenuKonfigDruk::current_profile() {
    if (m_rows.empty() || m_source->eof()) return builtin_profile();
    (void)m_table->go_to(m_rows[m_source->index()]);
    return read_profile(*m_table);
}

void TMenuKonfigDruk::Tlo() {
    Screen& s = current();
    shell::COLSTD();
    s.clear(1, 0, 24, kCols - 1);
    s.box(1, 0, 22, 30, kBoxDouble);
    show(1, 7, " PROFILE DRUKAREK ");
    s.clear(24, 0, 24, kCols - 1);
    shell::CENTER(24, "[M]-modyfikacja [Ins]-dodawanie [Del]-usuwanie [D]-domyślny [F1]-pomoc");
}

void TMenuKonfigDruk::Pokaz() { show_profile(current_profile()); }

bool TMenuKonfigDruk::SprawdzDrkRodz(Get& g) {
    // Up leaves the field unchecked, so the user can go back to the earlier fields before the
    // driver is valid.
    if (current().last_key() == K_UP) return true;
    const std::string d = ALLTRIM(g.value().text());
    if (!known_driver(d)) {
        shell::KOM(2, 0, " Wpisz \"IBM\", \"EPS\", \"PCL\", \"WIN\" lub \"WN2\" ");
        return false;
    }
    // Stored before redrawing, since show_profile() picks the fields by driver. That redraw clears
    // the right half, edit fields included, so they are displayed again afterwards.
    m_edit.sterownik = d;
    show_profile(m_edit);
    if (m_gets) m_gets->display_all();
    return true;
}

bool TMenuKonfigDruk::SprawdzSzerCal(Get& g) {
    const int64_t w = g.value().number().to_int();
    if (w == 10 || w == 15) return true;
    shell::KOM(2, 0, " 10 lub 15 ");
    return false;
}

bool TMenuKonfigDruk::SprawdzPodzialStr(Get& g) {
    // A small "t" or "n" passes as well, as the answer is raised to capitals for the test.
    const std::string a = UPPER(ALLTRIM(g.value().text()));
    return a == "T" || a == "N";
}

// Gives true only when the profile was saved, which tells the caller to reload the list. Esc, a
// lock not obtained and a failed save all give false.
bool TMenuKonfigDruk::Edytuj(bool adding) {
    // A stored profile stays locked while it is changed; it is read again once locked.
    std::optional<shell::EditLock> lock;
    if (!adding && !m_rows.empty() && !m_source->eof()) {
        (void)m_table->go_to(m_rows[m_source->index()]);
        lock.emplace(*m_table);
        if (!lock->held()) return false;
    }
    auto saved = shell::ScopedRegion::whole_screen();
    caption(adding ? "D O D A W A N I E" : "M O D Y F I K A C J A");
    // A new profile starts from the built-in one, with the name emptied and the record number set
    // to 0. An existing one is read here, after the lock, so the values are those in the table
    // now.
    m_edit = adding ? builtin_profile() : current_profile();
    if (adding) {
        m_edit.nazwa.clear();
        m_edit.recno = 0;
    }
    cTmpPodzialStr = m_edit.podzialstr ? "T" : "N";
    show_profile(m_edit);

    PrinterProfile& e = m_edit;
    // These helpers tie a screen field to a member of m_edit by reference. Text is padded to the
    // field's width for editing and loses its trailing blanks when stored; the other two convert
    // between Value and the member's type.
    auto text = [](std::string& field, int width) {
        return std::pair<Get::Getter, Get::Setter>{[&field, width] { return Value(PADR(field, width)); },
                                                   [&field](const Value& v) { field = RTRIM(v.text()); }};
    };
    auto integer = [](int& field) {
        return std::pair<Get::Getter, Get::Setter>{
            [&field] { return Value(Decimal(field)); },
            [&field](const Value& v) { field = static_cast<int>(v.number().to_int()); }};
    };
    auto decimal = [](Decimal& field) {
        return std::pair<Get::Getter, Get::Setter>{[&field] { return Value(field); },
                                                   [&field](const Value& v) { field = v.number(); }};
    };
    // The common fields first; a valid driver then opens its own fields,
    // and Up on the first of them goes back to the driver.
    for (;;) {
        GetList common;
        m_gets = &common;
        auto add = [&](GetList& gl, int row, int col, std::pair<Get::Getter, Get::Setter> bind,
                       std::string picture) -> Get& {
            return gl.add(row, col, bind.first, bind.second, std::move(picture));
        };
        add(common, 2, 55, text(e.nazwa, 24), "");
        // The picked name replaces typing: the value is put into the field, stored and displayed
        // here, and false then skips the field. Up also gives false, so moving back to the name
        // does not open the list again.
        add(common, 5, kRight, text(e.drukarka, 100), "@S38").when([&](Get& g) {
            if (current().last_key() == K_UP) return false;
            const auto names = printer_names();
            if (names.empty()) return true;  // no list to choose from: typed by hand
            e.drukarka = pick(names, e.drukarka);
            g.set_value(Value(PADR(e.drukarka, 100)));
            g.assign();
            g.display();
            return false;
        });
        add(common, 7, 68, text(e.sterownik, 3), "@!").valid([this](Get& g) { return SprawdzDrkRodz(g); });
        const ReadResult r1 = read(common);
        m_gets = nullptr;
        if (r1.escaped) {
            return false;
        }
        show_profile(e);
        // Built only after the first read has ended, because the driver entered there decides
        // which fields belong to it.
        GetList own;
        const std::string& d = e.sterownik;
        if (d == "EPS") add(own, 9, 70, integer(e.szercal), "999").valid([this](Get& g) { return SprawdzSzerCal(g); });
        if (d == "WIN" || d == "WN2") {
            // The margins' picture is wider than their N(5,1) fields: a
            // margin that would not fit is refused with its message.
            auto margin = [](Get& g) { return shell::fits_number_field(g.value().number(), 5, 1); };
            // The check lets 999.9 through, which fills the five places, and refuses 1000.0, which
            // the picture accepts but which needs six.
            add(own, 10, 50, decimal(e.marginl), "9999.9").valid(margin);
            add(own, 11, 50, decimal(e.marginp), "9999.9").valid(margin);
            add(own, 12, 50, decimal(e.marging), "9999.9").valid(margin);
            add(own, 13, 50, decimal(e.margind), "9999.9").valid(margin);
            // Works like the printer field above, with the installed fixed-pitch fonts as the
            // list.
            add(own, 15, kRight, text(e.czcionka, 50), "@S38").when([&](Get& g) {
                if (current().last_key() == K_UP) return false;
                const auto fonts = printer::fixed_pitch_fonts();
                if (fonts.empty()) return true;
                e.czcionka = pick(fonts, e.czcionka);
                g.set_value(Value(PADR(e.czcionka, 50)));
                g.assign();
                g.display();
                return false;
            });
        }
        if (d == "WIN") {
            add(own, 16, 70, integer(e.czcionrozm), "999");
            add(own, 17, 70, integer(e.lininacal), "999");
            add(own, 18, 70, integer(e.lininastr), "999");
            add(own, 19, 75, text(cTmpPodzialStr, 1), "!").valid([this](Get& g) { return SprawdzPodzialStr(g); });
        }
        if (d == "WN2") {
            add(own, 17, kRight + 9, integer(e.cpi10z), "9999");
            add(own, 17, kRight + 23, integer(e.cpi10c), "9999");
            add(own, 18, kRight + 9, integer(e.cpi12z), "9999");
            add(own, 18, kRight + 23, integer(e.cpi12c), "9999");
            add(own, 19, kRight + 9, integer(e.cpi17z), "9999");
            add(own, 19, kRight + 23, integer(e.cpi17c), "9999");
            add(own, 21, kRight + 8, decimal(e.lpi6l), "999.99");
            add(own, 21, kRight + 35, integer(e.lpi6z), "9999");
            add(own, 22, kRight + 8, decimal(e.lpi8l), "999.99");
            add(own, 22, kRight + 35, integer(e.lpi8z), "9999");
        }
        if (own.size() == 0) break;
        ReadOptions back;
        // Makes the read end when the user moves past the first or last field. Without it, Up on
        // the first field would not get back to the driver.
        back.edges_end = true;
        const ReadResult r2 = read(own, back);
        if (r2.escaped) {
            return false;
        }
        // Up returns to the common fields with the values entered so far; any other ending key
        // goes on to save.
        if (r2.last_key != K_UP) break;
    }
    // The list is put back before saving, so an error message appears over it and not over the
    // edit screen.
    saved.restore();
    // Drivers other than WIN do not show this answer, and for them the text still holds the value
    // loaded at the start, so the stored flag is unchanged.
    e.podzialstr = cTmpPodzialStr == "T";
    auto stored = save_profile(*m_table, e, m_me);
    if (!stored.ok()) {
        show_error(stored.error());
        return false;
    }
    return true;
}

void TMenuKonfigDruk::Uruchom() {
    auto table = shell::open_in_new_area("DRUKARKA");
    if (!table.ok()) {
        show_error(table.error());
        return;
    }
    if (!*table) return;  // given up with Esc at the waiting notice
    m_table = std::move(*table);
    // Trimmed once and then used for listing, saving and choosing the default, so the three work
    // with the same key.
    m_me = ALLTRIM(CPUNKTLOGOWANIA.get());
    Screen& s = current();
    auto saved = shell::ScopedRegion::whole_screen();
    shell::ScopedColour old(shell::COLSTD());
    Tlo();
    oTB.ROW_G = 2;
    oTB.ROW_D = 21;
    oTB.COL_L = 1;
    oTB.COL_P = 29;
    oTB.CURS_L = 1;
    oTB.CURS_P = 29;
    oTB.INVERS = "N/W";
    oTB.ESC = "77,109,22,48,7,46,68,100,28,27";
    // Draws one line of the list: the mark of the default profile and the name, 27 characters in
    // the 29 columns of the window. It moves the table's record pointer, so other code must go to
    // its own record before reading and not rely on the current one.
    oTB.PROC = [this] {
        if (m_source->eof()) return std::string();
        (void)m_table->go_to(m_rows[m_source->index()]);
        return std::string(m_table->logical("DOMYSLNY") ? " * " : "   ") + PADR(m_table->text("NAZWA"), 24);
    };
    oTB.PROC_SPE = [this] { Pokaz(); };
    // Needs the table and m_me, both set above, and must come before the first WYBOR because it
    // supplies the source.
    reload();
    // Keeps the screen row of the cursor between calls, so the list does not jump after an action.
    int row = oTB.ROW_G;
    for (;;) {
        int key;
        // With nothing to browse, WYBOR is skipped: the built-in profile is shown and the key is
        // read directly, so a profile can still be added.
        if (m_rows.empty()) {
            show_profile(builtin_profile());
            s.clear(2, 1, 21, 29);
            key = s.read_key();
        } else {
            row = shell::WYBOR(oTB, row);
            key = s.last_key();
        }
        if (key == K_ESC) break;
        switch (key) {
            case 'M':
            case 'm':
                // On an empty list there is nothing to modify, so M adds a profile instead.
                if (Edytuj(m_rows.empty())) reload();
                break;
            case K_INS:
            case '0':
                if (Edytuj(true)) reload();
                break;
            case K_DEL:
            case '.': {
                if (m_rows.empty()) break;
                const PrinterProfile p = current_profile();
                // The flag comes from the record just read, and the default profile is refused
                // before the question is asked.
                if (p.domyslny) {
                    shell::KOMUN("Nie można usunąć domyślnego profilu drukarki.");
                } else if (shell::TNESC("Czy usunąć wybrany profil ? (T/N)")) {
                    if (Status d = delete_profile(*m_table, p.recno); !d.ok()) show_error(d.error());
                    reload();
                }
                break;
            }
            case 'D':
            case 'd':
                if (m_rows.empty()) break;
                if (Status d = make_default(*m_table, m_me, m_rows[m_source->index()]); !d.ok()) show_error(d.error());
                // Redrawing is enough here: the rows stay the same, and the star is read from the
                // table as each line is drawn.
                oTB.DISP = true;
                break;
            case K_F1:
                shell::WYSWIETLPOMOC({"[M].................modyfikacja", "[Ins]...............dodawanie",
                                      "[Del]...............usuwanie", "[D].................ustaw jako domyślny",
                                      "[Esc]...............wyjście"});
                break;
            default: break;
        }
        // Brings a position past the end back to the last row, so that the next key finds a valid
        // index into m_rows.
        if (!m_rows.empty() && m_source->eof()) m_source->go_bottom();
    }
    m_table.close();
}

void MENUKONFIGDRUK2() {
    TMenuKonfigDruk().New().Uruchom();
    (void)WCZYTAJPROFILEDRUKAREK();
}

// Works on a copy of the default profile, so choosing another one here does not change the
// default. True means that the text was printed; Esc and a print error both give false.
bool DRUKUJNOWYPROFIL(std::string_view text) {
    Screen& s = current();
    shell::ScopedRegion saved(23, 0, 24, kCols - 1);
    shell::ScopedColour old(shell::COLSTD());
    PrinterProfile profile = profiles().ADOMPROFILDRUKARKI();
    int index = profiles().NDOMPROFILDRUKARKIIDX;
    for (;;) {
        profile_line("Profil: ", profile.nazwa, 28, "");
        s.clear(24, 0, 24, kCols - 1);
        shell::CENTER(24, "ENTER - drukowanie     P - Wybór profilu drukarki     W - Ustawienia drukarki");
        ready_tones();
        const int key = s.read_key();
        if (key == K_ESC) break;
        if (key == K_ENTER) {
            const Status p = DRUKUJNOWY(text, 1, profile);
            if (!p.ok()) {
                show_error(p.error());
                return false;
            }
            done_tone();
            return true;
        }
        if (key == 'P' || key == 'p') {
            // The menu's number counts from 1, so profile 3 is element 2. Leaving the menu without
            // a choice keeps the profile and the index as they were.
            if (int n = WYBIERZPROFILDRUKARKI(index); n > 0) {
                index = n;
                profile = profiles().APROFILEDRUKAREK[static_cast<size_t>(n - 1)];
            }
        } else if (key == 'W' || key == 'w') {
            WINPRINTPRINTERSETUPDLG(profile.drukarka);
        }
    }
    return false;
}

// Only builds the text, so a bad printer code is reported before anything is printed. The lines
// are framed by two rules of 80 characters, which at 12 characters per inch take about 6.7 inches.
Result<std::string> screen_copy_text(const std::vector<std::string>& header, const std::vector<std::string>& footer,
                                     int top, int bottom) {
    const std::string crlf = "\r\n";
    std::string text = TRY(eval_code(KOD_RES)) + TRY(eval_code(KOD_12CP)) + TRY(eval_code(KOD_6WC));
    text += std::string(80, '=') + crlf + crlf;
    for (const auto& h : header) text += h + crlf;
    Screen& s = current();
    // Rows outside the screen are cut off: a top of -3 starts at row 0, and a bottom beyond the
    // last row stops there. A top below the bottom row adds no lines.
    for (int r = std::max(0, top); r <= std::min(bottom, kRows - 1); ++r) text += s.text(r) + crlf;
    text += crlf;
    for (const auto& f : footer) text += f + crlf;
    text += std::string(80, '=') + crlf;
    text += TRY(eval_code(KOD_FF));
    return text;
}

void DRUKUJEKRAN(const std::vector<std::string>& header, const std::vector<std::string>& footer, int top, int bottom) {
    // The screen must be read before DRUKUJNOWYPROFIL() runs, because that draws its prompt on
    // rows 23 and 24, which may belong to the copied part.
    auto text = screen_copy_text(header, footer, top, bottom);
    if (!text.ok()) {
        show_error(text.error());
        return;
    }
    DRUKUJNOWYPROFIL(*text);
}

void PARAMDRUKGRAFPOKAZ(const Record& up) {
    show(4, kRight, "Drukarka dla wydruków graficznych");
    value(5, kRight, PADR(up.get("drukarka").text(), 38));
    show(7, kRight, "Margines (mm)");
    show(8, kRight + 2, "Lewy");
    show(9, kRight + 2, "Prawy");
    show(10, kRight + 2, "Górny");
    show(11, kRight + 2, "Dolny");
    // The order matches the captions above and the rows 8 to 11; PARAMDRUKGRAF() puts its edit
    // fields on the same rows.
    const char* keys[] = {"marginl", "marginp", "marging", "margind"};
    for (int i = 0; i < 4; ++i) show(8 + i, 52, num(up.get(keys[i]).number(), 4));
}

void PARAMDRUKGRAF(Record& up, const std::function<Status(const Record&)>& save) {
    Screen& s = current();
    auto saved = shell::ScopedRegion::whole_screen();
    shell::ScopedColour old(shell::COLSTD());
    for (;;) {
        s.clear(2, kRight - 1, 22, kCols - 1);
        PARAMDRUKGRAFPOKAZ(up);
        const int key = s.read_key();
        if (key == K_ESC) break;
        if (key == K_F1) {
            shell::WYSWIETLPOMOC({"[M].....................modyfikacja", "[Esc]...................wyjście"});
        } else if (key == 'M' || key == 'm') {
            caption("M O D Y F I K A C J A");
            // Changes are collected in a copy, so Esc at the menu or in the fields leaves the
            // caller's record untouched.
            Record edit = up;
            std::string printer_name = edit.get("drukarka").text();
            const auto names = printer_names();
            if (!names.empty()) {
                const int n = shell::MENUEX(4, 42, names, shell::MenuText::stored, 1);
                // Esc at the printer menu drops the whole edit, and the caption on row 23 has to
                // be cleared by hand before the loop starts again.
                if (n == 0) {
                    s.clear(23, 0, 23, kCols - 1);
                    continue;
                }
                printer_name = names[static_cast<size_t>(n - 1)];
            }
            edit.set("drukarka", printer_name);
            PARAMDRUKGRAFPOKAZ(edit);
            // The fields edit these four values, which must stay in the order of the keys used
            // below when they are copied back.
            Value m[4] = {edit.get("marginl").number(), edit.get("marginp").number(), edit.get("marging").number(),
                          edit.get("margind").number()};
            GetList gets;
            // Without a printer list the name becomes the first edit field, followed by the
            // margins. With a list it has already been picked, and only the margins are edited.
            if (names.empty()) {
                Value typed = PADR(printer_name, 100);
                gets.add(5, kRight, typed, "@S38");
                for (int i = 0; i < 4; ++i) gets.add(8 + i, 52, m[i], "9999");
                if (read(gets).escaped) {
                    s.clear(23, 0, 23, kCols - 1);
                    continue;
                }
                edit.set("drukarka", RTRIM(typed.text()));
            } else {
                for (int i = 0; i < 4; ++i) gets.add(8 + i, 52, m[i], "9999");
                if (read(gets).escaped) {
                    s.clear(23, 0, 23, kCols - 1);
                    continue;
                }
            }
            const char* keys[] = {"marginl", "marginp", "marging", "margind"};
            for (int i = 0; i < 4; ++i) edit.set(keys[i], m[i].number());
            s.clear(23, 0, 23, kCols - 1);
            // The caller's record takes the new values before the save, so they stay in use even
            // if saving fails. With no save function given, the change stays in the record alone.
            up = edit;
            if (save)
                if (Status st = save(up); !st.ok()) show_error(st.error());
        }
    }
}

}  // namespace tvx::print
