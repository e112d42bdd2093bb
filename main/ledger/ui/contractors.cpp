// The contractor catalogue's screens: the lookup the entry screens call,
// the picker KONTR_, the register's chooser, the flag fields and the
// catalogue screen KONTR with its export and import.
#include "ledger/ui/contractors.h"

#include "base/codec.h"
#include "base/dialogs.h"
#include "base/xbase.h"
#include "data/company.h"
#include "data/settings_vars.h"
#include "dbf/dbf.h"
#include "ledger/errors.h"
#include "ledger/ui/catalogue_frame.h"
#include "ledger/ui/entry_helpers.h"
#include "ledger/ui/ledger_ui.h"
#include "ledger/ui/oper_internal.h"
#include "screen/colour.h"
#include "screen/get.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/drawing.h"
#include "shell/error_handler.h"
#include "shell/list_browser.h"
#include "shell/messages.h"
#include "online/online_lib.h"
#include "shell/routine_registry.h"
#include "shell/screen_guards.h"
#include "shell/table_access.h"
#include "vat/ui/vat_ui.h"

namespace tvx::ledger::ui {

using namespace screen;

namespace {

// The static is built on first use and stays for the whole run. It starts out empty, and
// program_lookup tests it anew on each call, so a request set later takes effect from the next
// lookup built.
RegisterRequest& request_override() {
    static RegisterRequest r;
    return r;
}

// No code means no reply at all. KVRRESTRESPONSE takes no arguments and so depends on the request
// just made; it has to follow KVRREGONNIP directly. A missing response text becomes an empty
// string, so the code still reaches the caller.
std::optional<RegisterReply> library_request(std::string_view text, int kind) {
    const std::optional<int> code = KVRREGONNIP(text, kind);
    if (!code) return std::nullopt;
    return RegisterReply{*code, KVRRESTRESPONSE().value_or("")};
}

// An empty text just wipes row 24, which is how the export and import remove their progress
// message. The flush puts the text on the screen before the caller starts work that reads no keys.
void bottom_line(std::string_view text) {
    Screen& s = current();
    shell::ScopedColour old(shell::COLINF());
    s.clear(24, 0, 24, kCols - 1);
    if (!text.empty()) center(24, text);
    old.restore();
    s.flush();
}

constexpr std::string_view kForeignHint = "Czy kontrahent jest odbiorcą/dostawcą zagranicznym: T-tak   lub   N-nie";
constexpr std::string_view kEuHint = "Czy obroty traktować jako obroty z UE: T-tak   lub   N-nie";

// The constant true lets WFEXIM and WFUE serve as WHEN conditions: the hint appears and the field
// opens in every case.
bool flag_hint(std::string_view text) {
    screens::hint(text);
    return true;
}

// An accepted value wipes the hint from row 24. A refused one draws the hint again, in case a
// message has overwritten it, and the false keeps the cursor in the field.
bool flag_check(std::string_view value, int row, int col, std::string_view hint) {
    if (shell::VALIDTAKNIE(value, row, col)) {
        current().clear(24, 0, 24, kCols - 1);
        return true;
    }
    flag_hint(hint);
    return false;
}

// Only "T" reads as "Tak"; a blank or any other value shows as "Nie", so an unset flag looks the
// same as a refused one.
std::string yes_no(std::string_view flag) { return RTRIM(flag) == "T" ? "Tak" : "Nie"; }

// A framed list over memory lines; the chosen line, -1 after Esc when Esc
// is allowed.
int choose_line(std::string_view title, const std::vector<std::string>& lines, const std::vector<std::string>& below,
                bool escape) {
    Screen& s = current();
    auto saved = shell::ScopedRegion::whole_screen();
    shell::ScopedColour colour(shell::COLDLG());
    // The text width is the longest of the title, the lines and the notes below, cut to leave room
    // for the frame. On 80 columns a width of 50 gives left 13 and right 66.
    int width = static_cast<int>(utf8::length(title));
    for (const auto& l : lines) width = std::max(width, static_cast<int>(utf8::length(l)));
    for (const auto& l : below) width = std::max(width, static_cast<int>(utf8::length(l)));
    width = std::min(width, kCols - 4);
    // At most 12 lines show at once and longer lists scroll. With 3 lines and 2 notes the title is
    // on row 5, the list on rows 6 to 8, the notes on rows 10 and 11, and the frame closes on row
    // 12.
    const int shown = std::min<int>(static_cast<int>(lines.size()), 12);
    const int top = 4, left = (kCols - width - 4) / 2, right = left + width + 3;
    const int bottom = top + shown + 2 + static_cast<int>(below.size()) + (below.empty() ? 0 : 1);
    s.box(top, left, bottom, right, std::string(kBoxDouble) + " ");
    say(top + 1, left + 2, title);
    for (size_t i = 0; i < below.size(); ++i) say(top + shown + 3 + static_cast<int>(i), left + 2, below[i]);
    std::vector<std::string> keys;
    // Zero padding makes text order equal to numeric order: "000002" comes before "000010", where
    // "2" would sort after "10". The keys only carry positions; PROC turns them back into lines
    // through src.index().
    for (size_t i = 0; i < lines.size(); ++i) keys.push_back(PADL(std::to_string(i), 6, U'0'));
    shell::MemorySource src(keys);
    shell::ListScreen ls;
    ls.ROW_G = top + 2;
    ls.ROW_D = top + 1 + shown;
    ls.COL_L = left + 2;
    ls.COL_P = right - 2;
    ls.INVERS = pair_text(s.enhanced());
    // Code 27 is Esc, listed only when the caller allows leaving without a choice.
    ls.ESC = escape ? "13,27,1006" : "13,1006";
    ls.TOP = [] { return false; };
    ls.BOT = [&src] { return src.eof(); };
    // front() and back() need at least one line, so `lines` must not be empty. The one caller
    // returns early for fewer than two entities. The "~" puts the lower limit just past the last
    // key.
    ls.STOP = keys.front();
    ls.SBOT = keys.back() + "~";
    ls.PROC = [&] { return src.eof() ? std::string() : PADR(lines[src.index()], ls.COL_P - ls.COL_L + 1); };
    ls.source = &src;
    src.go_top();
    int chosen = -1;
    // A negative row ends the list with -1. A key that is neither an acceptance nor a permitted
    // Esc opens the list again.
    for (;;) {
        const int row = shell::WYBOR(ls, ls.ROW_G);
        const int key = s.last_key();
        if (row < 0) break;
        if (key == K_ENTER || key == K_LDBLCLK) {
            chosen = static_cast<int>(src.index());
            break;
        }
        if (key == K_ESC && escape) break;
    }
    return chosen;
}

}  // namespace

// Setting an empty request brings back library_request, because program_lookup falls back to it
// whenever the override holds nothing.
void set_register_request(RegisterRequest request) { request_override() = std::move(request); }

// Settings and today's date are read at the time of the call, so a lookup should be built for each
// operation and not kept. The callbacks give the ledger operations their messages, progress line
// and chooser without tying them to the screen.
RegisterLookup program_lookup() {
    RegisterLookup l;
    l.OLPARAM_RA = data::OLPARAM_RA.get();
    l.OLPARAM_RD = static_cast<int>(data::OLPARAM_RD.get_int());
    l.today = Date::today();
    l.request = request_override() ? request_override() : RegisterRequest(library_request);
    l.progress = bottom_line;
    l.notice = [](std::string_view text) { shell::KOMUN(text); };
    l.choose = [](const std::vector<Record>& entities, const Record* document) {
        return KONTRAHENTWYBIERZREGONNIP(entities, document);
    };
    return l;
}

// An error is shown here and then returned as an empty answer, so the caller needs no message of
// its own and cannot tell a failure from having no record.
std::optional<Record> KONTRAHZNAJDZ(Books& books, std::string_view nip) {
    auto r = ledger::KONTRAHZNAJDZ(books, nip, program_lookup());
    if (!r.ok()) {
        shell::KOMUN(r.error().message);
        return std::nullopt;
    }
    return *r;
}

// False covers both an error, already shown, and a false from the operation itself.
// pick_contractor treats the two alike and keeps the values it has.
bool KONTRAHAKTUALIZUJ(Books& books, uint32_t recno) {
    auto r = ledger::KONTRAHAKTUALIZUJ(books, recno, program_lookup());
    if (!r.ok()) {
        shell::KOMUN(r.error().message);
        return false;
    }
    return *r;
}

// The result is an index into `entities`. One entity is taken without asking, and an empty list
// also gives 0, so the caller must check the size before using the index.
size_t KONTRAHENTWYBIERZREGONNIP(const std::vector<Record>& entities, const Record* document) {
    if (entities.size() < 2) return 0;
    std::vector<std::string> lines;
    for (const Record& e : entities) {
        std::string line;
        for (const std::string& part :
             {ALLTRIM(e.get("nip").text()), ALLTRIM(e.get("name").text()), KONTRAHGENERUJADRES(e)}) {
            // Empty parts are skipped so that no double spaces appear: "123", no name and "Lipowa
            // 5" give "123 Lipowa 5".
            if (part.empty()) continue;
            if (!line.empty()) line += " ";
            line += part;
        }
        lines.push_back(line);
    }
    std::vector<std::string> below;
    if (document) {
        below.push_back("Nr dokumentu: " + ALLTRIM(document->get("nr").text()));
        const Value& d = document->get("data");
        // The document's date may arrive as a date value or as plain text; text is shown as it
        // stands, only trimmed.
        below.push_back("Data wystawienia: " + (d.is_date() ? DTOC(d.date()) : ALLTRIM(d.text())));
    }
    const int chosen = choose_line("Wyszukiwanie w bazie REGON - Wybierz podmiot", lines, below, false);
    return chosen < 0 ? 0 : static_cast<size_t>(chosen);
}

bool WFEXIM(int, int) { return flag_hint(kForeignHint); }
bool VFEXIM(std::string_view value, int row, int col) { return flag_check(value, row, col, kForeignHint); }
bool WFUE(int, int) { return flag_hint(kEuHint); }
bool VFUE(std::string_view value, int row, int col) { return flag_check(value, row, col, kEuHint); }

// ---------------------------------------------------------------- the picker

namespace {

// A row matches when all three fragments occur somewhere in their fields. An empty fragment is
// found in any text, so a field left blank does not narrow the search. Only the row's side is
// raised to capitals in matches(), so the fragments must be stored in capitals already.
struct PickerSearch {
    std::string name, address, nip;
    bool set() const { return !name.empty() || !address.empty() || !nip.empty(); }
    bool matches(const dbf::Table& k) const {
        return UPPER(k.text("NAZWA")).find(name) != std::string::npos &&
               UPPER(k.text("ADRES")).find(address) != std::string::npos &&
               UPPER(k.text("NR_IDENT")).find(nip) != std::string::npos;
    }
};

// The box of the picker's search; false after Esc.
bool ask_picker_search(PickerSearch& wanted) {
    Screen& s = current();
    shell::ScopedRegion saved(8, 2, 13, 77);
    shell::ScopedColour colour(shell::COLDLG());
    s.box(8, 2, 13, 77, std::string(kBoxDouble) + " ");
    // The box opens with the previous criteria, so a search can be refined. The padding sets how
    // much may be typed; the 70-character name scrolls in a 64-column window.
    Value name = PADR(wanted.name, 70), address = PADR(wanted.address, 40), nip = PADR(wanted.nip, 30);
    say(9, 3, " Nazwa:");
    say(10, 3, " Adres:");
    say(11, 3, "   NIP:");
    GetList gets;
    gets.add(9, 11, name, "@!S64");
    gets.add(10, 11, address, "@!");
    gets.add(11, 11, nip, "@!");
    ReadOptions o;
    o.page_keys_end = false;
    const ReadResult r = read(gets, o);
    colour.restore();
    saved.restore();
    if (r.escaped) return false;
    // The padding must come off, or the trailing spaces would be part of the fragment sought.
    // `wanted` is written only after the Esc test, so Esc leaves the earlier criteria in force.
    wanted = {UPPER(ALLTRIM(name.text())), UPPER(ALLTRIM(address.text())), UPPER(ALLTRIM(nip.text()))};
    return true;
}

}  // namespace

std::optional<Record> KONTR_(Books& books, std::string_view nip, std::string_view name, std::string_view address) {
    // The picker opens the catalogue itself: a screen's books need not hold it.
    auto kontr = books.kontr();
    if (!kontr.ok()) {
        shell::report_read_error(kontr.error());
        // Esc and Space both return nothing, and only the last key tells them apart. The early
        // exits therefore set Esc, so that a key left from before is not taken for the request for
        // a new contractor.
        current().set_last_key(K_ESC);
        return std::nullopt;
    }
    dbf::Table& k = **kontr;
    Screen& s = current();
    const std::string company = books.context().IDENT_FIR;
    // The index keys begin with "+" and the company's code, so this prefix keeps the list and the
    // searches within one company's rows.
    PrefixRows rows(k, "+" + company);
    (void)k.set_order("kontr");
    if (rows.empty()) {
        shell::KOMUN(" Brak kontrahentów w katalogu ");
        s.set_last_key(K_ESC);
        return std::nullopt;
    }
    bool placed = false;
    // A given NIP has precedence over the name. It is sought exactly in the "kontr1" order, then
    // the record number carries the position back to "kontr", because the list is browsed in that
    // order.
    if (!ALLTRIM(nip).empty() && k.set_order("kontr1").ok() &&
        k.seek("+" + company + PADR(LEFT(ALLTRIM(nip), 15), 15)).ok() && k.found()) {
        const uint32_t r = k.recno();
        placed = k.set_order("kontr").ok() && k.go_to(r).ok();
    }
    if (!placed) {
        (void)k.set_order("kontr");
        (void)k.seek("+" + company + PADR(LEFT(name, 15), 15) + PADR(LEFT(address, 15), 15), true);
        // The soft seek stops at the nearest following key, which may belong to another company or
        // lie past the end; the list then starts on the company's first row.
        if (!rows.in()) rows.first();
    }
    auto saved = shell::ScopedRegion::whole_screen();
    shell::ScopedColour colour(shell::COLSTD());
    constexpr int top = 3, bottom = 21, left = 0, right = 79;
    s.box(top, left, bottom, right, kBoxSingle);
    s.fill(top + 1, left + 1, bottom - 1, right - 1, U' ', s.standard());
    PickerSearch wanted;
    auto keys_line = [&] {
        std::string keys = "[Enter]-akceptacja  [F10]-szukanie";
        if (wanted.set()) keys += "  [F4]-szukaj dalej";
        if (data::PARAM_AUT.get() == "T") keys += "  [Spacja]-nowy";
        s.clear(24, 0, 24, kCols - 1);
        center(24, keys);
    };
    auto details = [&] {
        // The line is wiped before the row test, so the details of an earlier row do not stay when
        // there is no current one.
        s.clear(bottom - 1, left + 1, bottom - 1, right - 1);
        if (!rows.in()) return;
        say(bottom - 1, 2, "Export/Import: " + yes_no(k.text("EXPORT")));
        say(bottom - 1, 30, "Kod kraju: " + PADR(k.text("KRAJ"), 2));
        say(bottom - 1, 52, "Obroty z UE: " + yes_no(k.text("UE")));
    };
    std::optional<Record> chosen;
    int row = top + 1;
    for (;;) {
        keys_line();
        // The list is set up afresh on each turn, after a deletion or a search has changed the
        // rows or the position. `row` lives outside the loop, so the highlight is passed back to
        // the screen line where it was.
        shell::ListScreen ls;
        shell::TableSource src(k);
        rows.bind(ls, src);
        ls.ROW_G = top + 1;
        ls.ROW_D = bottom - 3;
        ls.COL_L = left + 1;
        ls.COL_P = right - 1;
        ls.INVERS = pair_text(s.enhanced());
        ls.ESC = "13,27,32,1006,7,46,-9,-3,28";
        ls.PROC = [&k] {
            return PADR(LEFT(k.text("NAZWA"), 32), 32) + " " + PADR(LEFT(k.text("ADRES"), 29), 29) + " " +
                   PADR(LEFT(k.text("NR_IDENT"), 13), 13) + " " + PADR(k.text("EXPORT"), 1);
        };
        ls.PROC_SPE = details;
        row = shell::WYBOR(ls, row);
        const int key = s.last_key();
        // Space leaves without a record, like Esc; the picker adds no contractor itself and leaves
        // that to its caller.
        if (row < 0 || key == K_ESC || key == K_SPACE) break;
        if (key == K_ENTER || key == K_LDBLCLK) {
            Record r;
            for (std::string_view f : {"NAZWA", "ADRES", "NR_IDENT", "EXPORT", "UE", "KRAJ"})
                r.set(std::string(f), Value(k.text(f)));
            // The record number goes with the copied fields so that pick_contractor can update and
            // read again exactly this row.
            r.set("RECNO", Value(Decimal(static_cast<int64_t>(k.recno()))));
            chosen = std::move(r);
            break;
        }
        if (key == K_DEL || key == '.') {
            if (shell::TNESC("   Czy skasować? (T/N)   ")) {
                if (Status st = KONTR_USUN(books, k.recno()); !st.ok()) shell::KOMUN(st.error().message);
                // Once the last contractor is deleted there is nothing to list, so the picker ends
                // as if by Esc.
                if (rows.empty()) {
                    s.set_last_key(K_ESC);
                    break;
                }
            }
        } else if (key == K_F10 || key == K_F4) {
            // Esc in the search box returns to the list with nothing changed. F4 pressed before
            // any criteria were given falls through to the message below.
            if (key == K_F10 && !ask_picker_search(wanted)) continue;
            if (!wanted.set()) {
                shell::KOMUN("Nie okreslono kryteriow poszukiwania. Wprowadz kryteria (klawisz F10)");
                continue;
            }
            const uint32_t here = k.recno();
            auto matching = [&](dbf::Table&) { return wanted.matches(k) ? dbf::Walk::Stop : dbf::Walk::Next; };
            // F10 walks the company's rows from the start, while F4 first steps one row on, or it
            // would stop again at the match already shown.
            Status walked = key == K_F10 ? dbf::for_each_row(k, rows.prefix(), matching) : k.skip(1);
            if (walked.ok() && key == K_F4) walked = dbf::for_each_row_from_here(k, rows.prefix(), matching);
            if (!walked.ok()) shell::report_read_error(walked.error());
            // A walk without a further match runs out of the company's rows; the list then goes
            // back to the row it was on, as it does after a read error.
            if (!walked.ok() || !rows.in()) (void)k.go_to(here);
        } else if (key == K_F1) {
            shell::WYSWIETLPOMOC({"[↑/↓]...................poprzednia/następna pozycja",
                                  "[PgUp/PgDn].............poprzednia/następna strona",
                                  "[Home/End]..............pierwsza/ostatnia pozycja",
                                  "[Del]...................kasowanie pozycji", "[Enter].................akceptacja",
                                  "[F10]...................szukanie", "[F4]....................szukanie - kontynuacja",
                                  "[Esc]...................wyjście"});
        }
    }
    return chosen;
}

std::optional<Record> pick_contractor(Books& books, std::string_view nip, std::string_view name,
                                      std::string_view address) {
    auto chosen = KONTR_(books, nip, name, address);
    if (!chosen) return chosen;
    const auto recno = static_cast<uint32_t>(chosen->get("RECNO").number().to_int());
    // The picked values are brought up to date only when the update reports true. A failure here
    // or in the steps after it still returns the contractor as picked, so the user's choice is not
    // lost.
    if (!KONTRAHAKTUALIZUJ(books, recno)) return chosen;
    auto kontr = books.kontr();
    if (!kontr.ok()) return chosen;
    dbf::Table& k = **kontr;
    if (!k.go_to(recno).ok()) return chosen;
    // These are the six fields KONTR_ puts into the record. A field added there must be added here
    // too, or it would keep its value from before the update.
    for (std::string_view f : {"NAZWA", "ADRES", "NR_IDENT", "EXPORT", "UE", "KRAJ"})
        chosen->set(std::string(f), Value(k.text(f)));
    return chosen;
}

// ---------------------------------------------------------------- the catalogue screen

namespace {

// The first row below the list, whose frame ends on row 16. The panel takes rows 17 to 20, and
// show_details and edit must use the same columns in it.
constexpr int kDetailsRow = 17;

class ContractorScreen final : public CatalogueScreen {
public:
    // The screen keeps only a reference to `books`, which must outlive it. The company prefix
    // given to the base limits the rows.
    ContractorScreen(Books& books, dbf::Table& kontr)
        : CatalogueScreen(kontr, "+" + books.context().IDENT_FIR), m_books(books) {}

protected:
    Layout layout() const override {
        Layout l;
        l.title = "K A T A L O G    K O N T R A H E N T Ó W";
        l.top = 3;
        l.bottom = 16;
        l.heads = {{1, PADC("Nazwa", 32) + "│" + PADC("Adres", 32) + "│" + PADC("NIP", 12)}};
        return l;
    }
    // The widths 32, 32 and 12 with two separators put the columns at 1, 34 and 67. edit() opens
    // its fields over the row at those columns, so the heads, this line and the fields must change
    // together.
    std::string line() override {
        dbf::Table& k = table();
        return PADR(LEFT(k.text("NAZWA"), 32), 32) + "│" + PADR(LEFT(k.text("ADRES"), 32), 32) + "│" +
               PADR(LEFT(k.text("NR_IDENT"), 12), 12);
    }
    void details(bool have_row) override {
        ContractorRow r;
        if (have_row) r = contractor_row(table());
        show_details(r, have_row);
    }
    bool edit(int row, uint32_t recno) override;
    void remove(uint32_t recno) override {
        if (Status s = KONTR_USUN(m_books, recno); !s.ok()) show(s.error().message);
    }
    void search() override;
    void help() override {
        shell::WYSWIETLPOMOC(
            {"[↑/↓]...................poprzednia/następna pozycja",
             "[PgUp/PgDn].............poprzednia/następna strona", "[Home/End]..............pierwsza/ostatnia pozycja",
             "[Ins]...................wpisywanie", "[M].....................modyfikacja pozycji",
             "[Del]...................kasowanie pozycji", "[F10]...................szukanie",
             "[F5]....................eksport kartoteki do pliku", "[F6]....................import kartoteki z pliku",
             "[ALT-S].................eksport kartoteki do Saldeo", "[Esc]...................wyjście"});
    }
    // A key handled in own_key has to be listed here as well.
    std::vector<int> own_keys() const override { return {K_F5, K_F6, K_ALT_F8, K_ALT_F9, K_ALT_S}; }
    void own_key(int key, bool have_row) override;

private:
    void show_details(const ContractorRow& r, bool with_values);
    void export_file();
    void import_file();
    Books& m_books;
};

void ContractorScreen::show_details(const ContractorRow& r, bool with_values) {
    Screen& s = current();
    s.clear(kDetailsRow, 0, kDetailsRow + 3, kCols - 1);
    say(kDetailsRow, 2, "Telefony:");
    say(kDetailsRow, 40, "Exp/Imp:");
    say(kDetailsRow, 56, "Kod kraju:");
    say(kDetailsRow + 1, 40, "UE:");
    say(kDetailsRow + 2, 2, "Bank:");
    say(kDetailsRow + 2, 41, "Konto:");
    // Without a row only the labels are drawn, and the wipe above has already removed the old
    // values.
    if (!with_values) return;
    const Attr a = s.standard();
    s.write(kDetailsRow, 12, PADR(r.TEL, 20), a);
    s.write(kDetailsRow, 49, yes_no(r.EXPORT), a);
    s.write(kDetailsRow, 67, PADR(r.KRAJ, 2), a);
    s.write(kDetailsRow + 1, 49, yes_no(r.UE), a);
    s.write(kDetailsRow + 2, 12, PADR(r.BANK, 28), a);
    s.write(kDetailsRow + 2, 48, PADR(r.KONTO, 32), a);
}

// A zero `recno` means a new contractor and starts from blank fields; otherwise the current table
// row is loaded. Returns true with the table on the saved row, false after Esc with nothing
// written.
bool ContractorScreen::edit(int row, uint32_t recno) {
    KTOROPER(recno == 0);
    ContractorRow r;
    if (recno) r = contractor_row(table());
    show_details(r, true);
    // The padding fixes how much can be typed: name and address take 200 characters in 32-column
    // windows that scroll. It is trimmed again before saving, except for the flags and the country
    // code.
    Value nazwa = PADR(r.NAZWA, 200), adres = PADR(r.ADRES, 200), nip = PADR(r.NR_IDENT, 30);
    Value tel = PADR(r.TEL, 20), exp = PADR(r.EXPORT, 1), kraj = PADR(r.KRAJ, 2), ue = PADR(r.UE, 1);
    Value bank = PADR(r.BANK, 28), konto = PADR(r.KONTO, 32);
    GetList gets;
    // The record number goes into the check so that a row being modified can be told from another
    // one with its name. An empty or taken name holds the cursor; a check that fails with an error
    // lets the field pass.
    gets.add(row, 1, nazwa, "@!S32").valid([this, recno](Get& g) {
        const std::string n = ALLTRIM(g.value().text());
        if (n.empty()) return false;
        auto taken = contractor_name_taken(m_books, n, recno);
        if (taken.ok() && *taken) {
            show(kMsgContractorExists);
            return false;
        }
        return true;
    });
    gets.add(row, 34, adres, "@S32").valid([](Get& g) { return !ALLTRIM(g.value().text()).empty(); });
    gets.add(row, 67, nip, "@!S12");
    gets.add(kDetailsRow, 12, tel);
    gets.add(kDetailsRow, 49, exp, "!").when([](Get& g) { return WFEXIM(g.row(), g.col()); }).valid([](Get& g) {
        return VFEXIM(g.value().text(), g.row(), g.col());
    });
    gets.add(kDetailsRow, 67, kraj, "!!");
    gets.add(kDetailsRow + 1, 49, ue, "!").when([](Get& g) { return WFUE(g.row(), g.col()); }).valid([](Get& g) {
        return VFUE(g.value().text(), g.row(), g.col());
    });
    gets.add(kDetailsRow + 2, 12, bank);
    gets.add(kDetailsRow + 2, 48, konto);
    // Alt+F8 checks the NIP being typed.
    ScopedKey check(current(), K_ALT_F8, [&gets] {
        // Index 2 is the NIP by the order of the add() calls, so a field put in before it would
        // change what is checked. The key is bound only while this edit runs.
        const Value n = Value(ALLTRIM(gets[2].value().text()));
        shell::call_routine("VAT_SPRZWDZ_NIP_REJE", std::span<const Value>(&n, 1));
    });
    ReadOptions o;
    o.page_keys_end = false;
    for (;;) {
        const ReadResult res = read(gets, o);
        current().clear(24, 0, 24, kCols - 1);
        if (res.escaped) return false;
        ContractorRow out{RTRIM(nazwa.text()), RTRIM(adres.text()), RTRIM(nip.text()),  RTRIM(tel.text()),  exp.text(),
                          kraj.text(),         ue.text(),           RTRIM(bank.text()), RTRIM(konto.text())};
        auto saved = KONTR_ZAPISZ(m_books, out, recno);
        if (saved.ok()) {
            (void)table().go_to(*saved);
            return true;
        }
        // Nothing typed is lost: after the message the fields are open again.
        shell::KOMUN(saved.error().message);
    }
}

void ContractorScreen::search() {
    Screen& s = current();
    shell::ScopedRegion saved(24, 0, 24, kCols - 1);
    s.clear(24, 0, 24, kCols - 1);
    say(24, 20, "Nazwa:");
    Value text = SPACE(20);
    GetList gets;
    gets.add(24, 27, text, "@!");
    const ReadResult r = read(gets);
    saved.restore();
    if (r.escaped || ALLTRIM(text.text()).empty()) return;
    dbf::Table& k = table();
    const uint32_t here = k.recno();
    (void)k.seek(rows().prefix() + RTRIM(text.text()), true);
    if (!rows().in()) {
        // Past the last name: the last row.
        (void)k.seek(rows().prefix() + "■", true);
        (void)k.skip(-1);
        // If the step back still finds no row of this company, the screen returns to where it was.
        if (!rows().in()) (void)k.go_to(here);
    }
}

void ContractorScreen::export_file() {
    mode_caption("E K S P O R T");
    SaveFileRequest request;
    request.title = "Zapisz jako...";
    request.filters = {{"Pliki DBF (*.dbf)", "*.dbf"}, {"Wszystkie pliki", "*.*"}};
    // The dialog's own overwrite question is off because an existing file is refused outright
    // below.
    request.confirm_overwrite = false;
    request.default_extension = "dbf";
    const SaveFileAnswer answer = dialogs() ? dialogs()->save_file(request) : SaveFileAnswer{};
    // The screen is redrawn before the path is tested, so it is restored after a cancelled dialog
    // too. Without a dialog provider the path is empty, which counts as cancelling.
    redraw();
    if (answer.path.empty()) return;
    if (std::filesystem::exists(answer.path)) {
        shell::KOMUN("Plik już istnieje. Wskaż inną nazwę pliku");
        return;
    }
    bottom_line("...trwa eksport...");
    auto r = KONTR_EKSPORT(m_books, answer.path);
    bottom_line("");
    shell::KOMUN(r.ok() ? std::string("Eksport został wykonany.") : r.error().message);
}

void ContractorScreen::import_file() {
    mode_caption("I M P O R T");
    OpenFileRequest request;
    request.title = "Otwórz plik";
    request.filters = {{"Pliki DBF (*.dbf)", "*.dbf"}, {"Wszystkie pliki", "*.*"}};
    const std::string path = dialogs() ? dialogs()->open_file(request) : std::string();
    redraw();
    if (path.empty()) return;
    if (!std::filesystem::exists(path)) {
        shell::KOMUN("Plik nie istnieje. Wskaż poprawną nazwę pliku");
        return;
    }
    bottom_line("...trwa import...");
    auto r = KONTR_IMPORT(m_books, path);
    bottom_line("");
    shell::KOMUN(r.ok() ? "Import został wykonany." : "Import zakończony niepowodzeniem !!!");
    // The first row is made current whatever the result, so the list does not depend on where the
    // import left the table.
    rows().first();
}

void ContractorScreen::own_key(int key, bool have_row) {
    switch (key) {
        case K_F5: export_file(); break;
        case K_F6: import_file(); break;
        // The row's tax identifier: the VIES check for an EU prefix, the
        // white list otherwise.
        case K_ALT_F8:
        case K_ALT_F9:
            // With an empty list there is no current row whose identifier could be read.
            if (have_row) {
                const Value n = Value(ALLTRIM(table().text("NR_IDENT")));
                shell::call_routine("VAT_SPRZWDZ_NIP_REJ", std::span<const Value>(&n, 1));
            }
            break;
        case K_ALT_S: {
            // The document service answers whether the company is linked to it.
            if (!shell::call_routine("SALSPRAWDZ").logical()) break;
            if (shell::TNESC("Czy wysłać kartotekę kontrahentów do SaldeoSMART? (Tak/Nie)"))
                shell::call_routine("SALKONTRAHENCIWYSLIJ");
            break;
        }
        default: break;
    }
    // Every key ends here, so the caption set by the export or the import is cleared on their
    // early returns too.
    mode_caption("");
}

}  // namespace

// The books are declared before the screen, which refers to them, and so outlive it. The "kontr"
// order must be set before the run, since the list and its search by name rely on it.
void KONTR(data::Session& session) {
    ScreenTables tables(session.workspace);
    Books books(session.workspace, session.folder, program_context());
    auto t = books.table("KONTR");
    if (!t.ok()) {
        shell::KOMUN(t.error().message);
    } else {
        (void)(*t)->set_order("kontr");
        ContractorScreen screen(books, **t);
        screen.run();
    }
}

namespace {

// The catalogue the IFT-2 information reads its taxpayers' details from
// and keeps section C in, in a work area of its own for the screen's run.
class Ift2Contractors : public vat::ui::Ift2Catalogue {
public:
    Ift2Contractors() : m_books(m_ws, shell::data_folder(), context()) {}
    // The tables are closed while both members still exist, as the body of a destructor runs
    // before its members are destroyed.
    ~Ift2Contractors() override { m_ws.close_all(); }
    bool open() override { return m_books.table("KONTR").ok(); }
    Result<bool> find(std::string_view nip, Record& data) override { return KONTRAHZNAJDZIFT2(m_books, nip, data); }
    Status save(const Record& data) override { return KONTRAHENTZAPISZIFT2(m_books, data); }

private:
    // Static because the constructor calls it while m_books is still being initialised. Company
    // and year are read once, so the object stays with them even if the program's settings change
    // later.
    static Context context() {
        Context ctx;
        ctx.IDENT_FIR = data::IDENT_FIR.get();
        ctx.PARAM_ROK = data::PARAM_ROK.get();
        return ctx;
    }
    // Must stay declared before m_books: members are initialised in the order of declaration, and
    // m_books is built on this workspace.
    dbf::Workspace m_ws;
    Books m_books;
};

}  // namespace

void register_contractor_routines() {
    shell::register_routine("KONTR", [](std::span<const Value>) {
        KONTR(shell::session());
        return Value();
    });
    // A factory is registered, not an object: each call makes a new catalogue, with its own work
    // area and the company and year current at that moment.
    vat::ui::set_ift2_catalogue([] { return std::make_unique<Ift2Contractors>(); });
}

}  // namespace tvx::ledger::ui
