// EWIDWYP (all years) and WYPOSAZ (the working month): the equipment
// register's screens over the operations of assets/equipment.h.
#include "assets/equipment.h"
#include "assets/ui/assets_ui.h"
#include "assets/ui/list_editor.h"
#include "assets/ui/print_common.h"
#include "assets/ui/screen_common.h"
#include "base/xbase.h"
#include "data/settings_vars.h"
#include "dbf/dbf.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/drawing.h"
#include "shell/say.h"
#include "shell/screen_guards.h"
#include "shell/table_access.h"
#include "shell/working_month.h"

namespace tvx::assets::ui {
namespace {

using namespace screen;

// Shorter than the 15 columns the price takes in the list, so the entry fits inside its column.
constexpr const char* kPrice = "999999999.99";

int working_year() { return static_cast<int>(VAL(data::PARAM_ROK.get()).to_int()); }

// A price in its 15 columns, blank for none.
std::string price(const Decimal& v) { return v.is_zero() ? SPACE(15) : shell::screen_amount(v, 15); }

// Reads the record afresh by its number. The list keeps only record numbers, so a redrawn line
// shows what the table holds at that moment.
Result<EquipmentItem> item_of(ledger::Books& books, uint32_t recno) {
    dbf::Table* t = TRY(books.table("WYPOSAZ"));
    TRYV(t->go_to(recno));
    return EquipmentItem::of(*t);
}

// The fields of an item's entry; `all_years` adds year, month and the
// liquidation fields of row 22.
bool edit_item(ledger::Books& books, uint32_t recno, int row, bool all_years) {
    // Record number 0 means a new item, which starts with the working year and month; otherwise
    // the stored item replaces these defaults.
    EquipmentItem item;
    item.ROK = data::PARAM_ROK.get();
    item.MC = shell::working_month().MIESIAC();
    item.DZIEN = "  ";
    if (recno) {
        auto stored = item_of(books, recno);
        if (!stored.ok()) {
            refuse(stored.error());
            return false;
        }
        item = *stored;
    }
    // In the register of all years a new item need not belong to the working month, so the month
    // starts blank and has to be typed.
    if (all_years && !recno) item.MC = "  ";
    // The entry works on padded copies, so Esc can leave without touching the item. NAZWA is the
    // exception: it is handed to its field directly and has no copy to take back after the read.
    Value rok = PADR(item.ROK, 4), mc = PADL(ALLTRIM(item.MC), 2), dzien = PADL(ALLTRIM(item.DZIEN), 2);
    Value numer = PADR(item.NUMER, 10), cena = item.CENA, pozycja = item.POZYCJA, datakas = item.DATAKAS;
    Value przyczyna = PADR(item.PRZYCZYNA, 30);
    GetList gets;
    // The columns have to match the line drawn by the list. With all years the date takes columns
    // 1 to 10 (year 1, month 6, day 9), so the document number starts at 12, the name at 23, the
    // price at 57 and the position at 73. Without year and month the day stands at 1 and the rest
    // at 4, 15, 56 and 72.
    const int c0 = all_years ? 9 : 1;
    if (all_years) {
        shell::say(row, 5, ".");
        shell::say(row, 8, ".");
        gets.add(row, 1, rok, "9999").valid([](Get& g) { return LEN(ALLTRIM(g.value().text())) == 4; });
        // The month is rewritten right-aligned ("3" becomes " 3") before the day field uses it as
        // a key. Both the variable and the field are set, so that they agree.
        gets.add(row, 6, mc, "99").valid([&mc](Get& g) {
            const auto m = VAL(g.value().text()).to_int();
            if (m < 1 || m > 12) return false;
            mc = STR(Decimal(m), 2);
            g.set_value(mc);
            return true;
        });
    }
    // The day is checked against the year and month as they stand in the entry, which is why those
    // fields come first. In the monthly screen they are not fields and keep the item's values. An
    // accepted day comes back right-aligned, and an empty one is filled from today's date.
    gets.add(row, c0, dzien, "99").valid([&](Get& g) {
        auto day = equipment_day(g.value().text(), static_cast<int>(VAL(rok.text()).to_int()),
                                 Month::from_key(mc.text()), Date::today());
        // The field is read again from its variable when it is refused.
        dzien = day.ok() ? *day : std::string("  ");
        g.set_value(dzien);
        hint(day.ok() ? std::string() : day.error().message);
        return day.ok();
    });
    const int c = c0 + 3;
    gets.add(row, c, numer, "@!");
    // The name is shown in 33 or 40 columns, the width it has in the list of the same screen.
    add_shown(gets, row, c + 11, item.NAZWA, all_years ? 33 : 40);
    const int after = c + 11 + (all_years ? 34 : 41);
    gets.add(row, after, cena, kPrice);
    gets.add(row, after + 16, pozycja, "999999");
    if (all_years) {
        say(22, 1, "LIKWIDACJA - data:");
        say(22, 32, "przyczyna:");
        gets.add(22, 20, datakas);
        gets.add(22, 43, przyczyna);
    }
    const ReadResult r = shell::READ_(gets);
    // Removes a message left by a refused day, also when the entry ends with Esc.
    hint("");
    // Leaves before anything is copied back or saved.
    if (r.escaped) return false;
    item.ROK = ALLTRIM(rok.text());
    item.MC = mc.text();
    item.DZIEN = dzien.text();
    item.NUMER = numer.text();
    item.CENA = cena.number();
    item.POZYCJA = pozycja.number();
    item.DATAKAS = datakas.date();
    item.PRZYCZYNA = przyczyna.text();
    // The save makes its own checks, so it can still refuse an entry that passed the fields. The
    // user then sees the reason and the caller gets false.
    auto saved = equipment_save(books, item);
    if (!saved.ok()) refuse(saved.error());
    return saved.ok();
}

const std::vector<std::string> kHelp = {"[PgUp/PgDn].........poprzednia/następna strona",
                                        "[Home/End]..........pierwsza/ostatnia pozycja",
                                        "[Ins]...............wpisywanie",
                                        "[M].................modyfikacja pozycji",
                                        "[Del]...............kasowanie pozycji",
                                        "[F10]...............szukanie",
                                        "[Enter].............wydruk",
                                        "[Esc]...............wyjście"};

}  // namespace

void EWIDWYP() {
    ScreenBooks b;
    // The table is tried before anything is drawn, so a failure shows its message over the
    // unchanged screen.
    if (auto t = b->table("WYPOSAZ"); !t.ok()) return refuse(t.error());
    auto& s = current();
    // The two guards give back the screen and the colour when the routine returns.
    auto saved = shell::ScopedRegion::whole_screen();
    shell::ScopedColour colour(shell::COLSTD());
    frame("E W I D E N C J A   W Y P O S A Ż E N I A", {{3, 1, "Data zakupu"},
                                                        {3, 13, "Nr"},
                                                        {3, 24, "Nazwa wyposażenia"},
                                                        {3, 62, "Cena"},
                                                        {3, 72, "Pozycja"},
                                                        {4, 1, "(rrrr.mm.dd)"},
                                                        {4, 13, "dowodu"},
                                                        {4, 62, "zakupu"},
                                                        {4, 72, "księgi"}});
    ListEditor e;
    e.top = 5;
    e.bottom = 16;
    e.left = 1;
    e.right = 78;
    // The list works with record numbers alone; the other callbacks read the item again from its
    // number. They capture local variables by reference, which holds because the editor runs
    // inside this function.
    e.rows = [&]() -> Result<std::vector<uint32_t>> {
        std::vector<uint32_t> out;
        for (const auto& i : TRY(equipment_rows(*b))) out.push_back(i.recno);
        return out;
    };
    // The line has to keep the column positions used by the entry fields, or typed text would not
    // lie over the cells. A record that cannot be read gives an empty line.
    e.line = [&](uint32_t r) {
        auto i = item_of(*b, r);
        if (!i.ok()) return std::string();
        return i->ROK + "." + i->MC + "." + i->DZIEN + "│" + PADR(i->NUMER, 10) + "│" + PADR(LEFT(i->NAZWA, 33), 33) +
               "│" + price(i->CENA) + "│" + STR(i->POZYCJA, 6);
    };
    e.shown = [&](uint32_t r) {
        // Row 22 is cleared first, so that the liquidation of the item shown before does not stay
        // under one that has none.
        s.clear(22, 0, 22, kCols - 1);
        // Record number 0 stands for no current item: a blank item is used and the row stays
        // empty.
        auto i = r ? item_of(*b, r) : Result<EquipmentItem>(EquipmentItem{});
        // Either a date or a reason is enough to show the row.
        if (!i.ok() || (i->DATAKAS.empty() && ALLTRIM(i->PRZYCZYNA).empty())) return;
        say(22, 1, "LIKWIDACJA - data:");
        s.say(22, 20, DTOC(i->DATAKAS));
        say(22, 32, "przyczyna:");
        s.say(22, 43, i->PRZYCZYNA);
    };
    e.edit = [&](uint32_t r, int row) { return edit_item(*b, r, row, true); };
    e.remove = [&](uint32_t r) { return equipment_delete(*b, r); };
    // Goes to the first item whose year is not earlier than the typed one: with items of 2023 and
    // 2025, typing 2024 finds 2025. Comparing as text works because the years have four digits. A
    // blank entry matches the first readable item, a year past them all gives the last one, and an
    // empty list gives nothing.
    e.search = [&](const std::vector<uint32_t>& rows) -> std::optional<uint32_t> {
        hint("");
        say(24, 30, "Rok:");
        Value year = SPACE(4);
        GetList gets;
        gets.add(24, 35, year, "9999");
        const bool escaped = shell::READ_(gets).escaped;
        hint("");
        if (escaped) return std::nullopt;
        for (uint32_t r : rows) {
            auto i = item_of(*b, r);
            if (i.ok() && i->ROK >= ALLTRIM(year.text())) return r;
        }
        return rows.empty() ? std::nullopt : std::optional<uint32_t>(rows.back());
    };
    e.print = [&](uint32_t) {
        Record firma;
        const auto header = company_header(&firma, {"LICZBA_WYP"});
        if (!header) return;
        // The first number comes from the company's record; a zero or negative value there becomes
        // 1.
        const int first = std::max<int>(1, static_cast<int>(firma.get("LICZBA_WYP").number().to_int()));
        // The rows are read when the text is built, so the printout has the current items. The
        // page length passed in decides the paging.
        print_text("EWIDWYPW", 130, false, [&](int lines) -> Result<std::vector<std::string>> {
            return assets::EWIDWYPW(TRY(equipment_rows(*b)), first, lines, *header);
        });
    };
    e.help = kHelp;
    e.run();
}

void WYPOSAZ() {
    ScreenBooks b;
    if (auto t = b->table("WYPOSAZ"); !t.ok()) return refuse(t.error());
    auto saved = shell::ScopedRegion::whole_screen();
    shell::ScopedColour colour(shell::COLSTD());
    frame("E W I D E N C J A   W Y P O S A Ż E N I A - A K T U A L I Z A C J A", {{3, 0, "Dzień"},
                                                                                  {3, 5, "Nr"},
                                                                                  {3, 16, "Nazwa wyposażenia"},
                                                                                  {3, 58, "Cena"},
                                                                                  {3, 71, "Pozycja"},
                                                                                  {4, 0, "zakup"},
                                                                                  {4, 5, "dowodu"},
                                                                                  {4, 58, "zakupu"},
                                                                                  {4, 71, "księgi"}});
    // Year and month are taken once, so the list and the printout's rows stay with the same month
    // while the screen is open.
    const std::string rok = data::PARAM_ROK.get();
    const Month month = shell::working_month().month;
    ListEditor e;
    e.top = 5;
    e.bottom = 17;
    e.left = 1;
    e.right = 78;
    e.rows = [&]() -> Result<std::vector<uint32_t>> {
        std::vector<uint32_t> out;
        for (const auto& i : TRY(equipment_rows(*b, rok, month))) out.push_back(i.recno);
        return out;
    };
    e.line = [&](uint32_t r) {
        auto i = item_of(*b, r);
        if (!i.ok()) return std::string();
        return i->DZIEN + "│" + PADR(i->NUMER, 10) + "│" + PADR(i->NAZWA, 40) + "│" + price(i->CENA) + "│" +
               STR(i->POZYCJA, 6);
    };
    // Without the all-years flag the entry has no year, month or liquidation fields; a stored item
    // keeps the values it had.
    e.edit = [&](uint32_t r, int row) { return edit_item(*b, r, row, false); };
    e.remove = [&](uint32_t r) { return equipment_delete(*b, r); };
    e.search = [&](const std::vector<uint32_t>& rows) -> std::optional<uint32_t> {
        hint("");
        say(24, 30, "Dzień:");
        Value day = SPACE(2);
        GetList gets;
        gets.add(24, 37, day, "99");
        const bool escaped = shell::READ_(gets).escaped;
        hint("");
        if (escaped) return std::nullopt;
        for (uint32_t r : rows) {
            auto i = item_of(*b, r);
            // Days are compared as numbers, because a typed "5 " and a stored " 5" differ as text.
            // With items on days 3 and 12, typing 5 finds the 12th; a blank entry counts as 0 and
            // finds the first readable item.
            if (i.ok() && VAL(i->DZIEN) >= VAL(day.text())) return r;
        }
        return rows.empty() ? std::nullopt : std::optional<uint32_t>(rows.back());
    };
    e.print = [&](uint32_t) {
        const auto header = company_header();
        if (!header) return;
        // The page length is ignored here, since this printout is built without one.
        print_text("WYPOS", 80, true, [&](int) -> Result<std::vector<std::string>> {
            return assets::WYPOS(TRY(equipment_rows(*b, rok, month)), month, working_year(), DateTime::now(), *header);
        });
    };
    e.first_after_print = true;
    e.help = kHelp;
    e.run();
}

}  // namespace tvx::assets::ui
