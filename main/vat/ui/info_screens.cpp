// The VAT information screens: INFOV716 with its screen print and payment
// forms, STRUKTUR and INFO_KOR, and the routine table's entries.
#include <array>

#include "base/helpers.h"
#include "base/vars.h"
#include "base/xbase.h"
#include "data/company.h"
#include "data/settings_vars.h"
#include "dbf/dbf.h"
#include "print/payment_forms.h"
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
#include "shell/working_month.h"
#include "vat/ui/eu_internal.h"
#include "vat/ui/ift_internal.h"
#include "vat/ui/oss_internal.h"
#include "vat/ui/return_internal.h"
#include "vat/ui/vat_ui.h"
#include "vat/vat_info.h"
#include "vat/vat_rates.h"

namespace tvx::vat::ui {

using namespace screen;

namespace {

// Shows VAT figures on full-screen pages and makes the VAT screens callable by name. INFOV716 lays
// out values prepared by its caller, STRUKTUR splits a typed total by typed percentages, and
// INFO_KOR works out the yearly correction from the two registers. Each of them saves the screen,
// then waits in a key loop from which the screen can be printed. They share the reading of the
// current company's row, which comes back empty if it cannot be reached, and two of them share the
// rates of the working month. The registration at the end has to run before a routine can be
// called by name.
Record company_row() {
    Record r;
    const uint32_t recno = data::current_recno();
    auto t = shell::open_in_new_area("FIRMA", "FIRMA_INFO");
    if (!t.ok() || !*t || recno == 0 || recno > (*t)->reccount() || !(*t)->go_to(recno).ok()) return r;
    for (const auto& f : (**t).structure()) r.set(f.name, (**t).get(f.name));
    return r;
}

// The rates of the first day of the working month.
std::array<Decimal, 3> month_rates() {
    // A working year below 1 would give no usable date, so 2000 stands in for it.
    const int year = year_number() < 1 ? 2000 : year_number();
    (void)SPRAWDZVAT(*Date::from_ymd(year, shell::working_month_number(), 1));
    // The rates are globals, and the call above is made for its effect on them, its result being
    // dropped; reading them earlier would give the rates of whatever date was checked before.
    // Callers rely on the order A, B, C as indexes 0, 1, 2.
    return {VAT_A.get(), VAT_B.get(), VAT_C.get()};
}

// Prints the given screen rows under the company's name and a second heading, which STRUKTUR and
// INFO_KOR leave empty.
void screen_print(int top, int bottom, const std::string& head) {
    print::DRUKUJEKRAN({RTRIM(company_row().get("NAZWA").text()), head}, {}, top, bottom);
}

// ---- payment forms --------------------------------------------------------------------------

// The payment data of the VAT due: the company pays its tax office's VAT
// account.
print::PaymentForm payment_data(const Record& values, bool quarterly, int number) {
    // The company's row comes first because its SKARB field holds the number of the tax office to
    // look up.
    const Record firma = company_row();
    const Record office = shell::POBIERZURZAD(static_cast<uint32_t>(firma.get("SKARB").number().to_int()));
    auto f = [&](const char* name) { return ALLTRIM(firma.get(name).text()); };
    auto o = [&](const char* name) { return ALLTRIM(office.get(name).text()); };
    // The flat number is optional: house 5 with flat 12 gives "5/12", without a flat just "5",
    // with no stray slash.
    const std::string flat = f("NR_MIESZK");
    print::PaymentForm p;
    p.payer_name = RTRIM(firma.get("NAZWA").text());
    p.payer_street = f("ULICA") + " " + f("NR_DOMU") + (flat.empty() ? "" : "/" + flat);
    p.payer_town = f("KOD_P") + " " + f("MIEJSC");
    p.payer_bank = f("BANK");
    p.payer_account = f("NR_KONTA");
    p.payee_name = "URZĄD SKARBOWY " + o("URZAD");
    p.payee_street = o("ULICA") + " " + o("NR_DOMU");
    p.payee_town = o("KOD_POCZT") + " " + o("MIEJSC_US");
    p.payee_bank = o("BANK");
    p.payee_account = o("KONTOVAT");
    // The transfer has its own amount in the values, separate from the figures INFOV716 displays.
    p.amount = values.get("WARTPRZEK").number();
    // The number is a month or a quarter, depending on the flag beside it.
    p.title = vat_payment_title(f("NIP"), year_number(), quarterly, number);
    return p;
}

std::string amount(const Value& v, int width) { return KWOTA(v.number(), width); }

}  // namespace

// ---- INFOV716 ------------------------------------------------------------------------------------

void INFOV716(const Record& values, std::string_view kind, const ReturnPeriod& period) {
    Screen& s = current();
    auto saved = shell::ScopedRegion::whole_screen();
    // The percentages shown in the labels belong to the working month, while the amounts come
    // ready in the values.
    const std::array<Decimal, 3> rates = month_rates();
    auto n = [&](const char* key) { return values.get(key); };
    s.clear_all();
    shell::CENTER(0, "I N F O R M A C J E   O   P O D A T K U   V A T");
    shell::say(1, 0, "[B,W]-wpl.got.   [L,N]-przelew   [P]-wpl.poczt.   [D]-wydr.ekranu   [I]-wydr.inf");
    s.say(2, 0, PADR("PODATEK NALEZNY", 18) + PADL("NETTO", 11) + PADL("VAT", 11));
    shell::say(2, 41, "PODATEK NALICZONY");
    for (int r = 2; r <= 23; ++r) shell::say(r, 40, "│");
    // Left half: the output side.
    int r = 3;
    // Writes one line and moves down by itself, so the order of the calls is the order on the
    // screen. A null pointer leaves 11 blanks, which keeps the columns in place: 18 + 11 + 11
    // fills columns 0 to 39, up to the dividing line in column 40.
    auto left = [&](std::string_view label, const Value* net, const Value* vat) {
        s.say(r++, 0,
              PADR(label, 18) + (net ? amount(*net, 11) : std::string(11, ' ')) +
                  (vat ? amount(*vat, 11) : std::string(11, ' ')));
    };
    // One line covers both pairs of fields, so they are added up here. The sums are named
    // variables because the line writer takes pointers.
    const Value P61C(n("P61").number() + n("P61A").number()), P62C(n("P62").number() + n("P62A").number());
    left(" kraj         ZW", &values.get("P64"), nullptr);
    left(" poza kraj    NP", &values.get("P64EXP"), nullptr);
    left("    w tym art.100", &values.get("P64EXPUE"), nullptr);
    left(" kraj          0%", &values.get("P67"), nullptr);
    left("    w tym art.129", &values.get("P67ART129"), nullptr);
    // The rates appear as C, B, A, and each must stay with its own pair of amounts: C with the
    // sums above, B with P69 and P70, A with P71 and P72.
    left(" kraj         " + STR(rates[2], 2) + "%", &P61C, &P62C);
    left(" kraj         " + STR(rates[1], 2) + "%", &values.get("P69"), &values.get("P70"));
    left(" kraj         " + STR(rates[0], 2) + "%", &values.get("P71"), &values.get("P72"));
    left(" WDT (UE)      0%", &values.get("P65UE"), nullptr);
    left(" eksport       0%", &values.get("P65"), nullptr);
    left(" WNT (UE)", &values.get("NETUE"), &values.get("VATUE"));
    left(" Import towarow", &values.get("NETIT"), &values.get("VATIT"));
    left(" Import uslug", &values.get("NETUS"), &values.get("VATUS"));
    left(" Import u.art.28b", &values.get("NETUSUE"), &values.get("VATUSUE"));
    left(" Podatnikiem naby.", &values.get("NETWE"), &values.get("VATWE"));
    left(" Podat.nab.dostawa", &values.get("SEK_CV7NET"), nullptr);
    left(" od spisu z natury", nullptr, &values.get("PP12"));
    left(" zapl.za sr.transp", nullptr, &values.get("ZNOWYTRAN"));
    left(" RAZEM NALEZNY", &values.get("P75"), &values.get("P76"));
    // Right half: the input side and the result.
    r = 3;
    // Both layouts are 39 characters wide, 19 + 10 + 10 or 29 + 10, so they run from column 41 to
    // 79 and the VAT column lines up with or without a net amount.
    auto right = [&](std::string_view label, const Value* net, const Value& vat) {
        const std::string text =
            net ? PADR(label, 19) + amount(*net, 10) + amount(vat, 10) : PADR(label, 29) + amount(vat, 10);
        s.say(r++, 41, text);
    };
    right("Nadwyzka z poprzedniej dekl.", nullptr, values.get("NADWYZKA"));
    right("Podatek od spisu z natury", nullptr, values.get("SPIS"));
    right("ZAKUPY  Sr.Trwale", &values.get("P45DEK"), values.get("P46DEK"));
    right("        Pozostale", &values.get("P49DEK"), values.get("P50DEK"));
    right("KOREK-  Sr.trwale", nullptr, values.get("ZKOREKST"));
    right("TY      Pozostale", nullptr, values.get("ZKOREKPOZ"));
    right("RAZEM NALICZONY", nullptr, values.get("P79"));
    right("Do odlicz.za kasy", nullptr, values.get("P98A"));
    right("Zaniechanie poboru", nullptr, values.get("ZANIECHANIE"));
    // Kind "7D" sets advances and the earlier overpayment against the liability and therefore
    // needs extra lines; the other kinds show a single amount to pay.
    if (kind == "7D") {
        right("NALEZNE ZOBOWIAZANIE", nullptr, values.get("P98B"));
        right("Wplacone zaliczki", nullptr, values.get("VATZALMIE"));
        right("Nadplata z pop.kwart.", nullptr, values.get("VATNADKWA"));
        // Only a positive difference is an overpayment. Zero falls into the other branch and shows
        // the amount to pay.
        if (values.get("P98ROZN").number().sign() > 0) {
            right("NADPLATA", nullptr, values.get("P98ROZN"));
            right("Przeniesc nadpl.TAK", nullptr, values.get("P98DOPRZE"));
        } else {
            right("DO ZAPLATY", nullptr, values.get("P98DOZAP"));
        }
    } else {
        right("DO WPLATY DO US", nullptr, values.get("P98B"));
    }
    right("Zwrot za kasy", nullptr, values.get("P99A"));
    // This line has a second amount in brackets, so it is built by hand: 19 + 10 + 1 + 8 + 1 keeps
    // the width of 39.
    s.say(r++, 41,
          PADR("Nadwyzka(Na rach)", 19) + amount(values.get("P99"), 10) + "(" + KWOTA(values.get("P99C").number(), 8) +
              ")");
    // Three amounts of 10 leave 9 characters for the label, again 39 in all.
    s.say(r++, 41,
          PADR("25/60/180", 9) + amount(values.get("P99ABC"), 10) + amount(values.get("P99AB"), 10) +
              amount(values.get("P99B"), 10));
    right("Do przeniesienia", nullptr, values.get("P99D"));
    const bool quarterly = !monthly_kind(kind);
    // The heading for the screen print joins year and period: month 5 of 2024 gives "Miesiąc
    // 2024.05", the second quarter "Kwartał 2024.02".
    const std::string head = std::string(quarterly ? "Kwartał " : "Miesiąc ") + ALLTRIM(data::PARAM_ROK.get()) + "." +
                             STRZERO(Decimal(period.number), 2);
    // The page stays up while keys it knows are pressed, and the first other key closes it. The
    // payment form call both tests the key and serves it, so its branch has an empty body, and the
    // payment data is read anew for each key that reaches that test.
    for (;;) {
        const int k = s.inkey(kWaitForever);
        if (k == 'D' || k == 'd') {
            screen_print(0, 23, head);
        } else if (print::payment_form_key(k, payment_data(values, quarterly, period.number), false)) {
        } else if (k == 'I' || k == 'i') {
            (void)shell::call_routine("DEKLARDRUKUJ", {Value("VATINFO"), Value(values)});
        } else {
            break;
        }
    }
}

// ---- STRUKTUR --------------------------------------------------------------------------------------

void STRUKTUR() {
    Screen& s = current();
    auto saved = shell::ScopedRegion::whole_screen();
    const std::array<Decimal, 3> rates = month_rates();
    // Total and percentages are declared outside the loop, so each new round offers the earlier
    // entries for correction.
    Value total{Decimal()};
    std::array<Value, 5> percents{Value(Decimal()), Value(Decimal()), Value(Decimal()), Value(Decimal()),
                                  Value(Decimal())};
    // The five positions mean the same in the names, the percentages and the rows of the split:
    // rates A, B, C, then 0 and ZW.
    const std::array<std::string, 5> names{"A " + STR(rates[0], 2) + "%", "B " + STR(rates[1], 2) + "%",
                                           "C " + STR(rates[2], 2) + "%", "0", "ZW"};
    for (;;) {
        s.clear(2, 0, 24, kCols - 1);
        shell::CENTER(3, "W Y L I C Z E N I E   S T R U K T U R Y   S P R Z E D A Ż Y");
        shell::say(5, 5, "Ogólna wartość sprzedaży do podziału -");
        s.say(7, 5,
              PADR("Stawka", 10) + PADL("Struktura %", 12) + PADL("Netto", 14) + PADL("VAT", 14) + PADL("Brutto", 14));
        for (int i = 0; i < 5; ++i) s.say(8 + i * 2, 5, names[static_cast<size_t>(i)]);
        GetList gets;
        gets.add(5, 44, total, "   99999999.99");
        for (int i = 0; i < 5; ++i) gets.add(8 + i * 2, 20, percents[static_cast<size_t>(i)], "999.99");
        // Esc during entry is the only way out of the loop.
        if (shell::READ_(gets).escaped) break;
        std::array<Decimal, 5> p;
        for (size_t i = 0; i < 5; ++i) p[i] = percents[i].number();
        const StructureSplit split = split_by_structure(total.number(), p, rates);
        // The four columns are shared by the five rates, on rows 8 to 16 in steps of two, and by
        // the total on row 18.
        auto line = [&](int row, const StructureRow& x) {
            s.say(row, 15,
                  PADL(STR(x.percent, 6, 2), 12) + shell::screen_amount(x.net, 14) + shell::screen_amount(x.vat, 14) +
                      shell::screen_amount(x.gross, 14));
        };
        for (int i = 0; i < 5; ++i) line(8 + i * 2, split.rows[static_cast<size_t>(i)]);
        shell::say(18, 5, "RAZEM");
        line(18, split.total);
        s.say(24, 0, PADC("[D lub PrintScreen]-drukowanie ekranu    [Inny klawisz]-wpisanie nowych wartosci", kCols));
        const int k = s.inkey(kWaitForever);
        // Printing stops at row 19, which leaves out the key hint on row 24. After either kind of
        // key the entry starts again.
        if (k == 'D' || k == 'd') screen_print(5, 19, {});
    }
}

// ---- INFO_KOR --------------------------------------------------------------------------------------

namespace {

// Draws the twelve months, the totals and the resulting correction, without reading any input.
// Months take rows 5 to 16 and the totals row 18; row 17 is left free for the extra amounts that
// INFO_KOR asks for.
void POKA_KORVA(const YearStructure& y, const StructureCorrection& c, int year) {
    shell::say(4, 14,
               PADL("OPODATKOWANA", 16) + PADL("OGÓŁEM", 16) + PADL("WG DOKUMENTU", 16) +
                   PADL("NAL.STR.WG " + std::to_string(year - 1), 16));
    for (int m = 1; m <= 12; ++m) {
        // Months count from 1 and the arrays from 0, so December is element 11.
        const size_t i = static_cast<size_t>(m - 1);
        shell::say(4 + m, 0,
                   PADR(" " + RTRIM(MIESIAC(m)), 12, U'.') + ": " + shell::screen_amount(y.taxed[i], 16) +
                       shell::screen_amount(y.all[i], 16) + shell::screen_amount(y.mixed_tax[i], 16) +
                       shell::screen_amount(y.ratio_tax[i], 16));
    }
    shell::say(18, 0,
               " RAZEM......: " + shell::screen_amount(c.taxed, 16) + shell::screen_amount(c.all, 16) +
                   shell::screen_amount(c.mixed_tax, 16) + shell::screen_amount(c.ratio_tax, 16));
    // Three years meet on this page: the column heading names the year before, this line the year
    // itself, and the correction below goes to the first period of the year after.
    shell::say(20, 0, " Struktura rzeczywista za " + std::to_string(year) + " w %.: " + STR(c.structure, 3));
    shell::say(21, 0, " Zaktualizowano na zł.:" + shell::screen_amount(c.updated, 16));
    shell::say(22, 0,
               " Wartość korekty od zakupów pozostałych do VAT-7 za okr.I." + std::to_string(year + 1) + ":" +
                   KWOTA(c.correction, 12));
}

}  // namespace

void INFO_KOR() {
    shell::OpenTable rejs, rejz;
    // Both registers are required. If the first does not open, the second is not tried.
    if (!open_table("REJS", {}, rejs) || !open_table("REJZ", {}, rejz)) return;
    const Decimal ratio = company_row().get("STRUSPROB").number();
    // The year is read from the registers once, before the loop. Each round afterwards recomputes
    // only the correction from these monthly figures and the extra amounts.
    auto y = year_structure(*rejs, *rejz, data::IDENT_FIR.get(), ratio);
    if (!y.ok()) return report(y.error());
    Screen& s = current();
    auto saved = shell::ScopedRegion::whole_screen();
    const int year = year_number();
    // Kept outside the loop so that amounts already entered stay in the fields and in the
    // calculation of the next round.
    Value other_taxed{Decimal()}, other_all{Decimal()};
    for (;;) {
        s.clear(2, 0, 24, kCols - 1);
        shell::CENTER(2, " Wyliczenie struktury sprzedaży za rok " + std::to_string(year) +
                             " i kwoty korekty zakupów pozostałych ");
        // Drawn before the entry so the user sees the result of the amounts held so far, and again
        // after it with the new ones.
        POKA_KORVA(*y, structure_correction(*y, other_taxed.number(), other_all.number()), year);
        shell::say(17, 0, " INNE.......:");
        GetList gets;
        gets.add(17, 16, other_taxed, "  999999999.99");
        gets.add(17, 32, other_all, "  999999999.99");
        if (shell::READ_(gets).escaped) break;
        POKA_KORVA(*y, structure_correction(*y, other_taxed.number(), other_all.number()), year);
        s.say(24, 0, PADC("[D]-drukowanie ekranu    [Inny klawisz]-wpisanie nowych wartosci", kCols));
        const int k = s.inkey(kWaitForever);
        // Rows 2 to 22 take in the title and the correction but not the key hint.
        if (k == 'D' || k == 'd') screen_print(2, 22, {});
    }
}

// ---- the routine table -------------------------------------------------------------------------------

void register_vat_routines() {
    using Args = std::span<const Value>;
    // The kind is the fourth argument; a shorter list means "I". The routine's own result is
    // passed back, unlike the screens below, which return an empty Value.
    shell::register_routine("VAT_720", [](Args a) { return VAT_720(a.size() > 3 ? a[3].text() : "I"); });
    shell::register_routine("STRUKTUR", [](Args) {
        STRUKTUR();
        return Value();
    });
    shell::register_routine("INFO_KOR", [](Args) {
        INFO_KOR();
        return Value();
    });
    // A call without arguments counts as 1, here and in the next routine that takes a number.
    shell::register_routine("VUE_INFO", [](Args a) {
        VUE_INFO(a.empty() ? 1 : static_cast<int>(a[0].number().to_int()));
        return Value();
    });
    shell::register_routine("VATUE4KROB", [](Args a) {
        VATUE4KROB(a.empty() ? 1 : static_cast<int>(a[0].number().to_int()));
        return Value();
    });
    shell::register_routine("REJESTROSS", [](Args) {
        REJESTROSS();
        return Value();
    });
    shell::register_routine("OSSDEKLARACJAVIU_DO", [](Args) {
        OSSDEKLARACJAVIU_DO();
        return Value();
    });
    shell::register_routine("IFT2_ROB", [](Args) {
        IFT2_ROB();
        return Value();
    });
    // Only a first argument that is logically true asks for an e-declaration; a call without
    // arguments prints.
    shell::register_routine("IFT1_ROB", [](Args a) {
        IFT1_ROB(!a.empty() && a[0].logical());
        return Value();
    });
    // Without an argument the routine gets "N", and its result is wrapped into a Value for the
    // caller.
    shell::register_routine("DEKLPODP", [](Args a) { return Value(DEKLPODP(a.empty() ? "N" : a[0].text())); });
}

}  // namespace tvx::vat::ui
