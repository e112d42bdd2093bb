// DANE_MC: the owner's data of the working month.  The menu leads on to the
// computation, to the month's contributions (with their automatic filling),
// the advance paid, the other income sources and the deductions.
#include <algorithm>

#include "base/helpers.h"
#include "base/month.h"
#include "base/xbase.h"
#include "data/company.h"
#include "data/settings_vars.h"
#include "dbf/dbf.h"
#include "incometax/ui/common.h"
#include "incometax/ui/month_screens.h"
#include "incometax/ui/monthly_data.h"
#include "ledger/errors.h"
#include "ledger/months.h"
#include "screen/get.h"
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
#include "shell/working_month.h"

namespace tvx::incometax::ui {
namespace {

using namespace screen;

// The menu frame. Prompts start at column 18 and are 63 - 16 - 3 = 44 wide, so they end at 61,
// inside the border.
constexpr int kBoxTop = 5, kBoxLeft = 16, kBoxRight = 63;

std::string money(const Decimal& v, int width) { return STR(v, width, 2); }

// ---- the contributions dialog ------------------------------------------------

struct KindRow {
    // Also serves as the index into the per-kind arrays of Fields and Contributions.
    Kind kind;
    const char* label;
    int row;
};
// Labels, entry fields and the RAZEM line all run over this list, so a kind added here joins the
// total; health and the two funds are kept out of it.
constexpr KindRow kSocialRows[] = {{Kind::WUE, "Emerytalna", 9},
                                   {Kind::WUR, "Rentowa", 10},
                                   {Kind::WUC, "Chorobowa", 11},
                                   {Kind::WUW, "Wypadkowa", 12}};
// Shared by the headings and the entry fields, which keeps the two aligned.
constexpr int kRateCol = 20, kMarkCol = 28, kAmountCol = 32, kTaxCol = 44, kMonthCol = 57;
constexpr int kHealthRow = 16, kFundRow = 19;

// The dialog's fields as values the entry edits.
struct Fields {
    // The entry fields are bound to these members, so the Fields object must stay in place until
    // READ_ has returned.
    Value PODSTAWA, PODSTZDR, DOCHODZDR;
    std::array<Value, kKindCount> STAW, WAR, WAR5, MC, mark;

    // Copies the contributions into editable values; a true mark becomes "A", a false one "R".
    static Fields of(const Contributions& c, const Marks& marks) {
        Fields f;
        f.PODSTAWA = c.PODSTAWA;
        f.PODSTZDR = c.PODSTZDR;
        f.DOCHODZDR = c.DOCHODZDR;
        for (size_t i = 0; i < static_cast<size_t>(kKindCount); ++i) {
            f.STAW[i] = c.k[i].STAW;
            f.WAR[i] = c.k[i].WAR;
            f.WAR5[i] = c.k[i].WAR5;
            f.MC[i] = Decimal(c.k[i].MC);
            f.mark[i] = std::string(marks[i] ? "A" : "R");
        }
        return f;
    }
    // The reverse of of(): overwrites the bases and every kind's rate, amounts, month and mark in
    // c with what the fields hold.
    void into(Contributions& c, Marks& marks) const {
        c.PODSTAWA = PODSTAWA.number();
        c.PODSTZDR = PODSTZDR.number();
        c.DOCHODZDR = DOCHODZDR.number();
        for (size_t i = 0; i < static_cast<size_t>(kKindCount); ++i) {
            c.k[i].STAW = STAW[i].number();
            c.k[i].WAR = WAR[i].number();
            c.k[i].WAR5 = WAR5[i].number();
            c.k[i].MC = static_cast<int>(MC[i].number().to_int());
            marks[i] = mark[i].text() != "R";
        }
    }
};

// "A" where the stored amount is what the base and rate give, else "R".
Marks marks_of(const Contributions& c) {
    // Marks aren't read from the table but worked out from the amounts, so a hand-typed amount
    // equal to the computed one comes back as "A".
    Marks m{};
    for (size_t i = 0; i < static_cast<size_t>(kKindCount); ++i) {
        const Kind kind = static_cast<Kind>(i);
        const Decimal base = kind == Kind::WUZ ? c.PODSTZDR : c.PODSTAWA;
        // A base of 5000.00 at 9.76% gives 488.00; a stored 488.01 would be marked "R".
        const Decimal computed = (base * c.k[i].STAW / Decimal(100)).round(2);
        // An amount of zero counts as automatic, so an unfilled kind can be calculated; health is
        // automatic whatever its amount.
        m[i] = c.k[i].WAR.is_zero() || c.k[i].WAR == computed || kind == Kind::WUZ;
    }
    return m;
}

void draw_contribution_labels(const ContributionSettings& s) {
    Screen& sc = current();
    sc.clear(2, 0, 22, kCols - 1);
    shell::CENTER(3, "S K Ł A D K I   Z U S");
    shell::say(5, 2, "Podstawa do ZUS      (51,53)");
    shell::say(6, 2, "Podstawa tylko do zdrow.(52)");
    shell::say(8, kRateCol, "Stawka%");
    shell::say(8, kMarkCol - 1, "R/A");
    shell::say(8, kAmountCol + 2, "Kwota");
    shell::say(8, kTaxCol, "Do podatku");
    shell::say(8, kMonthCol - 2, "Miesiąc");
    for (const KindRow& k : kSocialRows) sc.say(k.row, 2, k.label);
    shell::say(13, 2, "RAZEM");
    // The line names the figure behind the health base: revenue from January for a flat-rate
    // company, income otherwise.
    shell::say(14, 2, s.flat_rate ? "Przychód narastająco" : "Dochód do podst. zdrow.");
    shell::say(kHealthRow, 2, "Zdro.do ZUS");
    shell::say(kFundRow - 1, 2, "FUNDUSZE");
    shell::say(kFundRow, 2, "Pracy");
    shell::say(kFundRow + 1, 2, "GSP");
}

// Adds up the values in the fields, not those in Contributions, so f must be brought up to date
// before the call.
void draw_totals(const Fields& f) {
    Decimal due, tax;
    for (const KindRow& k : kSocialRows) {
        due += f.WAR[static_cast<size_t>(k.kind)].number();
        tax += f.WAR5[static_cast<size_t>(k.kind)].number();
    }
    current().say(13, kAmountCol, money(due, 9));
    current().say(13, kTaxCol, money(due.is_zero() && tax.is_zero() ? Decimal(0) : tax, 9));
}

void mark_hint(bool on) {
    Screen& sc = current();
    sc.clear(24, 0, 24, kCols - 1);
    if (on) shell::CENTER(24, "R - ręcznie, bez przeliczanie    A - automatycznie, przelicz wartości");
}

// The contributions dialog; true when the row was saved.
bool contributions_dialog(MonthlyData& d, const OwnerMonths& months) {
    Screen& sc = current();
    // The list is indexed by month number, so January is at 1. DANE_MC has already checked that
    // this month's row is present.
    const OwnerMonth& om = months[static_cast<size_t>(d.month)];
    (void)d.dane_mc->go_to(om.recno);
    // Read before the move to the previous month, as both come from the one table. This copy is
    // kept unchanged for save_contributions.
    const Contributions before = read_contributions(*d.dane_mc);
    Contributions previous;
    // In January, or when the month before has no row, previous keeps its default values.
    if (d.month > 1 && months[static_cast<size_t>(d.month - 1)].present) {
        (void)d.dane_mc->go_to(months[static_cast<size_t>(d.month - 1)].recno);
        previous = read_contributions(*d.dane_mc);
    }
    const bool linear = d.cTypPit == "5L";
    const ContributionSettings s = contribution_settings(d.month, linear, d.spolka->text("RYCZSTZDR"));
    HealthInputs in;
    // The flat-rate statement supplies no first pass, so its inputs keep their defaults apart from
    // the revenue set next.
    if (d.first_pass) in = health_inputs(*d.first_pass, months, s);
    // The callback moves SPOLKA and reads DANE_MC again, so it comes after the rows needed here
    // have been read.
    if (s.flat_rate && d.flat_revenue) in.flat_revenue = d.flat_revenue();

    // The way of filling.
    auto saved = shell::ScopedRegion::whole_screen();
    sc.box(8, 20, 14, 60, kBoxDouble);
    sc.clear(9, 21, 13, 59);
    shell::say(9, 22, "Wybierz: 2-podstawic z parametrow     ");
    shell::say(10, 22, "         1-przepisz z poprzed.miesiaca");
    shell::say(11, 22, "         0-zostawic jak jest          ");
    shell::say(12, 22, "Co wybierasz ?");
    // January proposes filling from the parameters, the other months leaving the data as they are.
    Value choice = Decimal(d.month == 1 ? 2 : 0);
    GetList ask;
    ask.add(12, 37, choice, "9").valid([](Get& g) { return g.value().number() <= Decimal(2); });
    if (shell::READ_(ask).escaped) {
        return false;
    }
    // Works on values in memory; nothing reaches the table until save_contributions, so Esc in the
    // dialog drops the filling too.
    Contributions c = ZROBCOS(static_cast<int>(choice.number().to_int()), before, previous, s, in);
    Marks marks = marks_of(c);

    draw_contribution_labels(s);
    Fields f = Fields::of(c, marks);
    GetList gets;
    // Runs on leaving a base, rate or mark. The order matters: assign puts the typed text into f,
    // into carries f to c, PRZESKLA recalculates c by the marks, and the amounts then go back to f
    // for display. It returns true, so it does not hold the cursor in the field.
    auto recompute = [&](Get& g) {
        g.assign();
        f.into(c, marks);
        PRZESKLA(c, marks, s, in);
        const Fields again = Fields::of(c, marks);
        // Only what the recomputation gives changes; the typed inputs stay.
        f.WAR = again.WAR;
        f.WAR5 = again.WAR5;
        gets.display_all();
        draw_totals(f);
        return true;
    };
    gets.add(5, 32, f.PODSTAWA, "999999.99").valid(recompute);
    gets.add(6, 32, f.PODSTZDR, "999999.99").valid(recompute);
    // Adds one kind's fields in the order they are visited. tax_part adds the taxable amount and
    // its month, which the funds do not have.
    auto add_kind = [&](Kind kind, int row, bool tax_part) {
        const size_t i = static_cast<size_t>(kind);
        gets.add(row, kRateCol + 1, f.STAW[i], "99.99").valid(recompute);
        // The picture "!" turns the letter into a capital, so a typed "a" passes the check below.
        gets.add(row, kMarkCol, f.mark[i], "!")
            .when([](Get&) {
                mark_hint(true);
                return true;
            })
            .valid([&](Get& g) {
                const std::string v = ALLTRIM(g.value().text());
                // Any other entry keeps the cursor here with the hint still showing.
                if (v != "A" && v != "R") return false;
                mark_hint(false);
                return recompute(g);
            });
        // No hook here: a typed amount stays as entered and reaches c at the next recompute or
        // after READ_.
        gets.add(row, kAmountCol, f.WAR[i], "99999.99");
        if (tax_part) {
            gets.add(row, kTaxCol, f.WAR5[i], "99999.99");
            // Zero is accepted as well; just numbers above 12 are refused.
            gets.add(row, kMonthCol, f.MC[i], "99").valid([](Get& g) { return g.value().number() <= Decimal(12); });
        }
    };
    for (const KindRow& k : kSocialRows) add_kind(k.kind, k.row, true);
    gets.add(14, 32, f.DOCHODZDR, "99999999.99");
    // The health amount for tax can be typed only for the linear rate; otherwise it is shown as
    // plain text and worked out on saving.
    add_kind(Kind::WUZ, kHealthRow, linear);
    if (!linear) sc.say(kHealthRow, kTaxCol, money(c[Kind::WUZ].WAR5, 8));
    add_kind(Kind::WFP, kFundRow, false);
    add_kind(Kind::WFG, kFundRow + 1, false);
    draw_totals(f);
    const ReadResult r = shell::READ_(gets);
    mark_hint(false);
    // The menu is put back before saving, so an error message appears over it and not over the
    // dialog.
    saved.restore();
    if (r.escaped) return false;
    // Needed although recompute does the same: amounts and months typed since the last recompute
    // are still only in f.
    f.into(c, marks);
    // Must follow into, which has just written the field's old value to WAR5; the tax part is
    // derived from the final health amount.
    if (!linear) c[Kind::WUZ].WAR5 = health_for_tax(c[Kind::WUZ].WAR, s, in);
    // Gets the contributions both as they were read and as edited, along with the whole year's
    // months. A failure is reported and counts as not saved.
    if (Status st = save_contributions(*d.dane_mc, om.recno, months, before, c, record_lock()); !st.ok()) {
        report(st.error());
        return false;
    }
    return true;
}

// ---- the menu ------------------------------------------------------------------

// DEKLINWG: the year-end stock-taking question of December.
void DEKLINWG(std::string& flag) {
    // Only N gives "N"; whatever else TNESC returns, the flag becomes "T".
    const int key = shell::TNESC(true, "Uwzględniać remanent końcowy roku (T/N) ?");
    flag = (key == 'n' || key == 'N') ? "N" : "T";
}

// Edits a copy of ZALICZKA at the given screen position and writes it under a record lock. A
// closed month is refused before any entry, and Esc writes nothing.
void advance_paid(MonthlyData& d, uint32_t recno, int row, int col) {
    if (ledger::month_closed(Month(d.month))) {
        shell::KOM(3, 0, ledger::kMsgClosedMonth);
        return;
    }
    (void)d.dane_mc->go_to(recno);
    Value paid = d.dane_mc->get("ZALICZKA");
    GetList gets;
    gets.add(row, col, paid, "999999.99");
    if (shell::READ_(gets).escaped) return;
    (void)d.dane_mc->go_to(recno);
    // The lock is taken after the entry, so the record isn't held while the user types. Once
    // taken, it is released even when put or flush fails.
    Status st = shell::BLOKADAR(*d.dane_mc);
    if (st.ok()) {
        st = d.dane_mc->put("ZALICZKA", paid);
        if (st.ok()) st = d.dane_mc->flush();
        d.dane_mc->unlock(recno);
    }
    if (!st.ok()) report(st.error());
}

}  // namespace

// Gathers the program's parameters and the current company's switches into one value, so the
// calculations need not read the settings themselves. Only month, linear and bracket come from the
// caller.
ContributionSettings contribution_settings(int month, bool linear, std::string_view bracket) {
    using namespace data;
    ContributionSettings s;
    s.year = static_cast<int>(VAL(PARAM_ROK.get()).to_int());
    s.month = month;
    s.PARAP_P51 = PARAP_P51.get();
    s.PARAP_P52 = PARAP_P52.get();
    // Entries go by position. Each is the sum of two parameters except the fifth, the health rate,
    // which is a single one picked by linear.
    s.rates = {PARAP_PUE.get() + PARAP_FUE.get(),          PARAP_PUR.get() + PARAP_FUR.get(),
               PARAP_PUC.get() + PARAP_FUC.get(),          PARAP_PUW.get() + PARAP_FWW.get(),
               linear ? PARAP_FZL.get() : PARAP_FUZ.get(), PARAP_PFP.get() + PARAP_FFP.get(),
               PARAP_PFG.get() + PARAP_FFG.get()};
    s.PARAP_FUZ = PARAP_FUZ.get();
    s.PARAP_RPZ = PARAP_RPZ.get();
    s.PARAP_PLI = PARAP_PLI.get();
    s.PARAP_FRP = PARAP_FRP.get();
    s.PARAP_RK2 = PARAP_RK2.get();
    s.PARAP_RK3 = PARAP_RK3.get();
    s.PARAP_RS1 = PARAP_RS1.get();
    s.PARAP_RS2 = PARAP_RS2.get();
    s.PARAP_RS3 = PARAP_RS3.get();
    s.flat_rate = ZRYCZALT.get() == "T";
    s.linear = linear;
    // Copied into a string because the caller may pass a view of a temporary, as
    // contributions_dialog does, and s outlives it.
    s.RYCZSTZDR = std::string(bracket);
    const Record firma = company_row();
    s.same_month = firma.get("ZUSSKLMIE").text() == "B";
    s.health_this_month = firma.get("ZUSPODMIE").text() == "B";
    // Only "M" counts monthly: a blank or any other letter reads as "N",
    // as the company's insurance settings screen shows it.
    s.health_cumulative = ALLTRIM(firma.get("ZUSPODNAR").text()) != "M";
    return s;
}

// Repeats the menu until the user goes on to the computation or leaves. The dialogs write to the
// table themselves, so leaving with Esc does not undo what they have saved.
bool DANE_MC(MonthlyData& d) {
    Screen& sc = current();
    // Serves twice: to wipe the previous menu on each pass and to put the caller's screen back at
    // the end.
    const Region saved = sc.save_all();
    shell::ScopedColour colour(shell::COLSTD());
    const bool linear = d.cTypPit == "5L";
    const bool flat_rate = data::ZRYCZALT.get() == "T";
    // Kept across passes, so after a dialog the bar stands on the item just used.
    int choice = 1;
    // Set to true by the first item alone; Esc, a read error and a missing month all leave it
    // false.
    bool go_on = false;
    for (;;) {
        // Read again on each pass, because a dialog may have changed the rows and the items below
        // show their amounts.
        auto months = gather_owner_months(*d.dane_mc, d.owner);
        if (!months.ok()) {
            report(months.error());
            break;
        }
        const OwnerMonth& om = (*months)[static_cast<size_t>(d.month)];
        if (!om.present) {
            shell::KOMUN("Brak danych miesiąca " + std::to_string(d.month) + " właściciela");
            break;
        }
        (void)d.dane_mc->go_to(om.recno);
        const dbf::Table& row = *d.dane_mc;
        std::vector<std::string> items = {
            "   INFORMACJA O PODATKU DOCHODOWYM   ",
            "   Skladki ZUS: " + money(row.number("SKLADKI") + row.number("SKLADKIW"), 7) +
                " FP/G: " + money(row.number("WAR_WFP") + row.number("WAR_WFG"), 6) + " ",
            std::string("   Wpłacono za poprzedni ") + (d.quarterly ? "kwartał" : "miesiąc") + "  " +
                money(row.number("ZALICZKA"), 9),
            " 1.Dodatkowe zródła przychodów",
            linear ? " 2.Dodatkowe informacje" : " 2.Odliczenia od dochodu (D,E1,E2,E3)"};
        // The linear rate stops at five items, so choices 6 and 7 can't occur there.
        if (!linear) {
            items.push_back(" 3.Odliczenia od dochodu (F,G,I)");
            items.push_back(" 4.Odliczenia od podatku i inne dane ");
        }
        sc.restore(saved);
        // One line more than the items, for the caption under the first one: 7 items give 8 lines,
        // 6 to 13, in a box from 5 to 14.
        const int rows = static_cast<int>(items.size()) + 1;
        sc.box(kBoxTop, kBoxLeft, kBoxTop + rows + 1, kBoxRight, kBoxDouble);
        sc.clear(kBoxTop + 1, kBoxLeft + 1, kBoxTop + rows, kBoxRight - 1);
        std::vector<shell::Prompt> prompts;
        for (size_t i = 0; i < items.size(); ++i) {
            const int r = kBoxTop + 1 + static_cast<int>(i) + (i >= 1 ? 1 : 0);
            prompts.push_back({r, kBoxLeft + 2, PADR(items[i], kBoxRight - kBoxLeft - 3)});
        }
        shell::say(kBoxTop + 2, kBoxLeft + 2,
                   PADC("───DANE MIESIĘCZNE (dane do PIT-5)───", kBoxRight - kBoxLeft - 3, U'─'));
        choice = shell::MENU(prompts, choice);
        if (choice == 0) break;
        if (choice == 1) {
            // Asked in December only, and only if the caller gave a place for the answer.
            if (d.month == 12 && d.december_closing) DEKLINWG(*d.december_closing);
            go_on = true;
            break;
        }
        // Borrows the tables and fixes the record numbers, so each screen can find its rows
        // itself.
        const MonthRow month_row{d.dane_mc, om.recno, d.spolka, d.owner, d.month};
        switch (choice) {
            case 2: (void)contributions_dialog(d, *months); break;
            // The entry lies over the amount shown in the third item: the prompt starts at column
            // 18 and the text before the amount takes 34, which gives 52, or kBoxRight - 11.
            case 3: advance_paid(d, om.recno, prompts[2].row, kBoxRight - 11); break;
            case 4:
                // The item stays visible for a flat-rate company, but choosing it brings up a
                // message instead of the sources screen.
                if (flat_rate)
                    shell::KOMUN(" UWAGA !!! Funkcja nie jest aktywna dla płatników podatku zryczałtowanego ");
                else ZRODLA(month_row);
                break;
            case 5:
                if (linear) DODAT5L(month_row);
                else WYDATKI(month_row);
                break;
            case 6: WYDATKI2(month_row); break;
            case 7: ODLICZ(month_row); break;
            default: break;
        }
    }
    sc.restore(saved);
    return go_on;
}

}  // namespace tvx::incometax::ui
