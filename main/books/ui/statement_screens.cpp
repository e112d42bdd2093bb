// The questions of the statements with contractors (OBROTY, KULMAR2), of
// the correction reports (ROZRTAB, ROZRVAT) and the payment-tracking
// defaults of the company (ROZRUSTF).
#include "base/helpers.h"
#include "base/xbase.h"
#include "books/settlements.h"
#include "books/statements.h"
#include "books/ui/books_ui.h"
#include "books/ui/contractor_fields.h"
#include "books/ui/screen_common.h"
#include "data/company.h"
#include "data/settings_vars.h"
#include "print/graphic_report.h"
#include "screen/get.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/messages.h"
#include "shell/screen_guards.h"
#include "shell/table_access.h"

namespace tvx::books::ui {
namespace {

using namespace screen;

constexpr std::string_view kNoRows = " Brak dokumentow rozrachunkowych dla tej firmy ";

// Takes exactly one letter after trimming, in either case, so a blank or empty field is refused
// along with a wrong letter.
bool one_of(Get& g, std::string_view letters) {
    const std::string v = UPPER(ALLTRIM(g.value().text()));
    return v.size() == 1 && letters.find(v[0]) != std::string_view::npos;
}

// Text that does not start with a number gives 0 here, which OBROTY replaces with today's year.
int tax_year() { return static_cast<int>(VAL(data::PARAM_ROK.get()).to_int()); }

// False after the notice when the company has no settlements row.
bool company_has_rows(ledger::Books& books) {
    auto any = has_rows(books);
    if (!any.ok()) {
        refuse(any.error());
        return false;
    }
    // Both a failed query and an empty result have told the user by the time false is returned, so
    // callers just leave.
    if (!*any) shell::KOMUN(kNoRows);
    return *any;
}

// A letter field whose meaning stands after it.
Get& meaning_field(GetList& gets, int row, int col, Value& v, std::string_view letters, std::string_view tip,
                   std::function<std::string(char)> meaning) {
    // Both lambdas run later, inside the read. The tip is copied into its own string, but letters
    // stays a view, so it must point at text that outlives the read, as the literals passed by
    // OBROTY do.
    return gets.add(row, col, v, "!")
        .when([tip = std::string(tip)](Get&) {
            hint(tip);
            return true;
        })
        .valid([letters, meaning = std::move(meaning), row, col](Get& g) {
            // This check comes first because the meaning is looked up from character [0], which an
            // empty value would not have.
            if (!one_of(g, letters)) return false;
            hint("");
            // Padding to 30 columns wipes the previous meaning: "kontrahenta" is shorter than
            // "rodzaju rejestru" and would leave its tail on the screen.
            say(row, col + 2, PADR(meaning(UPPER(g.value().text())[0]), 30));
            return true;
        });
}

}  // namespace

// ---- OBROTY -----------------------------------------------------------------

void OBROTY(int kind, bool text_form) {
    // The text form asks only for the dates and the filter, so its box ends two rows higher than
    // the graphic one.
    const Box box(7, 8, text_form ? 12 : 14, 71,
                  kind == 1 ? "OBROTY Z KONTRAHENTEM (dla NIP)" : "OBROTY Z KONTRAHENTEM (dla nazw)");
    const int c = 10, f = 32;
    const int year = tax_year() > 0 ? tax_year() : Date::today().year();
    const Date today = Date::today();
    Value from(*Date::from_ymd(year, 1, 1));
    // On 2024-05-15 a tax year of 2023 proposes 2023-01-01 to 2023-12-31, while 2024 proposes
    // 2024-01-01 to 2024-05-31. The month's end is computed, so February needs no case of its own.
    Value to(year < today.year() ? *Date::from_ymd(year, 12, 31)
                                 : Date::from_ymd(year, today.month(), 1)->end_of_month());
    Value filter(PADR("", 100)), grouping(std::string("K")), extent(std::string("P"));
    say(8, c, "Od dnia");
    say(9, c, "Do dnia");
    say(10, c, kind == 1 ? "Dla nr NIP" : "Dla nazwy kontrahenta");
    GetList gets;
    gets.add(8, f, from, "");
    gets.add(9, f, to, "");
    // The value is 100 characters long but scrolls within 35 columns, in capitals.
    gets.add(10, f, filter, "@!S35");
    if (!text_form) {
        say(11, c, "Grupu według");
        say(12, c, "Rodzaj wydruku");
        meaning_field(gets, 11, f, grouping, "RK", "R - rodzaju rejestru      K - kontrahenta",
                      [](char ch) { return ch == 'R' ? "rodzaju rejestru" : "kontrahenta"; });
        meaning_field(gets, 12, f, extent, "PR", "P - podstawowy      R - rozszerzony",
                      [](char ch) { return ch == 'P' ? "podstawowy" : "rozszerzony"; });
    }
    // The outcome is kept first, then the hint line is cleared on both ways out, since Esc in a
    // letter field can leave its tip standing.
    const bool escaped = shell::READ_(gets).escaped;
    hint("");
    if (escaped) return;
    TurnoverRequest rq;
    rq.kind = kind == 1 ? TurnoverKind::ByNip : TurnoverKind::ByName;
    rq.filter = ALLTRIM(filter.text());
    rq.from = from.date();
    rq.to = to.date();
    // The text form never asks for the grouping, which still holds its initial "K", so it has to
    // be forced to the register kind here.
    const bool by_kind = text_form || UPPER(grouping.text()) == "R";
    rq.grouping = by_kind ? Grouping::Kind : Grouping::Contractor;
    const auto company = current_company();
    ScreenBooks books;
    shell::CZEKAJ();
    // Without a readable company row the statement is still made, with an empty name and NIP.
    auto data = OBROTY_DANE(*books, rq, company ? company->name : "", company ? company->nip : "");
    hint("");
    if (!data.ok()) return refuse(data.error());
    if (text_form) {
        print_text("OBROTY", 121, true, [&](int) -> Result<std::vector<std::string>> {
            // No items gives print_text an empty list of lines instead of a statement with
            // headings and nothing under them.
            if (data->get("pozycje").list().empty()) return std::vector<std::string>{};
            return OBROTY_TEKST(*data);
        });
        return;
    }
    const bool extended = UPPER(extent.text()) == "R";
    // The letters pick one of four forms: grouping "K" with extent "P" gives obrotygk.frf, "K"
    // with "R" gives obrotygkr.frf, and "R" with "R" gives obrotygrr.frf.
    const std::string name = std::string("frf/obrotyg") + (by_kind ? "r" : "k") + (extended ? "r" : "") + ".frf";
    print_graphic(name, *data);
}

// ---- KULMAR2 ----------------------------------------------------------------

void KULMAR2() {
    ScreenBooks books;
    // Checked before the box is drawn, so a company with nothing to settle is not asked for
    // criteria.
    if (!company_has_rows(*books)) return;
    const Box box(7, 6, 14, 73, "WPROWADZ KRYTERIA DO TWORZENIA WYDRUKU");
    const int c = 8, f = 24;
    say(8, c, "Kontrahent NIP:");
    say(9, c, "szukaj nazwy..:");
    say(10, c + 2, "(pozostaw NIP i nazwe puste jezeli wszyscy kontrahenci)");
    say(11, c, "Niezaplacone/Zaplacone/Wszystko ?");
    say(12, c, "Zakupy/Sprzedaz/Wszystko ?");
    ContractorFields who("", "");
    Value paid(std::string("N")), side(std::string("S"));
    GetList gets;
    // The contractor's fields join the same list ahead of the two letters, so one read covers them
    // all and one Esc abandons them all.
    who.add(*books, gets, 8, f, 13, 13);
    gets.add(11, c + 35, paid, "!").valid([](Get& g) { return one_of(g, "NZW"); });
    gets.add(12, c + 35, side, "!").valid([](Get& g) { return one_of(g, "ZSW"); });
    if (shell::READ_(gets).escaped) return;
    UnpaidCriteria criteria;
    criteria.nip = ALLTRIM(who.nip.text());
    const std::string p = UPPER(paid.text()), k = UPPER(side.text());
    // "Z" means paid in the first field but purchases in the second. The validators let through
    // only the listed letters, so the last branches stand for "N" and "S".
    criteria.paid = p == "Z" ? PaidFilter::Paid : p == "W" ? PaidFilter::Both : PaidFilter::Unpaid;
    criteria.side = k == "Z" ? SideFilter::Purchases : k == "W" ? SideFilter::Both : SideFilter::Sales;
    const auto company = current_company();
    const ReportHeader header = company ? company->header() : ReportHeader{"", CODE(), Date::today()};
    // The documents are fetched once, before printing; the lambda only lays them out for the page
    // length it is given, and a failed query is reported before any printout starts.
    auto documents = unpaid_documents(*books, criteria);
    if (!documents.ok()) return refuse(documents.error());
    print_text("KULMAR2", 129, false, [&](int lines_per_page) -> Result<std::vector<std::string>> {
        return unpaid_statement(*documents, criteria, header, lines_per_page);
    });
}

// ---- ROZRTAB and ROZRVAT -------------------------------------------------------

void correction_report_screen(CorrectionKind kind) {
    ScreenBooks books;
    // Declared outside the block below, because the date is needed after the box has gone.
    Value asked(Date::today());
    {
        // The block ends the box's life, so the screen under it is back before a notice, an error
        // or the printout appears.
        const Box box(9, 20, 11, 59, "NA JAKI DZIEN OBLICZAC");
        say(10, 22, "Data korekt...:");
        GetList gets;
        gets.add(10, 38, asked, "");
        if (shell::READ_(gets).escaped) return;
    }
    if (!company_has_rows(*books)) return;
    auto rows = company_rows(*books);
    if (!rows.ok()) return refuse(rows.error());
    // The lines are worked out once for the chosen day; the same day goes into the report below,
    // so the two must stay in step.
    const auto lines = correction_lines(*rows, kind, CorrectionParams::from_settings(), asked.date());
    const auto company = current_company();
    const ReportHeader header = company ? company->header() : ReportHeader{"", CODE(), Date::today()};
    print_text(kind == CorrectionKind::Costs ? "ROZRTAB" : "ROZRVAT", 124, false,
               [&](int lines_per_page) -> Result<std::vector<std::string>> {
                   return correction_report(lines, kind, asked.date(), header, lines_per_page);
               });
}

// ---- ROZRUSTF ----------------------------------------------------------------

namespace {

constexpr int kTrackingCol = 66;
constexpr int kTrackingRows[] = {11, 13, 15, 17};

// The three texts have equal width, so each fully covers the one before it. Whatever is neither
// "T" nor "N" reads as "ask".
std::string tracking_text(std::string_view letter) {
    if (letter == "T") return "Tak          ";
    if (letter == "N") return "Nie          ";
    return "Pytaj przy wp";
}

// SAY_ROZRUS: the four defaults.
void SAY_ROZRUS(const Tracking& t) {
    Screen& s = current();
    // This order is tied to kTrackingRows, to the captions in ROZRUSTF and to its v array; a
    // change in one place must be made in all.
    const std::string* values[] = {&t.ledger, &t.sales, &t.purchases, &t.invoices};
    for (int i = 0; i < 4; ++i) s.say(kTrackingRows[i], kTrackingCol, tracking_text(*values[i]), s.enhanced());
}

}  // namespace

void ROZRUSTF() {
    ScreenBooks books;
    // The record number is taken once, so every later read, lock and write concerns the company
    // the screen was opened for.
    const uint32_t company = data::current_recno();
    auto tracking = read_tracking(*books, company);
    if (!tracking.ok()) return refuse(tracking.error());
    Screen& s = current();
    auto saved = shell::ScopedRegion::whole_screen();
    shell::ScopedColour old(shell::COLSTD());
    s.clear(1, 0, 24, kCols - 1);
    say(1, 47, "[F1]-pomoc");
    center(3, "SLEDZENIE ZAPLAT");
    center(5, "Ustaw kontrolę zapłat tylko dla zwykłych przypadków w firmie:");
    center(6, "niepotrzebne śledzenie zapłat to dodatkowa praca przy księgowaniu");
    center(7, "i wolniejsze działanie programu.");
    static constexpr std::string_view kCaptions[] = {
        "Podczas księgowania do KSIĘGI", "Podczas księgowania do REJ.SPRZEDAŻY", "Podczas księgowania do REJ.ZAKUPÓW",
        "Podczas wystawiania FAKTUR"};
    for (int i = 0; i < 4; ++i) {
        say(kTrackingRows[i], 2, kCaptions[i]);
        say(kTrackingRows[i], 42, "domyślnie kontrolować.:");
    }
    SAY_ROZRUS(*tracking);
    for (;;) {
        const int key = s.read_key();
        if (key == K_ESC) break;
        if (key == K_F1) {
            shell::WYSWIETLPOMOC({"[M].....................modyfikacja", "[Esc]...................wyjście"});
            continue;
        }
        if (key != 'M' && key != 'm') continue;
        // The lock applies to the row the table stands on, hence the move to the company first. If
        // the table, the move or the lock fails, the loop goes back to waiting for a key.
        auto firma = (*books).table("FIRMA");
        if (!firma.ok() || !(*firma)->go_to(company).ok()) continue;
        shell::EditLock lock(**firma);
        if (!lock.held()) continue;
        // Read again under the lock, so that editing starts from what is stored now and not from
        // what was read when the screen opened. The lock is held until this pass of the loop ends,
        // after the write.
        auto stored = read_tracking(*books, company);
        if (!stored.ok()) {
            refuse(stored.error());
            continue;
        }
        caption("M O D Y F I K A C J A");
        Value v[4] = {Value(stored->ledger), Value(stored->sales), Value(stored->purchases), Value(stored->invoices)};
        GetList gets;
        for (int i = 0; i < 4; ++i) {
            const int row = kTrackingRows[i];
            // WROZRJAK / VROZRJAK: the hint, then "T", "N" or a blank.
            gets.add(row, kTrackingCol, v[i], "!")
                .when([](Get&) {
                    hint("Wpisz: T-kontroluj stan zapłat, N-nie kontroluj stanu zapłat, Spacja-pytaj");
                    return true;
                })
                .valid([row](Get& g) {
                    const std::string x = UPPER(g.value().text());
                    // A blank or an empty value is a valid answer here, meaning "ask", which is
                    // why one_of does not serve.
                    if (x != "T" && x != "N" && x != " " && !x.empty()) return false;
                    Screen& sc = current();
                    sc.say(row, kTrackingCol, tracking_text(x == "T" || x == "N" ? x : " "), sc.enhanced());
                    return true;
                });
        }
        const bool escaped = shell::READ_(gets).escaped;
        hint("");
        caption("");
        if (!escaped) {
            // Only "T", "N" or a single blank reaches the table; an empty value becomes the blank.
            auto one = [](const Value& x) {
                const std::string t = UPPER(x.text());
                return t == "T" || t == "N" ? t : std::string(" ");
            };
            const Tracking t{one(v[0]), one(v[1]), one(v[2]), one(v[3])};
            if (Status st = write_tracking(*books, company, t); !st.ok()) refuse(st.error());
            else *tracking = t;
        }
        SAY_ROZRUS(*tracking);
    }
    old.restore();
    saved.restore();
    // Leaves Esc as the last key once the colour and the whole screen have been put back.
    s.set_last_key(K_ESC);
}

}  // namespace tvx::books::ui
