// FIRMA1: the company list.  The symbols of the live companies stand in a
// window on the left (rows 7 to 20), the card of the highlighted company on
// the right (columns 40 to 79), its tax summary under the symbols, and the
// notes between the two.
#include <map>

#include "base/codec.h"
#include "base/xbase.h"
#include "company/company.h"
#include "company/profile.h"
#include "company/ui/company_list.h"
#include "company/ui/company_screens.h"
#include "company/ui/list_captions.h"
#include "print/graphic_report.h"
#include "print/profile_screens.h"
#include "data/password_hash.h"
#include "dbf/dbf.h"
#include "screen/get.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "shell/hot_keys.h"
#include "shell/colours.h"
#include "shell/common.h"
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

using namespace data;

using namespace screen;

// Browses the rows of FIRMA whose DEL is "+" and acts on the highlighted one. FIRMA1 opens the
// tables, sets up the browser and loops: WYBOR moves the bar, and the key that ended it picks the
// action. The actions share one State and, through it, the position of the FIRMA table, which they
// leave on the row the list should go on from. Typed data passes through enter_company into a
// CompanyEntry, which company_add or company_modify writes. Accepting a company makes it current
// and ends the loop, and register_company_routines makes the screens callable by name.
constexpr int kListTop = 7, kListBottom = 20, kListLeft = 2, kListRight = 11;
constexpr int kSummaryRow = 22;
// Last column of the "Symbol firmy" heading that accept_company leaves on row 0. The heading has
// 12 characters, so it starts at 40 - 12 + 1 = 29 and fills columns 29 to 40.
constexpr int kSymbolHeaderRight = 40;
constexpr int kCardLeft = 40, kCardRight = 79, kValueCol = 58;
constexpr int kNameRow = 3;
constexpr int kDateRow = 18, kDateCol = 70;
constexpr int kSymbolRow = 2;
constexpr int kNameShown = 36;  // the name's 60 characters are typed in 36 columns
// Centres the name's entry window in the card: 40 + (40 - 36) / 2 = 42, so the window covers
// columns 42 to 77.
constexpr int kNameEntryCol = kCardLeft + (kCardRight - kCardLeft + 1 - kNameShown) / 2;
constexpr int kPostShown = 15;  // and the post office's 20 in 15

struct CardLine {
    const char* label;
    const char* field;
    int row;
    int width;  // characters shown
};
// The order matters: enter_company pairs the first ten lines by index with its own array of values
// and takes the last line as SPOLKA. A line added or moved here needs the same change there.
constexpr CardLine kCard[] = {
    {"Miejscowość", "MIEJSC", 7, 20},
    {"Dzielnica/Gmina", "GMINA", 8, 20},
    {"Ulica", "ULICA", 9, 20},
    {"Nr domu", "NR_DOMU", 10, 5},
    {"Nr mieszk", "NR_MIESZK", 11, 5},
    {"Kod poczt", "KOD_P", 12, 6},
    {"Poczta", "POCZTA", 13, 15},
    {"Tel", "TEL", 14, 10},
    {"Fax", "FAX", 15, 10},
    {"Kraj", "TLX", 16, 10},
    {"Spółka", "SPOLKA", 17, 3},
};
constexpr std::string_view kDateLabel = "Data rozpoczęcia działalności";
constexpr std::string_view kNameLabel = "Pełna nazwa firmy";

constexpr std::string_view kSpolkaHint = "Wpisz: T - jeżeli firma jest spółka lub N - jeżeli osobą fizyczną";

// A second key for the search, handled together with F10. Its code also stands in ls.ESC in
// FIRMA1, and the two must agree.
constexpr int kKeySearch2 = 247;

// Counts characters, not bytes. "Spółka" is 6 columns wide but 8 bytes long in UTF-8, so size()
// would put centred text and entry fields in the wrong column.
int width_of(std::string_view s) { return static_cast<int>(utf8::length(s)); }

// Cuts the value to the given number of characters and pads it to that width; a blank value
// becomes a row of dots. POCZTA with 20 characters thus shows its first 15, and an empty NR_DOMU
// shows five dots.
std::string dots_if_empty(std::string_view value, int width) {
    const std::string v = utf8::substr(RTRIM(value), 0, static_cast<size_t>(width));
    return ALLTRIM(v).empty() ? std::string(static_cast<size_t>(width), '.') : PADR(v, width);
}

// Wipes rows 2 to 22 of the card's columns first, so values must be drawn after this call. The
// symbol's label is wanted just for entry, as the card itself leaves the symbol to the list.
void draw_labels(bool with_symbol) {
    Screen& s = current();
    s.clear(kSymbolRow, kCardLeft, 22, kCardRight);
    if (with_symbol) shell::say(kSymbolRow, kCardLeft, "Symbol");
    shell::say(kNameRow, kCardLeft, PADC(kNameLabel, kCardRight - kCardLeft + 1));
    for (const CardLine& c : kCard) shell::say(c.row, kCardLeft, c.label);
    shell::say(kDateRow, kCardLeft, kDateLabel);
}

// The card of the current FIRMA row.
void draw_card(const dbf::Table& t) {
    Screen& s = current();
    draw_labels(false);
    const int width = kCardRight - kCardLeft + 1;
    // The 60 characters are shown as two halves of 30 on two rows: a name of 42 characters puts 30
    // on the first and 12 on the second. The cut goes by position and may fall inside a word. Dots
    // stand in for a blank first half alone.
    const std::string name = t.get("NAZWA").text();
    const std::string first = ALLTRIM(utf8::substr(name, 0, 30));
    const std::string last = ALLTRIM(utf8::substr(name, 30, 30));
    s.say(kNameRow + 1, kCardLeft, PADC(first.empty() ? std::string(30, '.') : first, width));
    s.say(kNameRow + 2, kCardLeft, PADC(last, width));
    for (const CardLine& c : kCard) {
        std::string value;
        // SPOLKA is a logical field, so it is read with logical() and turned into a word, while
        // the other lines of the card are taken as text.
        if (std::string_view(c.field) == "SPOLKA") value = t.logical("SPOLKA") ? "Tak" : "Nie";
        else value = t.get(c.field).text();
        s.say(c.row, kValueCol, dots_if_empty(value, c.width));
    }
    const Date opened = t.date("DATA_ZAL");
    s.say(kDateRow, kDateCol, opened.empty() ? std::string(10, '.') : DTOC(opened));
}

// What the key actions share for one run of FIRMA1. The browser's callbacks hold references to
// this object and to the table, and ls.source points into `source`, so the object must stay in
// place as long as the list is used.
struct State {
    dbf::Table* firma = nullptr;
    shell::ListScreen ls;
    std::unique_ptr<shell::TableSource> source;
    const CompanyListHooks* hooks = nullptr;
    // The screen row of the bar. WYBOR takes it and returns the new one, which keeps the bar on
    // its line between calls; a negative result means that no company is left.
    int row = kListTop;

    // Moves the table as well as answering: it seeks the first key starting with "+", so when the
    // answer is false the table stands on the first live company. FIRMA1 relies on this at the end
    // of its loop. The seek may stop on a later row that is not live, hence the test of DEL.
    bool empty() {
        (void)firma->seek("+", true);
        return firma->eof() || firma->text("DEL") != "+";
    }
};

// Called by the browser through ls.PROC_SPE to bring the right side of the screen in line with the
// bar. The record number is kept because the summary and the notes may leave FIRMA on another row,
// and the browser must find the table where it left it.
void after_move(State& st) {
    dbf::Table& t = *st.firma;
    if (t.eof() || t.text("DEL") != "+") return;
    const uint32_t recno = t.recno();
    draw_card(t);
    Screen& s = current();
    auto summary = company_summary(recno);
    // When the summary cannot be worked out, 13 spaces cover the one left from the previous
    // company.
    s.say(kSummaryRow, 0, summary.ok() ? *summary : std::string(13, ' '));
    (void)t.go_to(recno);
    if (st.hooks->show_notes) {
        st.hooks->show_notes(company_key(recno));
        (void)t.go_to(recno);
    }
}

// Draws the empty frame without any company's data; the card, summary and notes come back with
// after_move. The box lies one cell outside the list, on rows 6 and 21 and columns 1 and 12, so
// the list's text never touches it.
void draw_frame() {
    Screen& s = current();
    s.clear_all();
    s.box(kListTop - 1, kListLeft - 1, kListBottom + 1, kListRight + 1, kBoxDouble);
    shell::say(1, 47, "[F1]-pomoc");
    caption("");
}

// ---- entry of a company -----------------------------------------------------

struct EntryValues {
    // The edit buffers of the entry, one for each field. The gets write into them directly, so
    // this object has to outlive the GetList that uses it.
    Value SYMBOL, NAZWA, MIEJSC, GMINA, ULICA, NR_DOMU, NR_MIESZK, KOD_P, POCZTA, TEL, FAX, TLX, SPOLKA, DATA_ZAL;

    // Pads each text to a fixed length, because in an xBase get the length of the value sets how
    // much can be typed. An empty symbol becomes ten spaces and so accepts ten characters. SPOLKA
    // turns from a logical into the letter "T" or "N" that the user types.
    explicit EntryValues(const CompanyEntry& e)
        : SYMBOL(PADR(e.SYMBOL, 10)), NAZWA(PADR(e.NAZWA, 60)), MIEJSC(PADR(e.MIEJSC, 20)), GMINA(PADR(e.GMINA, 20)),
          ULICA(PADR(e.ULICA, 20)), NR_DOMU(PADR(e.NR_DOMU, 5)), NR_MIESZK(PADR(e.NR_MIESZK, 5)),
          KOD_P(PADR(e.KOD_P, 6)), POCZTA(PADR(e.POCZTA, 20)), TEL(PADR(e.TEL, 10)), FAX(PADR(e.FAX, 10)),
          TLX(PADR(e.TLX, 10)), SPOLKA(e.SPOLKA ? "T" : "N"), DATA_ZAL(e.DATA_ZAL) {}

    // The way back from the buffers. The texts are passed on as the gets left them, with no
    // trimming here, and SPOLKA is true for "T" alone.
    CompanyEntry entry() const {
        CompanyEntry e;
        e.SYMBOL = SYMBOL.text();
        e.NAZWA = NAZWA.text();
        e.MIEJSC = MIEJSC.text();
        e.GMINA = GMINA.text();
        e.ULICA = ULICA.text();
        e.NR_DOMU = NR_DOMU.text();
        e.NR_MIESZK = NR_MIESZK.text();
        e.KOD_P = KOD_P.text();
        e.POCZTA = POCZTA.text();
        e.TEL = TEL.text();
        e.FAX = FAX.text();
        e.TLX = TLX.text();
        e.SPOLKA = SPOLKA.text() == "T";
        e.DATA_ZAL = DATA_ZAL.date();
        return e;
    }
};

// The entry of a company's fields; false after Esc.  `recno` is the company
// being changed (0 for a new one), whose own symbol is not a clash.
bool enter_company(CompanyEntry& entry, uint32_t recno) {
    Screen& s = current();
    draw_labels(true);
    s.clear(kNameRow + 1, kCardLeft, kNameRow + 2, kCardRight);
    EntryValues v(entry);
    GetList gets;
    // The symbol cannot be left blank or equal to that of another company. If the lookup itself
    // fails, the symbol passes here; a clash found at the time of writing comes back from
    // company_add as kErrSymbolTaken.
    gets.add(kSymbolRow, kValueCol, v.SYMBOL, "@!").valid([recno](Get& g) {
        const std::string typed = g.value().text();
        if (ALLTRIM(typed).empty()) {
            shell::KOM(3, 0, "Proszę wpisać symbol firmy");
            return false;
        }
        auto taken = symbol_taken(typed, recno);
        if (taken.ok() && *taken) {
            shell::KOM(3, 0, "Taki symbol już istnieje");
            return false;
        }
        return true;
    });
    gets.add(kNameRow + 1, kNameEntryCol, v.NAZWA, "@!S" + std::to_string(kNameShown));
    // In the order of kCard, without its last line: index 5 must be KOD_P and index 6 POCZTA,
    // since the row and the picture are taken from kCard[i] while the value comes from here.
    Value* texts[] = {&v.MIEJSC, &v.GMINA,  &v.ULICA, &v.NR_DOMU, &v.NR_MIESZK,
                      &v.KOD_P,  &v.POCZTA, &v.TEL,   &v.FAX,     &v.TLX};
    for (size_t i = 0; i < std::size(texts); ++i) {
        const CardLine& c = kCard[i];
        const std::string_view field(c.field);
        gets.add(c.row, kValueCol, *texts[i],
                 field == "KOD_P"    ? "99-999"
                 : field == "POCZTA" ? "@!S" + std::to_string(kPostShown)
                                     : "@!");
    }
    // SPOLKA stands apart from the loop because it has a hint on row 24 and a yes/no check of its
    // own.
    const CardLine& sp = kCard[std::size(kCard) - 1];
    gets.add(sp.row, kValueCol, v.SPOLKA, "!")
        .when([](Get&) {
            Screen& sc = current();
            sc.clear(24, 0, 24, kCols - 1);
            shell::CENTER(24, kSpolkaHint);
            return true;
        })
        .valid([sp](Get& g) {
            // A refused letter returns before the hint is wiped, so the hint stays on row 24 until
            // the answer is accepted.
            if (!shell::VALIDTAKNIE(g.value().text(), sp.row, kValueCol)) return false;
            current().clear(24, 0, 24, kCols - 1);
            return true;
        });
    gets.add(kDateRow, kDateCol, v.DATA_ZAL);
    const ReadResult r = shell::READ_(gets);
    // Esc pressed inside SPOLKA skips the check that wipes the hint, so row 24 is cleared here for
    // each way out.
    s.clear(24, 0, 24, kCols - 1);
    if (r.escaped) return false;
    // The caller's entry is written after the Esc test, so giving up leaves it as it was.
    entry = v.entry();
    return true;
}

// ---- the keys of the list -----------------------------------------------------

Status add_companies(State& st) {
    // Takes one company after another until Esc. Each turn starts with a new CompanyEntry, so
    // nothing typed for one company carries over to the next.
    for (;;) {
        caption(kAdding);
        CompanyEntry entry;
        if (!enter_company(entry, 0)) break;
        auto added = company_add(entry);
        if (!added.ok()) {
            // Another workstation took the symbol in the meantime: say so and let the user retype.
            if (added.error().code == kErrSymbolTaken) {
                shell::KOM(3, 0, added.error().message);
                continue;
            }
            // Any other failure ends the adding and goes up to FIRMA1's caller.
            return std::move(added).error();
        }
        // Puts the table on the new company, so that the list opens on the last one added.
        TRYV(st.firma->go_to(*added));
    }
    caption("");
    return {};
}

// Changes the highlighted company; Esc writes nothing. The row is held by its record number,
// because a changed symbol moves the company to another place in the list's order, and the final
// go_to lets the bar follow it there.
Status modify_company(State& st) {
    caption(kChanging);
    const uint32_t recno = st.firma->recno();
    CompanyEntry entry = CompanyEntry::of(*shell::POBIERZREKORD("FIRMA", false));
    if (enter_company(entry, recno)) TRYV(company_modify(recno, entry));
    TRYV(st.firma->go_to(recno));
    caption("");
    return {};
}

// The second question before a deletion. The comparison is exact and the get has no picture that
// raises letters, so "tak" in small letters counts as a refusal, as does Esc.
bool confirmed_with_tak() {
    Screen& s = current();
    shell::ScopedColour old(shell::COLERR());
    s.clear(24, 0, 24, kCols - 1);
    const std::string_view prompt = "Jesteś pewny? (wprowadź \"TAK\") ";
    // Centres the prompt together with its three-character answer. The prompt has 31 characters,
    // so on 80 columns it starts at (80 - 31 - 3) / 2 = 23 and the answer at 54.
    const int col = (kCols - width_of(prompt) - 3) / 2;
    shell::say(24, col, prompt);
    Value answer("   ");
    GetList gets;
    gets.add(24, col + width_of(prompt), answer);
    const ReadResult r = shell::READ_(gets);
    // The colours go back before the row is cleared; in the other order row 24 would stay in the
    // error colours.
    old.restore();
    s.clear(24, 0, 24, kCols - 1);
    return !r.escaped && answer.text() == "TAK";
}

Status delete_company(State& st) {
    caption(kDeleting);
    const uint32_t recno = st.firma->recno();
    // Read before the deletion, because the symbol is needed afterwards to find the neighbouring
    // company.
    const std::string symbol = st.firma->text("SYMBOL");
    const std::string question =
        " UWAGA! Informacje firmy " + ALLTRIM(symbol) + " zostaną zniszczone - czy skasować? (T/N) ";
    // The second question is asked just after a yes to the first; a no to either leaves the
    // company alone and returns to its row.
    if (shell::TNESC(question) && confirmed_with_tak()) {
        shell::CZEKAJ();
        TRYV(company_delete(recno));
        current().clear(24, 0, 24, kCols - 1);
        // The next live company, or the one before when it was the last.
        TRYV(st.firma->seek("+" + normalize_symbol(symbol), true));
        // With A, B and C in the list, deleting B leaves the seek on C. Deleting C finds no live
        // row from there on, so the step back from the end lands on B.
        if (st.firma->eof() || st.firma->text("DEL") != "+") {
            // "+■" is the upper bound that ls.SBOT uses too: it sorts after the live symbols, so
            // the row before it is the last company.
            TRYV(st.firma->seek("+■", true));
            TRYV(st.firma->skip(-1));
        }
    } else {
        TRYV(st.firma->go_to(recno));
    }
    caption("");
    return {};
}

// Finds the nearest company, not just an exact match. With AA and AC in the list, "AB" stops on AC
// and "AD" falls back to the last company, AC.
Status search_company(State& st) {
    caption(kSearching);
    Screen& s = current();
    const uint32_t recno = st.firma->recno();
    const std::string prompt = "Symbol firmy: ";
    s.clear(24, 0, 24, kCols - 1);
    shell::say(24, 30, prompt);
    Value wanted(std::string(10, ' '));
    GetList gets;
    gets.add(24, 30 + width_of(prompt), wanted, "@!");
    const ReadResult r = shell::READ_(gets);
    s.clear(24, 0, 24, kCols - 1);
    caption("");
    // Esc goes back to the company that was highlighted before the search.
    if (r.escaped) return st.firma->go_to(recno);
    // Symbols are compared in capitals without leading spaces. The trailing spaces of the
    // ten-character field must go, or they would count as part of the key and "AB" would not find
    // "ABC". Blank input leaves "+" and so finds the first company.
    TRYV(st.firma->seek("+" + RTRIM(UPPER(LTRIM(wanted.text()))), true));
    if (st.firma->eof() || st.firma->text("DEL") != "+") {
        TRYV(st.firma->seek("+■", true));
        TRYV(st.firma->skip(-1));
    }
    return {};
}

void show_help() {
    const std::vector<std::string> raw = {
        "[↑/↓]...................poprzednia/następna pozycja",
        "[PgUp/PgDn].............poprzednia/następna strona",
        "[Home/End]..............pierwsza/ostatnia pozycja",
        "[Ins]...................wpisywanie",
        "[M].....................modyfikacja pozycji",
        "[K].....................konwersja ryczałt <> PKPiR",
        "[ALT-S].................połączenie firmy z Saldeo",
        "[Del]...................kasowanie pozycji",
        "[F10]...................szukanie",
        "[Enter].................akceptacja firmy",
        "[Esc]...................wyjście",
    };
    shell::show_help(raw);
}

// Reads the company password without echo: up to 10 characters until
// Enter; nothing after Esc.
std::optional<std::string> read_password() {
    Screen& s = current();
    shell::ScopedColour old(shell::COLINF());
    s.clear(24, 0, 24, kCols - 1);
    const std::string prompt = "Podaj haslo:";
    shell::say(24, (kCols - width_of(prompt)) / 2 - 6, prompt);
    // Holds one element per character, so Backspace removes a whole Polish letter and the limit of
    // ten counts characters rather than UTF-8 bytes.
    std::u32string typed;
    std::optional<std::string> result;
    for (;;) {
        const int key = s.inkey(kWaitForever);
        // Leaves the result without a value, which differs from Enter on nothing typed: that gives
        // an empty string, which is still compared.
        if (key == K_ESC) break;
        if (key == K_ENTER) {
            std::string out;
            for (char32_t c : typed) utf8::append(out, c);
            result = out;
            break;
        }
        if (key == K_BS) {
            if (!typed.empty()) typed.pop_back();
        } else if (key >= 32 && !is_mouse(key) && typed.size() < 10) {
            typed.push_back(static_cast<char32_t>(key));
        }
    }
    old.restore();
    s.clear(24, 0, 24, kCols - 1);
    return result;
}

// Enter: the password, then the company becomes current.  True when accepted.
Result<bool> accept_company(State& st) {
    const uint32_t recno = st.firma->recno();
    // A blank HASLO means that the company has no password and is accepted at once.
    const std::string stored = st.firma->text("HASLO");
    if (!ALLTRIM(stored).empty()) {
        const auto typed = read_password();
        // Esc and a wrong password end alike, with false and no message; FIRMA1 then draws the
        // frame again and the list goes on.
        if (!typed || !company_password_matches(stored, *typed)) return false;
        // Must come before FIRMA_ZAPISZ below, which is given no record number and works on the
        // current company's row. A failure to hash or to write does not undo the acceptance.
        TRYV(make_current(recno));
        // A password an older folder keeps in clear is replaced by its hash
        // (where the field is wide enough to hold one).
        if (!password_is_hash(ALLTRIM(stored)))
            if (auto hashed = company_password_stored(*typed); hashed.ok())
                (void)FIRMA_ZAPISZ(Record{{"HASLO", Value(*hashed)}});
    } else {
        TRYV(make_current(recno));
    }
    Screen& s = current();
    s.clear_all();
    shell::COLSTD();
    // Over the symbol, inside the columns the company menu clears on row 0,
    // so that no piece of it stays behind there.
    shell::say(0, kSymbolHeaderRight - width_of("Symbol firmy") + 1, "Symbol firmy");
    shell::say(0, kCols - 26, "Alt+K=kalkul. Alt+N=notes");
    // Built after make_current, from the settings of the company just chosen. With ZVAT "T",
    // ZVATFORDR "7" and DETALISTA "T" the line reads "VAT-7 Detal ".
    std::vector<std::string> kinds;
    if (ZVAT.get() == "T") kinds.push_back("VAT-" + ALLTRIM(ZVATFORDR.get()));
    if (ZRYCZALT.get() == "T") kinds.push_back("Ryczałt");
    if (DETALISTA.get() == "T") kinds.push_back("Detal");
    std::string line;
    for (const auto& k : kinds) line += k + " ";
    shell::say(0, 3, line);
    const std::string symbol = ALLTRIM(SYMBOL_FIR.get());
    s.say(1, (kCols - width_of(symbol)) / 2, symbol, Attr(kWhite, s.standard().bg()));
    return true;
}

}  // namespace

// Prepares the browser, opens the entry at once if there are no companies, then serves keys until
// a company is accepted or Esc is pressed. Errors of the actions pass to the caller through TRY
// and TRYV.
Result<bool> FIRMA1(const CompanyListHooks& hooks) {
    struct Closer {
        // Closes the tables on each way out, errors included. It is declared before State so that
        // it is destroyed after it: the table source goes first, and then the table it refers to.
        ~Closer() { shell::CLOSE_(); }
    } closer;
    if (!TRY(open_company_tables())) return false;
    State st;
    st.hooks = &hooks;
    st.firma = shell::workspace().table("FIRMA");
    st.source = std::make_unique<shell::TableSource>(*st.firma);
    const std::string old_colour = shell::COLSTD();
    draw_frame();

    shell::ListScreen& ls = st.ls;
    ls.ROW_G = kListTop;
    ls.ROW_D = kListBottom;
    ls.COL_L = kListLeft;
    ls.COL_P = kListRight;
    ls.CURS_L = kListLeft - 1;
    ls.CURS_P = kListRight + 1;
    // The bar is the inverse colours' pair (their enhanced part): the
    // scheme's standard part is the list's own colour and would not show.
    screen::ColourSpec inverse;
    inverse.apply(shell::CCOLINV.get());
    ls.INVERS = pair_text(inverse.enhanced());
    // The codes of the keys that end WYBOR, among them 48 for "0", 77 and 109 for "M" and "m", and
    // 75 and 107 for "K" and "k". They go together with the cases of the switch below: a new key
    // needs both.
    ls.ESC = "13,27,22,48,77,109,7,46,-9,247,28,75,107,287,1006";
    dbf::Table& t = *st.firma;
    // True before the first live company, where DEL sorts below "+". At the end of the table a
    // field reads blank, which also sorts below "+", so without the eof test the end would pass
    // for the top.
    ls.TOP = [&t] { return t.bof() || (!t.eof() && t.text("DEL") < "+"); };
    ls.BOT = [&t] { return t.eof() || t.text("DEL") > "+"; };
    ls.STOP = "+";
    ls.SBOT = "+■";
    ls.PROC = [&t] { return t.get("SYMBOL").text(); };
    ls.PROC_SPE = [&st] { after_move(st); };
    ls.source = st.source.get();

    if (st.empty()) {
        TRYV(add_companies(st));
        if (st.empty()) {
            // The header promises Esc as the last key when the user leaves without choosing, so it
            // is set by hand in case something else was read last.
            current().set_last_key(K_ESC);
            return false;
        }
    }
    for (;;) {
        ls.DISP = true;
        st.row = shell::WYBOR(ls, st.row);
        if (st.row < 0) {
            // Every company is gone: the entry opens, and Esc there leaves.
            st.row = kListTop;
            TRYV(add_companies(st));
            if (st.empty()) {
                current().set_last_key(K_ESC);
                return false;
            }
            continue;
        }
        // WYBOR returns a row and not a key, so the key that ended it is asked of the screen.
        const int key = current().last_key();
        switch (key) {
            case K_INS:
            case '0': TRYV(add_companies(st)); break;
            case 'M':
            case 'm': TRYV(modify_company(st)); break;
            case K_DEL:
            case '.': TRYV(delete_company(st)); break;
            case K_F10:
            case kKeySearch2: TRYV(search_company(st)); break;
            case K_F1: show_help(); break;
            case 'K':
            case 'k':
                if (hooks.convert) hooks.convert(t.recno());
                break;
            case K_ALT_S:
                if (hooks.link_document_service) hooks.link_document_service(t.recno());
                break;
            case K_ENTER:
            case K_LDBLCLK:
                // False means that the password was refused or given up. An accepted company
                // leaves the loop with the tables closed by Closer.
                if (TRY(accept_company(st))) return true;
                draw_frame();
                break;
            case K_ESC: shell::SETCOLOR(old_colour); return false;
            default: break;
        }
        // A change elsewhere may have moved the row out of the list.
        if (t.eof() || t.text("DEL") != "+") (void)st.empty();
    }
}

}  // namespace tvx::company::ui

namespace tvx::company::ui {

void register_company_routines() {
    // Wraps a screen that takes and returns nothing as a routine: the arguments are ignored and an
    // empty Value comes back.
    auto plain = [](void (*screen)()) {
        return [screen](std::span<const Value>) {
            screen();
            return Value();
        };
    };
    shell::register_routine("PARAM", plain(PARAM));
    shell::register_routine("PARAM_F", plain(PARAM_F));
    shell::register_routine("PARAM_FI", plain(PARAM_FI));
    shell::register_routine("PARAM_PF", plain(PARAM_PF));
    shell::register_routine("PARAM_PPK", plain(PARAM_PPK));
    shell::register_routine("USTAWKWOTEWOLNAWFIRMACH", plain(USTAWKWOTEWOLNAWFIRMACH));
    // Start-up reads this workstation's profile into HPROFILUZYTKOWNIKA.
    shell::register_routine("WCZYTAJPROFILUZYTKOWNIKA", [](std::span<const Value>) {
        Record profile = WCZYTAJPROFILUZYTKOWNIKA();
        // Stores a copy first, since the return below moves the record out.
        print::HPROFILUZYTKOWNIKA.set(Value(profile));
        return Value(std::move(profile));
    });
    shell::register_routine("ZAPISZPROFILUZYTKOWNIKA", [](std::span<const Value>) {
        if (Status saved = ZAPISZPROFILUZYTKOWNIKA(); !saved) shell::KOMUN(saved.error().message);
        return Value();
    });
    // "R - Parametry druku graficznego": the profile's printer and margins,
    // saved into this workstation's row.
    shell::register_routine("PARAMDRUKGRAF", [](std::span<const Value>) {
        const Value& held = print::HPROFILUZYTKOWNIKA.get();
        // Works on a copy. If no record is held yet, the default profile is edited instead.
        Record profile = held.is_record() ? held.record() : default_user_profile();
        print::PARAMDRUKGRAF(profile, [](const Record& edited) {
            // The edited record must be in place before the save, which is passed no record of its
            // own.
            print::HPROFILUZYTKOWNIKA.set(Value(edited));
            return ZAPISZPROFILUZYTKOWNIKA();
        });
        return Value();
    });
    // Joins the list with its neighbours by routine name. The conversion and the document service
    // each get one argument, the company's record number.
    shell::register_routine("FIRMA1", [](std::span<const Value>) {
        CompanyListHooks hooks;
        hooks.show_notes = [](std::string_view company) { shell::NOTES(false, company); };
        // "K" converts the highlighted company between the ledger and the
        // flat-rate record; the registers room plugs the conversion in.
        hooks.convert = [](uint32_t recno) {
            const Value company(static_cast<long long>(recno));
            (void)shell::call_routine("FIRMA_KONWERTUJ", std::span<const Value>(&company, 1));
        };
        // Alt+S links the highlighted company with the document service.
        hooks.link_document_service = [](uint32_t recno) {
            const Value company(static_cast<long long>(recno));
            (void)shell::call_routine("SALPOLACZFIRME", std::span<const Value>(&company, 1));
        };
        // An error becomes a runtime error shown by the handler. The true or false of the list is
        // not passed on, so a caller by name has to go by the last key or the current company.
        if (auto r = FIRMA1(hooks); !r.ok()) {
            shell::RunError e;
            e.gen_code = shell::EG_OPEN;
            e.subsystem = "TVX";
            e.description = r.error().message;
            e.can_default = true;
            (void)shell::runtime_error(e);
        }
        return Value();
    });
}

}  // namespace tvx::company::ui
