// PRZELPRA ("P - przelewy płac"): the transfer parts of the working month's
// cards, their list and printouts, and the transfer orders on the bank form.
#include "base/helpers.h"
#include "base/vars.h"
#include "base/xbase.h"
#include "data/company.h"
#include "incometax/ui/common.h"
#include "payroll/transfers.h"
#include "payroll/ui/common.h"
#include "payroll/ui/payroll_ui.h"
#include "payroll/ui/person_tables.h"
#include "payroll/ui/printing.h"
#include "print/forms.h"
#include "screen/get.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/drawing.h"
#include "shell/messages.h"
#include "shell/say.h"
#include "shell/screen_guards.h"
#include "shell/table_access.h"
#include "shell/working_month.h"

namespace tvx::payroll::ui {
namespace {

using namespace screen;

// One order on the bank form "PRZELN" from the working values of the form routine.
void print_order(const TransferRow& to, const TransferPayer& from, const Decimal& amount, const std::string& title,
                 const Date& day) {
    // The form routine takes its fields by name from this global store, so they must all be set
    // before FORM runs. Each order overwrites the values of the one before.
    VarStore& g = VarStore::global();
    g.set("ZNAZWA_WIE", Value(to.names()));
    g.set("ZULICA_WIE", Value(to.ADRES));
    g.set("ZMIEJSC_WIE", Value(to.POCZTA));
    g.set("ZBANK_WIE", Value(to.BANK));
    g.set("ZKONTO_WIE", Value(to.NRKONTA));
    g.set("ZNAZWA_PLA", Value(from.NAZWA));
    g.set("ZULICA_PLA", Value(from.ADRES));
    g.set("ZMIEJSC_PLA", Value(from.MIEJSCE));
    g.set("ZBANK_PLA", Value(from.BANK));
    g.set("ZKONTO_PLA", Value(from.KONTO));
    g.set("ZKWOTA", Value(amount));
    g.set("ZTRESC", Value(title));
    g.set("ZDATA", Value(day));
    g.set("ZPODATKI", Value(false));
    // The two arrays go together by index. Only slot 0 is filled; the other nine stay empty and
    // zero.
    std::array<std::string, 10> names{};
    std::array<int, 10> pages{};
    names[0] = "PRZELN";
    pages[0] = 1;
    (void)print::FORM(names, pages, 1);
}

// L: the orders of the highlighted person, of every person, or of its bank.
void orders(const std::vector<TransferRow>& rows, size_t at, const TransferPayer& payer) {
    Screen& s = current();
    shell::ScopedRegion saved(23, 0, 24, kCols - 1);
    s.clear(24, 0, 24, kCols - 1);
    shell::say(24, 0, "Wybierz przelewy: P-wybrany prac., W-wszyscy prac., B-zbior.do wybranego banku");
    int key = s.inkey(kWaitForever);
    for (;;) {
        if (key == K_ESC) break;
        // The title is padded to 35 characters to fill its field, whose picture is "!" and 34 "X".
        // It takes columns 16 to 50 and so ends before the date label in column 55. The padding is
        // cut off again by RTRIM before printing.
        Value title(PADR("Wypłata pensji", 35)), day{Date()};
        s.clear(24, 0, 24, kCols - 1);
        shell::say(24, 0, "Tytuł przelewu:");
        shell::say(24, 55, "Data przelewu:");
        GetList gets;
        gets.add(24, 16, title, "!" + std::string(34, 'X'));
        gets.add(24, 70, day, "99.99.9999");
        // Esc in the fields, like a "no" to the question after them, leaves without printing
        // anything.
        if (shell::READ_(gets).escaped) break;
        if (!shell::TNESC("Jesteś pewny ze chcesz drukować (brak podglądu) (Tak/Nie) ?")) break;
        const std::string text = RTRIM(title.text());
        // Upper-casing lets small and capital letters choose the same orders.
        const int k = UPPER(std::string(1, static_cast<char>(key)))[0];
        if (k == 'P') {
            print_order(rows[at], payer, rows[at].PRZEL_NAKO, text, day.date());
        } else if (k == 'B') {
            // The collective order is a row made from the whole list and the highlighted person,
            // so it prints like a personal one, with its own PRZEL_NAKO as the amount.
            const TransferRow all = collective_order(rows, rows[at]);
            print_order(all, payer, all.PRZEL_NAKO, text, day.date());
        } else if (k == 'W') {
            // Title and date are asked once for the whole run, but each order is confirmed by
            // itself. A "no" skips that person only and the loop goes on to the next.
            for (const TransferRow& r : rows)
                if (shell::TNESC("Drukować " + LEFT(r.names(), 40) + " (brak podglądu) (Tak/Nie) ?"))
                    print_order(r, payer, r.PRZEL_NAKO, text, day.date());
        } else {
            continue;
        }
        break;
    }
}

void show_help() {
    help({"[↑/↓]...................poprzednia/następna pozycja", "[PgUp/PgDn].............poprzednia/następna strona",
          "[Home/End]..............pierwsza/ostatnia pozycja", "[L].....................drukowanie przelewów",
          "[Z].....................drukowanie zbiorówki", "[Enter].................drukowanie tabeli",
          "[Esc]...................wyjście"});
}

}  // namespace

// Gathers the transfer rows once, then runs the list until Esc. The printouts and orders all work
// from the local `rows`, so sorting the list also sets the order in which they come out.
void PRZELPRA() {
    PersonTableSet t;
    if (!t.open({"ETATY", "PRAC"})) return;
    auto g = gather_transfers(*t.get("ETATY"), *t.get("PRAC"), company(), Month(shell::working_month_number()));
    if (!g.ok()) return report(g.error());
    // Two different empty cases: no card at all in the month, and cards of which none gave a
    // transfer row. Past this point `rows` has at least one element, which the uses of rows[keep]
    // below rely on.
    if (!g->any_card) return shell::KOMUN(" Brak danych ");
    if (g->rows.empty()) return shell::KOMUN(kNoData);
    std::vector<TransferRow> rows = std::move(g->rows);
    const TransferPayer payer = transfer_payer(incometax::ui::company_row());
    const std::string symbol = data::SYMBOL_FIR.get(), year = std::to_string(tax_year());
    const Month month = shell::working_month().month;

    Screen& s = current();
    auto saved = shell::ScopedRegion::whole_screen();
    shell::ScopedColour colour(shell::COLSTD());
    bool by_bank = false;
    // Row 6 is the first line inside the frame, which runs from row 5 to row 21. `row` and `keep`
    // outlive each pass, so after a printout or the help the list comes back with the same person
    // on the same screen line.
    int row = 6;
    size_t keep = 0;
    // Each pass redraws the screen and builds a new list, because the key handled at the end of
    // the pass may have re-sorted `rows`.
    for (;;) {
        s.clear(3, 0, 22, kCols - 1);
        shell::say(3, 0, "                LISTA PRZELEWÓW WYPŁAT NA KONTA PRACOWNIKÓW");
        shell::say(4, 0, PADC("[L]-drukowanie przelewów   [Z]-drukowanie zbiorówki   [F3]-zmiana sortu", kCols));
        shell::say(1, 47, "[F1]-pomoc");
        s.box(5, 0, 21, kCols - 1, kBoxSingle);
        // The widths 34, 25, 8 and 8 with three dividers make 78, the columns 1 to 78 of the list.
        // The row text below uses the same widths; change both together.
        shell::say(5, 1,
                   PADC("Nazwisko i imiona", 34, U'─') + "┬" + PADC("Numer konta", 25, U'─') + "┬" +
                       PADC("wypłata", 8, U'─') + "┬" + PADC("przelew", 8, U'─'));
        // The string lists key codes in decimal, such as 76 and 108 for "L" and "l". A new key
        // handled after browse() needs its code here too. The row function reads `rows` by
        // reference, so they may be sorted only once browsing has ended.
        IndexList list(rows.size(), 6, 1, 20, 78, "27,13,-2,90,122,76,108,28", [&](size_t i) {
            const TransferRow& r = rows[i];
            return PADR(r.names(), 34) + "│" + PADR(r.NRKONTA, 25) + "│" + shell::screen_amount(r.DO_WYPLATY, 8) + "│" +
                   shell::screen_amount(r.PRZEL_NAKO, 8);
        });
        // The bank has no column in the table, so the highlighted person's bank is shown on row 22
        // under the frame.
        list.list().PROC_SPE = [&] {
            s.clear(22, 0, 22, kCols - 1);
            shell::say(22, 0, " Bank pracownika:");
            if (!list.empty()) s.say(22, 17, rows[list.index()].BANK, Attr(kWhite, s.standard().bg()));
        };
        list.go_to(keep);
        row = list.browse(row);
        const int key = s.last_key();
        if (row < 0 || key == K_ESC) break;
        // Taken only after the exit test, so the index belongs to a row the user really chose.
        keep = list.index();
        if (key == K_ENTER) {
            print_text("PRZELLIS", 95, false, PRZELLIS_L(rows, symbol, month, year, DOS_C(CODE())));
        } else if (key == K_F3) {
            // This must be a copy: sorting moves the rows, and a reference would then show whoever
            // landed in that place.
            const TransferRow current_row = rows[keep];
            by_bank = !by_bank;
            sort_transfers(rows, by_bank);
            // Finds the highlighted person again after the sort by names and account number. There
            // is no early exit, so of two rows alike in both the later one is highlighted.
            for (size_t i = 0; i < rows.size(); ++i)
                if (rows[i].names() == current_row.names() && rows[i].NRKONTA == current_row.NRKONTA) keep = i;
        } else if (key == 'Z' || key == 'z') {
            // The summary covers only the rows with the bank code of the highlighted person.
            print_text("PRZELLIS", 95, false, PRZELLIS_Z(rows_of_bank(rows, rows[keep].bank_code()), payer));
        } else if (key == 'L' || key == 'l') {
            orders(rows, keep, payer);
        } else if (key == K_F1) {
            show_help();
        }
    }
}

}  // namespace tvx::payroll::ui
