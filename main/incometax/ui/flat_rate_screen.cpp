// P_RYCZ: the flat-rate tax of an owner for the month, the quarter or from
// January (ZESTAW_R), and TAB_RYCZ, the editor of the rates.
#include "base/codec.h"
#include "base/helpers.h"
#include "base/xbase.h"
#include "data/company.h"
#include "data/folder.h"
#include "data/settings.h"
#include "data/settings_vars.h"
#include "dbf/dbf.h"
#include "incometax/flat_rate.h"
#include "incometax/owners.h"
#include "incometax/ui/advance_internal.h"
#include "incometax/ui/common.h"
#include "incometax/ui/incometax_ui.h"
#include "incometax/ui/monthly_data.h"
#include "incometax/ui/pickers.h"
#include "screen/get.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/drawing.h"
#include "shell/menu.h"
#include "shell/messages.h"
#include "shell/say.h"
#include "shell/screen_guards.h"
#include "shell/table_access.h"
#include "shell/working_month.h"

namespace tvx::incometax::ui {
namespace {

using namespace screen;

// A cell of the statement stays blank when it is nothing.
std::string cell(const Decimal& v) { return v.sign() == 0 ? std::string(10, ' ') : shell::screen_amount(v, 10); }

// The tables of one run. open_flat fills them, P_RYCZ owns them, and figures and ZESTAW_R share
// them by reference, so a go_to in one of these moves the current row for the other.
struct FlatTables {
    shell::OpenTable urzedy, dane_mc, suma_mc, spolka;
};

// Builds the input from the tables afresh at each call, so a later call picks up what was edited
// in DANE_MC meanwhile. A failed read returns its error before P_RYCZLICZ runs; on success SPOLKA
// is left on the owner's row.
Result<FlatFigures> figures(FlatTables& t, uint32_t owner, FlatPeriod period, bool for_health) {
    FlatInput in;
    in.totals = TRY(gather_flat_totals(*t.suma_mc, firma_key()));
    in.months = TRY(gather_owner_months(*t.dane_mc, owner));
    // read_owner takes the current row, so the move has to come first or the share would be
    // another owner's.
    TRYV(t.spolka->go_to(owner));
    in.UDZIAL = read_owner(*t.spolka).UDZIAL;
    in.month = shell::working_month_number();
    in.period = period;
    in.for_health = for_health;
    // Anything but "B", a blank included, gives false.
    in.health_this_month = company_row().get("ZUSPODMIE").text() == "B";
    return P_RYCZLICZ(in);
}

void show(const FlatFigures& f, const FlatStatement& st, const FlatRates& rates, FlatPeriod period,
          std::string_view name) {
    Screen& s = current();
    s.clear(3, 0, 22, kCols - 1);
    shell::say(3, 0, "[B,W]-wplata gotowkowa   [L,N]-przelew   [P]-wplata pocztowa   [D]-wydruk ekranu");
    shell::say(4, 0, " Podatnik - " + RTRIM(name));
    shell::say(5, 0,
               period == FlatPeriod::Month     ? " Za miesiąc "
               : period == FlatPeriod::Quarter ? " Za kwartał "
                                               : " Narastająco ");
    shell::say(6, 0, " ( Odliczenia.......... )│Przychody │Struktura%│Odliczenia│  Razem   │ Podatek  ");
    int row = 7;
    // Without K08W the last column is left out; the lines below use the running row, so they move
    // up by one.
    const size_t columns = rates.K08W ? kFlatColumns : kFlatColumns - 1;
    for (size_t i = 0; i < columns; ++i) {
        // Indexes 0 to 8 print as 1 to 9. From index 9 on the number is blank, because 10 belongs
        // to the total line.
        const std::string number = i < 9 ? STR(Decimal(static_cast<long long>(i + 1)), 2) : "  ";
        // The rate ends the 25 columns, after a blank; the name takes what
        // is left.
        const std::string head = number + " (" + std::to_string(flat_column_number(i)) + ") ";
        const std::string rate = " " + NUMTOSTR(rates.rate[i] * Decimal(100)) + "%";
        // Lengths are counted in characters, since a Polish letter takes two bytes in UTF-8. With
        // a head " 1 (5) " of 7 and a rate " 5.5%" of 5, 13 columns are left for the name.
        const int room = 25 - static_cast<int>(utf8::length(head) + utf8::length(rate));
        const std::string label = head + PADR(RTRIM(rates.name[i]), room) + rate;
        shell::say(row++, 0,
                   label + "│" + cell(f.revenue[i]) + "│" + cell(st.structure[i]) + "│" + cell(st.deduction[i]) + "│" +
                       cell(st.taxable[i]) + "│" + cell(st.tax[i]));
    }
    s.say(row++, 0,
          PADR("10 Razem", 25) + "│" + cell(st.total_revenue) + "│" + std::string(10, ' ') + "│" +
              cell(st.total_deduction) + "│" + cell(st.total_taxable) + "│" + cell(st.total_tax));
    auto total = [&](std::string_view caption, const Decimal& v) { shell::say(row++, 0, PADR(caption, 69) + cell(v)); };
    total("11 Ulgi podlegające odliczeniu od podatku", f.AAA + f.BBB);
    total("12 Na kasę chorych", f.health);
    // The cumulative statement sets the advances already paid against the tax since January; a
    // month or a quarter ends with the single amount WARTPRZEK.
    if (period == FlatPeriod::Cumulative) {
        total("13 Podatek od początku roku", st.tax_after);
        total("14 Wpłacono zaliczkami za miesiące poprzednie", f.advances);
        total("15 Podatek do zapłaty", st.to_pay);
    } else {
        total("13 Podatek do zapłaty", st.WARTPRZEK);
    }
}

// ZESTAW_R for one owner; false when the monthly data were left with Esc.
bool ZESTAW_R(FlatTables& t, uint32_t owner, FlatPeriod period) {
    std::string december = "T";
    MonthlyData d;
    // MonthlyData borrows these pointers; the tables stay owned by FlatTables, which outlives the
    // menu.
    d.spolka = t.spolka.get();
    d.dane_mc = t.dane_mc.get();
    d.owner = owner;
    d.month = shell::working_month_number();
    // "5" rather than "5L" makes DANE_MC show its longer menu and take the health rate from
    // PARAP_FUZ.
    d.cTypPit = "5";
    d.december_closing = &december;
    // Called from the contributions dialog when that opens, not here. It computes from January
    // with for_health set, whatever period the statement covers, and an error counts as a revenue
    // of zero.
    d.flat_revenue = [&t, owner] {
        auto f = figures(t, owner, FlatPeriod::Cumulative, true);
        return f.ok() ? f->health_revenue() : Decimal(0);
    };
    // A trial run: its figures are dropped, but an error ends the statement before the user starts
    // entering data.
    if (auto first = figures(t, owner, period, false); !first.ok()) {
        report(first.error());
        return false;
    }
    if (!DANE_MC(d)) return false;
    // Computed again because the menu may have changed the contributions, the advance or the
    // deductions in DANE_MC.
    auto f = figures(t, owner, period, false);
    if (!f.ok()) {
        report(f.error());
        return false;
    }
    const FlatRates rates = flat_rates();
    // Not a recursion: the argument types select the overload that turns figures and rates into
    // the statement.
    const FlatStatement st = ZESTAW_R(*f, rates, period);
    (void)t.spolka->go_to(owner);
    // The name here, and SKARB and NIP below, come from the current SPOLKA row, hence the go_to
    // just before.
    const std::string name = t.spolka->text("NAZ_IMIE");
    Screen& s = current();
    auto saved = shell::ScopedRegion::whole_screen();
    show(*f, st, rates, period, name);
    auto office = read_office(*t.urzedy, static_cast<uint32_t>(t.spolka->number("SKARB").to_int()));
    const int year = static_cast<int>(VAL(data::PARAM_ROK.get()).to_int());
    // An office that can't be read does not stop the statement; the payment data then get an empty
    // TaxOffice.
    const PaymentData p = payment_data(*t.spolka, office.ok() ? *office : TaxOffice{}, st.WARTPRZEK,
                                       flat_title(t.spolka->text("NIP"), year, period, shell::working_month_number()));
    // The statement stays on screen as long as information_key returns true for the key pressed.
    while (information_key(s.inkey(kWaitForever), false, p)) {}
    return true;
}

// The chain stops at the first table that fails to open; those opened before it are released with
// the caller's FlatTables.
bool open_flat(FlatTables& t) {
    return open_named("URZEDY", {}, "URZEDY", t.urzedy, true) && open_named("DANE_MC", "dane_mc", {}, t.dane_mc) &&
           open_named("SUMA_MC", "suma_mc", {}, t.suma_mc, true) && open_named("SPOLKA", {}, "SPOLKA", t.spolka);
}

// ---- TAB_RYCZ ------------------------------------------------------------------------

constexpr int kTop = 5, kLeft = 18, kRight = 61;

void SAY_R(const FlatRates& r) {
    Screen& s = current();
    const size_t rows = r.K08W ? kFlatColumns : kFlatColumns - 1;
    s.box(kTop, kLeft, kTop + static_cast<int>(rows) + 3, kRight, kBoxDouble);
    s.clear(kTop + 1, kLeft + 1, kTop + static_cast<int>(rows) + 2, kRight - 1);
    shell::say(kTop + 1, kLeft + 2, "Kol│   Rodzaj sprzedaży   │ Stawka%");
    for (size_t i = 0; i < rows; ++i)
        shell::say(kTop + 2 + static_cast<int>(i), kLeft + 2,
                   STR(Decimal(flat_column_number(i)), 3) + "│ " + PADR(r.name[i], 21) + "│ " +
                       STR(r.rate[i] * Decimal(100), 6, 2));
}

// Writes what the global VarStore holds, so new values have to be set there before the call.
Status save_rates(const std::filesystem::path& folder) {
    return data::settings_save(VarStore::global(), folder, "tab_rycz.mem");
}

void modify_rates() {
    FlatRates r = flat_rates();
    const size_t rows = r.K08W ? kFlatColumns : kFlatColumns - 1;
    // The fields edit these values in place, so they must outlive the READ_ below.
    std::array<Value, kFlatColumns> names, rates;
    GetList gets;
    for (size_t i = 0; i < rows; ++i) {
        names[i] = Value(PADR(r.name[i], 24));
        // Rates are stored as fractions and edited as percentages: 0.055 is shown as 5.50 and
        // divided by 100 again on saving.
        rates[i] = Value((r.rate[i] * Decimal(100)).round(2));
        const int row = kTop + 2 + static_cast<int>(i);
        // Column kLeft + 7 is where SAY_R prints the name: an indent of 2, the number's 3 and the
        // separator's 2.
        gets.add(row, kLeft + 7, names[i], std::string(21, 'X'));
        gets.add(row, kLeft + 30, rates[i], "99.99");
    }
    caption(kChanging);
    const bool escaped = shell::READ_(gets).escaped;
    caption("");
    // Up to here only local copies were edited, so Esc leaves both the store and the file as they
    // were.
    if (escaped) return;
    VarStore& v = VarStore::global();
    for (size_t i = 0; i < rows; ++i) {
        v.set(data::kRecordColumns[i].label, Value(PADR(RTRIM(names[i].text()), 24)));
        v.set(data::kRecordColumns[i].rate, Value(rates[i].number() / Decimal(100)));
    }
    // The store is already changed at this point; a failed write is reported but the new rates
    // stay in use in memory.
    if (Status s = save_rates(data::folder_or_current(shell::data_folder())); !s.ok()) report(s.error());
}

// Asks for confirmation, then for the year whose defaults are wanted. The data layer puts its own
// questions through the two hooks set here, so they appear as ordinary shell dialogs.
void restore_rates() {
    if (!shell::TNESC("Czy przywrócić domyślną tabelę stawek podatku ? (Tak/Nie)")) return;
    data::SettingsContext ctx{VarStore::global(), data::folder_or_current(shell::data_folder()), {}, nullptr};
    ctx.ui.ask = [](std::string_view q) { return shell::TNESC(q); };
    ctx.ui.menuex = [](int top, int left, const std::vector<std::string>& items) {
        return shell::MENUEX(top, left, items);
    };
    const std::string year = data::DOMPARROK(ctx);
    // No year chosen means nothing is restored.
    if (year.empty()) return;
    if (auto r = data::DOMPARPRZYWROC_TABRYCZ(ctx, false, year); !r.ok()) report(r.error());
}

}  // namespace

void P_RYCZ(std::string_view okres) {
    FlatTables t;
    if (!open_flat(t)) return;
    auto owners = company_owners(*t.spolka, firma_key());
    if (!owners.ok()) return report(owners.error());
    if (owners->empty()) return shell::KOMUN(" Proszę wpisać właścicieli firmy w odpowiedniej opcji ");
    const FlatPeriod period = flat_period(okres);
    // A single owner needs no picker, and the routine ends after that one statement.
    if (owners->size() == 1) {
        (void)ZESTAW_R(t, owners->front(), period);
        return;
    }
    int row = 9;
    for (;;) {
        const uint32_t chosen = pick_owner(*t.spolka, firma_key(), row);
        // After a statement has been viewed the picker returns for the next owner. Zero from the
        // picker, Esc in the monthly menu or an error ends the loop.
        if (chosen == 0 || !ZESTAW_R(t, chosen, period)) break;
    }
}

void TAB_RYCZ() {
    const auto folder = data::folder_or_current(shell::data_folder());
    // A missing file is first created from the preset rates, so the editor starts from a filled
    // table.
    if (!data::settings_file_present(folder, "tab_rycz.mem")) {
        set_missing_file_rates(VarStore::global());
        if (Status s = save_rates(folder); !s.ok()) report(s.error());
    }
    Screen& s = current();
    auto saved = shell::ScopedRegion::whole_screen();
    shell::ScopedColour colour(shell::COLSTD());
    for (;;) {
        // The rates are fetched and drawn anew on each pass, which is how a change or a restored
        // table becomes visible.
        SAY_R(flat_rates());
        const int key = s.inkey(kWaitForever);
        if (key == K_ESC) break;
        if (key == 'M' || key == 'm') modify_rates();
        else if (key == 'D' || key == 'd') restore_rates();
        else if (key == K_F1)
            help({"[M].....................modyfikacja", "[D].....................przywróć wartości domyślne",
                  "[Esc]...................wyjście"});
    }
}

// The qualification is needed: inside this namespace the bare name would find this function, which
// takes no arguments.
std::string TAB_RYCZINFO() { return incometax::TAB_RYCZINFO(flat_rates()); }

}  // namespace tvx::incometax::ui
