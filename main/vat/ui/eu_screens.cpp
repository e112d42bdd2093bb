// The EU sales lists: VAT-UE with its section editors and VAT-UEK with the
// editors of former and new values.
#include <functional>
#include <vector>

#include "base/helpers.h"
#include "base/vars.h"
#include "base/xbase.h"
#include "data/company.h"
#include "data/settings_vars.h"
#include "dbf/dbf.h"
#include "edecl/declarations.h"
#include "edecl/ui/store_screens.h"
#include "screen/get.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "shell/array_editor.h"
#include "shell/drawing.h"
#include "shell/menu.h"
#include "shell/messages.h"
#include "shell/routine_registry.h"
#include "shell/say.h"
#include "shell/screen_guards.h"
#include "shell/working_month.h"
#include "vat/ui/eu_internal.h"
#include "vat/ui/return_internal.h"
#include "vat/vat_eu.h"

namespace tvx::vat::ui {

using namespace screen;

namespace {

// What a cell holds and how it is entered.
enum class Cell { Country, Number, Amount, Mark, Return };

// One grid column of an editor. The shared editor knows nothing of how a row is stored, so the
// same code serves rows that are lists and rows that are records.
struct Column {
    std::string heading;
    Cell kind;
    // Returns a reference into the row and not a copy, because the cell editor writes the new
    // value through it.
    std::function<Value&(Value& row)> at;
    int width;
};

// Display only. A country or number longer than the column is cut here while the row keeps all of
// it: a 30-character number shows 16 characters in a 16-wide column. Return has three states, and
// anything but "T" or "N" shows as blank.
std::string shown(const Value& v, Cell kind, int width) {
    switch (kind) {
        case Cell::Amount: return shell::screen_amount(v.number(), width);
        case Cell::Mark: return PADR(v.logical() ? "Tak" : "Nie", width);
        case Cell::Return: return PADR(v.text() == "T" ? "Tak" : v.text() == "N" ? "Nie" : "", width);
        default: return PADR(LEFT(v.text(), width), width);
    }
}

// Works on a copy of the cell: the first switch turns it into an editable value, the read changes
// only that copy, and the last switch converts it back. A new kind of cell needs a case in both
// switches.
void edit_cell(const shell::AreditGrid& g, Value& cell, Cell kind) {
    Value v;
    std::string picture;
    switch (kind) {
        case Cell::Country:
            v = PADR(cell.text(), 2);
            picture = "@!";
            break;
        case Cell::Number:
            v = PADR(cell.text(), 30);
            // The field takes 30 characters but is only as wide as the grid cell, so it scrolls
            // sideways while typing; the "!" turns letters into capitals.
            picture = "@!S" + std::to_string(g.width);
            break;
        case Cell::Amount:
            v = cell.number();
            picture = "9999999999.99";
            break;
        case Cell::Mark:
            // A yes/no cell is typed as a letter, T or N, and turned back into a logical value
            // when stored.
            v = std::string(cell.logical() ? "T" : "N");
            picture = "!";
            break;
        case Cell::Return:
            v = PADR(cell.text(), 1);
            picture = "!";
            break;
    }
    GetList gets;
    Get& get = gets.add(g.row, g.col, v, picture);
    // A blank return mark does not pass either, so once such a cell is opened it is left with T, N
    // or Esc.
    if (kind == Cell::Mark || kind == Cell::Return)
        get.valid([](Get& x) { return x.value().text() == "T" || x.value().text() == "N"; });
    if (kind == Cell::Country)
        get.valid([](Get& x) {
            const std::string c = ALLTRIM(x.value().text());
            // A blank country is let through, so a code can be wiped; a code that is given must
            // belong to the EU.
            if (c.empty() || KRAJUE(c)) return true;
            shell::KOM(3, 0, "Wpisz kod kraju Unii Europejskiej");
            return false;
        });
    // Esc returns before the cell is written, so the old value stays.
    if (screen::read(gets).escaped) return;
    switch (kind) {
        case Cell::Country: cell = RTRIM(v.text()); break;
        // Stored at 30 characters whatever its length was before; a cell that began as an empty
        // string is 30 spaces long after being confirmed blank.
        case Cell::Number: cell = PADR(RTRIM(v.text()), 30); break;
        case Cell::Amount: cell = v.number(); break;
        case Cell::Mark: cell = v.text() == "T"; break;
        case Cell::Return: cell = v.text(); break;
    }
}

// The editor every section shares: Ins adds an empty row, Del deletes
// one, F8 all of them; an emptied list asks for an empty row.
void edit_rows(std::string_view title, List& rows, const std::vector<Column>& columns,
               const std::function<Value()>& empty_row) {
    Screen& s = current();
    auto saved = shell::ScopedRegion::whole_screen();
    std::vector<shell::AreditColumn> grid;
    for (const Column& c : columns) {
        // Each lambda takes its own copy of the column description. The row is copied as well: the
        // list is const here, and the accessor wants a row it may change, since item() can
        // lengthen it. Only the copy is touched by drawing.
        grid.push_back({c.heading, [c](const List& l, int e) {
                            Value row = l[static_cast<size_t>(e - 1)];
                            return shown(c.at(row), c.kind, c.width);
                        }});
    }
    shell::AreditOptions o;
    // The position is ignored: a new row goes to the end of the list.
    o.insert = [&](int, List& l) { l.push_back(empty_row()); };
    // Columns and elements count from 1, the vectors from 0. Unlike the drawing above, this passes
    // the real row, so the edit lands in the caller's list.
    o.edit = [&](shell::AreditGrid& g, List& l, int column, int element) {
        const Column& c = columns[static_cast<size_t>(column - 1)];
        edit_cell(g, c.at(l[static_cast<size_t>(element - 1)]), c.kind);
    };
    o.keys.push_back({{K_F8}, [](int&, List& l, shell::AreditGrid&, bool&) { l.clear(); }});
    for (;;) {
        s.clear(1, 0, 24, kCols - 1);
        shell::CENTER(1, title);
        shell::say(24, 0,
                   PADC("Ins - dodaj pozycje    Del - usuń pozycję    F8 - Usuń wszystko    ESC - koniec", kCols));
        // Reached on entry and again after the list was emptied. Answering no leaves the list
        // empty, which is a valid result for the caller.
        if (rows.empty()) {
            if (!shell::TNESC("Brak pozycji. Czy utworzyć pustą pozycję? (T/N)")) break;
            rows.push_back(empty_row());
        }
        // Goes round again only when the grid returns 0 and no rows are left, for example after F8
        // on three rows; the question above then follows. Any other result, or a list with rows in
        // it, ends the editing.
        if (shell::QX_AREDIT(3, 0, 22, kCols - 1, rows, 1, grid, o) != 0 || !rows.empty()) break;
    }
}

// Lengthens a short row to four cells before handing out the reference, so i may be 0 to 3 for a
// row of any length. The resize comes first because it could move the cells and leave an earlier
// reference dangling.
Value& item(Value& row, size_t i) {
    List& l = row.list();
    if (l.size() < 4) l.resize(4);
    return l[i];
}
Value& key(Value& row, const char* name) { return row.record()[name]; }

// The order is the one item() is called with: country 0, number 1, value 2, triangular mark 3.
Value empty_list_row() {
    return Value(List{Value(std::string()), Value(std::string(30, ' ')), Value(Decimal()), Value(false)});
}

}  // namespace

void VATUE_EDYCJACDE(List& rows, int section) {
    static const char* const kTitles[] = {"Sekcja C. - Wewnątrzwspólnotowa dostawa towarów",
                                          "Sekcja D. - Wewnątrzwspólnotowe nabycie towarów",
                                          "Sekcja E. - Wewnątrzwspólnotowe świadczenie usług"};
    std::vector<Column> columns = {{"Kraj", Cell::Country, [](Value& r) -> Value& { return item(r, 0); }, 4},
                                   {"NIP kontrahenta", Cell::Number, [](Value& r) -> Value& { return item(r, 1); }, 16},
                                   {"Wartość", Cell::Amount, [](Value& r) -> Value& { return item(r, 2); }, 14}};
    // Services have no triangular mark, so the column is left out; the fourth cell is still there
    // in the row and keeps its value.
    if (section != 3) columns.push_back({"Tr.Trójs.", Cell::Mark, [](Value& r) -> Value& { return item(r, 3); }, 9});
    // The clamp keeps the title index within 0 to 2: section 0 would get the title of C and
    // section 4 that of E.
    edit_rows(kTitles[std::clamp(section, 1, 3) - 1], rows, columns, empty_list_row);
}

void VATUE_EDYCJAF(List& rows) {
    const std::vector<Column> columns = {
        {"Kraj", Cell::Country, [](Value& r) -> Value& { return key(r, "kraj"); }, 4},
        {"NIP kontrahenta", Cell::Number, [](Value& r) -> Value& { return key(r, "nip"); }, 16},
        {"NIP kontrah. zastąp.", Cell::Number, [](Value& r) -> Value& { return key(r, "nipz"); }, 20},
        {"Powr. przem.", Cell::Return, [](Value& r) -> Value& { return key(r, "powrot"); }, 12}};
    // A new row starts with "N" as its return mark, so it shows "Nie" at once and is valid without
    // being opened.
    edit_rows("Sekcja F. - przemieszczanie towaru w proc. call-off stock", rows, columns, [] {
        return Value(
            Record{{"kraj", ""}, {"nip", std::string(30, ' ')}, {"nipz", std::string(30, ' ')}, {"powrot", "N"}});
    });
}

// Former and new values share one record: the former under plain names such as "kraj", the new
// under the same names with a "j" in front. The loop lays out the former side first, giving eight
// columns in all, or six without the triangular marks.
void VATUEEDYTUJ(List& rows, std::string_view title, bool triangular) {
    std::vector<Column> columns;
    for (const char* side : {"", "j"}) {
        // A string of its own for each side, captured by value, because the accessors are called
        // long after this pass of the loop has ended.
        const std::string p = side;
        const bool before = p.empty();
        columns.push_back(
            {before ? "BK" : "JK", Cell::Country, [p](Value& r) -> Value& { return key(r, (p + "kraj").c_str()); }, 3});
        columns.push_back({before ? "Było NIP" : "Jest NIP", Cell::Number,
                           [p](Value& r) -> Value& { return key(r, (p + "nip").c_str()); }, 13});
        columns.push_back({before ? "B.Wartość" : "J.Wartosc", Cell::Amount,
                           [p](Value& r) -> Value& { return key(r, (p + "wartosc").c_str()); }, 13});
        if (triangular)
            columns.push_back({before ? "BTT" : "JTT", Cell::Mark,
                               [p](Value& r) -> Value& { return key(r, (p + "trojstr").c_str()); }, 3});
    }
    edit_rows(title, rows, columns, [] {
        return Value(Record{{"kraj", ""},
                            {"nip", ""},
                            {"wartosc", Decimal()},
                            {"trojstr", false},
                            {"jkraj", ""},
                            {"jnip", ""},
                            {"jwartosc", Decimal()},
                            {"jtrojstr", false}});
    });
}

// Here both sides carry a prefix, "b" for the former values and "j" for the new ones, so the
// former country is "bkraj" and not "kraj" as in the other correction editor.
void VATUEK_EDYCJAF(List& rows) {
    std::vector<Column> columns;
    for (const char* side : {"b", "j"}) {
        const std::string p = side;
        const std::string h = p == "b" ? "B." : "J.";
        columns.push_back({p == "b" ? "BK" : "JK", Cell::Country,
                           [p](Value& r) -> Value& { return key(r, (p + "kraj").c_str()); }, 3});
        columns.push_back(
            {h + "NIP kontrahenta", Cell::Number, [p](Value& r) -> Value& { return key(r, (p + "nip").c_str()); }, 12});
        columns.push_back({h + "NIP kontrah. zastąp.", Cell::Number,
                           [p](Value& r) -> Value& { return key(r, (p + "nipz").c_str()); }, 12});
        columns.push_back(
            {h + "Powr. przem.", Cell::Return, [p](Value& r) -> Value& { return key(r, (p + "powrot").c_str()); }, 8});
    }
    // The return marks start empty, not as "N": a row may concern one side only, and an untouched
    // mark shows as blank.
    edit_rows("Sekcja F. - przemieszczanie towaru w proc. call-off stock", rows, columns, [] {
        return Value(Record{{"bkraj", ""},
                            {"bnip", ""},
                            {"bnipz", ""},
                            {"bpowrot", ""},
                            {"jkraj", ""},
                            {"jnip", ""},
                            {"jnipz", ""},
                            {"jpowrot", ""}});
    });
}

namespace {

// The month's lists and the identity, read from the tables; false after a
// message when a table or the owner is missing.
bool gather(EuLists& lists, ReturnIdentity& id) {
    shell::CZEKAJ();
    shell::OpenTable spolka, urzedy, rejz, firma, rejs;
    if (!open_table("SPOLKA", {}, spolka, "SPOLKA")) return false;
    const std::string key = data::IDENT_FIR.get();
    // Two different failures follow: the lookup itself going wrong, and a lookup that worked but
    // found no owner for this firm.
    auto owner = has_owner(*spolka, key);
    if (!owner.ok()) return report(owner.error()), false;
    if (!*owner) {
        shell::KOMUN(" " + std::string(kMsgNoOwners) + " ");
        return false;
    }
    // Opening stops at the first table that fails, and the tables after it are not tried.
    if (!open_table("URZEDY", {}, urzedy) || !open_table("REJZ", {}, rejz) || !open_table("FIRMA", {}, firma) ||
        !open_table("REJS", {}, rejs))
        return false;
    auto l = eu_lists(*rejs, *rejz, key, shell::working_month_number());
    if (!l.ok()) return report(l.error()), false;
    const uint32_t recno = data::current_recno();
    Record row;
    // The firm's row is optional. With record number 0, one past the end, or a failed move, row
    // stays empty and the identity is built without it.
    if (recno > 0 && recno <= firma->reccount() && firma->go_to(recno).ok())
        for (const auto& f : firma->structure()) row.set(f.name, firma->get(f.name));
    auto who = return_identity(row, *spolka, *urzedy, key, IdentityNeeds{false, false});
    if (!who.ok()) return report(who.error()), false;
    // Both results are handed over only after the last step that can fail, so on false the
    // caller's objects are as they were.
    lists = std::move(*l);
    id = std::move(*who);
    current().clear(24, 0, 24, kCols - 1);
    return true;
}

// For the prefix "VATUE_5_", a symbol that normalises to ABC and the month of March this gives
// "VATUE_5_ABC_3"; the month is not padded to two digits.
std::string file_base(const char* prefix) {
    return prefix + NORMALIZUJNAZWE(ALLTRIM(data::SYMBOL_FIR.get())) + "_" +
           std::to_string(shell::working_month_number());
}

}  // namespace

void VUE_INFO(int version) {
    EuLists lists;
    ReturnIdentity id;
    if (!gather(lists, id)) return;
    auto saved = shell::ScopedRegion::whole_screen();
    // The lists become plain values that the editors change in place, and they keep the changes
    // from one menu choice to the next until the screen is left. The call-off rows are not
    // gathered from the tables: that list starts empty and is filled only by its editor.
    List goods = eu_list_value(lists.goods), acquisitions = eu_list_value(lists.acquisitions),
         services = eu_list_value(lists.services), call_off;
    const std::string v = version == 1 ? "(5) " : "(5) ";
    const std::vector<std::string> items = {
        " VAT-UE       " + v + "  druk graficzny   ", " VAT-UE       " + v + "  eDeklaracja      ",
        " Edycja sekcji C. VAT-UE " + v + "        ", " Edycja sekcji D. VAT-UE " + v + "        ",
        " Edycja sekcji E. VAT-UE " + v + "        ", " Edycja sekcji F. VAT-UE " + v + "        "};
    // The last choice is passed back to the menu, so it reopens on the item just used.
    for (int choice = 1;;) {
        // The menu stays drawn under what its items open: it takes the key
        // after their last question.
        choice = shell::MENUEX(8, 20, items, choice, false);
        if (choice == 0) break;
        if (choice >= 3) {
            if (choice == 3) VATUE_EDYCJACDE(goods, 1);
            if (choice == 4) VATUE_EDYCJACDE(acquisitions, 2);
            if (choice == 5) VATUE_EDYCJACDE(services, 3);
            if (choice == 6) VATUE_EDYCJAF(call_off);
            continue;
        }
        // Built anew for each printout or e-declaration, so changes made in the editors since the
        // last one are included.
        const EuLists edited{eu_rows_of(goods), eu_rows_of(acquisitions), eu_rows_of(services)};
        Record values = VATUE_values(edited, call_off, id, year_text(), shell::working_month_number());
        // The values go into the global store before the three names below are read from it, and
        // those three must be in the record before either output receives it.
        for (const auto& [name, value] : values) VarStore::global().set(name, value);
        for (const char* n : {"ZDEKLNAZWI", "ZDEKLIMIE", "ZDEKLTEL"}) values.set(n, VarStore::global().get(n));
        if (choice == 1) {
            (void)shell::call_routine("DEKLARDRUKUJ", {Value("VATUE-5"), Value(values)});
            continue;
        }
        auto xml = edecl::vat_ue_5(values);
        // A refused declaration is reported and the menu comes back with the edited rows intact,
        // so they can be corrected and tried again.
        if (!xml.ok()) {
            report(xml.error());
            continue;
        }
        (void)edecl::ui::EDEKZAPISZXML(*xml, file_base("VATUE_5_"), edecl::ui::WYS_EDEKLARACJA.get(), "VATUE-5", false,
                                       shell::working_month_number());
    }
}

void VATUE4KROB(int version) {
    EuLists lists;
    ReturnIdentity id;
    if (!gather(lists, id)) return;
    // An empty month ends here, before any menu, whereas the VAT-UE screen opens even with empty
    // lists.
    if (lists.empty()) {
        shell::KOMUN("Brak danych");
        return;
    }
    // This one record holds all the sections: the editors change its lists in place, and the
    // printout and the e-declaration both take it as it then stands.
    Record r = VATUE4OBLICZ(lists, id, year_text(), shell::working_month_number());
    auto saved = shell::ScopedRegion::whole_screen();
    for (int choice = 1;;) {
        // Counted afresh on each pass, so the figures in the menu follow the rows added and
        // deleted in the editors.
        auto count = [&](const char* k) { return "(" + std::to_string(r.get(k).list().size()) + ")"; };
        std::vector<std::string> items = {"C - Informacja o dostawach towaru  " + count("poz_c"),
                                          "D - Informacja o nabyciach towarów " + count("poz_d"),
                                          "E - Informacja o świadczeniu usług " + count("poz_e")};
        // The section F item exists only in version 1, so the approval item is fifth there and
        // fourth otherwise.
        if (version == 1) items.push_back("F - Informacja o call-off stock    " + count("poz_f"));
        items.push_back("Z - Zatwierdzenie");
        choice = shell::MENUEX(8, 20, items, choice, false);
        if (choice == 0) break;
        // Chosen by the first letter and not by position, because the positions shift with the
        // version. The letters at the start of the items must therefore stay distinct and match
        // the cases below.
        const std::string& picked = items[static_cast<size_t>(choice - 1)];
        switch (picked[0]) {
            case 'C': VATUEEDYTUJ(r["poz_c"].list(), "Informacja o dostawach towaru", true); break;
            case 'D': VATUEEDYTUJ(r["poz_d"].list(), "Informacja o nabyciach towarów", true); break;
            // Services are edited without the triangular columns, though the records have the
            // fields.
            case 'E': VATUEEDYTUJ(r["poz_e"].list(), "Informacja o świadczeniu usług", false); break;
            case 'F': VATUEK_EDYCJAF(r["poz_f"].list()); break;
            default: {
                // Leaving this small menu with Esc matches neither branch and leads back to the
                // section menu.
                const int out = shell::MENUEX(12, 30, {"G - Druk graficzny", "E - eDeklaracja"});
                if (out == 1) {
                    (void)shell::call_routine("DEKLARDRUKUJ", {Value("VATUEK-5"), Value(r)});
                } else if (out == 2) {
                    auto xml = edecl::vat_uek_5(r);
                    if (!xml.ok()) {
                        report(xml.error());
                        // Leaves only the switch, not the loop, so the menu returns with the
                        // entered rows kept.
                        break;
                    }
                    (void)edecl::ui::EDEKZAPISZXML(*xml, file_base("VATUEK_5_"), edecl::ui::WYS_EDEKLARACJA.get(),
                                                   "VATUEK-5", false, shell::working_month_number());
                }
            }
        }
    }
}

}  // namespace tvx::vat::ui
