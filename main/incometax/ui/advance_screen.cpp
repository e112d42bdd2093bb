// P_DOCHOD: the owner picker, the two passes of the advance computation
// around the owner's monthly data, and the information screen INFODOCH
// with its screen print and payment forms.
#include <array>

#include "base/helpers.h"
#include "base/vars.h"
#include "base/xbase.h"
#include "data/company.h"
#include "data/settings_vars.h"
#include "dbf/dbf.h"
#include "incometax/advance.h"
#include "incometax/owners.h"
#include "incometax/ui/advance_internal.h"
#include "incometax/ui/common.h"
#include "incometax/ui/incometax_ui.h"
#include "incometax/ui/monthly_data.h"
#include "incometax/ui/pickers.h"
#include "print/forms.h"
#include "print/profile_screens.h"
#include "screen/get.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/drawing.h"
#include "shell/messages.h"
#include "shell/routine_registry.h"
#include "shell/say.h"
#include "shell/screen_guards.h"
#include "shell/table_access.h"
#include "shell/working_month.h"

namespace tvx::incometax::ui {
namespace {

using namespace screen;

// The screen's amounts in the program's format, a zero left blank.
std::string amount(const Decimal& v) { return v.is_zero() ? std::string(13, ' ') : shell::screen_amount(v, 13); }

}  // namespace

// Opening can fail in two ways: with an error, or with a good result that holds no table. Each is
// told here, so callers only test the bool. The caller's handle is assigned on success alone.
bool open_named(std::string_view table, std::string_view index, std::string_view set, shell::OpenTable& into,
                bool read_only) {
    auto t = shell::open_in_new_area(table, table, index, set, read_only);
    if (!t.ok()) {
        report(t.error());
        return false;
    }
    // No error but no table either: the wait for the file was given up, and the message names the
    // table.
    if (!*t) {
        shell::KOMUN(" Zbiór " + std::string(table) + " nie został otwarty ");
        return false;
    }
    into = std::move(*t);
    return true;
}

// ---- the tables and the passes ----------------------------------------------

bool AdvanceTables::open_all() {
    // The chain stops at the first table that fails, so the user sees one message. DANE_MC and
    // SPOLKA are opened for writing, because the advances and the monthly screens are stored in
    // them; the other four are only read.
    return open_named("URZEDY", {}, "URZEDY", urzedy, true) && open_named("OPER", "oper", {}, oper, true) &&
           open_named("TAB_DOCH", "tab_doch", {}, tab_doch, true) && open_named("DANE_MC", "dane_mc", {}, dane_mc) &&
           open_named("SUMA_MC", "suma_mc", {}, suma_mc, true) && open_named("SPOLKA", {}, "SPOLKA", spolka);
}

// Gathers without computing or storing. The first table that cannot be read ends it with that
// error, and the caller gets no half-filled input.
Result<AdvanceInput> gather_input(AdvanceTables& t, const Owner& owner, bool zus_services,
                                  const std::string& december_closing) {
    AdvanceInput in;
    const Record firma = company_row();
    // The ledger is gathered for the whole company by its key, the monthly rows for one owner by
    // the record number in SPOLKA.
    in.ledger = TRY(gather_ledger(*t.oper, firma_key()));
    in.months = TRY(gather_owner_months(*t.dane_mc, owner.recno));
    in.owner = owner;
    in.company = {firma.get("NIP").text(), firma.get("NR_REGON").text(), firma.get("NAZWA").text(),
                  firma.get("MIEJSC").text()};
    in.scale = TRY(read_scale(*t.tab_doch));
    AdvanceSettings& s = in.settings;
    s.year = static_cast<int>(VAL(data::PARAM_ROK.get()).to_int());
    s.working_month = shell::working_month_number();
    // Only "K" means quarterly; any other content, a blank included, is taken as monthly.
    s.quarterly = firma.get("PITOKRES").text() == "K";
    s.PARAM_LIN = data::PARAM_LIN.get();
    s.PARAM_KSKW = data::PARAM_KSKW.get();
    // Only "N" switches the December closing off, so any other text counts as yes.
    s.december_closing = december_closing != "N";
    s.zus_services = zus_services;
    return in;
}

// Shares its name with the one-argument overload that does the arithmetic. This one wraps it:
// gather, compute, store. The lists are returned only after the store has succeeded, so a caller
// never shows figures that DANE_MC failed to take.
Result<AdvanceLists> P_DOCHOD_LICZ(AdvanceTables& t, const Owner& owner, bool zus_services,
                                   const std::string& december_closing) {
    const AdvanceInput in = TRY(gather_input(t, owner, zus_services, december_closing));
    // With one argument this resolves to the pure computation, not to a recursive call.
    AdvanceLists lists = P_DOCHOD_LICZ(in);
    TRYV(store_advances(*t.dane_mc, in.months, lists, record_lock()));
    return lists;
}

// With no company chosen the key is "  0", three characters wide, so searches by key still get a
// well-formed value.
std::string firma_key() { return data::IDENT_FIR.get().empty() ? "  0" : data::IDENT_FIR.get(); }

// For working month 7 of 2024 the quarterly text is nine blanks and "3.2024"; for month 3 the
// monthly text is "03.2024".
std::string period_text(bool quarterly) {
    const int m = shell::working_month_number();
    const std::string year = data::PARAM_ROK.get();
    return quarterly ? PADL(std::to_string(quarter_of(m)), 10) + "." + year : STRZERO(Decimal(m), 2) + "." + year;
}

// ---- payment forms -------------------------------------------------------------

PaymentData payment_data(const dbf::Table& spolka, const TaxOffice& office, const Decimal& to_pay, std::string title) {
    // The payee comes from the tax office, the payer's name and address from the owner's row, and
    // the payer's bank and account from the company. `spolka` must therefore already stand on the
    // owner.
    const Record firma = company_row();
    PaymentData p;
    p.payee_name = "URZĄD SKARBOWY " + RTRIM(office.URZAD);
    p.payee_street = ALLTRIM(office.ULICA) + " " + ALLTRIM(office.NR_DOMU);
    p.payee_town = ALLTRIM(office.KOD_POCZT) + " " + ALLTRIM(office.MIEJSC_US);
    p.payee_bank = RTRIM(office.BANK);
    p.payee_account = RTRIM(office.KONTODOCH);
    // Trailing blanks go first and the name is then cut to 30 characters, so a long name loses its
    // end.
    p.payer_name = LEFT(RTRIM(spolka.text("NAZ_IMIE")), 30);
    // The flat number is joined only when there is one: "POLNA 5/2" with flat 2, "POLNA 5"
    // without.
    const std::string flat = ALLTRIM(spolka.text("NR_MIESZK"));
    p.payer_street =
        ALLTRIM(spolka.text("ULICA")) + " " + ALLTRIM(spolka.text("NR_DOMU")) + (flat.empty() ? "" : "/" + flat);
    p.payer_town = ALLTRIM(spolka.text("KOD_POCZT")) + " " + ALLTRIM(spolka.text("MIEJSC_ZAM"));
    p.payer_bank = RTRIM(firma.get("BANK").text());
    p.payer_account = RTRIM(firma.get("NR_KONTA").text());
    p.amount = to_pay;
    p.title = std::move(title);
    return p;
}

// The keys every tax information screen shares: D the screen print, B/W,
// L/N, P the payment forms; false for any other key (the screen is left).
bool information_key(int key, bool quarterly, const PaymentData& p) {
    // The result tells the calling screen whether to stay: true after a key that was handled,
    // false to leave. Only the screen print is done here; all other keys go to the payment forms,
    // whose answer is passed on.
    switch (key) {
        case 'D':
        case 'd': {
            const int month = shell::working_month_number();
            // The heading puts the year first, unlike period_text(): quarter 3 of 2024 gives
            // "Kwartał 2024.03", March gives "Miesiąc 2024.03".
            const std::string head = std::string(quarterly ? "Kwartał " : "Miesiąc ") + data::PARAM_ROK.get() + "." +
                                     STRZERO(Decimal(quarterly ? quarter_of(month) : month), 2);
            print::DRUKUJEKRAN({RTRIM(company_row().get("NAZWA").text()), head}, {}, 4, 22);
            return true;
        }
        default: return print::payment_form_key(key, p, true);
    }
}

// ---- INFODOCH ------------------------------------------------------------------------

namespace {

// The number of amounts selects the layout in INFODOCH: exactly four are set in columns, anything
// else prints its first amount alone, so the list must not be empty.
struct InfoLine {
    std::string label;
    std::vector<Decimal> amounts;  // one (right) or four (the income table)
};

// Builds the rows in display order for period row `r` and month `m`. The longest case, monthly on
// the scale, gives 17 rows, which fill screen rows 6 to 22 exactly; one more would fall below the
// cleared area.
std::vector<InfoLine> info_lines(const AdvanceLists& a, int r, int m, bool linear, bool quarterly) {
    std::vector<InfoLine> l;
    auto one = [&](std::string label, const Grid& g) { l.push_back({std::move(label), {g(r, m)}}); };
    l.push_back(
        {" 1 Działalność gospodar..", {a.A_GOSPRZY(r, m), a.A_GOSKOSZ(r, m), a.A_GOSDOCH(r, m), a.A_GOSSTRA(r, m)}});
    int n = 2;
    auto num = [&](std::string_view text) { return STR(Decimal(n++), 2) + " " + std::string(text); };
    const std::string contributions =
        "(ZUS narast:" + shell::screen_amount(a.A_SUMEMER(r, m) + a.A_SUMZDRO(r, m), 11) + ")";
    if (!linear) {
        l.push_back({num("Najem,dzierżawa,itp..."),
                     {a.A_NAJPRZY(r, m), a.A_NAJKOSZ(r, m), a.A_NAJDOCH(r, m), a.A_NAJSTRA(r, m)}});
        one("RAZEM", a.A_PK5);
        one(num("Dochod po odliczeniu dochodu zwolnionego i strat"), a.A_PKK7);
        one(num("Odliczenia od dochodu ") + contributions, a.A_WYDATKIM);
    } else {
        one(num("Dochod po odliczeniu strat"), a.A_PKK7);
        one(num("Skladki na ubezpieczenia spoleczne ") + contributions, a.A_WYDATKIM);
    }
    one(num("Dochod po odliczeniu ulg i zwolnien"), a.A_PK6);
    one(num("Kwoty zwiekszajace podstawe opodatkowania/zmniejszajace strate"), a.A_PK75);
    one(num("Podstawa obliczenia podatku"), a.A_PK7);
    one(num("Podatek od podstawy"), a.A_PK8);
    one(num("Odliczenia od podatku"), a.A_PK9);
    one(num("Podatek po odliczeniach od poczatku roku"), a.A_SUMZDRO1);
    one(num("Zaliczki za pop.okres (uzytkowni:" + shell::screen_amount(a.A_ZALIPOD(r, m), 11) + ")"), a.A_PK12);
    one(num(quarterly ? "Nalezna zaliczka za kwartal" : "Nalezna zaliczka za miesiac"), a.A_PK13);
    if (!quarterly) {
        one(num("Ograniczenie wysokosci zaliczek/Zaniechanie poboru podatku"), a.A_P888);
        // These two wordings are longer than the 66 columns beside the
        // amount: they are shortened, not cut.
        one(num("Nalezny zryczaltowany podatek od dochodu z remanentu likwid."), a.A_PREMAN);
        one(num("Odsetki naliczone za nabycie lub wytworzenie srodkow trwalych"), a.A_ODSEODMA);
        one(num("Podatek do zapłaty"), a.A_WARTPRZE);
    }
    return l;
}

// The title over the taxpayer's figures: the name as stored between the
// program's words.
void title(int row, std::string_view name, bool linear, bool quarterly) {
    const char* kind = linear ? (quarterly ? " (liniowo,kwartalnie) " : " (liniowo,miesiecznie) ")
                              : (quarterly ? " (progresywnie,kwartalnie) " : " (progresywnie,miesiecznie) ");
    // The name gets what the fixed words leave of an 80-column row. " Podatnik - " takes 12 and
    // the linear quarterly words take 22, which leaves 46; the longer wordings leave 45, 41 and
    // 40. Changing a wording means changing its width here.
    const int width = linear ? (quarterly ? 46 : 45) : (quarterly ? 41 : 40);
    shell::CENTER(row, shell::Words{" Podatnik - "}, RTRIM(LEFT(name, width)), shell::Words{kind});
}

}  // namespace

// Shows the figures of one period and then serves keys until one is not recognised. The name, the
// NIP and the tax form are read from the current record of `spolka`, so the caller positions it
// first.
void INFODOCH(const AdvanceLists& a, const dbf::Table& spolka, const TaxOffice& office, bool quarterly) {
    const bool linear = spolka.text("SPOSOB") == "L";
    const int r = a.OKRPOD, m = shell::working_month_number();
    Screen& s = current();
    auto saved = shell::ScopedRegion::whole_screen();
    s.clear(3, 0, 22, kCols - 1);
    shell::say(3, 0, "[B,W]-wplata gotowkowa   [L,N]-przelew   [P]-wplata pocztowa   [D]-wydruk ekranu");
    title(4, spolka.text("NAZ_IMIE"), linear, quarterly);
    s.say(5, 27, PADL("Przychody", 13) + PADL("Koszty", 13) + PADL("Dochod", 13) + PADL("Strata", 13));
    int row = 6;
    for (const InfoLine& l : info_lines(a, r, m, linear, quarterly)) {
        std::string text;
        // Both layouts end in the same column: 27 for the label and four amounts of 13 make 79, as
        // do 66 and one amount of 13. A single amount thus stands under the fourth column.
        if (l.amounts.size() == 4) {
            text = PADR(l.label, 27);
            for (const Decimal& v : l.amounts) text += amount(v);
        } else {
            text = PADR(l.label, 66) + amount(l.amounts.front());
        }
        shell::say(row++, 0, text);
    }
    const std::string nip = spolka.text("NIP");
    const std::string symbol = linear ? "PIT5L" : "PIT5";
    const int year = static_cast<int>(VAL(data::PARAM_ROK.get()).to_int());
    const std::string title = quarterly ? payment_title(nip, year, TitlePeriod::Quarter, quarter_of(m), symbol)
                                        : payment_title(nip, year, TitlePeriod::Month, m, symbol);
    // The payment form is filled once, before the keys are served, so each form started from this
    // screen works from the same amount and title.
    const PaymentData p = payment_data(spolka, office, a.A_WARTPRZE(r, m), title);
    while (information_key(s.inkey(kWaitForever), quarterly, p)) {}
}

// ---- P_DOCHOD ----------------------------------------------------------------------------

void P_DOCHOD(std::string_view out) {
    // The tables are opened once and serve every owner picked below. An empty tax scale or a
    // company without owners ends the routine before the picker appears, since nothing could be
    // computed.
    AdvanceTables t;
    if (!t.open_all()) return;
    auto scale = read_scale(*t.tab_doch);
    if (!scale.ok()) return report(scale.error());
    if (scale->empty()) return shell::KOMUN(" Brak informacji w tabeli podatku dochodowego ");
    auto owners = company_owners(*t.spolka, firma_key());
    if (!owners.ok()) return report(owners.error());
    if (owners->empty()) return shell::KOMUN(" Proszę wpisać właścicieli firmy w odpowiedniej funkcji ");
    const bool quarterly = company_row().get("PITOKRES").text() == "K";
    Screen& s = current();
    // These two are declared outside the loop so that they last from one owner to the next.
    // DANE_MC gets the address of `december_closing`, and the second pass reads the variable again
    // after it.
    int picker_row = 9;
    std::string december_closing = "T";
    for (;;) {
        // Record number 0 means nobody was picked and is the normal way out of the loop.
        const uint32_t chosen = pick_owner(*t.spolka, firma_key(), picker_row);
        if (chosen == 0) break;
        (void)t.spolka->go_to(chosen);
        const Owner owner = read_owner(*t.spolka);
        // SKARB in the owner's row is the record number of the tax office in URZEDY.
        auto office = read_office(*t.urzedy, static_cast<uint32_t>(t.spolka->number("SKARB").to_int()));
        if (!office.ok()) return report(office.error());
        // The first pass also stores its advances, so the monthly screens open on DANE_MC rows
        // that are already computed. It sets `zus_services`, which the second pass leaves off.
        auto first = P_DOCHOD_LICZ(t, owner, true, december_closing);
        if (!first.ok()) return report(first.error());
        MonthlyData d;
        d.spolka = t.spolka.get();
        d.dane_mc = t.dane_mc.get();
        d.owner = chosen;
        d.month = shell::working_month_number();
        d.cTypPit = owner.linear() ? "5L" : "5";
        d.quarterly = quarterly;
        // Points into `first`, which lives until the end of this round of the loop, longer than
        // DANE_MC needs it.
        d.first_pass = &*first;
        d.december_closing = &december_closing;
        // A false answer leaves the whole routine; it does not go back to the owner picker.
        if (!DANE_MC(d)) return;
        // The input is gathered anew, because the amounts in DANE_MC may have been edited since
        // the first pass. What is shown or printed comes from this result, not from `first`.
        auto lists = P_DOCHOD_LICZ(t, owner, false, december_closing);
        if (!lists.ok()) return report(lists.error());
        (void)t.spolka->go_to(chosen);
        // "I" shows the screen, "Z" prints the yearly statement and any other value the periodic
        // one. Each reads the current SPOLKA record, hence the go_to just before. Afterwards the
        // picker comes up again.
        if (out == "I") {
            INFODOCH(*lists, *t.spolka, *office, quarterly);
        } else {
            const OwnerIdentity id = owner_identity(*t.spolka, *office);
            statement(out == "Z" ? "ZEZPIT_5" : "RPIT_5", *lists, *t.spolka, id, quarterly);
        }
        (void)s;
    }
}

}  // namespace tvx::incometax::ui
