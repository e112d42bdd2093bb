// TABAM: the write-off tables of the company's assets, their revaluation
// and month edits, and the value-change list KARTSTMO.
#include <algorithm>

#include "assets/errors.h"
#include "assets/ui/assets_ui.h"
#include "assets/ui/screen_common.h"
#include "base/xbase.h"
#include "data/settings_vars.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/drawing.h"
#include "shell/menu.h"
#include "shell/messages.h"
#include "shell/routine_registry.h"
#include "shell/say.h"
#include "shell/screen_guards.h"
#include "shell/table_access.h"

namespace tvx::assets::ui {
namespace {

using namespace screen;

constexpr int kListTop = 5, kListBottom = 16;
// The twelve months take rows 9 to 20, directly above the total on row 21; moving one of these
// rows means moving the labels and the input fields with it, as all are computed from here.
constexpr int kYearRow = 4, kFactorRow = 6, kFirstMonthRow = 9, kTotalRow = 21;
constexpr int kLabelCol = 31, kFirstYearCol = 40, kYearWidth = 10;
constexpr int kChangesTop = 19, kChangesBottom = 21;

// Four columns of ten fill the screen exactly: they start at 40, 50, 60 and 70, and the last ends
// at column 79. This is why shown_years stops at four.
int year_col(size_t i) { return kFirstYearCol + static_cast<int>(i) * kYearWidth; }

// An amount of a plan year's column; the factor is a number, not an amount.
std::string cell(const Decimal& v, bool blank_zero = false) {
    return blank_zero && v.is_zero() ? SPACE(kYearWidth) : shell::screen_amount(v, kYearWidth);
}

std::string change_line(const ValueChange& ch) {
    return DTOC(ch.DATA_MOD) + "│" + shell::screen_amount(ch.WART_MOD, 10) + "│" + PADR(LEFT(ch.OPIS_MOD, 10), 10);
}

// The list of cards on the left drives the screen: run waits in WYBOR for a key, carries out its
// action on the current record and reloads the list, while show_card paints the plan and the
// changes of that card. m_ls points into m_list and its callbacks hold this object, so both have
// to stay in place while run is working.
class TableScreen {
public:
    explicit TableScreen(MonthSpan mieskart) : m_mieskart(mieskart) {}
    void run();

private:
    int working_year() const { return static_cast<int>(VAL(data::PARAM_ROK.get()).to_int()); }
    std::vector<PlanRow> shown_years(const std::vector<PlanRow>& rows) const;
    void draw_frame();
    void show_card();
    void reload(uint32_t keep = 0);
    void show_filter_marker();
    void edit_plan(uint32_t recno);
    void value_change_list(uint32_t recno);
    bool enter_change(ValueChange& ch, int row);
    void filter();
    void help();

    MonthSpan m_mieskart;
    ScreenBooks m_books;
    RecordList m_list;
    shell::ListScreen m_ls;
    Record m_filter = KARTST_FILTR_CZYSTY();
    bool m_filtered = false;
    char m_mode = 'O';
    int m_row = kListTop;
};

// The years start with the first plan row not older than the year before the working one, at most
// four of them. With working year 2025 and a plan for 2024 to 2029 these are 2024 to 2027. A plan
// that ended earlier gives an empty result, so callers check for that. The rows are expected in
// ascending order of years.
std::vector<PlanRow> TableScreen::shown_years(const std::vector<PlanRow>& rows) const {
    const auto first =
        std::find_if(rows.begin(), rows.end(), [&](const PlanRow& r) { return r.ROK >= working_year() - 1; });
    std::vector<PlanRow> out(first, rows.end());
    if (out.size() > 4) out.resize(4);
    return out;
}

void TableScreen::draw_frame() {
    auto& s = current();
    s.clear(2, 0, 24, kCols - 1);
    say(1, 47, "[F1]-pomoc");
    center(2, "T A B E L E   A M O R T Y Z A C J I   Ś R O D K Ó W   T R W A Ł Y C H");
    say(kYearRow, 0, "Data OT/LT");
    say(kYearRow, 11, "NrEwid");
    say(kYearRow, 23, "KST");
    const char* labels[] = {"M-c/Rok", "Wartosc", "Przelicz.", "WartAkt", "Umorz"};
    for (int i = 0; i < 5; ++i) say(kYearRow + i, kLabelCol, PADL(labels[i], 9));
    for (int m = 1; m <= 12; ++m) say(kFirstMonthRow + m - 1, kLabelCol, PADL(std::to_string(m), 9));
    say(kTotalRow, kLabelCol, PADL("RAZEM", 9));
    say(17, 0, REPLICATE("─", 31));
    say(18, 0, "Data Zmian│Kwota(+/-)│Opis zmian");
}

void TableScreen::show_card() {
    auto& s = current();
    // The old values go first, so a card that cannot be read leaves an empty area instead of the
    // figures of the card shown before.
    s.clear(kYearRow, kFirstYearCol, kTotalRow, kCols - 1);
    s.clear(kChangesTop, 0, kChangesBottom, 30);
    s.clear(22, 0, 22, kCols - 1);
    auto card = read_card(*m_books, m_list.current());
    if (!card.ok()) return;
    const auto rows = plan_rows(*m_books, card->IDENT());
    if (rows.ok()) {
        const auto years = shown_years(*rows);
        for (size_t i = 0; i < years.size(); ++i) {
            const PlanRow& r = years[i];
            const int c = year_col(i);
            s.say(kYearRow, c, PADC(std::to_string(r.ROK), kYearWidth));
            s.say(kYearRow + 1, c, cell(r.WART_POCZ));
            s.say(kFactorRow, c, STR(r.PRZEL, kYearWidth, 2));
            s.say(kYearRow + 3, c, cell(r.WART_AKT));
            s.say(kYearRow + 4, c, cell(r.UMORZ_AKT));
            // MC counts from 0 while the rows are labelled from 1: MC[3] is April and lands on row
            // 12. Months with no write-off stay blank.
            for (int m = 0; m < 12; ++m) s.say(kFirstMonthRow + m, c, cell(r.MC[static_cast<size_t>(m)], true));
            s.say(kTotalRow, c, cell(r.ODPIS_ROK));
        }
    }
    const auto changes = value_changes(*m_books, card->IDENT());
    // There is room for three changes, on rows 19 to 21; further ones are seen only in the list
    // opened with Z.
    if (changes.ok())
        for (size_t i = 0; i < std::min<size_t>(3, changes->size()); ++i)
            s.say(kChangesTop + static_cast<int>(i), 0,
                  DTOC((*changes)[i].DATA_MOD) + shell::screen_amount((*changes)[i].WART_MOD, 10) + " " +
                      LEFT((*changes)[i].OPIS_MOD, 10));
    say(22, 0, "NAZWA:");
    s.say(22, 7, PADR(card->NAZWA, 40));
    say(22, 48, "OPIS:");
    s.say(22, 54, PADR(LEFT(card->OPIS, 26), 26));
}

// A failed query is treated as an empty list, which ends the loop in run. The bar is then sent to
// the record given in keep, and DISP asks the list to draw itself anew, since its rows may have
// changed.
void TableScreen::reload(uint32_t keep) {
    auto rows = card_list(*m_books, m_filtered ? &m_filter : nullptr);
    m_list.load(rows.ok() ? std::move(*rows) : std::vector<uint32_t>{});
    m_list.go_to_record(keep);
    m_ls.DISP = true;
}

void TableScreen::show_filter_marker() {
    if (m_filtered) {
        shell::ScopedColour old(shell::COLINV());
        shell::say(3, 75, "FILTR");
    } else {
        current().clear(3, 75, 3, 79);
    }
}

// Two menus follow each other: first the year among the columns shown, then the cell in that
// column, either the factor or one month. A card with a liquidation date cannot be edited. The new
// figures appear only when run reloads the list after this returns.
void TableScreen::edit_plan(uint32_t recno) {
    auto card = read_card(*m_books, recno);
    if (!card.ok() || !card->DATA_LIK.empty()) return;
    auto rows = plan_rows(*m_books, card->IDENT());
    if (!rows.ok()) return refuse(rows.error());
    const auto years = shown_years(*rows);
    if (years.empty()) return;
    std::vector<shell::Prompt> year_prompts;
    // The prompt starts two columns in, so that its digits fall exactly on the year already drawn
    // there: PADC puts three spaces before a four-digit year, and the prompt brings one of its
    // own.
    for (size_t i = 0; i < years.size(); ++i)
        year_prompts.push_back({kYearRow, year_col(i) + 2, " " + std::to_string(years[i].ROK) + " "});
    const int chosen = shell::MENU(year_prompts);
    show_card();
    if (chosen == 0) return;
    const size_t i = static_cast<size_t>(chosen - 1);
    const PlanRow& row = years[i];
    if (working_year() > row.ROK && !shell::TNESC("Próbujesz edytować poprzedni rok. Czy jesteś pewien? (Tak/Nie)"))
        return;
    // A change of value dated in the chosen year or later blocks the edit. With a change of
    // 2025-04-01, the years 2024 and 2025 are closed and 2026 stays open.
    auto changes = value_changes(*m_books, card->IDENT());
    if (changes.ok() && std::any_of(changes->begin(), changes->end(),
                                    [&](const ValueChange& ch) { return ch.DATA_MOD.year() >= row.ROK; }))
        return shell::KOMUN(kMsgLaterChanges);
    const int col = year_col(i);
    const int first = first_plan_month(*card, row.ROK);
    // The factor is always the first cell and the plan's months follow from first to December, so
    // the position in the menu has to be turned back into a month below.
    std::vector<shell::Prompt> cells{{kFactorRow, col, cell(row.PRZEL)}};
    for (int m = first; m <= 12; ++m)
        cells.push_back({kFirstMonthRow + m - 1, col, cell(row.MC[static_cast<size_t>(m - 1)], true)});
    const int item = shell::MENU(cells);
    if (item == 0) return show_card();
    Status done;
    if (item == 1) {
        Value factor = row.PRZEL;
        GetList gets;
        // Six characters from col + 4 end in the last column of the year, in line with the
        // figures. Zero is refused as a factor.
        gets.add(kFactorRow, col + 4, factor, "999.99").valid([](Get& g) { return !g.value().number().is_zero(); });
        if (shell::READ_(gets).escaped) return show_card();
        done = TABAM_factor(*m_books, recno, row.ROK, factor.number(), progress_line());
    } else {
        // Items count from 1 and item 1 is the factor. When the plan starts in April, first is 4,
        // so item 2 gives month 4 and item 10 gives month 12.
        const int month = first + item - 2;
        Value amount = row.MC[static_cast<size_t>(month - 1)];
        GetList gets;
        gets.add(kFirstMonthRow + month - 1, col + 1, amount, "999999.99");
        if (shell::READ_(gets).escaped) return show_card();
        done = TABAM_month(*m_books, recno, row.ROK, month, amount.number(), progress_line());
    }
    // Clears the last progress message, so it does not stay behind under the redrawn tables or an
    // error.
    hint("");
    if (!done.ok()) refuse(done.error());
}

// Edits one change in place on the given row. Date and amount reach ch only after the fields are
// accepted, but the description is bound to ch directly, so after false the callers throw their
// copy away. An empty date is not accepted.
bool TableScreen::enter_change(ValueChange& ch, int row) {
    auto& s = current();
    s.clear(row, 0, row, 31);
    // The bars split the row as in the list: date in columns 0 to 9, amount in 11 to 20,
    // description in 22 to 31.
    shell::say(row, 10, "│");
    shell::say(row, 21, "│");
    Value date = ch.DATA_MOD, amount = ch.WART_MOD;
    GetList gets;
    gets.add(row, 0, date).valid([](Get& g) { return !g.value().date().empty(); });
    gets.add(row, 11, amount, "9999999.99");
    add_shown(gets, row, 22, ch.OPIS_MOD, 10);
    const ReadResult r = shell::READ_(gets);
    if (r.escaped) return false;
    ch.DATA_MOD = date.date();
    ch.WART_MOD = amount.number();
    return true;
}

// Works on one snapshot of the changes. Every accepted addition, change or deletion ends the loop,
// so the snapshot is not used after the data has changed; run then reloads the card. Liquidated
// cards are left alone, as in edit_plan.
void TableScreen::value_change_list(uint32_t recno) {
    auto card = read_card(*m_books, recno);
    if (!card.ok() || !card->DATA_LIK.empty()) return;
    auto& s = current();
    auto loaded = value_changes(*m_books, card->IDENT());
    if (!loaded.ok()) return refuse(loaded.error());
    const std::vector<ValueChange> changes = std::move(*loaded);
    // The record numbers are taken in the order of changes, so list.index() can also be used as an
    // index into changes, here and in PROC.
    std::vector<uint32_t> recnos;
    for (const ValueChange& ch : changes) recnos.push_back(ch.recno);
    RecordList list;
    list.load(recnos);
    shell::ListScreen ls;
    ls.ROW_G = kChangesTop;
    ls.ROW_D = kChangesBottom;
    ls.COL_L = 0;
    ls.COL_P = 31;
    ls.INVERS = m_ls.INVERS;
    ls.ESC = "27,22,48,77,109,7,46,28";
    s.clear(kChangesTop, 0, kChangesBottom, 31);
    // Saved after the clearing, so the background kept for the list is blank and does not hold the
    // rows show_card had written.
    ls.CLS = s.save(kChangesTop, 0, kChangesBottom + 1, 31);
    ls.source = &list.source();
    ls.PROC = [&] { return list.index() < changes.size() ? change_line(changes[list.index()]) : std::string(); };
    say(18, 0, "Data zmian│Kwota(+/-)│Opis zmian");
    Progress progress = progress_line();
    Status done;
    int row = kChangesTop;
    for (;;) {
        // With no changes there is nothing to choose from, so the key is preset to insertion and
        // the entry fields open at once; Esc there leaves the list.
        int key = K_INS;
        if (!list.empty()) {
            row = shell::WYBOR(ls, row);
            key = s.last_key();
        }
        if (key == K_ESC) break;
        // Only the last change can be modified or deleted; the others just give a message. New
        // ones may be added from any position.
        const bool latest = !list.empty() && list.index() + 1 == changes.size();
        if (key == K_INS || key == '0') {
            caption("W P I S Y W A N I E");
            ValueChange ch;
            ch.DATA_MOD = Date::today();
            const bool typed = enter_change(ch, kChangesBottom);
            caption("");
            if (!typed) {
                if (list.empty()) break;
                // The entry fields were drawn over a list row, so the list has to be drawn again.
                ls.DISP = true;
                continue;
            }
            done = value_change_add(*m_books, recno, ch, progress);
            break;
        }
        if (key == 'M' || key == 'm') {
            if (!latest) {
                shell::KOMUN(kMsgChangeOnlyLatest);
                continue;
            }
            caption("M O D Y F I K A C J A");
            // A copy is edited, so the row shown from changes is still right when the entry is
            // abandoned.
            ValueChange ch = changes[list.index()];
            const bool typed = enter_change(ch, row);
            caption("");
            if (!typed) {
                ls.DISP = true;
                continue;
            }
            done = value_change_modify(*m_books, recno, ch.recno, ch, progress);
            break;
        }
        if (key == K_DEL || key == '.') {
            if (!latest) {
                shell::KOMUN(kMsgDeleteOnlyLatest);
                continue;
            }
            caption("K A S O W A N I E");
            const bool yes = shell::TNESC("   Czy skasować? (T/N)   ");
            caption("");
            if (!yes) continue;
            done = value_change_delete(*m_books, recno, list.current(), progress);
            break;
        }
        if (key == K_F1)
            shell::WYSWIETLPOMOC({"[Ins]..............nowa zmiana wartości",
                                  "[M]................modyfikacja ostatniej zmiany",
                                  "[Del]..............kasowanie ostatniej zmiany", "[Esc]..............wyjście"});
    }
    hint("");
    say(18, 0, "Data Zmian│Kwota(+/-)│Opis zmian");
    if (!done.ok()) refuse(done.error());
}

// Leaving the box with Esc keeps the list and the marker as they were.
void TableScreen::filter() {
    if (!edit_filter(*m_books, m_filter, m_filtered)) return;
    reload();
    show_filter_marker();
}

void TableScreen::help() {
    shell::WYSWIETLPOMOC({m_mieskart.whole_year() ? "[Enter]............wydruk tabeli amortyzacji"
                                                  : "[Enter]............wydruk listy umorzeń w miesiącu",
                          "[M]................przeszacowanie środka trwałego",
                          "[O]................informacja o dacie przyjęcia",
                          "[L]................informacja o dacie likwidacji",
                          "[Z]................zmiana wartości początkowej", "[F]................filtrowanie danych",
                          "[C]................czyszczenie filtra", "[Esc]..............wyjście"});
}

void TableScreen::run() {
    // The tables are opened before anything is drawn, so an error is reported over the untouched
    // caller's screen.
    for (std::string_view alias : {"KARTSTMO", "AMORT", "KARTST"}) {
        if (auto t = m_books->table(alias); !t.ok()) return refuse(t.error());
    }
    reload();
    if (m_list.empty()) return shell::KOMUN(" Brak srodków trwałych ");
    auto& s = current();
    // The guards undo themselves in reverse order on every way out: first the colour, then the
    // screen beneath.
    auto saved = shell::ScopedRegion::whole_screen();
    shell::ScopedColour colour(shell::COLSTD());
    draw_frame();
    m_ls.ROW_G = kListTop;
    m_ls.ROW_D = kListBottom;
    m_ls.COL_L = 0;
    m_ls.COL_P = 30;
    m_ls.INVERS = shell::CCOLINV.get().empty() ? "N/W" : shell::CCOLINV.get();
    // The key codes on which WYBOR returns to the loop. A new case in the switch below also needs
    // its code here, and a letter needs two, such as 77 and 109 for M and m.
    m_ls.ESC = "13,27,77,109,90,122,79,111,76,108,70,102,67,99,28";
    m_ls.CLS = s.save(kListTop, 0, kListBottom + 1, 30);
    m_ls.source = &m_list.source();
    // Builds the row of the current record: 10 characters of date, a bar, 10 of number, a bar with
    // a space and 8 of KRST make 31, the width of columns 0 to 30. The mode set with O or L
    // chooses which date is shown.
    m_ls.PROC = [this] {
        auto c = read_card(*m_books, m_list.current());
        if (!c.ok()) return std::string();
        return DTOC(m_mode == 'L' ? c->DATA_LIK : c->DATA_ZAK) + "│" + PADR(c->NREWID, 10) + "│ " + PADR(c->KRST, 8);
    };
    m_ls.PROC_SPE = [this] { show_card(); };
    for (;;) {
        // The list can run empty after a reload, and with no record to stand on the screen closes.
        if (m_list.empty()) break;
        m_row = shell::WYBOR(m_ls, m_row);
        const int key = s.last_key();
        const uint32_t recno = m_list.current();
        if (key == K_ESC) break;
        switch (key) {
            case K_ENTER:
                if (m_mieskart.whole_year()) TABAMW(recno);
                else UMORZ(m_mieskart.month(), Value(m_filtered ? m_filter : Record()));
                break;
            case 'M':
            case 'm': edit_plan(recno); break;
            case 'Z':
            case 'z': value_change_list(recno); break;
            case 'O':
            case 'o': m_mode = 'O'; break;
            case 'L':
            case 'l': m_mode = 'L'; break;
            case 'F':
            case 'f': filter(); break;
            case 'C':
            case 'c':
                // Only the state is reset here; the reload after the switch brings back the full
                // list.
                m_filter = KARTST_FILTR_CZYSTY();
                m_filtered = false;
                show_filter_marker();
                break;
            case K_F1: help(); break;
            default: break;
        }
        // Runs after every key, so edits, a new date mode and a changed filter all show at once,
        // with the bar sent back to the same card.
        reload(recno);
    }
}

}  // namespace

void TABAM(MonthSpan MIESKART) {
    TableScreen screen(MIESKART);
    screen.run();
}

}  // namespace tvx::assets::ui
