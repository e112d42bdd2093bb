// The pay computation to the grosz: the worked card of 6000.00 and its
// variations (reliefs, the 2021 comparison, PPK, sick pay, unpaid leave,
// transfers, the override rule).
#include <gtest/gtest.h>

#include "data/dictionary.h"
#include "dbf/dbf.h"
#include "incometax/tax_tables.h"
#include "payroll/errors.h"
#include "payroll/pay_card.h"
#include "payroll/persons.h"
#include "payroll/tests/test_support.h"

namespace tvx::payroll {
namespace {

using testing::d;

// The worked example: 6000.00, rates 9.76/1.5/2.45, cost 250, health 9,
// tax 12, reduction switch "T" with 300.
CardEntry worked() {
    CardEntry z;
    z.BRUT_ZASAD = 6000;
    z.STAW_PUE = d("9.76");
    z.STAW_PUR = d("1.5");
    z.STAW_PUC = d("2.45");
    z.KOSZT = 250;
    z.STAW_PUZ = 9;
    z.STAW_PODAT = 12;
    z.ODLICZENIE = "T";
    z.ODLICZ = 300;
    z.OSWIAD26R = "N";
    z.JAKI_PRZEL = "N";
    z.PPK = "N";
    return z;
}

// Table tax of 12 % with a reduction of 300, and no stored card, so the override rule has nothing
// to compare with. PARPK_SP is the employer's PPK rate used when the card has 0.
CardContext context(int month = 1) {
    CardContext c;
    c.tax.podatek = 12;
    c.tax.odlicz = 300;
    c.year = 2024;
    c.month = month;
    c.PARPK_SP = d("1.5");
    return c;
}

// OBLPL works in place on the copy, so the card passed in stays unchanged.
CardEntry computed(CardEntry z, const CardContext& c) {
    OBLPL(z, c);
    return z;
}

// The chain to follow when a figure here moves: 6000 - 822.60 - 250 = 4927.40, rounded to 4927; 12
// % of it is 591.24, less 300 gives 291.24, so the tax is 291. Health is 9 % of 6000 - 822.60 =
// 5177.40, not reduced by the cost, which makes 465.97. Net is 6000 - 822.60 - 291 - 465.97 =
// 4420.43.
TEST(Oblpl, TheWorkedCard) {
    const CardEntry z = computed(worked(), context());
    EXPECT_EQ(z.WAR_PUE, d("585.60"));
    EXPECT_EQ(z.WAR_PUR, d("90.00"));
    EXPECT_EQ(z.WAR_PUC, d("147.00"));
    EXPECT_EQ(z.WAR_PSUM, d("822.60"));
    EXPECT_EQ(z.DOCHOD, d("4927.40"));
    EXPECT_EQ(z.DOCHODPOD, 4927);
    EXPECT_EQ(z.B5, d("591.24"));
    EXPECT_EQ(z.PODATEK, 291);
    EXPECT_EQ(z.WAR_PUZ, d("465.97"));
    EXPECT_EQ(z.NETTO, d("4420.43"));
    EXPECT_EQ(z.DO_WYPLATY, d("4420.43"));
    EXPECT_EQ(z.WAR_PUZO, 0);
}

// The employer's side is computed from the same gross of 6000. Both the amounts and the rates are
// totalled: 9.76 + 6.5 + 1.67 + 2.45 + 0.10 = 20.48.
TEST(Oblpl, EmployerContributions) {
    CardEntry z = worked();
    z.STAW_FUE = d("9.76");
    z.STAW_FUR = d("6.5");
    z.STAW_FUW = d("1.67");
    z.STAW_FFP = d("2.45");
    z.STAW_FFG = d("0.10");
    z = computed(z, context());
    EXPECT_EQ(z.WAR_FUE, d("585.60"));
    EXPECT_EQ(z.WAR_FUR, d("390.00"));
    EXPECT_EQ(z.WAR_FUW, d("100.20"));
    EXPECT_EQ(z.WAR_FFP, d("147.00"));
    EXPECT_EQ(z.WAR_FFG, d("6.00"));
    EXPECT_EQ(z.WAR_FSUM, d("1228.80"));
    EXPECT_EQ(z.STAW_FSUM, d("20.48"));
}

TEST(Oblpl, TaxVariations) {
    struct Case {
        const char* what;
        std::function<void(CardEntry&, CardContext&)> set;
        const char *tax, *netto, *to_pay, *podniep;
    };
    // At 17 % the tax is 837.59 - 425 = 412.59, so 413; the deadline request lowers it to 393 and
    // PODNIEP keeps the difference of 20. With PPK the 90 in PPKPPM joins the income: 5017 at 12 %
    // less 300 gives 302, and the employee's 2 %, 120.00, comes off the payout but not off NETTO.
    // A reduction of 0 typed into ODLICZ is replaced by the table's 300, so waiving it takes
    // ODLICZENIE "N".
    const Case cases[] = {
        {"relief under 26", [](CardEntry& z, CardContext&) { z.OSWIAD26R = "T"; }, "0", "4711.43", "4711.43", "0"},
        {"pensioner", [](CardEntry& z, CardContext&) { z.OSWIAD26R = "E"; }, "0", "4711.43", "4711.43", "0"},
        {"17 % with the 2021 comparison",
         [](CardEntry& z, CardContext& c) {
             z.STAW_PODAT = 17;
             z.ODLICZ = 425;
             c.tax.obnizzus = true;
         },
         "413", "4298.43", "4298.43", "0"},
        {"the same with the deadline request",
         [](CardEntry& z, CardContext& c) {
             z.STAW_PODAT = 17;
             z.ODLICZ = 425;
             z.WNIOSTERM = "T";
             c.tax.obnizzus = true;
         },
         "393", "4318.43", "4318.43", "20"},
        {"PPK 2 % and 1.5 %",
         [](CardEntry& z, CardContext&) {
             z.PPK = "T";
             z.PPKZS1 = 2;
             z.PPKPS1 = d("1.5");
             z.PPKPPM = 90;
         },
         "302", "4409.43", "4289.43", "0"},
        {"switch N forces the reduction to 0", [](CardEntry& z, CardContext&) { z.ODLICZENIE = "N"; }, "591", "4120.43",
         "4120.43", "0"},
        {"a typed 0 takes the table's reduction", [](CardEntry& z, CardContext&) { z.ODLICZ = 0; }, "291", "4420.43",
         "4420.43", "0"},
    };
    for (const Case& k : cases) {
        // Card and context are both rebuilt, since a case may change either of them.
        CardEntry z = worked();
        CardContext c = context();
        k.set(z, c);
        OBLPL(z, c);
        EXPECT_EQ(z.PODATEK, d(k.tax)) << k.what;
        EXPECT_EQ(z.NETTO, d(k.netto)) << k.what;
        EXPECT_EQ(z.DO_WYPLATY, d(k.to_pay)) << k.what;
        EXPECT_EQ(z.PODNIEP, d(k.podniep)) << k.what;
    }
    CardEntry ppk = worked();
    ppk.PPK = "T";
    ppk.PPKZS1 = 2;
    ppk.PPKPPM = 90;
    ppk = computed(ppk, context());
    EXPECT_EQ(ppk.PPKZK1, d("120.00"));
    EXPECT_EQ(ppk.PPKPK1, d("90.00")) << "the employer's basic rate of 0 takes PARPK_SP";
    // 4927.40 + 90 = 5017.40, rounded to whole units. The 90 added is PPKPPM, which the test sets
    // by hand.
    EXPECT_EQ(ppk.DOCHODPOD, 5017);
    CardEntry relief = worked();
    relief.OSWIAD26R = "T";
    relief = computed(relief, context());
    EXPECT_EQ(relief.WAR_PUZ, d("465.97")) << "the full health contribution";
    // The relief clears the tax before reduction as well, while the health contribution above is
    // not cut down to that zero tax.
    EXPECT_EQ(relief.B5, 0);
}

TEST(Oblpl, PpkAmountsAreRoundedSoThePayoutEqualsTheStoredParts) {
    CardEntry z = worked();
    // 2 % of 3333.33 is 66.6666 and 1.5 % is 49.99995, so both parts need rounding, to 66.67 and
    // 50.00. Subtracting unrounded parts would leave a payout that differs from the stored fields.
    z.BRUT_ZASAD = d("3333.33");
    z.PPK = "T";
    z.PPKZS1 = d("2");
    z.PPKZS2 = d("1.5");
    z = computed(z, context());
    EXPECT_EQ(z.PPKZK1.scale() <= 2 ? z.PPKZK1 : z.PPKZK1.round(2), z.PPKZK1);
    EXPECT_EQ(z.DO_WYPLATY, z.NETTO - z.PPKZK1 - z.PPKZK2);
    EXPECT_EQ(z.DO_WYPLATY, z.DO_WYPLATY.round(2));
}

TEST(Oblpl, The2021HealthOnlyBelow12800) {
    // The two amounts lie on either side of the limit: 12799.99 still gets the comparison,
    // 12800.00 no longer does.
    for (const char* gross : {"12799.99", "12800.00"}) {
        CardEntry z = worked();
        z.BRUT_ZASAD = d(gross);
        z.KOSZT = 10000;  // a small income, so the 2021 rules would leave more
        z.OSWIAD26R = "T";
        CardContext c = context();
        c.tax.obnizzus = true;
        OBLPL(z, c);
        if (std::string(gross) == "12800.00") {
            EXPECT_EQ(z.WAR_PUZ, z.HEALTH) << gross;
        } else {
            // The strict inequality comes first because it proves that the two candidate amounts
            // differ; without it the equality below could hold by coincidence.
            EXPECT_LT(z.WAR_PUZ, z.HEALTH) << gross;
            EXPECT_EQ(z.WAR_PUZ, z.ZWAR_PUZO21);
        }
    }
}

// Three independent parts: sick pay at the typed percentage, the yearly limit of days, and unpaid
// leave.
TEST(Oblpl, SickPayAndUnpaidLeave) {
    CardEntry z = worked();
    z.BRUTTO6 = 30000;
    z.IL_MIE6 = 6;
    z.PRO_ZASCHO = 80;
    z.DNI_ZASCHO = 5;
    z = computed(z, context());
    // 30000 over 6 months is 5000 a month, a thirtieth of it at 80 % is 133.33. Rounding the
    // thirtieth to 166.67 first would give 133.34, so the order of rounding matters.
    EXPECT_EQ(z.STA_ZASCHO, d("133.33"));
    // The rounded daily rate is multiplied by the days, 133.33 * 5; the unrounded rate would give
    // 666.67.
    EXPECT_EQ(z.DOP_ZASCHO, d("666.65"));
    // The sick pay is added to the full base of 6000; OBLPL does not itself reduce the base for
    // the sick days.
    EXPECT_EQ(z.BRUT_RAZEM, d("6666.65"));

    // 30 earlier C/Z/P days of the yearly 33: of 10 Z days 3 are paid at 100 %.
    CardEntry y = worked();
    y.BRUTTO6 = 30000;
    y.IL_MIE6 = 6;
    CardContext c = context(5);
    c.PARAP_LDW = 33;
    c.absences.earlier_sick = 30;
    c.absences.month.add('Z', 10);
    y = computed(y, c);
    // The limit of 33 less 30 earlier days leaves 3, paid at 166.67 a day, which makes 500.01.
    // DNI_CHOROB still counts the whole 10 days.
    EXPECT_EQ(y.DNI_ZAS100, 3);
    EXPECT_EQ(y.DOP_ZAS100, d("500.01"));
    EXPECT_EQ(y.DNI_CHOROB, 10);

    struct Unpaid {
        int days;
        const char *rate, *deducted;
    };
    // The daily rate is 6000 / 21 = 285.71, so two days cost 571.42. For a full month 21 * 285.71
    // would be 5999.91 and leave 0.09 of pay behind; the whole base is deducted instead.
    for (const Unpaid u : {Unpaid{2, "285.71", "571.42"}, Unpaid{21, "285.71", "6000.00"}}) {
        CardEntry b = worked();
        b.IL_DNI_ROB = 21;
        b.DNI_BEZPL = u.days;
        b = computed(b, context());
        EXPECT_EQ(b.STA_BEZPL, d(u.rate)) << u.days;
        EXPECT_EQ(b.ODL_BEZPL, d(u.deducted)) << u.days;
    }
    // No working days and no reference months give 0, never a fault.
    CardEntry none = worked();
    none.DNI_BEZPL = 2;
    none.DNI_ZASCHO = 3;
    none.PRO_ZASCHO = 80;
    none = computed(none, context());
    EXPECT_EQ(none.STA_BEZPL, 0);
    EXPECT_EQ(none.DOP_ZASCHO, 0);
}

// Kind K takes an amount and is limited to the payout, so 5000 becomes 4420.43. Kind P takes a
// percentage: half of 4420.43 is 2210.215, rounded up to 2210.22. Kind N transfers nothing even
// though 50 is typed.
TEST(Oblpl, Transfers) {
    struct Case {
        const char* kind;
        const char *amount, *transferred;
    };
    for (const Case k :
         {Case{"K", "5000", "4420.43"}, Case{"K", "1000", "1000"}, Case{"P", "50", "2210.22"}, Case{"N", "50", "0"}}) {
        CardEntry z = worked();
        z.JAKI_PRZEL = k.kind;
        z.KW_PRZELEW = d(k.amount);
        z = computed(z, context());
        EXPECT_EQ(z.PRZEL_NAKO, d(k.transferred)) << k.kind << " " << k.amount;
    }
}

// OBLPL compares the entry with the stored card. A contribution typed by hand survives as long as
// its base and rate equal the stored ones, and is recomputed once either differs.
TEST(Oblpl, ATypedContributionStaysUntilItsBaseChanges) {
    const CardEntry first = computed(worked(), context());
    PayCard stored = first;  // as written
    CardEntry typed = first;
    typed.WAR_PUE = 500;
    typed.KOSZT = 300;  // another field changes
    CardContext c = context();
    // The context holds a plain pointer to the local card, so that card has to outlive the calls
    // of OBLPL that use c.
    c.stored = &stored;
    typed = computed(typed, c);
    EXPECT_EQ(typed.WAR_PUE, 500);
    // The sum is built from the typed amount: 500 + 90 + 147.
    EXPECT_EQ(typed.WAR_PSUM, d("737.00"));
    // 9.76 % of 6100 is 595.36, and the typed 500 is lost.
    typed.BRUT_ZASAD = 6100;  // the base pay changes
    typed = computed(typed, c);
    EXPECT_EQ(typed.WAR_PUE, d("595.36"));
    CardEntry rate = first;
    rate.WAR_PUE = 500;
    rate.STAW_PUE = 10;
    rate = computed(rate, c);
    EXPECT_EQ(rate.WAR_PUE, 600) << "a changed rate recomputes too";
}

TEST(Oblpl, AnAmountTooWideForItsFieldIsNamed) {
    CardEntry z = worked();
    // Five parts of 25000.00 are used because a single one stays below the limit of 99999.99 while
    // their sum in PENSJA goes above it.
    for (Decimal* part : {&z.BRUT_ZASAD, &z.BRUT_PREMI, &z.DOPL_OPOD, &z.DOPL_BZUS, &z.ZASI_BZUS})
        *part = d("25000.00");
    z = computed(z, context());
    EXPECT_EQ(z.PENSJA, d("125000.00"));
    // The dictionary is set up before the structure of etaty is looked up in it.
    data::DBFINICJUJDANE();
    auto etaty = dbf::Table::in_memory(data::DBFZNAJDZTABLICE("etaty")->structure());
    ASSERT_TRUE(etaty.ok());
    ASSERT_TRUE((*etaty)->append_blank().ok());
    const Status st = ZAPISZPLA(**etaty, z);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().code, kErrTooWide);
    EXPECT_EQ(st.error().message, "Kwota 125000.00 nie mieści się w polu PENSJA (najwyżej 99999.99)");
    // The widths are checked before the first field is written, so a refused card leaves the
    // record untouched and the same record can take the fitting card below.
    EXPECT_EQ((*etaty)->number("BRUT_ZASAD"), 0) << "nothing is written";
    const CardEntry fits = computed(worked(), context());
    ASSERT_TRUE(ZAPISZPLA(**etaty, fits).ok());
    const PayCard back = read_card(**etaty);
    EXPECT_EQ(back.DO_WYPLATY, d("4420.43"));
    EXPECT_EQ(back.STAW_PODAT, 12);
    EXPECT_EQ((*etaty)->number("STAW_PODA2"), 12);
    EXPECT_EQ(back.ODLICZENIE, "T");
}

}  // namespace
}  // namespace tvx::payroll

namespace tvx::payroll {
namespace {

// The dates drive the tests of PODSTAW: this person turns 26 on 15 March 2024 and is hired in
// April. PPKPS1 is left unset so that the default from the settings shows.
Person employee() {
    Person p;
    p.ODLICZENIE = "T";
    p.OSWIAD26R = "T";
    p.DATA_UR = *Date::from_ymd(1998, 3, 15);
    p.DATA_PRZY = *Date::from_ymd(2024, 4, 1);
    p.JAKI_PRZEL = "K";
    p.KW_PRZELEW = 1000;
    p.PPK = "T";
    p.PPKZS1 = 2;
    p.PPKPS2 = d("0.5");
    p.WNIOSTERM = "T";
    return p;
}

// Company-wide defaults; PODSTAW copies them to a card when the standard values are accepted.
PayrollSettings settings() {
    PayrollSettings s;
    s.PARAP_KOS = 250;
    s.PARAP_RKC = "01R";
    s.PARAP_PUE = d("9.76");
    s.PARAP_PUR = d("1.5");
    s.PARAP_PUC = d("2.45");
    s.PARAP_PUZ = 9;
    s.PARAP_FUE = d("9.76");
    s.PARAP_FUR = d("6.5");
    s.PARAP_FUW = d("1.67");
    s.PARAP_FFP = d("2.45");
    s.PARAP_FFG = d("0.10");
    s.PARPK_SP = d("1.5");
    return s;
}

TEST(Podstaw, DefaultsAndTheChoices) {
    PayTax tax;
    tax.podatek = 12;
    tax.odlicz = 300;
    tax.aktpterm = true;
    int asked = 0;
    // The first callback chooses the source of the card, the second answers whether to take the
    // standard values. The second counts its calls, which shows in which months PODSTAW asks.
    PodstawQuestions yes{[] { return 'Z'; },
                         [&asked] {
                             ++asked;
                             return true;
                         }};
    // January asks for the standard values; the relief follows the birth date.
    const CardEntry jan = PODSTAW(PayCard(), nullptr, employee(), 1, 2024, tax, settings(), yes);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(jan.KOSZT, 250);
    EXPECT_EQ(jan.KOD_TYTU, "011000");
    EXPECT_EQ(jan.STAW_PODAT, 12);
    EXPECT_EQ(jan.ODLICZ, 300);
    EXPECT_EQ(jan.STAW_FUW, d("1.67"));
    EXPECT_EQ(jan.OSWIAD26R, "T");
    // The person has no basic employer rate, so PARPK_SP fills it; the additional 0.5 below comes
    // from the person.
    EXPECT_EQ(jan.PPKPS1, d("1.5"));
    EXPECT_EQ(jan.PPKPS2, d("0.5"));
    EXPECT_EQ(jan.JAKI_PRZEL, "K");
    EXPECT_EQ(jan.WNIOSTERM, "T");
    const CardEntry may = PODSTAW(PayCard(), nullptr, employee(), 5, 2024, tax, settings(), yes);
    EXPECT_EQ(may.OSWIAD26R, "N") << "26 after March 2024";
    EXPECT_EQ(asked, 1) << "May is neither January nor the hiring month";
    EXPECT_EQ(may.KOSZT, 0) << "Z leaves the card";
    (void)PODSTAW(PayCard(), nullptr, employee(), 4, 2024, tax, settings(), yes);
    EXPECT_EQ(asked, 2) << "the hiring month asks";

    PayCard march = computed(worked(), context());
    march.UWAGI = "premia roczna";
    // P copies the previous month's card. Standard values are declined here, because April is the
    // hiring month and the question does come up.
    PodstawQuestions previous{[] { return 'P'; }, [] { return false; }};
    PayCard stored;
    stored.BRUT_PREMI = 100;  // a value already typed stays
    const CardEntry april = PODSTAW(stored, &march, employee(), 4, 2024, tax, settings(), previous);
    EXPECT_EQ(april.BRUT_ZASAD, 6000);
    // The previous card has no bonus, so the 100 can only come from the stored card.
    EXPECT_EQ(april.BRUT_PREMI, 100);
    EXPECT_EQ(april.STAW_PUE, d("9.76"));
    EXPECT_EQ(april.UWAGI, "premia roczna");
    EXPECT_EQ(april.KW_PRZELEW, 1000) << "the transfer comes from the person";
    PayTax no_deadline = tax;
    no_deadline.aktpterm = false;
    // The person has asked for the deadline, but the request counts only while the tax settings
    // have aktpterm on.
    EXPECT_EQ(PODSTAW(PayCard(), nullptr, employee(), 1, 2024, no_deadline, settings(), yes).WNIOSTERM, "N");
}

}  // namespace
}  // namespace tvx::payroll
