/*
 * Runs the work of one ledger month: the user picks a month, then uses its menu until Esc leads
 * back to the chooser. EWID is the outer loop and sets working_month() from the company's rows and
 * the pick; run_item sends a menu item to a local submenu or, by name, to a routine of another
 * subsystem. Menus save the screen before an action, and after_action closes the tables, restores
 * it and redraws the panels beneath boxes still open. The register printout options live in the
 * global variable store and in "ewid.mem", and their defaults must be set before that file is
 * read.
 */
#include "prog/month_menu.h"

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

#include "base/codec.h"
#include "base/helpers.h"
#include "base/month.h"
#include "base/xbase.h"
#include "data/company.h"
#include "data/folder.h"
#include "data/settings_vars.h"
#include "dbf/dbf.h"
#include "ledger/ui/month_screens.h"
#include "screen/get.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/drawing.h"
#include "shell/form_choices.h"
#include "shell/list_browser.h"
#include "shell/menu.h"
#include "shell/messages.h"
#include "shell/routine_registry.h"
#include "shell/say.h"
#include "shell/screen_guards.h"
#include "shell/table_access.h"
#include "shell/working_month.h"
#include "tables/month_tables.h"

namespace tvx::prog {

using namespace screen;
using namespace shell;
using ledger::ui::ChooserAnswer;
using ledger::ui::ChooserMode;
using ledger::ui::INFOFIRMA;
using ledger::ui::INFOMIES;
using ledger::ui::INFOOBR;
using ledger::ui::ZAMEK;

namespace {

constexpr std::string_view kFlatRateRefusal =
    " UWAGA !!! Funkcja nie jest aktywna dla płatników podatku zryczałtowanego ";

// This and vat_payer read the setting at each call, so menus drawn later follow a change.
bool flat_rate() { return data::ZRYCZALT.get() == "T"; }
bool vat_payer() { return data::ZVAT.get() == "T"; }
// A VAT return is filed by a VAT payer; a company that is not one files
// only VAT-8 or VAT-9M, if any, and is never asked a JPK_V7 return.
bool files_vat_return() {
    const std::string f = data::ZVATFORDR.get();
    // The form codes are two characters wide, so the blank in "8 " is part of the code and "8"
    // alone would not match.
    return vat_payer() || f == "8 " || f == "9M";
}
constexpr std::string_view kNoVatReturn = " Firma nie jest płatnikiem VAT: nie składa deklaracji VAT ";
std::string miesiac() { return working_month().MIESIAC(); }

Value text(std::string_view s) { return Value(std::string(s)); }

// ---- the register printout options of "ewid.mem"

struct Printout {
    // The number shown in the menu and also the place in kPrintouts: registers_item takes entry
    // choice - 1, and print_register branches on it. `item` and position must therefore stay in
    // step.
    int item;
    std::string_view name;
    std::string_view prefix;  // EWID_ + prefix + S, K, I, Z
    // One letter for each option, left to right as on the screen. An empty string means there is
    // nothing to edit and the printout starts at once.
    std::string_view fields;  // the options edited, in order
    bool sales;               // the sales wording of the corrections hint
    std::string_view catalogue;
};

const std::array<Printout, 8> kPrintouts = {{
    {1, "1 - ŚRODKI TRWAŁE", "RZ1", "SKI", false, "KAT_ZAK"},
    {2, "2 - POZOSTAŁE", "RZ2", "SKI", false, "KAT_ZAK"},
    {3, "3 - wg STAWEK VAT", "RZ3", "SKIZ", false, "KAT_ZAK"},
    {4, "4 - Zakupy do sprzedaży w proc. marży", "", "", false, ""},
    {5, "5 - SPRZEDAZ", "RS1", "SKIZ", true, "KAT_SPR"},
    {6, "6 - KOREKTY SPRZ.", "RS2", "SI", true, "KAT_SPR"},
    // EU acquisitions and imports are purchase-register rows.
    {7, "7 - NABYCIA UE,IMP", "RS3", "SKI", true, "KAT_ZAK"},
    {8, "8 - Jednolity Plik Kontrolny VAT", "", "", false, ""},
}};
constexpr std::array<std::string_view, 7> kOptionSets = {"RZ1", "RZ2", "RZ3", "RS1", "RS2", "RS3", "RS4"};

// The prefix "RZ1" with the letter 'S' gives "EWID_RZ1S". The common start "EWID_" matters, as
// save_options passes it to choose what goes into the file.
std::string option_name(std::string_view prefix, char letter) {
    return "EWID_" + std::string(prefix) + std::string(1, letter);
}
std::string opt(std::string_view prefix, char letter) {
    return VarStore::global().get(option_name(prefix, letter)).text();
}

std::filesystem::path ewid_mem() {
    const auto folder = data::folder_or_current(data_folder());
    // A file that is already there is used as find_file reports it; otherwise this gives the path
    // under which save_options makes a new one.
    return data::find_file(folder, "ewid.mem").value_or(folder / "ewid.mem");
}

// Gives a value to each option that opt() may ask for, before the file is read over them.
void set_option_defaults() {
    VarStore& v = VarStore::global();
    v.set("EWID_WYST", Value(std::string(30, ' ')));
    for (std::string_view p : kOptionSets) {
        // These sets start with "T", corrections only. RS2 and RS3 print items 6 and 7, and RS2
        // has no K among its fields, so its value is not asked for on the screen.
        const bool corrections_only = p == "RS2" || p == "RS3" || p == "RS4";
        v.set(option_name(p, 'S'), text("N"));
        v.set(option_name(p, 'K'), text(corrections_only ? "T" : "N"));
        // Two stars stand for all registers together; choose_register accepts them without opening
        // the catalogue.
        v.set(option_name(p, 'I'), text("**"));
        v.set(option_name(p, 'Z'), text("N"));
    }
}

void restore_options() {
    // Without a file the variables keep their present values. A failed read is reported and the
    // work goes on with what the store holds.
    if (std::filesystem::exists(ewid_mem())) {
        if (Status s = VarStore::global().restore(ewid_mem()); !s.ok()) tables::report_failure(s.error());
    }
}

void save_options() {
    if (Status s = VarStore::global().save(ewid_mem(), "EWID_"); !s.ok()) tables::report_failure(s.error());
}

// Words completed after an option's letter.
std::string option_word(char field, std::string_view value) {
    const std::string v(LEFT(value, 1));
    switch (field) {
        case 'S': return v == "B" ? "Brut" : v == "N" ? "Nett" : v;
        case 'K': return v == "N" ? "Nie" : v == "T" ? "Tak" : v == "R" ? "Raz" : v;
        case 'Z': return v == "D" ? "Do_zapl" : v == "Z" ? "Zaplaco" : v == "W" ? "Wszystk" : v == "N" ? "Niedruk" : v;
        default: return std::string(value);
    }
}

// Columns of the options in a register printout line, after the name.
int option_offset(char field) {
    // These columns must agree with the heading in registers_item: Sumy stands at 20, Kor at 25,
    // ID at 29 and StanZap at 32. Each leaves room for its longest word, such as the four letters
    // of "Nett" before the blank at 24.
    switch (field) {
        case 'S': return 20;
        case 'K': return 25;
        case 'I': return 29;
        default: return 32;
    }
}

// ---- small screen helpers

void clear_hint() { current().clear(24, 0, 24, kCols - 1); }

// The letter of a one-letter field is one of `allowed`: its word is completed
// after it in bright white.
bool complete_letter(std::string_view value, std::string_view allowed,
                     const std::vector<std::pair<char, std::string_view>>& words, int row, int col) {
    // Serves as the check of a one-letter field: false refuses an empty or unlisted letter. For
    // 'B' the rest "rut" is written one column to the right; it is only painted, and the value
    // stays one letter.
    const std::string v(LEFT(value, 1));
    if (v.size() != 1 || allowed.find(v[0]) == std::string_view::npos) return false;
    Screen& s = current();
    const Attr bright(kWhite, s.standard().bg());
    for (const auto& [letter, rest] : words)
        if (letter == v[0]) s.write(row, col + 1, rest, bright);
    return true;
}

// The boxes of the month's menus left open under the one whose action runs,
// each saved as it was drawn (a submenu of the declarations box stands on
// that box).
std::vector<Region>& open_boxes() {
    // The boxes lie in the order they were opened, the outermost first, which is also the order
    // for drawing them again.
    static std::vector<Region> boxes;
    return boxes;
}

// A box kept open, from its choice until its action is done.
class OpenBox {
public:
    OpenBox(int top, int left, int bottom, int right) {
        // Copies what is on the screen at this moment, so the guard must be made while the box is
        // still drawn and before the action paints over it.
        open_boxes().push_back(current().save(top, left, bottom, right));
    }
    // Removes the last box, so guards must end in the reverse order of their making, as nested
    // scopes do. Copying is forbidden because a copy would remove a second box.
    ~OpenBox() { open_boxes().pop_back(); }
    OpenBox(const OpenBox&) = delete;
    OpenBox& operator=(const OpenBox&) = delete;
};

// After every action: the tables closed, the screen back, the panels drawn anew.
// A menu stays drawn while its action runs (the action's dialogs and its
// last question stand over it): the menu that takes the next key is the one
// on the screen, also for a key typed ahead while the question is answered.
// The panels lie under the boxes open over them, which are put back on
// top, so that no box taking keys is hidden in part by the panels.
void after_action(const Region& screen_before) {
    // The order matters: the old screen comes back first, the panels are drawn over it with fresh
    // figures, and the open boxes come last. A menu must end its own OpenBox before this call, or
    // its box would be painted back as well.
    CLOSE_();
    current().restore(screen_before);
    INFOFIRMA();
    INFOOBR(working_month().month);
    for (const Region& box : open_boxes()) current().restore(box);
}

// A submenu that returns to itself after each action and to its caller on Esc.
void submenu(int top, int left, const std::vector<std::string>& items, const std::function<void(int)>& act) {
    int choice = 1;
    for (;;) {
        // Taken anew at each turn, before the box is drawn, so both Esc and after_action return to
        // a screen without this menu.
        const Region before = current().save_all();
        // The last choice goes back in as the starting item, so the bar stands where the user left
        // it.
        choice = MENUEX(top, left, items, choice, false);
        if (choice == 0) {
            current().restore(before);
            return;
        }
        {
            // The inner block ends the guard before after_action. Take the flat-rate list at 15,48
            // opened from the list at 14,24: when P_RYCZ is done, the inner box is off the stack,
            // the outer one is still on it and is painted back over the new panels.
            const MenuBox b = MENUEX_BOX(top, left, items);
            OpenBox open(b.top, b.left, b.bottom, b.right);
            act(choice);
        }
        after_action(before);
    }
}

// A framed light-bar menu whose items may have separator lines or group
// headings above them; prompts are padded to the widest one.
struct BoxItem {
    std::string prompt;
    std::vector<std::string> above;  // lines drawn above the item ("─" alone: a separator)
};
// Returns the item from 1, or 0 after Esc. It neither saves the screen nor removes its box, which
// is the caller's task; `drawn`, when given, receives the corners needed for an OpenBox.
int box_menu(int top, int left, const std::vector<BoxItem>& items, int first, std::string_view heading = {},
             MenuBox* drawn = nullptr) {
    Screen& s = current();
    // Measured in characters, not bytes, because the Polish letters take more than one byte in
    // UTF-8.
    size_t width = utf8::length(heading);
    for (const auto& it : items) {
        width = std::max(width, utf8::length(it.prompt) + 1);
        for (const auto& a : it.above) width = std::max(width, utf8::length(a));
    }
    // The registers box has a heading, 8 items and 3 group lines, so 12 rows; with top 6 its lower
    // edge is at 6 + 12 + 1 = 19.
    int rows = heading.empty() ? 0 : 1;
    for (const auto& it : items) rows += 1 + static_cast<int>(it.above.size());
    const int w = static_cast<int>(width);
    ScopedColour old(COLPRO());
    s.box(top, left, top + rows + 1, left + w + 1, std::string(kBoxSingle) + " ");
    if (drawn) *drawn = {top, left, top + rows + 1, left + w + 1};
    int row = top + 1;
    if (!heading.empty()) shell::say(row++, left + 1, PADR(heading, w));
    std::vector<Prompt> prompts;
    for (const auto& it : items) {
        for (const auto& a : it.above) {
            if (a == "─") {
                // Starts on the frame's own column and is two wider than the text, so that its
                // ends join both sides of the box.
                s.write(row, left, "├" + REPLICATE("─", w) + "┤", s.standard());
            } else {
                shell::say(row, left + 1, PADR(a, w));
            }
            ++row;
        }
        // The prompt takes the row after its own lines above, so the rows of the light bar need
        // not be consecutive.
        prompts.push_back({row++, left + 1, PADR(it.prompt, w)});
    }
    const int choice = MENU(prompts, first);
    return choice;
}

// ---- the month chooser

const std::array<std::string_view, 12> kMonthLabels = {
    "1 - Styczeń", "2 - Luty",     "3 - Marzec",   "4 - Kwiecień",    "5 - Maj",      "6 - Czerwiec",
    "7 - Lipiec",  "8 - Sierpień", "9 - Wrzesień", "P - Październik", "L - Listopad", "G - Grudzień"};

// The light-bar month chooser on rows 8 to 21 with INFOMIES as its callback;
// the chosen month (1 to 12), 0 after Esc.
int choose_month(int start) {
    Screen& s = current();
    constexpr int top = 8, left = 6;
    ScopedColour old(COLPRO());
    s.box(top, left, top + 13, left + 17, std::string(kBoxSingle) + " ");
    std::vector<std::string> labels;
    for (auto l : kMonthLabels) labels.push_back(PADR(l, 16));
    // Twelve rows are always drawn, and the clamp keeps the bar on one of them whatever month is
    // passed in.
    int item = std::clamp(start, 1, 12);
    for (int i = 1; i <= 12; ++i) shell::show(top + i, left + 1, labels[static_cast<size_t>(i - 1)], s.standard());
    int result = 0;
    bool moved = true;
    for (;;) {
        shell::show(top + item, left + 1, labels[static_cast<size_t>(item - 1)], s.enhanced());
        // The panel is refreshed only after a move and when no key is waiting, so a held arrow key
        // does not have to wait for the figures of each month it passes.
        if (moved && s.typeahead_empty()) {
            ScopedColour during(SETCOLOR(CCOLSTD.get()));
            INFOMIES(ChooserMode::Idle, item, top + item, 0);
        }
        moved = false;
        const int key = s.read_key();
        int next = item;
        switch (key) {
            case K_UP:
            case K_MWFORWARD: next = item == 1 ? 12 : item - 1; break;
            case K_DOWN:
            case K_MWBACKWARD: next = item == 12 ? 1 : item + 1; break;
            case K_HOME:
            case K_PGUP: next = 1; break;
            case K_END:
            case K_PGDN: next = 12; break;
            case K_LBUTTONDOWN:
                // A click inside the frame only moves the bar to that month. Choosing takes Enter
                // or a double click, which is passed on as Enter below.
                if (s.mouse_col() > left && s.mouse_col() < left + 17 && s.mouse_row() > top &&
                    s.mouse_row() <= top + 12)
                    next = s.mouse_row() - top;
                break;
            default: {
                const int asked = key == K_LDBLCLK ? K_ENTER : key;
                ScopedColour during(SETCOLOR(CCOLSTD.get()));
                // Keys that do not move the bar go to INFOMIES first. Select and Abandon end the
                // chooser, Continue asks for the panel again, and any other answer lets the key be
                // tried as a month's letter.
                const ChooserAnswer a = INFOMIES(ChooserMode::Key, item, top + item, asked);
                during.restore();
                if (a == ChooserAnswer::Select) {
                    result = item;
                    // A break would leave only the switch and not the loop around it.
                    goto done;
                }
                if (a == ChooserAnswer::Abandon) goto done;
                if (a == ChooserAnswer::Continue) {
                    moved = true;
                    break;
                }
                const std::string ch = UPPER(key_char(key));
                if (ch.empty()) break;
                // The search starts after the current month and wraps round, coming to the current
                // one last. From March "P" reaches item 10 at step 7, as (3 - 1 + 7) % 12 + 1 =
                // 10; from December step 1 gives January.
                for (int step = 1; step <= 12; ++step) {
                    const int i = (item - 1 + step) % 12 + 1;
                    if (LEFT(labels[static_cast<size_t>(i - 1)], 1) == ch) {
                        next = i;
                        break;
                    }
                }
                break;
            }
        }
        // The old line is put back to the normal colour here, and the top of the loop then lights
        // the new one.
        if (next != item) {
            shell::show(top + item, left + 1, labels[static_cast<size_t>(item - 1)], s.standard());
            item = next;
            moved = true;
        }
    }
done:
    return result;
}

// Row 1: a text from the left, over the 37 columns it may take, and the
// company's symbol centred in bright white as the company list put it; a
// text that would reach the symbol pushes it right, so that both stay whole.
void row_1(const std::string& text) {
    Screen& s = current();
    const std::string symbol = ALLTRIM(data::SYMBOL_FIR.get());
    const int width = static_cast<int>(utf8::length(symbol));
    const int length = static_cast<int>(utf8::length(text));
    const int centred = (kCols - width) / 2;
    // On 80 columns a symbol of 10 is centred at 35. A text of 40 characters pushes it to 41,
    // which leaves one blank between them.
    const int at = std::max(centred, length + 1);
    // The blanks also cover where a pushed symbol stood before.
    static int pushed_end = 0;
    // In that example the row is filled up to column 51. If the next text has 20 characters, the
    // symbol returns to 35, but pushed_end still makes the blanks reach 51 and wipe what was left
    // of it.
    shell::show(1, 0, PADR(text, std::max({37, at + width, pushed_end})), s.standard());
    pushed_end = at > centred ? at + width : 0;
    if (!symbol.empty()) s.write(1, at, symbol, Attr(kWhite, s.standard().bg()));
}

// MC_ROZP and AKTUALNY: the months of the company's first and last live rows
// of its record (flat-rate) or ledger; `found` false when it has none.
struct MonthRange {
    Month first, last;
    bool found = false;
};
// The result is unset when the table cannot be opened or has no live row of the company; EWID then
// starts from January.
MonthRange company_months() {
    MonthRange r;
    const std::string company = data::IDENT_FIR.get();
    const std::string table = flat_rate() ? "EWID" : "OPER";
    OpenTable rows = tables::open_table(table, LOWER(table), table + "_MC");
    if (!rows) return r;
    auto live = [&] {
        // "+" in DEL marks a row that counts. The end-of-table tests come first, so no field is
        // read when there is no current row.
        return !rows->eof() && !rows->bof() && rows->get("DEL").text() == "+" && rows->get("FIRMA").text() == company;
    };
    // The index puts the company's live rows together in month order, so the first one found
    // carries the earliest month.
    if (rows->seek("+" + company).ok() && rows->found() && live()) {
        r.first = Month::from_key(rows->get("MC").text());
        (void)rows->seek_raw(from_utf8("+" + company + "■"), true);
        // The soft seek aims just past the company's last key, so the wanted row is the one
        // before. At the end of the table there is no row to step back from, and the bottom row is
        // taken.
        if (rows->eof()) (void)rows->go_bottom();
        else (void)rows->skip(-1);
        // Checked again because the step could end on a row of another company. `found` is set
        // only when both months are known.
        if (live()) {
            r.last = Month::from_key(rows->get("MC").text());
            r.found = true;
        }
    }
    return r;
}

// ---- the items of the month's menu

void info_item() {
    submenu(14, 24,
            {"D - podatku dochodowym", "V - podatku VAT", "W - podatku od wypłat", "R - podatku zryczałtowanym",
             "S - strukturze sprzedaży-detal", "K - % korekty VAT-zak.pozosta.", "Z - składkach ZUS właścicieli"},
            [](int c) {
                // The case numbers follow the order of the prompts above, so a prompt added or
                // moved needs its case changed too.
                switch (c) {
                    case 1:
                        if (flat_rate()) {
                            // A submenu within a submenu: Esc here leads back to the outer list,
                            // whose box stays on the screen meanwhile.
                            submenu(15, 48, {"M - miesięcznie", "K - kwartalnie", "N - narastająco"}, [](int k) {
                                call_routine("P_RYCZ", {text(k == 1 ? "M" : k == 2 ? "K" : "N")});
                            });
                        } else {
                            call_routine("P_DOCHOD", {text("I")});
                        }
                        break;
                    case 2:
                        if (files_vat_return()) call_routine("VAT_720", {0, 0, 1, text("I")});
                        else KOM(5, 0, kNoVatReturn);
                        break;
                    case 3: call_routine("PIT_4R", {0, 0, 1, text("E")}); break;
                    case 4: call_routine("PIT_8AR", {0, 0, 1, text("E")}); break;
                    case 5: call_routine("STRUKTUR"); break;
                    case 6: call_routine("INFO_KOR"); break;
                    case 7: call_routine("WLASCICIEL_SKLADKIZUS"); break;
                }
            });
}

// Asks for the issuer first and opens the invoice list only when that was not left with Esc.
void invoicing_item() {
    Screen& s = current();
    constexpr int row = 11, col = 39;
    // A copy padded to the full 30 characters is edited; the variable changes only after the field
    // is accepted.
    Value issuer(PADR(EWID_WYST.get(), 30));
    auto before = ScopedRegion::whole_screen();
    ScopedColour old(COLSTD());
    // The panel's figures behind the field are cleared, so none shows
    // after it; the 30 characters scroll in 16 columns.
    s.clear(row, col, row, kCols - 1);
    shell::say(row, col, "WYSTAWIA: ");
    GetList gets;
    gets.add(row, col + 10, issuer, "@S16");
    const ReadResult r = read(gets);
    old.restore();
    // The field is taken off before the submenu starts, as the submenu saves the screen it finds
    // and would otherwise keep bringing the field back.
    before.restore();
    if (r.escaped) {
        // After Esc the options are read again from the file and the invoice list is not shown.
        restore_options();
        return;
    }
    const std::string v = issuer.text();
    // Only the first letter is raised: "biuro 1" is stored as "Biuro 1", padded again to 30.
    EWID_WYST.set(PADR(UPPER(LEFT(v, 1)) + SUBSTR(v, 2), 30));
    save_options();
    std::vector<std::string> items = {"F - Fakturowanie", "W - Faktury wewnętrzne"};
    // The third item exists only for a VAT payer, which is why the last branch below needs no test
    // of its own.
    if (vat_payer()) items.push_back("J - Jednolity Plik Kontrolny JPK_FA");
    submenu(12, 24, items, [](int c) {
        if (c == 1) call_routine(vat_payer() ? "FAKTURYN" : "FAKTURY3");
        else if (c == 2) call_routine("FAKTURYW");
        else call_routine("JPK_FA_ROB");
    });
}

// The declarations item "J": the company's VAT return form.  A company
// that is not a VAT payer files no JPK_V7, only VAT-8 or VAT-9M.
std::string vat_return_prompt() {
    const std::string f = data::ZVATFORDR.get();
    // An empty prompt leaves a blank line in the declarations box and does not shorten the list.
    // The items after it keep their numbers, on which run_declaration relies.
    if (!files_vat_return()) return "";
    if (f == "7 ") return "J - JPK_V7M  (2)";
    if (f == "7K") return "J - JPK_V7K  (2)";
    if (f == "8 ") return "J - VAT-8    (11)";
    if (f == "9M") return "J - VAT-9M   (10)";
    return "";
}

void vat_return() {
    const std::string f = data::ZVATFORDR.get();
    if (f == "8 " || f == "9M") {
        // With the form "8 " an answer of "K" sends "8D" to VAT_720 and "X" sends "8X". Any other
        // answer runs nothing.
        const std::string choice = MENUDEKLARACJADRUK(14, false);
        const std::string form = f == "8 " ? "8" : "9";
        if (choice == "K") call_routine("VAT_720", {0, 0, 1, text(form + "D")});
        else if (choice == "X") call_routine("VAT_720", {0, 0, 1, text(form + "X")});
    } else if (files_vat_return() && (f == "7 " || f == "7K")) {
        call_routine("JPK_V7_ROB", {15, 4});
    }
    // Any other form code has no item here: nothing to run.
}

// The declarations box's item `choice`, its box kept open over the panels
// while the item's own menus and dialogs run.
void run_declaration(int choice, const MenuBox& drawn) {
    // Holds for the whole function and ends at its return, before the caller comes to
    // after_action.
    const OpenBox open(drawn.top, drawn.left, drawn.bottom, drawn.right);
    switch (choice) {
        case 1:
        case 2: {
            // The first argument sets the print menu beside the item chosen, 11 for the first and
            // 12 for the second. An empty answer means that no declaration is run.
            const std::string c = MENUDEKLARACJADRUK(choice == 1 ? 11 : 12, false);
            if (!c.empty()) call_routine(choice == 1 ? "PIT_4R" : "PIT_8AR", {0, 0, 1, text(c)});
            break;
        }
        case 3:
        case 4:
            if (flat_rate()) KOM(5, 0, kFlatRateRefusal);
            else call_routine("P_DOCHOD", {text(choice == 3 ? "W" : "Z")});
            break;
        case 5: vat_return(); break;
        case 6: {
            // The routine's own answer selects the next step: 1 calls VUE_INFO, 2 calls
            // VATUE4KROB, and any other number does neither.
            const Value r = call_routine("EDEKCZYKOREKTA", {16, 2});
            const int64_t kind = r.number().to_int();
            if (kind == 1) call_routine("VUE_INFO", {1});
            else if (kind == 2) call_routine("VATUE4KROB", {1});
            break;
        }
        case 7: call_routine("IFT2_ROB"); break;
        case 8: call_routine("OSSDEKLARACJAVIU_DO"); break;
        case 9:
            // The position in the list is passed on as the argument, here and in the next two
            // cases, so the prompts cannot be reordered without changing what is run.
            submenu(15, 40, {"1 - Pracownicy", "2 - Z właścicielami"}, [](int c) { call_routine("ZUSRCA", {c}); });
            break;
        case 10:
            submenu(16, 40, {"1 - Właściciele (razem )", "2 - Właściciele (osobno)"},
                    [](int c) { call_routine("ZUSRZA", {c}); });
            break;
        case 11:
            submenu(17, 40, {"1 - Pracownicy", "2 - Właściciele", "3 - Razem"},
                    [](int c) { call_routine("ZUSDRA", {c}); });
            break;
        case 12: {
            // Called directly and not through submenu(), so after one choice control goes back to
            // the declarations box; Esc gives 0 and runs nothing.
            const int c = MENUEX(18, 40, {"S - Deklaracja składki", "K - Korekta składki"});
            if (c == 1) call_routine("PPK_SKLADKA");
            else if (c == 2) call_routine("PPK_KORSKLADKA");
            break;
        }
    }
}

void declarations_item() {
    // PIT-8AR of the tax years before 2023 is filed in its edition (12).
    const bool pit8ar12 = VAL(data::PARAM_ROK.get()) < Decimal(2023);
    // The place in this list is the case number in run_declaration. The prompts are made once on
    // entry, before the loop.
    const std::vector<BoxItem> items = {
        {"4 - PIT-4R   (13)", {}},
        {pit8ar12 ? "8 - PIT-8AR  (12)" : "8 - PIT-8AR  (13)", {}},
        {"5 - raporty z obl.podatku dochodow.", {}},
        {"S - sumy do zeznania pod.dochodowego", {}},
        {vat_return_prompt(), {}},
        {"U - VAT-UE   (5)", {}},
        {"I - IFT-2/2R (10)", {}},
        {"V - VIU-DO   (1)", {}},
        {"C - RCA raport imienny", {"─"}},
        {"Z - RZA raport imienny (zdrowot.)", {}},
        {"D - DRA deklaracja rozliczeniowa", {}},
        {"P - PPK deklaracja wpłaty", {"─"}},
    };
    int choice = 1;
    for (;;) {
        const Region before = current().save_all();
        MenuBox drawn;
        choice = box_menu(5, 22, items, choice, {}, &drawn);
        // The box is left on the screen; after_action in month_menu restores the screen saved
        // before this item began.
        if (choice == 0) return;
        // Set again before each declaration, so a value left by the one before does not carry
        // over.
        PAPIER.set("K");
        run_declaration(choice, drawn);
        // `before` was taken without the box, so the box disappears here and box_menu draws it
        // again at the next turn.
        after_action(before);
    }
}

// ---- the register printouts

std::string printout_line(const Printout& p) {
    std::string line = PADR(p.name, 20);
    // A printout without options returns its name uncut. Item 4 is longer than 20 characters and
    // would lose its end if it were padded like the others.
    if (p.fields.empty()) return RTRIM(p.name);
    for (char f : p.fields) {
        const int at = option_offset(f);
        // PADR brings the line to the option's column, then the word is added. With the defaults
        // item 1 has "Nett" at 20, "Nie" at 25 and "**" at 29; item 6 has no K, so those columns
        // stay blank.
        line = PADR(line, at) + option_word(f, opt(p.prefix, f));
    }
    return line;
}

// The register symbol of a printout: "**" or one chosen in the company's
// catalogue, the picker starting at the typed symbol.
bool choose_register(const Printout& p, Get& g, Value& var) {
    // Serves as the check of the register field: false keeps the cursor in it. Any text other than
    // "**" opens the catalogue, even when it is already a correct symbol.
    const std::string typed = ALLTRIM(g.value().text());
    if (typed == "**") return true;
    OpenTable reg = tables::open_table(p.catalogue, LOWER(p.catalogue), std::string(p.catalogue) + "_");
    if (!reg) return false;
    (void)reg->seek("+" + data::IDENT_FIR.get() + typed, true);
    const int key = KAT_REJ_(*reg);
    // Only Enter or a double click takes the row; another key refuses the field. The symbol is
    // then read from the row on which the picker left the table.
    if (key != K_ENTER && key != K_LDBLCLK) return false;
    var = Value(PADR(reg->text("SYMB_REJ"), 2));
    // The variable and the field are both changed, so that the text on the screen and the value
    // edit_printout stores later are the same.
    g.set_value(var);
    g.assign();
    g.display();
    return true;
}

// The printout's options edited in its line; false after Esc.
bool edit_printout(const Printout& p, int row, int col) {
    std::vector<char> fields(p.fields.begin(), p.fields.end());
    // Filled completely before the first field is added. The register check keeps a reference to
    // its element, and a vector that grew later would move the elements and break it.
    std::vector<Value> values;
    for (char f : fields) values.emplace_back(f == 'I' ? PADR(opt(p.prefix, f), 2) : LEFT(opt(p.prefix, f), 1));
    Screen& s = current();
    // Wipes the whole words drawn by printout_line. The fields are only one or two characters
    // wide, so the tails of words such as "Brut" would otherwise remain beside a new letter.
    for (char f : fields) s.write(row, col + option_offset(f), SPACE(f == 'Z' ? 7 : f == 'I' ? 2 : 4), s.standard());
    GetList gets;
    for (size_t i = 0; i < fields.size(); ++i) {
        const char f = fields[i];
        const int c = col + option_offset(f);
        Get& g = gets.add(row, c, values[i], f == 'I' ? "!!" : "!");
        switch (f) {
            case 'S':
                g.when([](Get&) {
                    hint_line("Wpisz: B - rejestr z kolumną \"SUMA BRUTTO\" , N - rejestr z kolumną \"SUMA NETTO\"");
                    return true;
                });
                g.valid([row, c](Get& x) {
                    return complete_letter(x.value().text(), "BN", {{'B', "rut"}, {'N', "ett"}}, row, c);
                });
                break;
            case 'K':
                // The flag is copied into the lambda, and the hint speaks of sales or purchases
                // accordingly.
                g.when([sales = p.sales](Get&) {
                    hint_line(sales ? "Wpisz: T - tylko KOREKTY , N - bez KOREKT , R - SPRZEDAŻ z KOREKTAMI"
                                    : "Wpisz: T - tylko KOREKTY , N - bez KOREKT , R - ZAKUPY z KOREKTAMI");
                    return true;
                });
                g.valid([row, c](Get& x) {
                    return complete_letter(x.value().text(), "TNR", {{'T', "ak"}, {'N', "ie"}, {'R', "az"}}, row, c);
                });
                break;
            case 'I':
                g.when([](Get&) {
                    hint_line("Wpisz: SYMBOL WYBRANEGO REJESTRU lub ** - wszystkie rejestry razem");
                    return true;
                });
                // `p` is held by reference, which is sound because it is an entry of the constant
                // kPrintouts table.
                g.valid([&p, &var = values[i]](Get& x) { return choose_register(p, x, var); });
                break;
            case 'Z':
                g.when([](Get&) {
                    hint_line("Wpisz: D-do zaplaty , Z-zaplacone , W-wszystkie, N-nie drukowac stanu zaplat");
                    return true;
                });
                g.valid([row, c](Get& x) {
                    return complete_letter(x.value().text(), "DZWN",
                                           {{'D', "o_zapl"}, {'Z', "aplaco"}, {'W', "szystk"}, {'N', "iedruk"}}, row,
                                           c);
                });
                break;
        }
    }
    const ReadResult r = read(gets);
    clear_hint();
    // After Esc nothing has been stored yet, since the letters typed are only in `values`.
    if (r.escaped) return false;
    VarStore& v = VarStore::global();
    for (size_t i = 0; i < fields.size(); ++i) {
        const char f = fields[i];
        // The choices go to the variable store under the names that opt() reads, so the printout
        // started next uses them. The file is not written here.
        v.set(option_name(p.prefix, f), Value(f == 'I' ? PADR(values[i].text(), 2) : LEFT(values[i].text(), 1)));
    }
    return true;
}

void print_register(const Printout& p) {
    // Builds the seven arguments shared by the VAT register routines: kind, company, month, the
    // options S, K and I, and a last one that the caller supplies.
    auto args = [&](int kind, std::string_view prefix, const Value& last) {
        return List{kind,
                    text(data::IDENT_FIR.get()),
                    text(miesiac()),
                    text(opt(prefix, 'S')),
                    text(opt(prefix, 'K')),
                    text(opt(prefix, 'I')),
                    last};
    };
    switch (p.item) {
        case 1:
        case 2:
        case 3: call_routine("REJVAT_ZAK_DRUKUJ", args(p.item, p.prefix, text(opt(p.prefix, 'Z')))); break;
        case 4: call_routine("REJVAT_ZAK_MARZA", {text(data::IDENT_FIR.get()), text(miesiac())}); break;
        case 5: call_routine("REJVAT_SP_DRUKUJ", args(1, "RS1", text(opt("RS1", 'Z')))); break;
        // The last argument is a fixed "N", because this printout has no Z among its fields.
        case 6: call_routine("REJVAT_SP_DRUKUJ", args(2, "RS2", text("N"))); break;
        // Goes to the purchase routine although its options are kept under a sales prefix, since
        // these rows are in the purchase register. Kind 4 follows the kinds 1 to 3 of the first
        // three items.
        case 7: call_routine("REJVAT_ZAK_DRUKUJ", args(4, "RS3", text(opt("RS3", 'Z')))); break;
        case 8: call_routine("JPK_VAT_ROB"); break;
    }
}

void registers_item() {
    // Items 1 and 2 have no Z field on the screen, yet print_register passes their Z option.
    // Resetting it on entry prevents a value read from the file from taking effect unseen.
    VarStore::global().set("EWID_RZ1Z", text("N"));
    VarStore::global().set("EWID_RZ2Z", text("N"));
    constexpr int top = 6, left = 18;
    int choice = 1;
    for (;;) {
        // Made again at each turn, so the lines show the options as they were last edited.
        std::vector<BoxItem> items;
        for (const Printout& p : kPrintouts) {
            BoxItem it{printout_line(p), {}};
            if (p.item == 1) it.above = {"   POD.NALICZONY (zakupy, nabycie, itp) "};
            if (p.item == 5) it.above = {"   POD.NALEŻNY (sprzedaż, dostawa, itp) "};
            if (p.item == 8) it.above = {"   JPK"};
            items.push_back(std::move(it));
        }
        const Region before = current().save_all();
        choice = box_menu(top, left, items, choice, "                    Sumy Kor ID StanZap ");
        if (choice == 0) return;
        const Printout& p = kPrintouts[static_cast<size_t>(choice - 1)];
        // The item's row: heading, group lines and the items above it.
        const int row = top + 2 + choice + (choice >= 5 ? 1 : 0) + (choice >= 8 ? 1 : 0);
        // Item 5 stands on row 6 + 2 + 5 + 1 = 14: the heading is on 7, the first group line on 8,
        // items 1 to 4 on 9 to 12 and the second group line on 13. A new line in the box must be
        // added to this sum as well.
        bool go = true;
        if (!p.fields.empty()) {
            ScopedColour old(COLSTD());
            go = edit_printout(p, row, left + 1);
            old.restore();
            // After Esc the options are read again from the file, and the printout is skipped.
            if (!go) restore_options();
        }
        if (go) print_register(p);
        after_action(before);
    }
}

void ledger_printout_item() {
    // Flat-rate companies go straight to their own printout; the others choose between paper and
    // the JPK file first.
    if (flat_rate()) {
        call_routine("EWID_DR16ROB");
        return;
    }
    submenu(15, 24, {"D - Wydruk ewidencji", "J - JPK_PKPIR (2)"},
            [](int c) { call_routine(c == 1 ? "RIZUZI16" : "JPKPKPIRROB"); });
}

void payroll_item() {
    submenu(17, 24,
            {"E - płace pracowników etatowych", "S - specyfikacja płac", "K - karty płac",
             "R - rozliczenie wypłat dokonanych", "O - wypłaty dokonane w okresie", "4 - rozliczone w PIT-4R",
             "N - nierozliczone w PIT-4R", "P - przelewy płac", "I - lista innych wypłat"},
            [](int c) {
                // Read when an item is chosen. The routines that take two months get the same one
                // twice, which limits them to the working month.
                const Value m = text(miesiac());
                switch (c) {
                    case 1: call_routine("LISTAPLA"); break;
                    case 2: call_routine("SPECPLAC", {m, m}); break;
                    case 3: call_routine("ETATY", {m}); break;
                    case 4: call_routine("WYPLACON", {m, m}); break;
                    case 5: call_routine("WYPLDNIA", {m, m}); break;
                    case 6: call_routine("ROZLICP4", {m, m}); break;
                    case 7: call_routine("NIEROZP4", {m, m}); break;
                    case 8: call_routine("PRZELPRA"); break;
                    case 9: call_routine("LISTAPLM"); break;
                }
            });
}

void run_item(int item) {
    // The numbers are the positions in month_prompts, so the two must be changed together.
    switch (item) {
        case 1: call_routine("KSIEG"); break;
        case 2:
            submenu(10, 24,
                    {"Z - Zestawienie zbiorcze", "E - Ewidencja zwrotów paragonów", "O - Ewidencja sprzedaży OSS"},
                    [](int c) {
                        call_routine(c == 1 ? "ZBIORCZE" : c == 2 ? "EWIDENCJAZWROTOWPARAGONOW" : "REJESTROSS");
                    });
            break;
        case 3: invoicing_item(); break;
        case 4:
            submenu(12, 24,
                    {"P - Ewidencja przebiegów", "E - Ewidencja rachunków", "N - Rozliczenie narast.",
                     "R - Relacje (trasy)"},
                    [](int c) {
                        call_routine(c == 1 ? "EWIDPOJ" : c == 2 ? "RACHPOJ" : c == 3 ? "ROZPOJ" : "RELACJE");
                    });
            break;
        case 5: call_routine("WYPOSAZ"); break;
        case 6: info_item(); break;
        case 7: ledger_printout_item(); break;
        case 8: declarations_item(); break;
        case 9: registers_item(); break;
        case 10: payroll_item(); break;
        case 11: call_routine("TABAM", {text(miesiac())}); break;
        case 12:
            // The item stays in the menu for a flat-rate company, so the refusal has to be made
            // here, when it is chosen.
            if (flat_rate()) KOM(5, 0, kFlatRateRefusal);
            else call_routine("WYKAZ13");
            break;
        case 13: ZAMEK(); break;
    }
}

std::vector<std::string> month_prompts() {
    std::vector<std::string> p = {
        " K - KSIĘGOWANIE DOKUMENTÓW...  ",
        " B - ZESTAWIENIA ",
        " F - FAKTUROWANIE (" + LEFT(EWID_WYST.get(), 12) + ")",
        " P - PRZEBIEGI POJAZDÓW...      ",
        " W - WYPOSAŻENIE - AKTUALIZACJA ",
        " I - Informacje o...            ",
        flat_rate() ? " E - Ewidencja przych.i zakupów " : " E - Ewidencja-księga podatkowa ",
        " D - Deklaracje...              ",
        " R - Rejestry...                ",
        " L - Listy wypłat...            ",
        " U - Umorzenie środków trwałych ",
        " Z - Zestawienie pomocnicze     ",
        " @ - Zamknięcie miesiąca        ",
    };
    // The first prompt sets the width. The others are padded to it, and a longer one would be cut,
    // so a new prompt should not be wider than the first.
    const int width = static_cast<int>(utf8::length(p[0]));
    for (auto& s : p) s = PADR(s, width);
    return p;
}

// The month's menu until Esc; the bar stays on the last item.
void month_menu() {
    Screen& s = current();
    constexpr int top = 8, left = 4;
    int item = 1;
    for (;;) {
        // Made anew at each turn, so an issuer changed in the invoicing item shows at once in the
        // menu.
        const std::vector<std::string> texts = month_prompts();
        const int width = static_cast<int>(utf8::length(texts[0]));
        ScopedColour old(COLPRO());
        s.box(top, left, top + static_cast<int>(texts.size()) + 1, left + width + 1, std::string(kBoxSingle) + " ");
        std::vector<Prompt> prompts;
        for (size_t i = 0; i < texts.size(); ++i)
            prompts.push_back({top + 1 + static_cast<int>(i), left + 1, texts[i]});
        item = MENU(prompts, item);
        // Given back before the action starts, so that its screens do not take on the menu's
        // colour.
        old.restore();
        if (item == 0) return;
        // Saved with the menu's box on it, unlike in submenu(): the menu stays visible under the
        // action, and after_action brings it back with the rest.
        const Region before = s.save_all();
        run_item(item);
        after_action(before);
        item = std::max(item, 1);
    }
}

}  // namespace

void ewid_options_start() {
    // The defaults come first and the file is read over them, so an option the file lacks still
    // has a value. When there is no file, the defaults are written to make one.
    set_option_defaults();
    if (std::filesystem::exists(ewid_mem())) restore_options();
    else save_options();
}

void EWID() {
    Screen& s = current();
    ewid_options_start();
    for (;;) {
        // Read again at each turn, since the work done in the menu may have added or removed the
        // company's first or last row.
        const MonthRange range = company_months();
        // The month of the last live row, or January for a company without rows. The chooser
        // starts on it.
        const Month current = range.found ? range.last : Month(1);
        working_month().first = range.found ? range.first : current;
        working_month().month = current;
        auto before = ScopedRegion::whole_screen();
        const int chosen = choose_month(current.number());
        before.restore();
        if (chosen == 0) {
            // The month is emptied on the way out, so no working month stays set once this screen
            // is left.
            working_month().month = Month();
            return;
        }
        // Only a step back asks for confirmation: with May current, choosing March asks and
        // choosing June does not. Without a yes the loop starts over and the chooser appears
        // again.
        if (chosen < current.number()) {
            const std::string q =
                " UWAGA ! " + RTRIM(current.name()) + " jest aktualnym miesiącem ewidencyjnym, jesteś pewny? (T/N) ";
            if (!TNESC(q)) continue;
        }
        working_month().month = Month(chosen);
        // With no rows to set the range, the month just chosen also becomes the first one.
        if (!range.found) working_month().first = working_month().month;

        row_1(" Miesiąc ewidencyjny " + UPPER(RTRIM(tvx::MIESIAC(chosen))) + " " + data::PARAM_ROK.get());
        INFOFIRMA();
        INFOOBR(working_month().month);
        // Returns on Esc. The two top rows are then written again, because row 1 still shows the
        // month that was left.
        month_menu();

        s.write(0, 3, PADR(vat_payer() ? "VAT" : "", 10), s.standard());
        row_1(RTRIM(LEFT(STATUS(), 37)));
        working_month().month = Month();
    }
}

}  // namespace tvx::prog
