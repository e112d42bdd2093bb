// ETATY1: the pay card of one employee: the month list with the month's
// summary, the job data (M), the component menu of a month with its
// windows (every field exit recomputes the card with OBLPL), and the
// absence list NIEOBEC.
#include <algorithm>
#include <functional>
#include <memory>

#include "base/codec.h"
#include "base/helpers.h"
#include "base/xbase.h"
#include "data/company.h"
#include "data/settings_vars.h"
#include "dbf/dbf.h"
#include "incometax/tax_tables.h"
#include "payroll/errors.h"
#include "payroll/pay_card.h"
#include "payroll/persons.h"
#include "payroll/ui/card_internal.h"
#include "payroll/ui/common.h"
#include "payroll/ui/item_window.h"
#include "payroll/ui/payroll_ui.h"
#include "payroll/ui/person_tables.h"
#include "screen/get.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/drawing.h"
#include "shell/list_browser.h"
#include "shell/menu.h"
#include "shell/messages.h"
#include "shell/say.h"
#include "shell/screen_guards.h"
#include "shell/table_access.h"

namespace tvx::payroll::ui {

namespace {

using namespace screen;

// The position of a key in this string gives the month: "1" to "9" are months 1 to 9, then P is
// 10, L is 11 and G is 12. Both the labels of month_item and the key search in run depend on this
// order.
constexpr std::string_view kMonthKeys = "123456789PLG";
constexpr int kListTop = 4, kListLeft = 1;

// The card's figures and codes, shown as computed.
void value_at(int row, int col, std::string_view text, Attr a) { current().write(row, col, text, a); }

// Needs m from 1 to 12, since m - 1 indexes kMonthKeys: month 10 takes index 9 and gives "P - "
// and the month's name.
std::string month_item(int m) { return std::string(1, kMonthKeys[static_cast<size_t>(m - 1)]) + " - " + MIESIAC(m); }

// The month outlives the screen object, so opening the card of another employee starts on the
// month chosen last. Zero means that none has been chosen yet in this run of the program.
int& last_chosen_month() {
    static int month = 0;
    return month;
}

}  // namespace

// ---- the card of one month --------------------------------------------------------

CardScreen::CardScreen(dbf::Table& prac, dbf::Table& etaty, dbf::Table& nieobec)
    : m_prac(prac), m_etaty(etaty), m_nieobec(nieobec) {
    // The person is read once and kept, while run still takes WYKSZTALC straight from m_prac, so
    // the table has to stay on this person's record as long as the screen is up.
    m_person = read_person(prac);
    m_year = tax_year();
    // A failed load is not reported: m_relief stays empty, and context hands over the empty list.
    if (auto relief = incometax::load_relief(shell::data_folder()); relief.ok()) m_relief = std::move(*relief);
}

// Returns 0 when the month has no card. On success it also leaves m_etaty on that card, and the
// callers rely on this when they call read_card straight afterwards.
uint32_t CardScreen::card_recno(int month) {
    (void)m_etaty.set_order(1);
    // The key is "+", the company, the person's ident and the month as two characters, so March is
    // searched as " 3" and not as "3".
    const std::string ident = person_ident(m_person.REC_NO);
    (void)m_etaty.seek("+" + company() + ident + STR(Decimal(month), 2));
    // The result of the seek is dropped, so the record it stopped on is checked here. The end of
    // the table is tested first, before a field is read.
    if (m_etaty.eof() || m_etaty.text("DEL") != "+" || m_etaty.get("IDENT").text() != ident ||
        m_etaty.get("MC").text() != STR(Decimal(month), 2))
        return 0;
    return m_etaty.recno();
}

// The result of from_ymd is dereferenced without a test, so month must be 1 to 12.
Date CardScreen::first_day(int month) const { return *Date::from_ymd(m_year, month, 1); }

// Gathers what OBLPL needs besides the entry itself. The context keeps pointers to stored and to
// m_relief, so both must outlive it. Absences and tax are read again on each call, which is why
// month_menu builds a new context after a change instead of keeping the first one.
Result<CardContext> CardScreen::context(int month, const PayCard& stored) {
    CardContext c;
    c.stored = &stored;
    const auto tax = TRY(pay_tax_on(first_day(month)));
    // A read error has already left through TRY; this is the other case, where the reading
    // succeeded but gave no tax for the first day of the month.
    if (!tax) return no_pay_tax(first_day(month));
    c.tax = *tax;
    c.absences = TRY(read_absences(m_nieobec, company(), person_ident(m_person.REC_NO), month));
    c.relief = &m_relief;
    c.year = m_year;
    c.month = month;
    c.PARAP_LDW = data::PARAP_LDW.get();
    c.PARPK_SP = data::PARPK_SP.get();
    c.person_PPKZS1 = m_person.PPKZS1;
    // The rate is taken as it stands at the moment of the call, so a rate changed with Ctrl-F10
    // reaches OBLPL through the next context built.
    c.STAWKAPODAT21 = m_stawka21;
    return c;
}

// The record is selected before the lock because BLOKADAR gets just the table. The outcome of
// store_card is kept in st so that the lock is released after a failed store as well as after a
// good one.
Status CardScreen::write(uint32_t recno, const PayCard& card) {
    TRYV(m_etaty.go_to(recno));
    TRYV(shell::BLOKADAR(m_etaty));
    const Status st = store_card(m_etaty, card);
    m_etaty.unlock(recno);
    return st;
}

// Draws from the table and not from an entry in memory, so a card has to be written before its new
// figures appear here. The panel is cleared first, so a month without a card leaves it empty.
void CardScreen::draw_summary(int month) {
    Screen& s = current();
    s.clear(3, 21, 22, kCols - 1);
    const uint32_t recno = card_recno(month);
    if (recno == 0) return;
    CardEntry z;
    // read_card fills just the PayCard part of the entry. computed_contributions has to follow
    // before the ZZWAR_ sums are compared with the WAR_ sums below.
    static_cast<PayCard&>(z) = read_card(m_etaty);
    computed_contributions(z);
    const auto absences = read_absences(m_nieobec, company(), person_ident(m_person.REC_NO), month);
    const Attr b = bright();
    auto left = [&](int row, std::string_view label, const Decimal& v, Attr a) {
        shell::say(row, 21, label);
        value_at(row, 40, money(v), a);
    };
    auto right = [&](int row, std::string_view label, const Decimal& v, Attr a) {
        shell::say(row, 51, label);
        value_at(row, 69, money(v), a);
    };
    shell::say(3, 21, PADC(" " + MIESIAC(month) + " " + std::to_string(m_year) + " ", 58, U'─'));
    left(4, "Przychód opodatk..", z.BRUT_ZASAD + z.BRUT_PREMI + z.DOPL_OPOD + z.DOPL_BZUS + z.ZASI_BZUS, b);
    right(4, "III filar (PPE)..", z.WAR_PF3, b);
    shell::say(5, 21, "Nieobecności: ");
    // If the absences can't be read, the line stays blank and the rest of the summary is still
    // drawn.
    value_at(5, 35, absences.ok() ? absence_summary(absences->month) : std::string(), b);
    left(6, "Za czas przepracow", z.PENSJA + z.WAR_PF3, b);
    right(6, "Za chorobowe.....", z.DOP_ZASCHO + z.DOP_ZASC20 + z.DOP_ZAS100, b);
    left(7, "Przychód brutto...", z.BRUT_RAZEM, b);
    right(7, "Koszt uzyskania..", z.KOSZT, b);
    left(8, "Podstawa składek..", z.PENSJA - z.DOPL_BZUS - z.ZASI_BZUS, b);
    // WAR_PSUM is the booked sum and ZZWAR_PSUM the computed one. When they differ, say 300.00
    // booked against 301.20 computed, the figure is shown in the error colour. The employer's sum
    // in row 15 works the same way.
    right(8, "Składki pracown..", z.WAR_PSUM, z.WAR_PSUM == z.ZZWAR_PSUM ? b : error_attr());
    left(9, "Podstawa opodatk..", z.DOCHODPOD, b);
    right(9, "Wpłaty PPK.......", z.PPKZK1 + z.PPKZK2 + z.PPKPK1 + z.PPKPK2, b);
    left(10, "Netto.............", z.NETTO, b);
    right(10, "Podatek+zdrowotne", z.PODATEK + z.WAR_PUZ, b);
    left(11, "Zasiłek rodzinny..", z.ZASIL_RODZ, b);
    right(11, "Zasiłek pielęgn..", z.ZASIL_PIEL, b);
    left(12, "Dopłaty-potrącenia", z.DOPL_NIEOP - z.ODL_NIEOP, b);
    left(13, "DO WYPŁATY........", z.DO_WYPLATY, b);
    left(14, "w tym przelew.....", z.PRZEL_NAKO, b);
    // Cash is not read from a field but derived: with 5000.00 to pay and 3000.00 by transfer the
    // line shows 2000.00.
    right(14, "gotówką..........", z.DO_WYPLATY - z.PRZEL_NAKO, b);
    left(15, "Składki pracodawcy", z.WAR_FSUM, z.WAR_FSUM == z.ZZWAR_FSUM ? b : error_attr());
    shell::say(15, 51, "stawka:");
    value_at(15, 69, STR(z.STAW_FSUM, 9, 2) + "%", b);
    left(16, "Wypłaty z ZUS.....", z.ZUS_ZASCHO, b);
    right(16, "w tym zdrow.,pod.", z.ZUS_RKCH + z.ZUS_PODAT, b);
    shell::say(17, 21, "Uwagi: ");
    // Cut to 51 characters so that the text, starting in column 28, ends in column 78 like the
    // heading of the panel.
    value_at(17, 28, LEFT(z.UWAGI, 51), b);
}

// ---- windows of the component menu ------------------------------------------------

namespace {

constexpr const char* kAmount = "99999.99";
constexpr const char* kRate = "99.99";
constexpr const char* kDays = "99";

// The place in this list, counted from 1, is the number edit_item switches on: "9" is 9, "A" is 10
// and "E" is 14. Moving or inserting an entry means renumbering the cases there and the test for
// item 2 in month_menu.
const char* kItems[] = {"1 - Przychody opodatkowane",  "2 - Nieobecności w pracy",
                        "3 - Za dni przepracowane",    "4 - Za chorobowe(do 33dni)",
                        "5 - Koszt uzyskania",         "6 - Składki na ubezpieczen.",
                        "7 - Pracownicze plany kapit", "8 - Podatek+Ubezp.Zdrowotne",
                        "9 - Zasiłki z ZUS",           "A - Dopł.i potrąc.po opodat",
                        "B - Składki na ZUS",          "C - Wypłaty z ZUS",
                        "D - III filar (PPE)",         "E - w tym przelew"};

using Recompute = std::function<void()>;

// An amount shown in a window as it stands after each recompute.
std::function<std::string()> shown_money(const Decimal& v) {
    // The lambda keeps a reference, which is how the window shows the new figure after a
    // recompute. The argument must therefore be a field that outlives the window; a temporary such
    // as a difference of two fields would dangle.
    return [&v] { return money(v); };
}

// The taxable income of the month.
bool taxable_income(CardEntry& z, const Recompute& recompute) {
    Window w(6, 24, 13, 62, "Przychody opodatkowane");
    // An empty refusal text accepts the value, so zero passes and -0.01 is refused with
    // kNegativeBasePay.
    w.field({.label = "Zasadnicza",
             .number = &z.BRUT_ZASAD,
             .picture = kAmount,
             .refusal = [](const Decimal& v) { return v < Decimal(0) ? std::string(kNegativeBasePay) : ""; },
             .row = 7,
             .col = 50});
    w.field({.label = "Premia", .number = &z.BRUT_PREMI, .picture = kAmount, .row = 8, .col = 50});
    w.field({.label = "Inne dodatki", .number = &z.DOPL_OPOD, .picture = kAmount, .row = 9, .col = 50});
    w.field({.label = "Inne bez ZUS", .number = &z.DOPL_BZUS, .picture = kAmount, .row = 10, .col = 50});
    w.field({.label = "Zasiłki bez ZUS", .number = &z.ZASI_BZUS, .picture = kAmount, .row = 11, .col = 50});
    w.label(12, 26, "Razem brutto");
    // The total can't be typed: it is read from z again after recompute has run, so it follows the
    // five amounts above it.
    w.shown({12, 48, shown_money(z.BRUT_RAZEM)});
    return w.run(recompute);
}

// The pay for the days worked: the deductions for sick leave and unpaid leave.
bool days_worked(CardEntry& z, const Recompute& recompute) {
    Window w(6, 20, 14, 70, "Za dni przepracowane");
    w.field({.label = "Potrącenie za okres choroby", .number = &z.ODL_CHOROB, .picture = kAmount, .row = 7, .col = 58});
    w.field({.label = "Dni robocze w miesiącu", .number = &z.IL_DNI_ROB, .picture = kDays, .row = 8, .col = 64});
    w.field({.label = "Dni urlopu bezpłatnego", .number = &z.DNI_BEZPL, .picture = kDays, .row = 9, .col = 64});
    w.label(10, 22, "Dni nieobecności płatnej");
    // Shown through its own lambda because a count of days needs STR with width 2 and not the
    // money format. The reference to z keeps it current after each recompute.
    w.shown({10, 64, [&z] { return STR(z.DNI_CHOROB, 2); }});
    w.label(11, 22, "Stawka za dzień urlopu bezpł.");
    w.shown({11, 56, shown_money(z.STA_BEZPL)});
    w.label(12, 22, "Potrącenie za urlop bezpłatny");
    w.shown({12, 56, shown_money(z.ODL_BEZPL)});
    return w.run(recompute);
}

// The sick pay of up to 33 days, from the pay of the reference period.
bool sick_pay(CardEntry& z, const Recompute& recompute) {
    // A zero percentage is replaced by the PARAP_CHO setting before the window is built, so the
    // field opens with it. The change is made in z itself and goes on to the recompute and write
    // in month_menu even if nothing is typed.
    if (z.PRO_ZASCHO.is_zero()) z.PRO_ZASCHO = data::PARAP_CHO.get();
    Window w(5, 14, 18, 76, "Za chorobowe(do 33dni)");
    w.field(
        {.label = "Wynagrodzenie okresu odniesienia", .number = &z.BRUTTO6, .picture = kAmount, .row = 6, .col = 52});
    w.field({.label = "Liczba miesięcy", .number = &z.IL_MIE6, .picture = kDays, .row = 7, .col = 58});
    w.label(9, 16, "       %   dni    stawka    kwota");
    w.field({.label = "I", .number = &z.PRO_ZASCHO, .picture = kDays, .row = 10, .col = 23});
    // The days have no label of their own because they stand in the same row as the percentage,
    // under the column headings of row 9.
    w.field({.number = &z.DNI_ZASCHO, .picture = kDays, .row = 10, .col = 29});
    w.shown({10, 33, shown_money(z.STA_ZASCHO)});
    w.shown({10, 44, shown_money(z.DOP_ZASCHO)});
    w.field({.label = "II", .number = &z.PRO_ZASC20, .picture = kDays, .row = 11, .col = 23});
    w.field({.number = &z.DNI_ZASC20, .picture = kDays, .row = 11, .col = 29});
    w.shown({11, 33, shown_money(z.STA_ZASC20)});
    w.shown({11, 44, shown_money(z.DOP_ZASC20)});
    w.label(12, 16, "100%");
    w.shown({12, 29, [&z] { return STR(z.DNI_ZAS100, 2); }});
    w.shown({12, 33, shown_money(z.STA_ZAS100)});
    w.shown({12, 44, shown_money(z.DOP_ZAS100)});
    return w.run(recompute);
}

// The cost of earning the income.
bool cost_of_earning(CardEntry& z, const Recompute& recompute) {
    Window w(8, 24, 10, 62, "Koszt uzyskania");
    w.field({.label = "Koszt uzyskania", .number = &z.KOSZT, .picture = kAmount, .row = 9, .col = 50});
    return w.run(recompute);
}

// The social contributions at the employee's cost (item 6) or at the employer's (item 11).
bool contributions(CardEntry& z, bool employee, const Recompute& recompute) {
    // The bottom row follows the number of contribution lines: three for the employee end the
    // window at row 13, five for the employer at row 15. Another line needs a lower bottom.
    Window w(5, 14, employee ? 13 : 15, 70, employee ? "Składki na ubezpieczen." : "Składki na ZUS");
    w.label(6, 16, "                 %stawki   oblicz.   księgow");
    std::vector<ContributionLine> lines;
    if (employee) {
        // Each line holds pointers into z: the rate, the computed amount and the booked amount, in
        // the order of the column headings. The booked ones are what the summary compares with the
        // computed ones.
        lines = {{"Emerytalne", &z.STAW_PUE, &z.ZZWAR_PUE, &z.WAR_PUE},
                 {"Rentowe", &z.STAW_PUR, &z.ZZWAR_PUR, &z.WAR_PUR},
                 {"Chorobowe", &z.STAW_PUC, &z.ZZWAR_PUC, &z.WAR_PUC}};
    } else {
        lines = {{"Emerytalne", &z.STAW_FUE, &z.ZZWAR_FUE, &z.WAR_FUE},
                 {"Rentowe", &z.STAW_FUR, &z.ZZWAR_FUR, &z.WAR_FUR},
                 {"Wypadkowe", &z.STAW_FUW, &z.ZZWAR_FUW, &z.WAR_FUW},
                 {"Fundusz Pracy", &z.STAW_FFP, &z.ZZWAR_FFP, &z.WAR_FFP},
                 {"Fundusz GŚP", &z.STAW_FFG, &z.ZZWAR_FFG, &z.WAR_FFG}};
    }
    // The returned row is where the totals go, so they follow the lines when the lists above grow
    // or shrink.
    const int row = add_contribution_lines(w, 7, {16, 34, 40, 0, 52, kRate, kAmount, ""}, lines);
    if (employee) {
        w.shown({row, 33, [&z] { return STR(z.STAW_PSUM, 6, 2); }});
        w.shown({row, 40, shown_money(z.ZZWAR_PSUM)});
        w.shown({row, 50, shown_money(z.WAR_PSUM)});
    } else {
        w.shown({row, 33, [&z] { return STR(z.STAW_FSUM, 6, 2); }});
        w.shown({row, 40, shown_money(z.ZZWAR_FSUM)});
        w.shown({row, 50, shown_money(z.WAR_FSUM)});
    }
    return w.run(recompute);
}

// The employee capital plan (PPK).
bool capital_plan(CardEntry& z, const Recompute& recompute) {
    // The employer's amounts are added to the taxable base unless changed here.
    z.PPKPPM = z.PPKPK1 + z.PPKPK2;
    // The sum above is set at each opening of the window, before the fields are built: with PPKPK1
    // at 60.00 and PPKPK2 at 40.00 the window starts from PPKPPM 100.00, whatever it held before.
    Window w(5, 16, 17, 72, "Pracownicze plany kapit");
    add_ppk_fields(w, ppk_fields(z));
    return w.run(recompute);
}

// The tax with its relief and the health contribution.
bool tax_and_health(CardEntry& z, const CardContext& c, int year, const Recompute& recompute) {
    // The middle class relief is offered for years up to 2022. From 2023 its field and amount are
    // left out of the window and row 6 stays empty.
    const bool relief_years = year < 2023;
    Window w(4, 12, 19, 76, "Podatek+Ubezp.Zdrowotne");
    w.field({.label = "Rodzaj ulgi",
             .text = &z.OSWIAD26R,
             .picture = "!",
             .letters = "NTE",
             .hint = "N - brak ulgi,    T - ulga do 26 lat,    E - ulga dla emerytów",
             .row = 5,
             .col = 40});
    if (relief_years) {
        // Even in those years the tax row of the month decides through aktuks whether the field
        // may be entered. When it may not, the field is still shown with its present value.
        const bool available = c.tax.aktuks;
        w.field({.label = "Ulga klasy średniej",
                 .text = &z.ULGAKLSRA,
                 .picture = "!",
                 .letters = "TN",
                 .editable = [available] { return available; },
                 .row = 6,
                 .col = 40});
        w.shown({6, 50, shown_money(z.ULGAKLSRK)});
    }
    w.field({.label = "Stawka podatku %", .number = &z.STAW_PODAT, .picture = kRate, .row = 8, .col = 40});
    w.label(8, 48, "podatek przed odlicz.");
    // B5 is the tax before deductions, shown beside the rate that leads to it; the tax that
    // remains to be paid is PODATEK in row 16. HEALTH and WAR_PUZ form the same kind of pair for
    // the health contribution.
    w.shown({8, 64, shown_money(z.B5)});
    w.field({.label = "Odliczenie od dochodu",
             .text = &z.ODLICZENIE,
             .picture = "!",
             .letters = "TN",
             .row = 9,
             .col = 40});
    // The amount belongs to the T/N answer before it, and so it stands in the same row without a
    // label.
    w.field({.number = &z.ODLICZ, .picture = kAmount, .row = 9, .col = 44});
    w.field({.label = "Składka zdrowotna %", .number = &z.STAW_PUZ, .picture = kRate, .row = 11, .col = 40});
    w.label(11, 48, "pełna składka");
    w.shown({11, 64, shown_money(z.HEALTH)});
    // Copied into a local so that the lambda holds a plain bool and not a reference to the
    // context.
    const bool deadline = c.tax.aktpterm;
    w.field({.label = "Przedłużenie terminu poboru",
             .text = &z.WNIOSTERM,
             .picture = "!",
             .letters = "TN",
             .editable = [deadline] { return deadline; },
             .row = 13,
             .col = 44});
    w.label(15, 14, "Składka zdrowotna pobrana");
    w.shown({15, 64, shown_money(z.WAR_PUZ)});
    w.label(16, 14, "Podatek do zapłaty");
    w.shown({16, 64, shown_money(z.PODATEK)});
    w.label(17, 14, "Podatek niepobrany (przedłużenie terminu)");
    w.shown({17, 64, shown_money(z.PODNIEP)});
    return w.run(recompute);
}

// The family and nursing benefits.
bool zus_benefits(CardEntry& z, const Recompute& recompute) {
    Window w(7, 20, 12, 66, "Zasiłki z ZUS");
    w.field({.label = "Zasiłek rodzinny", .number = &z.ZASIL_RODZ, .picture = kAmount, .row = 8, .col = 46});
    // The picture has one digit, so the number of persons goes up to 9.
    w.field({.label = "osób", .number = &z.ILOSO_RODZ, .picture = "9", .row = 8, .col = 61});
    w.field({.label = "Zasiłek pielęgnacyjny", .number = &z.ZASIL_PIEL, .picture = kAmount, .row = 10, .col = 46});
    w.field({.label = "osób", .number = &z.ILOSO_PIEL, .picture = "9", .row = 10, .col = 61});
    return w.run(recompute);
}

// The additions and deductions after the tax.
bool after_tax(CardEntry& z, const Recompute& recompute) {
    Window w(7, 20, 11, 66, "Dopł.i potrąc.po opodat");
    w.field({.label = "Dopłaty nieopodatkowane", .number = &z.DOPL_NIEOP, .picture = kAmount, .row = 8, .col = 54});
    w.field({.label = "Potrącenia po opodatkowaniu", .number = &z.ODL_NIEOP, .picture = kAmount, .row = 9, .col = 54});
    return w.run(recompute);
}

// The benefits ZUS paid itself.
bool zus_payouts(CardEntry& z, const Recompute& recompute) {
    Window w(7, 20, 12, 66, "Wypłaty z ZUS");
    w.field({.label = "Zasiłki wypłacone przez ZUS", .number = &z.ZUS_ZASCHO, .picture = kAmount, .row = 8, .col = 54});
    w.field({.label = "w tym składka zdrowotna", .number = &z.ZUS_RKCH, .picture = kAmount, .row = 9, .col = 54});
    w.field({.label = "w tym podatek", .number = &z.ZUS_PODAT, .picture = kAmount, .row = 10, .col = 54});
    return w.run(recompute);
}

// The third pillar (PPE).
bool third_pillar(CardEntry& z, const Recompute& recompute) {
    Window w(8, 24, 10, 62, "III filar (PPE)");
    w.field({.label = "Składka III filaru", .number = &z.WAR_PF3, .picture = kAmount, .row = 9, .col = 50});
    return w.run(recompute);
}

// How much of the pay goes by transfer.
bool transfer(CardEntry& z, const Recompute& recompute) {
    Window w(7, 18, 13, 70, "w tym przelew");
    w.field({.label = "Przelew (K/P/N)",
             .text = &z.JAKI_PRZEL,
             .picture = "!",
             .letters = "KPN",
             .hint = "Wpisz: K - kwotowo, P - w procentach lub N - nie przelewać",
             .row = 8,
             .col = 48});
    // One field serves both meanings: with K the number is an amount, with P a percentage. The
    // condition reads the letter through a reference to z, so changing the letter to N in the
    // field above closes this one at once.
    w.field({.label = "Kwota lub procent",
             .number = &z.KW_PRZELEW,
             .picture = kAmount,
             .editable = [&z] { return z.JAKI_PRZEL != "N"; },
             .row = 9,
             .col = 48});
    w.label(10, 20, "Przelew");
    w.shown({10, 46, shown_money(z.PRZEL_NAKO)});
    w.label(11, 20, "Gotówką");
    // The difference is a temporary, so it can't go through shown_money, which keeps a reference.
    // The lambda works it out anew at each showing.
    w.shown({11, 46, [&z] { return money(z.DO_WYPLATY - z.PRZEL_NAKO); }});
    return w.run(recompute);
}

}  // namespace

bool CardScreen::edit_item(int item, CardEntry& z, const CardContext& c) {
    // Holds z and c by reference, which is enough because the window has finished before this
    // method returns. The windows call it after field exits, so their shown figures come from the
    // same OBLPL that month_menu runs before writing.
    const Recompute recompute = [&] { OBLPL(z, c); };
    // Item 2 has no case here, because month_menu opens NIEOBEC for it and must rebuild the
    // context afterwards. It would fall to the default and return false.
    switch (item) {
        case 1: return taxable_income(z, recompute);
        case 3: return days_worked(z, recompute);
        case 4: return sick_pay(z, recompute);
        case 5: return cost_of_earning(z, recompute);
        case 6: return contributions(z, true, recompute);
        case 7: return capital_plan(z, recompute);
        case 8: return tax_and_health(z, c, m_year, recompute);
        case 9: return zus_benefits(z, recompute);
        case 10: return after_tax(z, recompute);
        case 11: return contributions(z, false, recompute);
        case 12: return zus_payouts(z, recompute);
        case 13: return third_pillar(z, recompute);
        case 14: return transfer(z, recompute);
        default: return false;
    }
}

// The component menu of a month, after PODSTAW.
void CardScreen::month_menu(int month) {
    // The number is kept because looking up the previous month below moves the table away from
    // this card; write goes back to it by this number.
    const uint32_t recno = card_recno(month);
    if (recno == 0) return;
    // Asks when the person left before the month began: a leaving date of 15 March raises the
    // question for April but not for March. An empty date asks nothing.
    if (!m_person.DATA_ZWOL.empty() && m_person.DATA_ZWOL < first_day(month) &&
        !shell::TNESC("Pracownik jest już zwolniony. Czy kontynuować? (T/N)"))
        return;
    // Has to be read here, while the table still stands on this month's card.
    PayCard stored = read_card(m_etaty);
    auto tax = pay_tax_on(first_day(month));
    if (!tax.ok()) return report(tax.error());
    if (!*tax) return report(no_pay_tax(first_day(month)));
    PayCard previous;
    // January has no previous card in the year, and the test of month keeps card_recno from being
    // called with 0. When it finds a card, the table is left on it for the read_card in the next
    // line.
    const bool has_previous = month > 1 && card_recno(month - 1) != 0;
    if (has_previous) previous = read_card(m_etaty);
    PodstawQuestions q;
    // Leaving the menu without a choice gives '\0', which PODSTAW can tell apart from Z, the
    // explicit choice to leave the card unchanged.
    q.choose = [] {
        hint("Wybierz co zrobić...");
        const int c = shell::MENUEX(
            8, 30, {"P - Podstaw z poprzedniego miesiąca", "D - Podstaw z parametrów", "Z - Pozostaw bez zmian"});
        hint("");
        return c == 1 ? 'P' : c == 2 ? 'D' : c == 3 ? 'Z' : '\0';
    };
    q.ask_defaults = [] { return shell::TNESC("Podstawic standardowe parametry placowe [T/N] ?"); };
    // Each opening of a month starts again from 17, so a rate set with Ctrl-F10 for one month is
    // not carried into the menu of another. It must be reset before context reads it.
    m_stawka21 = 17;
    CardEntry z = PODSTAW(stored, has_previous ? &previous : nullptr, m_person, month, m_year, **tax,
                          PayrollSettings::current(), q);
    // The context gets the card as it was read, not the entry PODSTAW has prepared, so OBLPL can
    // see both.
    auto c = context(month, stored);
    if (!c.ok()) return report(c.error());
    OBLPL(z, *c);
    // The prepared and recomputed card is written before the menu appears. Opening a month
    // therefore changes ETATY even when no item is chosen, and draw_summary, which reads the
    // table, shows the new figures.
    if (Status st = write(recno, z); !st) return report(st.error());
    stored = z;
    int choice = 1;
    for (;;) {
        draw_summary(month);
        // The key is bound for one pass of the loop. Setting the rate does not recompute the card
        // by itself: the new rate counts once an item is chosen, when the context is built again,
        // and leaving the menu straight away keeps the written figures.
        ScopedKey rate21(current(), K_CTRL_F10, [this] {
            Screen& s = current();
            shell::ScopedRegion under(10, 30, 12, 52);
            s.box(10, 30, 12, 52, kBoxDouble);
            s.clear(11, 31, 11, 51);
            shell::say(11, 32, "Stawka pod. 2021");
            Value v(m_stawka21);
            GetList gets;
            gets.add(11, 49, v, "99");
            // Escape keeps the former rate, as v is a separate copy until this line.
            if (!shell::READ_(gets).escaped) m_stawka21 = v.number();
        });
        const std::vector<std::string> items(std::begin(kItems), std::end(kItems));
        // The last choice is passed back in, so the menu opens again on the item just edited.
        choice = shell::MENUEX(3, 22, items, choice);
        // Nothing is left to save here, since each item is written as soon as it is finished.
        if (choice == 0) break;
        // Built anew for each item because the rate may have been changed while the menu was open
        // and stored has moved on since the last write.
        auto ctx = context(month, stored);
        if (!ctx.ok()) {
            report(ctx.error());
            break;
        }
        if (choice == 2) {
            NIEOBEC(m_nieobec, m_person, month);
            // The absence days count at once, so the card never stays behind its absences.
            ctx = context(month, stored);
            // On failure the loop ends before the write. The absences entered in NIEOBEC are
            // already on disk, while the card keeps its former figures.
            if (!ctx.ok()) {
                report(ctx.error());
                break;
            }
        } else {
            (void)edit_item(choice, z, *ctx);
        }
        // Serves both branches: NIEOBEC itself doesn't touch the card, so without this step new
        // absences would not reach the pay. The result of edit_item is ignored, so what z holds is
        // recomputed and written however the window was left.
        OBLPL(z, *ctx);
        if (Status st = write(recno, z); !st) {
            report(st.error());
            // The card on disk stays as it was; the entry goes back to it.
            static_cast<PayCard&>(z) = stored;
            // Skips the assignment below, so stored still matches the card on disk, and the next
            // pass draws the summary from the table.
            continue;
        }
        // Done after a successful write and not before, so stored is the last card known to be on
        // disk. It is the copy a failed write goes back to.
        stored = z;
    }
}

// M: the job data of the month's card.
void CardScreen::job_data(int month) {
    const uint32_t recno = card_recno(month);
    if (recno == 0) return;
    CardEntry z;
    static_cast<PayCard&>(z) = read_card(m_etaty);
    // Taken before the fields are changed, because the context has to show OBLPL the card as it
    // was on disk.
    const PayCard stored = z;
    Screen& s = current();
    shell::ScopedRegion under(7, 6, 15, 79);
    s.box(7, 6, 14, 79, kBoxDouble);
    s.clear(8, 7, 13, 78);
    shell::say(8, 8, "Stanowisko");
    shell::say(9, 8, "Kod kasy chorych");
    shell::say(10, 8, "Wymiar czasu pracy");
    shell::say(10, 34, "/");
    shell::say(11, 8, "Kod tytułu ubezp.");
    shell::say(12, 8, "Uwagi");
    // The fields work on separate values padded to their full widths, which leaves room to type
    // beyond the present text. The card entry is not changed until the window has been accepted.
    Value stanowisko(PADR(z.STANOWISKO, 40)), kasa(PADR(z.KOD_KASY, 3)), wl(z.WYMIARL), wm(z.WYMIARM),
        tytul(PADR(z.KOD_TYTU, 6)), uwagi(PADR(z.UWAGI, 70));
    GetList gets;
    gets.add(8, 28, stanowisko);
    // The code may be left empty, otherwise it must fill its three places: two characters are
    // refused. The insurance title below follows the same rule with six digits.
    gets.add(9, 28, kasa, "99!").valid([](Get& g) {
        const size_t n = ALLTRIM(g.value().text()).size();
        return n == 0 || n == 3;
    });
    gets.add(10, 30, wl, "999");
    gets.add(10, 35, wm, "999");
    gets.add(11, 28, tytul, "999999").valid([](Get& g) {
        const size_t n = ALLTRIM(g.value().text()).size();
        return n == 0 || n == 6;
    });
    // The remarks have 70 characters but 64 columns on the screen, so the field scrolls sideways
    // and ends inside the frame.
    gets.add(12, 14, uwagi, "@S64");
    const bool done = !shell::READ_(gets).escaped;
    // Restored before the result is looked at, so the window goes away after Escape too and an
    // error message doesn't appear over it.
    under.restore();
    if (!done) return;
    z.STANOWISKO = ALLTRIM(stanowisko.text());
    z.KOD_KASY = ALLTRIM(kasa.text());
    z.WYMIARL = wl.number();
    z.WYMIARM = wm.number();
    z.KOD_TYTU = ALLTRIM(tytul.text());
    // Trimmed on the right alone, so that leading blanks typed into the remarks are kept, unlike
    // in the codes above.
    z.UWAGI = RTRIM(uwagi.text());
    auto c = context(month, stored);
    if (!c.ok()) return report(c.error());
    // The whole card is recomputed and not just the changed fields stored, so its figures agree
    // with the new job data, as after an item of the component menu.
    OBLPL(z, *c);
    if (Status st = write(recno, z); !st) report(st.error());
}

void CardScreen::run() {
    Screen& s = current();
    auto saved = shell::ScopedRegion::whole_screen();
    shell::ScopedColour colour(shell::COLSTD());
    // Zero marks the first opening in this run of the program, which starts on the last ledger
    // month; later openings keep the month chosen here.
    if (last_chosen_month() == 0) last_chosen_month() = last_ledger_month();
    int month = last_chosen_month();
    // Redraws the frame and the person's line. It is called again after month_menu and job_data,
    // as both draw over this screen.
    auto draw = [&] {
        s.clear(2, 0, 22, kCols - 1);
        s.say(2, 1,
              LEFT(m_person.NAZWISKO + " " + m_person.IMIE1 + " " + m_person.IMIE2 + "   " +
                       ALLTRIM(m_prac.get("WYKSZTALC").text()),
                   78));
        s.box(3, 0, 16, 19, kBoxSingle);
        caption("");
        shell::say(1, 47, "[F1]-pomoc");
    };
    draw();
    for (;;) {
        for (int m = 1; m <= 12; ++m)
            shell::show(kListTop + m - 1, kListLeft, PADR(month_item(m), 18), m == month ? s.enhanced() : s.standard());
        draw_summary(month);
        const int key = s.read_key();
        // Zero means that the key didn't move the list; it can't be mistaken for a month, since
        // these start at 1.
        int moved = 0;
        if (key == K_ESC) break;
        // The list wraps round: up from January goes to December, and down from December to
        // January.
        if (key == K_UP) moved = month > 1 ? month - 1 : 12;
        else if (key == K_DOWN) moved = month < 12 ? month + 1 : 1;
        else if (key == K_HOME || key == K_PGUP) moved = 1;
        else if (key == K_END || key == K_PGDN) moved = 12;
        else if (key > 0 && key < 256) {
            // The letter is raised to upper case first, so "p" is found at index 9 and chooses
            // month 10. M is not among the month keys and passes on to the job data below; adding
            // it to kMonthKeys would hide that command.
            const auto at = kMonthKeys.find(static_cast<char>(UPPER(std::string(1, static_cast<char>(key)))[0]));
            if (at != std::string_view::npos) moved = static_cast<int>(at) + 1;
        }
        if (moved) {
            month = moved;
            last_chosen_month() = month;
            continue;
        }
        if (key == K_F1) {
            help({"[↑/↓]...................poprzedni/następny miesiąc", "[1..G]..................wybór miesiąca",
                  "[Enter].................składniki płacy miesiąca", "[M].....................dane o zatrudnieniu",
                  "[Esc]...................wyjście"});
            continue;
        }
        if (key != K_ENTER && key != 'M' && key != 'm') continue;
        // Read again at each opening, so changes in the employment periods since the screen was
        // opened are taken into account. PRAC_HZ_AKTYWNY gets them through m_person, so they must
        // be set before it is called.
        m_person.periods = read_periods_of(m_person);
        if (!PRAC_HZ_AKTYWNY(m_person, month, m_year) &&
            !shell::TNESC("Pracownik został zwolniony. Czy kontynuować?  (T/N)"))
            continue;
        if (key == K_ENTER) month_menu(month);
        else job_data(month);
        draw();
    }
}

std::vector<Period> CardScreen::read_periods_of(const Person& p) {
    auto opened = shell::open_in_new_area("PRAC_HZ", "PRACHZ1", {}, {}, true);
    // An open that fails and one that yields no table both give an empty list, without a message.
    // A failed read in the last line ends the same way.
    if (!opened.ok() || !*opened) return {};
    shell::OpenTable t = std::move(*opened);
    auto periods = read_periods(*t, company(), p.ID);
    return periods.ok() ? std::move(*periods) : std::vector<Period>();
}

// ---- NIEOBEC ------------------------------------------------------------------------

void NIEOBEC(dbf::Table& t, const Person& p, int month) {
    // Each pass of the loop collects the rows again, sorts and draws them, and then serves one
    // key, so an added, changed or deleted absence shows on the next pass without further care.
    Screen& s = current();
    auto saved = shell::ScopedRegion::whole_screen();
    shell::ScopedColour colour(shell::COLSTD());
    const std::string ident = person_ident(p.REC_NO);
    // The month in the two-character form it is stored in, such as " 3", used both for comparing
    // and for new rows.
    const std::string mc = STR(Decimal(month), 2);
    // Taken from the tax year, so February allows 29 days in a leap year and 28 otherwise.
    const int days = Date::days_in_month(tax_year(), month);
    int row = 7;
    for (;;) {
        std::vector<uint32_t> recnos;
        // Goes through the table by record number, from 1 as the numbers do, and keeps the numbers
        // alone. Rows with DEL other than "+" are skipped, which is how a deleted absence leaves
        // the list.
        for (uint32_t r = 1; r <= t.reccount(); ++r) {
            if (!t.go_to(r).ok() || t.deleted() || t.text("DEL") != "+") continue;
            if (t.get("FIRMA").text() == company() && t.get("IDENT").text() == ident && t.get("MC").text() == mc)
                recnos.push_back(r);
        }
        std::sort(recnos.begin(), recnos.end(), [&t](uint32_t a, uint32_t b) {
            (void)t.go_to(a);
            // The first value must be copied before the second go_to, because both rows are read
            // through the same table. After the sort the table stands on some row or other, so
            // later code selects its record again.
            const Decimal da = t.number("DDOD");
            (void)t.go_to(b);
            return da < t.number("DDOD");
        });
        s.box(4, 14, 20, 66, kBoxDouble);
        s.clear(5, 15, 19, 65);
        shell::say(4, 17, " Nieobecności w pracy - " + MIESIAC(month) + " ");
        shell::say(5, 16, "Od dnia  Do dnia  Przyczyna");
        s.say(6, 15, REPLICATE("─", 51));
        // The rows are read from the table when the list asks for them, so the table also moves
        // while the list is in use. A record that can't be reached shows as a blank line.
        IndexList rows(recnos.size(), 7, 15, 19, 65, "27,22,48,77,109,7,46,28", [&](size_t i) {
            if (!t.go_to(recnos[i]).ok()) return std::string();
            return "   " + STR(t.number("DDOD"), 2) + "       " + STR(t.number("DDDO"), 2) + "     " +
                   t.get("PRZYCZYNA").text();
        });
        const int k = rows.entry_key(row);
        if (k == K_ESC) break;
        // Zero stands for an empty list, as record numbers start at 1. The change and delete
        // commands test it, while adding works without a row.
        const uint32_t recno = recnos.empty() ? 0 : recnos[rows.index()];
        auto edit = [&](int at, Value& from, Value& to, Value& code) {
            GetList gets;
            // The first day must lie in the month: in April 30 is accepted and 31 refused.
            gets.add(at, 18, from, "99").valid([days](Get& g) {
                const Decimal d = g.value().number();
                return d >= Decimal(1) && d <= Decimal(days);
            });
            // The last day can't come before the first, read through the reference as it stands
            // now. The Up key passes regardless, so with 20 to 1 entered the user can go back and
            // correct the first day instead of being held here.
            gets.add(at, 27, to, "99").valid([days, &from](Get& g) {
                const Decimal d = g.value().number();
                return current().last_key() == K_UP || (d >= from.number() && d <= Decimal(days));
            });
            gets.add(at, 33, code, "!")
                .when([](Get&) {
                    hint("I-inne U-wypocz. C-chor. Z-zawod. O-opieka W-wychow. B-bezpł. N-NN M-macierz. P-zas.ZUS");
                    return true;
                })
                .valid([](Get& g) {
                    // The size is tested before c[0] is read, and a letter counts as known when
                    // absence_text has a text for it.
                    const std::string c = ALLTRIM(g.value().text());
                    return current().last_key() == K_UP || (c.size() == 1 && !absence_text(c[0]).empty());
                });
            const bool ok = !shell::READ_(gets).escaped;
            hint("");
            return ok;
        };
        auto values = [](const Value& from, const Value& to, const Value& code) {
            // Takes the first character without a test, so this may be called only after edit has
            // returned true, when the validator has left one known letter.
            const char c = ALLTRIM(code.text())[0];
            // PLATNE becomes true for C, Z, O, W, M and P, and false for the other letters of the
            // hint: I, U, B and N.
            const bool paid = std::string_view("CZOWMP").find(c) != std::string_view::npos;
            return Record{{"DDOD", from},
                          {"DDDO", to},
                          {"PRZYCZYNA", Value(std::string(absence_text(c)))},
                          {"PLATNE", Value(paid)}};
        };
        // Stays as it is for help, for an escaped entry and for keys not served here, so the check
        // at the end of the pass reports nothing then.
        Status result;
        if (k == K_F1) {
            help({"[Ins]...................wpisywanie", "[M].....................modyfikacja",
                  "[Del]...................kasowanie", "[Esc]...................wyjście"});
        } else if (k == K_INS || k == '0') {
            caption(kAdding);
            Value from(Decimal(1)), to(Decimal(1)), code(" ");
            // A new absence is typed in the last row of the list area, which may hold a listed row
            // and so is cleared first.
            s.clear(19, 15, 19, 65);
            if (edit(19, from, to, code)) {
                result = shell::DOPAP(t);
                if (result.ok()) {
                    // The inner function gives TRYV somewhere to return to: a failed put ends the
                    // filling but not NIEOBEC, and the locks are released below in either case.
                    result = [&]() -> Status {
                        TRYV(t.put("DEL", Value("+")));
                        TRYV(t.put("FIRMA", Value(company())));
                        TRYV(t.put("IDENT", Value(ident)));
                        TRYV(t.put("MC", Value(mc)));
                        for (const auto& [f, v] : values(from, to, code)) TRYV(t.put(f, v));
                        return t.commit();
                    }();
                    t.unlock_all();
                }
            }
            caption("");
        } else if ((k == 'M' || k == 'm') && recno) {
            caption(kChanging);
            (void)t.go_to(recno);
            // The stored reason is the full text, and its first letter serves as the code again.
            // values turns the letter back into the text.
            Value from = t.get("DDOD"), to = t.get("DDDO"), code(LEFT(t.get("PRZYCZYNA").text(), 1));
            if (edit(row, from, to, code)) result = write_fields(t, recno, values(from, to, code), record_lock());
            caption("");
        } else if ((k == K_DEL || k == '.') && recno) {
            // The record is kept and just marked with "-" in DEL; the scan at the top of the loop
            // then passes over it.
            if (shell::TNESC(kAskDelete)) result = write_fields(t, recno, Record{{"DEL", Value("-")}}, record_lock());
        }
        if (!result.ok()) report(result.error());
    }
}

void ETATY1(dbf::Table& prac) {
    // Declared before the screen, so tables opened here are still there while the screen, which
    // holds references to them, is in use.
    PersonTableSet own;
    dbf::Table* etaty = shell::workspace().table("ETATY");
    dbf::Table* nieobec = shell::workspace().table("NIEOBEC");
    // Tables the caller already has open are used as they are. If either is missing, both pointers
    // are taken from the set opened here, and a failed open ends the call before a screen is
    // drawn.
    if (etaty == nullptr || nieobec == nullptr) {
        if (!own.open({"ETATY", "NIEOBEC"})) return;
        etaty = own.get("ETATY");
        nieobec = own.get("NIEOBEC");
    }
    CardScreen screen(prac, *etaty, *nieobec);
    screen.run();
}

}  // namespace tvx::payroll::ui
