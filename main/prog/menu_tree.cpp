// The menu tree: every path routine of the main program's menus.  Items
// whose work belongs to another subsystem call it by name through the
// shell's routine table (shell/routine_registry.h), so a leaf whose room is
// not linked yet shows the not-available notice.
#include <algorithm>
#include <map>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "base/codec.h"
#include "base/files.h"
#include "base/helpers.h"
#include "base/month_span.h"
#include "base/xbase.h"
#include "data/company.h"
#include "data/settings.h"
#include "data/settings_vars.h"
#include "print/graphic_report.h"
#include "print/printer_codes.h"
#include "prog/globals.h"
#include "prog/libraries.h"
#include "prog/menu_engine.h"
#include "prog/startup_internal.h"
#include "shell/colours.h"
#include "shell/drawing.h"
#include "shell/letters.h"
#include "shell/messages.h"
#include "online/online_lib.h"
#include "shell/routine_registry.h"
#include "shell/say.h"
#include "shell/screen_guards.h"

namespace tvx::prog {

namespace fs = std::filesystem;
using namespace screen;

// Shows the ledger year in the standard colour and gives the earlier colour back when the guard
// ends. main_screen calls it after its background fill, which would otherwise cover row 3.
void show_year() {
    shell::ScopedColour old(shell::COLSTD());
    current().say(3, 2, "Rok ewidencyjny: " + data::PARAM_ROK.get());
}

namespace {

// A node's prompt: a fixed text, or one made when the menu is drawn.  The
// tree is built at every start, and a function object for each fixed text
// would cost two allocations a node.
struct Prompt {
    const char* text = "";
    std::string (*made)() = nullptr;
    // `made` wins over `text`. It is called again each time the prompt is asked for, so a label
    // built from a setting follows that setting without the tree being rebuilt.
    std::string operator()() const { return made != nullptr ? made() : std::string(text); }
};

// A node of the tree: a prompt, and either a submenu corner or a leaf.
struct Node {
    Prompt prompt;
    // An empty corner means "not a submenu": routine_of tests the corner first and looks at `leaf`
    // only when it is empty. A node with neither is allowed and has a prompt but no routine.
    std::string corner;             // a submenu
    std::function<void()> leaf;     // a leaf
    std::function<bool()> prepare;  // before a submenu is shown; false: back
};

// The tree by path, laid out once at its first use: a sorted array, found
// by halving, costs one allocation where a tree of nodes took one a path.
class Tree {
public:
    using Entry = std::pair<std::string, Node>;
    using const_iterator = std::vector<Entry>::const_iterator;

    // build_tree adds fewer than 128 nodes, so the vector does not have to grow while the tree is
    // laid out.
    Tree() { m_entries.reserve(128); }
    // While the tree is being built: the node of a new path.
    Node& operator[](std::string path) { return m_entries.emplace_back(std::move(path), Node{}).second; }
    // After the last node: in path order, each path once.
    void seal() {
        // find() halves the array and so needs this order, and nothing may be appended afterwards.
        // Comparing strings puts a path just before its extensions: "_A", "_AA", "_AB", "_B".
        const auto by_path = [](const Entry& a, const Entry& b) { return a.first < b.first; };
        // build_tree writes its nodes in path order already, so as a rule this check is all the
        // work done. A node added out of order is still accepted and costs a sort.
        if (!std::is_sorted(m_entries.begin(), m_entries.end(), by_path))
            std::sort(m_entries.begin(), m_entries.end(), by_path);
        const auto same = [](const Entry& a, const Entry& b) { return a.first == b.first; };
        // Once sorted, equal paths lie side by side, so comparing neighbours finds each repeat.
        // Since operator[] appends without looking, a path used twice is noticed only here, and it
        // stops the tree from being built.
        if (auto twice = std::adjacent_find(m_entries.begin(), m_entries.end(), same); twice != m_entries.end())
            throw std::logic_error("menu path given twice: " + twice->first);
    }
    const_iterator find(std::string_view path) const {
        // The comparison takes a string_view, so a lookup makes no temporary string.
        auto it = std::lower_bound(m_entries.begin(), m_entries.end(), path,
                                   [](const Entry& e, std::string_view p) { return e.first < p; });
        // lower_bound gives the first path not less than the one asked for, which may be a
        // different one: asking for "_AL" lands on "_B". Hence the test for equality before the
        // entry counts as found.
        return it != m_entries.end() && it->first == path ? it : m_entries.end();
    }
    const_iterator begin() const { return m_entries.begin(); }
    const_iterator end() const { return m_entries.end(); }

private:
    std::vector<Entry> m_entries;
};

// Read at each call and not stored in a node, because the tree is built once while the setting can
// change during the run.
bool flat_rate() { return data::ZRYCZALT.get() == "T"; }

// A leaf that calls a routine of another subsystem by name: the name alone
// fits inside the function object, so most leaves allocate nothing.
std::function<void()> calls(const char* name) {
    // Only the pointer is kept, so `name` must outlive the tree, as a string literal does. The
    // routine itself is looked up at each call.
    return [name] { shell::call_routine(name); };
}

// The same with fixed arguments.
std::function<void()> calls(std::string name, std::vector<Value> args) {
    // The arguments are fixed when the tree is built, not when the item is chosen. A value that
    // must be fresh at each run needs a leaf with its own lambda.
    return [name = std::move(name), args = std::move(args)] { shell::call_routine(name, args); };
}

// GRAFICZNYCZYTEKST(identifier) asks graphic or text; the routine is called
// with the arguments of the choice.
std::function<void()> graphic_or_text(std::string identifier, std::string name, std::vector<Value> graphic,
                                      std::vector<Value> text_args) {
    // Everything is captured by copy, since the leaf runs long after the parameters of this
    // function are gone.
    return [=] {
        // Tested before the question, so that the user is not asked to choose a form for a routine
        // that cannot run.
        if (!shell::has_routine(name)) {
            shell::not_available(name);
            return;
        }
        print::GraphicReports* reports = graphic_reports();
        // Without the graphic reports there is nothing to choose, and 2, the text form, is taken.
        // An answer other than 1 or 2 runs nothing. For "_ADD" choice 1 calls OBROTY with 2 and
        // false, choice 2 with 2 and true.
        const int choice = reports != nullptr ? reports->GRAFICZNYCZYTEKST(identifier) : 2;
        if (choice == 1) shell::call_routine(name, graphic);
        if (choice == 2) shell::call_routine(name, text_args);
    };
}

// --- the main screen and the company menu ------------------------------------------

void main_screen() {
    Screen& s = current();
    // Runs each time the main menu is drawn, so the identifier of a company chosen earlier does
    // not stay in force there. It is set before STATUS() makes the text of row 1.
    data::IDENT_FIR.set("  0");
    shell::ScopedColour old(shell::COLSTD());
    s.clear_all();
    shell::say(1, 0, STATUS());
    s.write(2, 0, REPLICATE("═", kCols), s.standard());
    s.fill(3, 0, 22, kCols - 1, U'░', s.standard());
    show_year();
    static const char* kNotice[] = {
        " Pracę z programem należy kończyć ", " opcją \"Zakończenie pracy programu\". ", "",
        " Dane należy regularnie kopiować ",  " opcją \"Kopiowanie danych\". ",
    };
    int row = 17;
    // The row advances for the empty entry as well, but nothing is written for it: the notice
    // takes rows 17, 18, 20 and 21, and row 19 keeps the background pattern.
    for (const char* line : kNotice) {
        if (*line != '\0') shell::say(row, 43, PADR(line, 36));
        ++row;
    }
    old.restore();
    // Saved last, when the year and the notice are already drawn. Anything drawn after this line
    // would be lost at the next restore from SCR().
    SCR() = s.save_all();
}

// Runs before the prompts of "_A" are collected. False makes the submenu's routine return "", the
// same answer a leaf gives, so no company menu is shown.
bool prepare_company_menu() {
    Screen& s = current();
    (void)print::set_printer_codes_for_default_profile();
    // When the last key was Esc, FIRMA1 is skipped and the menu is drawn for the company already
    // set. A further Esc, pressed inside FIRMA1, is the one that leads back.
    if (s.last_key() != K_ESC && shell::has_routine("FIRMA1")) {
        shell::call_routine("FIRMA1");
        if (s.last_key() == K_ESC) {
            s.clear(0, 0, 0, 40);
            return false;
        }
    }
    s.clear(0, 0, 0, 40);
    // Removes the notice that main_screen put at column 43 before INFOFIRMA is called.
    s.clear(3, 43, 22, kCols - 1);
    shell::call_if_present("INFOFIRMA");
    // Taken after the clearing and the panel, so that the restore after a path routine brings back
    // this screen and not the main one.
    SCR() = s.save_all();
    return true;
}

// --- leaves of this room -------------------------------------------------------------

void about_box() {
    Screen& s = current();
    // Puts the whole screen back when the function ends, that is after the key awaited at its end.
    auto saved = shell::ScopedRegion::whole_screen();
    shell::ScopedColour old(shell::COLINF());
    s.box(8, 18, 16, 61, std::string(kBoxDouble) + " ");
    shell::CENTER(9, "Talvorex");
    shell::CENTER(10, "Księga przychodów i rozchodów");
    shell::CENTER(11, "wersja " + WERSPROG.get());
    shell::CENTER(13, "QX Systems");
    shell::CENTER(14, "pomoc@qxsystems.pl");
    s.inkey(kWaitForever);
}

void online_settings() {
    // The dialog works on local copies. The settings change only after a result of 0, so a
    // cancelled or failed dialog leaves both the variables and the settings file as they were.
    bool check = data::OLPARAM_SA.get(), regon = data::OLPARAM_RA.get();
    int days = static_cast<int>(data::OLPARAM_RD.get_int());
    const int result = KVRKLIENTKONFIG(check, regon, days);
    // Drops keys typed ahead, so that they do not answer the failure message or move the menu that
    // comes next.
    current().clear_typeahead();
    if (result != 0) {
        show_online_failure(result, OnlineCancel::ResultOne);
        return;
    }
    data::OLPARAM_SA.set(check);
    data::OLPARAM_RA.set(regon);
    data::OLPARAM_RD.set(Decimal(days));
    (void)data::settings_save(VarStore::global(), fs::current_path(), data::kOlparamMem);
}

// The waiting message stands on the last row while INDEKS works. `saved` restores the screen at
// the end, and `old` is ended early so that INDEKS runs in the usual colour.
void reindex_item() {
    Screen& s = current();
    auto saved = shell::ScopedRegion::whole_screen();
    shell::ScopedColour old(shell::COLINB());
    s.clear(24, 0, 24, kCols - 1);
    shell::CENTER(24, "Proszę czekać...");
    old.restore();
    // Sends the message to the terminal now; without it the message could stay unseen until the
    // work is over.
    s.flush();
    INDEKS();
    s.set_cursor_shape(CursorShape::Hidden);
    renumber_kept_ordinals();
}

// The template picker: the data folder's files matching `prefix`*.txt.
std::vector<std::string> template_files(std::string_view prefix) {
    std::vector<std::string> out;
    std::error_code ec;
    // With `ec` a folder that cannot be opened gives an empty loop and no exception, and
    // template_leaf then reports that there are no templates.
    for (const auto& e : fs::directory_iterator(fs::current_path(), ec)) {
        if (!e.is_regular_file(ec)) continue;
        const std::string name = e.path().filename().string();
        const std::string upper = UPPER(name);
        // Case is ignored in both the prefix and the extension: for "umow", "Umowa1.TXT" and
        // "umowa2.txt" match and "umowa.doc" does not. The length test comes before substr,
        // because size() - 4 would wrap round for a shorter name.
        if (upper.rfind(UPPER(prefix), 0) == 0 && upper.size() > 4 && upper.substr(upper.size() - 4) == ".TXT")
            out.push_back(name);
    }
    // The order of a directory listing is not defined, so the names are sorted for a steady list.
    // The upper-case comparison keeps names together that differ only in case.
    std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) { return UPPER(a) < UPPER(b); });
    return out;
}

// `files` must not be empty, as Enter takes files[at] without a check; template_leaf tests this
// first. Esc returns no value.
std::optional<std::string> pick_template(const std::vector<std::string>& files) {
    Screen& s = current();
    const int count = static_cast<int>(files.size());
    const int n = std::min(count, 21);
    // The box stands on row 22 and grows upwards. Three files give top 18 and names on rows 19 to
    // 21; 21 files or more give top 0 and fill rows 1 to 21, with the rest reached by scrolling.
    const int top = 21 - n, bottom = 22, left = 20, right = 33;
    // Twelve columns remain inside the frame. A longer name is cut on the screen only; the value
    // returned comes from the full name.
    const int inner = right - left - 1;
    auto saved = shell::ScopedRegion::whole_screen();
    shell::ScopedColour old(shell::COLPRO());
    s.box(top, left, bottom, right, std::string(kBoxSingle) + " ");
    int first = 0, at = 0;
    std::optional<std::string> chosen;
    for (;;) {
        // These two lines keep `at` within the visible rows first to first + n - 1. With 30 files
        // n is 21; moving down from the last visible file, 20, to 21 makes first 21 - 21 + 1 = 1.
        if (at < first) first = at;
        if (at >= first + n) first = at - n + 1;
        for (int i = 0; i < n; ++i) {
            const int f = first + i;
            s.write(top + 1 + i, left + 1, PADR(files[static_cast<size_t>(f)], inner),
                    f == at ? s.enhanced() : s.standard());
        }
        const int key = s.read_key();
        if (key == K_ESC) break;
        if (key == K_ENTER || key == K_LDBLCLK) {
            chosen = ALLTRIM(files[static_cast<size_t>(at)]);
            break;
        }
        switch (key) {
            case K_UP: at = std::max(0, at - 1); break;
            case K_DOWN: at = std::min(count - 1, at + 1); break;
            // A page is one window height, and the ends hold: the bar does not wrap round as it
            // does in the month chooser.
            case K_PGUP: at = std::max(0, at - n); break;
            case K_PGDN: at = std::min(count - 1, at + n); break;
            case K_HOME: at = 0; break;
            case K_END: at = count - 1; break;
            default: break;
        }
    }
    return chosen;
}

// The leaf checks for UMOWA before it reads the folder, so no list is offered that could lead
// nowhere. The folder is read at each run, and templates added meanwhile show up.
std::function<void()> template_leaf(std::string prefix) {
    return [prefix = std::move(prefix)] {
        if (!shell::has_routine("UMOWA")) {
            shell::not_available("UMOWA");
            return;
        }
        const auto files = template_files(prefix);
        if (files.empty()) {
            shell::KOM(3, 0, " Brak plików wzorców " + prefix + "*.txt ");
            return;
        }
        if (auto file = pick_template(files)) {
            const Value args[] = {Value(*file)};
            shell::call_routine("UMOWA", args);
        }
    };
}

// --- prompts that depend on settings ----------------------------------------------

std::string screen_letters_prompt() {
    // Both endings are padded to ten characters, so the prompt keeps its length when the setting
    // changes.
    return std::string("E - Ekran      ") + (shell::POLSKA_1.get() ? "CP852     " : "Wyłączone ");
}

std::string printer_letters_prompt() {
    const std::string mode = shell::POLSKA_3.get();
    if (mode == "0") return "D - Drukarka   Wyłączone ";
    const std::string d = shell::POLSKA_D.get();
    const std::string ext = d == "M" ? "MAZ" : d == "L" ? "LAT" : d == "I" ? "ISO" : "NON";
    return std::string("D - Drukarka   ") + (mode == "1" ? "EPROM-" : "LOAD -") + ext + " ";
}

std::string colours_prompt() {
    const std::string kind = shell::KINESKOP.get();
    if (kind == "M") return "M - Kolory: czarno-biale";
    if (kind == "U") return "M - Kolory: uzytkownika";
    // Any kind other than "M" or "U" is shown as the standard colours.
    return "M - Kolory: standardowe kolory";
}

std::string new_year_prompt() {
    // A year of "2024" gives the label "NOWY ROK 2025".
    const int64_t next = VAL(data::PARAM_ROK.get()).to_int() + 1;
    return " @ - NOWY ROK " + std::to_string(next);
}

// --- the tree ------------------------------------------------------------------------

Node sub(const char* prompt, std::string corner, std::function<bool()> prepare = {}) {
    // The corner must not be empty, or routine_of would not take the node for a submenu.
    return {{prompt, nullptr}, std::move(corner), {}, std::move(prepare)};
}
Node leaf(const char* prompt, std::function<void()> action) { return {{prompt, nullptr}, "", std::move(action), {}}; }
// For a label that depends on settings: the function itself is kept, so it must be a plain
// function or a lambda without captures.
Node leaf(std::string (*prompt)(), std::function<void()> action) { return {{"", prompt}, "", std::move(action), {}}; }

// The letters under a parent must run from A without a gap, because child_prompts stops at the
// first one missing. To put an item in the middle, move the letters of the items after it,
// together with the paths below them.
Tree build_tree() {
    Tree t;
    // The root's prompt is empty because no other menu lists it.
    t["_"] = sub("", "4,1");
    t["_A"] = sub("F - Obsługa firmy...", "6,0", prepare_company_menu);
    t["_AA"] = leaf(
        []() -> std::string {
            return flat_rate() ? "P - Prowadzenie ewidencji i rejestrów" : "P - Prowadzenie księgi i rejestrów...";
        },
        calls("EWID"));
    t["_AB"] = leaf("Z - Zestawienie sum miesięcznych", [] {
        // graphic_or_text only builds a function; the empty brackets at the end run it at once.
        // The flat-rate test is inside the lambda, so it is made when the item is chosen.
        if (flat_rate()) shell::call_routine("SUMA_MCR");
        else graphic_or_text("SumyMC", "SUMA_MC", {Value(true)}, {Value(false)})();
    });
    t["_AC"] = leaf("O - Obliczenie dochodu na koniec roku", [] {
        if (flat_rate()) shell::KOM(5, 0, " UWAGA !!! Funkcja nie jest aktywna dla płatników podatku zryczałtowanego ");
        else shell::call_routine("ROCZNE");
    });
    t["_AD"] = sub("N - Należności i zobowiązania...", "11,1");
    t["_ADA"] = leaf("A - Aktualizacja zapłat", calls("ROZRAKT"));
    t["_ADB"] = leaf("S - Stan zapłat", calls("KULMAR2"));
    t["_ADC"] = leaf("F - Faktury z pozycjami wg kontrah.", calls("SPIGIEL"));
    t["_ADD"] = leaf("O - Obroty z kontrahentem (dla nazw)",
                     graphic_or_text("ObrotyNazwa", "OBROTY", {Value(2), Value(false)}, {Value(2), Value(true)}));
    t["_ADE"] = leaf("N - Obroty z kontrahentem (dla NIP)",
                     graphic_or_text("ObrotyNIP", "OBROTY", {Value(1), Value(false)}, {Value(1), Value(true)}));
    t["_ADF"] = leaf("D - Raport do korekt (doch)", calls("ROZRTAB"));
    t["_ADG"] = leaf("V - Raport do korekt (VAT)", calls("ROZRVAT"));
    t["_ADH"] = leaf("P - Przelewy standardowe", calls("PRZELEWY"));
    t["_ADI"] = leaf("T - Przelewy podatkowe", calls("PRZELPOD"));
    t["_ADJ"] = leaf("U - Parametry i ustawienia", calls("ROZRUSTF"));
    t["_AE"] = sub("C - Płace...", "12,2");
    t["_AEA"] = leaf("P - Pracownicy", calls("PRACOW"));
    // The key of the year span is worked out here, once, while the tree is being built.
    t["_AEB"] = leaf("E - Etaty", calls("ETATY", {Value(MonthSpan::year().key())}));
    t["_AEC"] = leaf("4 - Etaty-dodatkowe dane do PIT-4R", calls("ETATYTAB", {Value(MonthSpan::year().key())}));
    t["_AED"] = sub("I - Inne wypłaty", "16,5");
    t["_AEDA"] = leaf("E - Ewidencja innych wypłat", calls("UMOWY"));
    t["_AEDB"] = leaf("Z - Zestawienie innych wypłat", calls("UMOWYSUM"));
    t["_AEDC"] = leaf("U - Umowy            - wzorce", template_leaf("umow"));
    t["_AEDD"] = leaf("R - Rachunek         - wzorce", template_leaf("rach"));
    t["_AEDE"] = leaf("W - Wypłata          - wzorce", template_leaf("wypl"));
    t["_AEE"] = leaf("O - Ogólne parametry płacowe i ZUS", calls("PARAM_P"));
    t["_AEF"] = leaf("Z - Parametry ZUS dla firmy", calls("PARAM_PF"));
    t["_AEG"] = sub("K - Generowanie pliku PPK", "18,4");
    t["_AEGA"] = leaf("U - Zgłoszenie uczestników PPK", calls("PPK_ZGLOS"));
    t["_AEGB"] = leaf("D - Deklaracje uczetników PPK", calls("PPK_DEKLARACJA"));
    t["_AEGC"] = leaf("Z - Zwolnienie pracownika", calls("PPK_ZWOLNIENIE"));
    t["_AEH"] = leaf("L - Parametry PPK", calls("PARAM_PPK"));
    t["_AF"] = leaf("W - Wyposażenie", calls("EWIDWYP"));
    t["_AG"] = sub("S - Środki trwałe...", "14,7");
    t["_AGA"] = leaf("K - Kartoteki", calls("KARTST"));
    t["_AGB"] = leaf("T - Tabele amortyzacji", calls("TABAM", {Value(MonthSpan::year().key())}));
    t["_AGC"] = leaf("V - Korekty VAT", calls("KORVATST"));
    t["_AH"] = sub("K - Katalogi firmy...", "15,6");
    t["_AHA"] = sub("R - Rejestry VAT...", "17,8");
    t["_AHAA"] = leaf("Z - Rejestry zakupów", calls("KAT_REJ", {Value("KAT_ZAK")}));
    t["_AHAB"] = leaf("S - Rejestry sprzedaży", calls("KAT_REJ", {Value("KAT_SPR")}));
    t["_AHB"] = leaf("K - Kontrahenci", calls("KONTR"));
    t["_AHC"] = leaf("Z - Zdarzenia gospodarcze", calls("TRESC"));
    t["_AHD"] = leaf("P - Pojazdy właścicieli", calls("SAMOCHOD"));
    t["_AHE"] = leaf("F - Kasy fiskalne", calls("KASYFISKALNE"));
    t["_AI"] = sub("E - Eksport do Programu Płatnika...", "16,0");
    t["_AIA"] = sub("1 - ZUA  zgłoszenie do ubezpieczeń", "18,11");
    // In this group the two leaves share one routine and differ by its argument. Here 1 stands for
    // employees and 2 for owners; under "_AIE" 1 is the one-person company.
    t["_AIAA"] = leaf("1 - Pracownicy", calls("ZUSZUA", {Value(1)}));
    t["_AIAB"] = leaf("2 - Właściciele", calls("ZUSZUA", {Value(2)}));
    t["_AIB"] = sub("2 - ZCZA zgłoszenie członków rodziny", "19,11");
    t["_AIBA"] = leaf("1 - Pracownicy", calls("ZUSZCZA", {Value(1)}));
    t["_AIBB"] = leaf("2 - Właściciele", calls("ZUSZCZA", {Value(2)}));
    t["_AIC"] = sub("3 - ZCNA zgłoszenie członków rodziny", "19,11");
    t["_AICA"] = leaf("1 - Pracownicy", calls("ZUSZCNA", {Value(1)}));
    t["_AICB"] = leaf("2 - Właściciele", calls("ZUSZCNA", {Value(2)}));
    t["_AID"] = leaf("4 - ZPA  zgłoszenie płatnika (spolki)", calls("ZUSZPA"));
    t["_AIE"] = sub("5 - ZFA  zgłoszenie płatnika (os.fiz.)", "18,11");
    t["_AIEA"] = leaf("1 - Firma jednoosobowa", calls("ZUSZFA", {Value(1)}));
    t["_AIEB"] = leaf("2 - Właściciele", calls("ZUSZFA", {Value(2)}));
    t["_AJ"] = sub("F - Parametry firmy...", "16,1");
    t["_AJA"] = leaf("W - Informacje o właścicielach firmy", calls("SPOLKA"));
    t["_AJB"] = leaf("Z - Inne zródła przychodów", calls("INNE"));
    t["_AJC"] = leaf("F - Informacje o firmie", calls("PARAM_F"));
    t["_AJD"] = leaf("P - Parametry ZUS i stawki na wypadk.", calls("PARAM_PF"));
    t["_AJE"] = leaf("I - Inne parametry...", calls("PARAM_FI"));
    t["_AK"] = leaf("D - eDeklaracje", calls("POKAZEDEKLARACJE"));

    t["_B"] = sub("P - Parametry programu...", "6,2");
    t["_BA"] = leaf("U - Urzędy Skarbowe", calls("URZEDY"));
    t["_BB"] = sub("O - Organy Rejestrowe", "9,4");
    t["_BBA"] = leaf("O - Nazwy Organów Rejestrowych", calls("ORGANY"));
    t["_BBB"] = leaf("R - Nazwy Rejestrów", calls("REJESTRY"));
    t["_BC"] = sub("T - Tabela podatku dochodowego", "10,4");
    t["_BCA"] = leaf("T - Tabela pdatku dochodowego", calls("TAB_DOCH"));
    t["_BCB"] = leaf("U - Ulga dla klasy średniej", calls("TAB_DOCHUKS"));
    t["_BD"] = leaf("S - Stawki podatku zryczałtowanego", calls("TAB_RYCZ"));
    t["_BE"] = sub("V - Tabela stawek VAT", "12,4");
    t["_BEA"] = leaf("K - Krajowe stawki VAT", calls("TAB_VAT"));
    t["_BEB"] = leaf("U - Stawki VAT w krajach UE", calls("TAB_VATUE"));
    t["_BF"] = leaf("K - Stawki za 1km przebiegu pojazdu", calls("TAB_POJ"));
    t["_BG"] = leaf("N - Korekty niezapłaconych faktur", calls("PARAM_RO"));
    t["_BH"] = sub("Z - Parametry płacowe i ZUS", "15,4");
    t["_BHA"] = leaf("P - Ogólne parametry ZUS", calls("PARAM_P"));
    t["_BHB"] = leaf("T - Tabela stawek podatku...", calls("PARAM_PPLA"));
    t["_BHC"] = leaf("R - Stawki dla ryczałtowców", calls("PARAM_PRYCZ"));
    t["_BI"] = leaf("I - Inne parametry", calls("PARAM"));
    t["_BJ"] = leaf("E - Parametry eDeklaracji", calls("EDEKKONFIG"));
    t["_BK"] = sub("P - Polskie znaki...", "18,8");
    // The function is passed and not its result, so the label shows the new setting the next time
    // this menu is drawn.
    t["_BKA"] = leaf(screen_letters_prompt, shell::POLSKA1);
    t["_BKB"] = leaf(printer_letters_prompt, shell::POLSKA3);
    t["_BL"] = leaf(colours_prompt, shell::TAB_KOLO);
    t["_BM"] = sub("D - Parametry drukarki", "19,2");
    t["_BMA"] = leaf("P - Profile drukarek (druk tekstowy)", calls("MENUKONFIGDRUK2"));
    t["_BMB"] = leaf("R - Parametry druku graficznego", calls("PARAMDRUKGRAF"));
    t["_BN"] = leaf("R - Parametry księgowania", calls("MENUKONFIGRIZUZI"));
    t["_BO"] = leaf("L - Parametry usług on-line", online_settings);

    t["_C"] = sub("D - Porządkowanie zbiorów...", "8,6");
    t["_CA"] = leaf("I - Indeksowanie zbiorów", reindex_item);
    t["_CB"] = leaf("K - Kasowanie obrotów roku", calls("KASOW"));
    t["_CC"] = leaf(new_year_prompt, calls("ZAMROK"));
    t["_D"] = leaf("I - Informacja o programie", about_box);
    // Items 5 to 10 of the main menu are carried out by the engine itself.
    t["_E"] = leaf("K - Kopiowanie danych", {});
    t["_F"] = leaf("O - Odtwarzanie danych", {});
    t["_G"] = leaf("1 - Edytor tekstów (call ZADANIE1.BAT)", {});
    t["_H"] = leaf("2 - Program zewnęt.(call ZADANIE2.BAT)", {});
    t["_I"] = leaf("# - Instalacja nowej wersji Talvorex", {});
    t["_J"] = leaf("Z - Zakończenie pracy programu", {});
    t.seal();
    return t;
}

// Never destroyed: the process's end would only give it back.
const Tree& tree() {
    // Built at the first call. Routines made by routine_of hold references to its nodes, so the
    // entries must neither move nor change after this.
    static const Tree* t = new Tree(build_tree());
    return *t;
}

// The children's prompts of a path, in letter order.
std::vector<std::string> child_prompts(const std::string& path) {
    std::vector<std::string> out;
    // The first letter without a node ends the list, so the prompt at position n belongs to the
    // n-th letter. Prompts are made anew at each call; their outer blanks go, since submenu() pads
    // them again.
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        auto it = tree().find(path + letter);
        if (it == tree().end()) break;
        out.push_back(ALLTRIM(it->second.prompt()));
    }
    return out;
}

// The routine of a node, or an empty one for a node that is neither a
// submenu nor a leaf.
PathRoutine routine_of(const std::string& path, const Node& node) {
    if (!node.corner.empty()) {
        // The node is captured by reference, which holds because the tree is kept to the end of
        // the process. The order counts: the main screen is drawn first, then `prepare` may
        // refuse, and only then is O filled.
        return [path, &node]() -> std::string {
            if (path == "_") main_screen();
            if (node.prepare && !node.prepare()) return "";
            return submenu(node.corner, child_prompts(path));
        };
    }
    if (node.leaf) {
        return [&node]() -> std::string {
            node.leaf();
            return "";
        };
    }
    // An empty function converts to false, which is how find_path_routine recognises a node
    // without a routine.
    return {};
}

}  // namespace

// The order is the one seal() made, so a parent comes before its children.
std::vector<std::string> menu_paths() {
    std::vector<std::string> paths;
    for (const auto& [path, node] : tree()) paths.push_back(path);
    return paths;
}

const PathRoutine* find_path_routine(std::string_view path) {
    // Made for a path when it is first asked for: a run visits few of them.
    static std::map<std::string, PathRoutine, std::less<>> made;
    // A pointer already handed out stays valid, since a std::map does not move its elements when
    // others are added.
    if (auto it = made.find(path); it != made.end()) return &it->second;
    auto node = tree().find(path);
    if (node == tree().end()) return nullptr;
    PathRoutine routine = routine_of(node->first, node->second);
    // Nothing is stored for such a path, so the caller gets the same nullptr as for an unknown
    // one.
    if (!routine) return nullptr;
    return &made.emplace(node->first, std::move(routine)).first->second;
}

}  // namespace tvx::prog
