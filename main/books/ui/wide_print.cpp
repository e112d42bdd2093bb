// The wide text printouts: the register members, the ledger (RIZUZI13) and
// the invoices by contractor (SPIGIEL).  On the printer they print in two
// halves, columns 1-130 and the rest, the right half on fresh paper with
// its pages numbered from 1; in the viewer and in a file one pass of the
// whole width.
#include "base/helpers.h"
#include "base/xbase.h"
#include "books/report_text.h"
#include "books/text_registers.h"
#include "books/ui/books_ui.h"
#include "books/ui/screen_common.h"
#include "data/company.h"
#include "data/folder.h"
#include "data/settings_vars.h"
#include "print/drukuj.h"
#include "print/printer_codes.h"
#include "print/profiles.h"
#include "print/text_print.h"
#include "screen/get.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "shell/menu.h"
#include "shell/messages.h"
#include "shell/routine_registry.h"
#include "shell/screen_guards.h"
#include "shell/table_access.h"
#include "shell/working_month.h"
#include "vat/vat_rates.h"

namespace tvx::books::ui {
namespace {

using namespace screen;
using WideLines = std::function<Result<std::vector<std::string>>(int lines_per_page)>;

constexpr std::string_view kRightRegister =
    " Teraz bedzie drukowana prawa czesc rejestru - zmien papier i nacisnij [Enter] ";
constexpr std::string_view kRightLedger =
    " Teraz będzie drukowana prawa część księgi - zmień papier i naciśnij [Enter] ";

// Row 24: both halves, the left or the right one; 0 after Esc.
int choose_halves() {
    Screen& s = current();
    shell::ScopedRegion under(24, 0, 24, kCols - 1);
    s.clear(24, 0, 24, kCols - 1);
    // MENU's result is passed straight to print_wide, which tests it by number: 1 prints both
    // halves, 2 only the left, 3 only the right. Reordering the buttons changes what gets printed.
    const int c = shell::MENU({{24, 18, "[ Wszystkie ]"}, {24, 34, "[ Lewe ]"}, {24, 46, "[ Prawe ]"}}, 1);
    return c;
}

// With ask_halves off there is no question and print_wide makes one pass of the full width even on
// the printer. right_question is shown only between the two halves of a full printout.
struct WideOptions {
    int papsz = 1;
    bool page_numbers = false;
    bool ask_halves = true;
    std::string_view right_question = kRightRegister;
};

// Calls make once as a trial and then again for each pass, because the page length to lay out for
// is read from DRUK_2 after the start marker. The make function must therefore give the same
// content every time it is called.
void print_wide(const WideMember& m, const WideLines& make, const WideOptions& w) {
    // The 60 serves only this trial, whose lines are thrown away. It brings out an error or an
    // empty report before the user is asked about halves or a print begins.
    auto probe = make(60);
    if (!probe.ok()) return refuse(probe.error());
    if (probe->empty()) {
        shell::KOM(3, 0, kNoData);
        return;
    }
    const int halves = w.ask_halves ? choose_halves() : 1;
    if (halves == 0) return;
    print::ReportVars v;
    // The window starts as the whole width, and this is what the viewer and a file keep. Only the
    // printer branch in the loop narrows it.
    v.LEWA = 1;
    v.PRAWA = m.width;
    v.SZEROKOSC = m.width;
    v.STRONA = w.page_numbers;
    v.PAPSZ = w.papsz;
    v.CZY_MON = true;
    v.CZY_CLOSE = true;
    print::PrintState& ps = print::print_state();
    ps.CZESC = 0;
    const Status st = print::print_block([&]() -> Status {
        // The start marker has to go first: the output target, the buffer length and DRUK_2 are
        // all read after it.
        TRYV(print::MON_DRK(v, std::string(print::kStartMarker) + m.routine));
        // Halves only on the printer, and only for a member that asks.
        const bool printer = ps.MON_DRK == print::kPrinter && w.ask_halves;
        // The length just after the start marker. If the buffer is longer than this when the right
        // half begins, it still holds lines of the left half and needs a page eject.
        const size_t start_size = ps.BUFORDRUKU.size();
        // Traced on the printer, choice 1 gives halves 1 to 2, choice 2 gives 1 to 1 and choice 3
        // gives 2 to 2. Off the printer both bounds are 1, so there is a single pass whatever was
        // chosen.
        const int first = printer && halves == 3 ? 2 : 1;
        const int last = printer && halves != 2 ? 2 : 1;
        for (int half = first; half <= last; ++half) {
            if (printer) {
                ps.CZESC = half;
                // For a member 200 columns wide the left half is columns 1-130 and the right half
                // 131-200. The same lines go to MON_DRK both times and only this window differs.
                v.LEWA = half == 1 ? 1 : 131;
                v.PRAWA = half == 1 ? 130 : m.width;
                // Only a right half that follows the left one needs the eject and the change of
                // paper. With the right half alone, first is 2 and this block is skipped.
                if (half == 2 && first == 1) {
                    // The right half starts on a page of its own.
                    if (ps.BUFORDRUKU.size() > start_size) ps.BUFORDRUKU += print::KOD_EJECT;
                    if (print::splits_pages(print::profile_in_use())) {
                        // The left half is handed over before the question appears, and the buffer
                        // is then emptied so that the same text is not sent again with the right
                        // half.
                        TRYV(print::DRUKUJNOWY(ps.BUFORDRUKU, 1, print::profile_in_use()));
                        ps.BUFORDRUKU.clear();
                    }
                    // The right half begins like a new printout: the start codes go into the
                    // buffer again and the row counter is set from the page length instead of
                    // carrying on from the left half.
                    ps.BUFORDRUKU += ps.KODSTARTDRUKU;
                    ps.WIERSZ = print::DRUK_2.get_int();
                    (void)shell::ENTESC(w.right_question);
                    shell::CZEKAJ();
                }
            }
            // The lines are built afresh for each half, so whatever page numbering make puts into
            // them begins again with the right half.
            auto lines = make(static_cast<int>(print::DRUK_2.get_int()));
            if (!lines.ok()) return std::move(lines).error();
            // The first line that fails ends the whole block without the end marker, and the error
            // is reported after print_block returns.
            for (const std::string& l : *lines) TRYV(print::MON_DRK(v, l));
        }
        return print::MON_DRK(v, print::kEndMarker);
    });
    // CZESC is shared print state, so it is put back to 0 after a failure as well as a success.
    // Otherwise a later printout would start with this one's half still set.
    ps.CZESC = 0;
    if (!st.ok()) refuse(st.error());
}

// Gathers the heading data shared by the registers and the ledger. An empty catalogue name, as the
// ledger passes, skips the search for a register description.
Result<WideHeader> wide_header(ledger::Books& books, Month month, std::string_view catalogue, std::string_view symbol) {
    const RegisterHeader rh = TRY(register_header(books, data::current_recno(), month, data::PARAM_ROK.get(), CODE()));
    WideHeader h;
    h.symbol = ALLTRIM(symbol);
    h.company = rh.company;
    h.user_label = rh.user_label;
    h.month = month;
    h.year = rh.year;
    h.structure = rh.structure;
    if (!catalogue.empty()) {
        // A blank symbol or "**" stands for all registers together and has no catalogue row to
        // look up.
        if (h.symbol == "**" || h.symbol.empty()) {
            h.description = "WSZYSTKIE REJESTRY RAZEM";
        } else {
            dbf::Table* t = TRY(books.table(catalogue));
            TRYV(t->set_order(1));
            // The key is "+", the company's identifier and the symbol padded to two characters, so
            // "A" is sought as "A ". A symbol that is not found leaves the description empty and
            // the printout goes on.
            TRYV(t->seek("+" + books.context().IDENT_FIR + PADR(h.symbol, 2)));
            if (t->found()) h.description = ALLTRIM(t->text("OPIS"));
        }
    }
    const int year = static_cast<int>(VAL(h.year).to_int());
    // The rates are those of the first day of the month: year 2013 and month 4 give 1 April 2013.
    // A year that does not read as a positive number becomes 2000, and a month without a number
    // becomes January. SPRAWDZVAT has to run before the VAT_ variables are read.
    if (auto d = Date::from_ymd(year > 0 ? year : 2000, month.number_or(1), 1)) {
        (void)vat::SPRAWDZVAT(*d);
        h.rates = {static_cast<int>(vat::VAT_A.get_int()), static_cast<int>(vat::VAT_B.get_int()),
                   static_cast<int>(vat::VAT_C.get_int()), static_cast<int>(vat::VAT_D.get_int())};
    }
    return h;
}

}  // namespace

void text_register(int item, const Record& data, const RegisterOptions& o, Month month) {
    ScreenBooks books;
    // Items 5 and 6 take their description from the sales catalogue KAT_SPR, the other items from
    // the purchase catalogue KAT_ZAK.
    const bool sales = item == 5 || item == 6;
    auto header = wide_header(*books, month, sales ? "KAT_SPR" : "KAT_ZAK", o.I);
    if (!header.ok()) return refuse(header.error());
    print_wide(
        register_member(item),
        [&](int lines) -> Result<std::vector<std::string>> { return register_lines(item, data, o, *header, lines); },
        WideOptions{});
}

void RIZUZI13() {
    ScreenBooks books;
    auto header = wide_header(*books, shell::working_month().month, "", "");
    if (!header.ok()) return refuse(header.error());
    // The rows are read once here. The repeated calls from print_wide only lay them out again for
    // the page length.
    auto rows = ledger_rows(*books, header->month);
    if (!rows.ok()) return refuse(rows.error());
    WideOptions w;
    w.right_question = kRightLedger;
    print_wide(
        kRIZUZI13, [&](int lines) -> Result<std::vector<std::string>> { return RIZUZI13_lines(*rows, *header, lines); },
        w);
}

void SPIGIEL() {
    const int year = static_cast<int>(VAL(data::PARAM_ROK.get()).to_int());
    const int y = year > 0 ? year : Date::today().year();
    const Date today = Date::today();
    // Today's day in the tax year, kept inside its month (29 February of a
    // year without it is the 28th).
    const int day = std::min(today.day(), Date::days_in_month(y, today.month()));
    // The form opens on the range from 1 January to today's day in the tax year, and from a blank
    // name to forty Zs. On 10 May 2024 with tax year 2023 it proposes 1 January to 10 May 2023.
    Value from(*Date::from_ymd(y, 1, 1)), to(*Date::from_ymd(y, today.month(), day)), first(PADR("", 40)),
        last(REPLICATE("Z", 40));
    {
        const Box box(8, 10, 14, 69, "FAKTURY Z POZYCJAMI WG KONTRAHENTA");
        say(9, 12, "Od dnia");
        say(10, 12, "Do dnia");
        say(11, 12, "Od kontrahenta");
        say(12, 12, "Do kontrahenta");
        GetList gets;
        gets.add(9, 28, from, "");
        gets.add(10, 28, to, "");
        gets.add(11, 28, first, "@!");
        gets.add(12, 28, last, "@!");
        if (shell::READ_(gets).escaped) return;
    }
    // Trailing blanks are cut from the names, so an untouched first name becomes an empty string.
    InvoiceRange range{from.date(), to.date(), RTRIM(first.text()), RTRIM(last.text())};
    // Both dates must be filled in, in order and inside the tax year y. A bad range ends the
    // function with a message; the form is not shown again.
    if (range.from.empty() || range.to.empty() || range.from > range.to || range.from.year() != y ||
        range.to.year() != y) {
        shell::KOMUN(kBadRange);
        return;
    }
    ScreenBooks books;
    // These lines do not depend on the page length, so they are made once. The function given to
    // print_wide ignores its argument and returns a copy, since it is called for the trial and
    // again for each pass.
    auto lines = SPIGIEL_lines(*books, range, CODE());
    if (!lines.ok()) return refuse(lines.error());
    WideOptions w;
    w.papsz = 2;
    w.page_numbers = true;
    // The choice of halves is offered only when the current profile's szercal is 10. With another
    // value the invoices go out in one pass.
    w.ask_halves = print::profile_in_use().szercal == 10;
    print_wide(
        kSPIGIEL, [&](int) -> Result<std::vector<std::string>> { return *lines; }, w);
}

}  // namespace tvx::books::ui
