// PIT-11 of one person: which cards and contracts the period takes, the
// rows they go to, and where the corrections land.
#include <gtest/gtest.h>

#include "base/xbase.h"
#include "edecl/declarations.h"
#include "payroll/pit11.h"
#include "payroll/tests/test_support.h"

namespace tvx::payroll {
namespace {

using testing::d;

// The result of from_ymd is dereferenced unchecked, so callers must pass dates that exist in the
// calendar.
Date day(int y, int m, int dd) { return *Date::from_ymd(y, m, dd); }
Decimal n(const Record& v, const std::string& name) { return v.get(name).number(); }

// Builds a card with just the fields these tests vary. Relief defaults to "N" and the year to
// 2024, so a test names them only when they matter.
Pit11Card card(int month, const char* gross, const char* cost, const char* tax, const char* relief = "N",
               int year = 2024) {
    Pit11Card c;
    // The key is the year followed by a two-digit month: month 1 of 2025 gives "202501". STRZERO
    // keeps the leading zero, so the key is six characters for each month.
    c.DO_PIT4 = std::to_string(year) + STRZERO(Decimal(month), 2);
    c.BRUT_RAZEM = d(gross);
    c.KOSZT = d(cost);
    c.PODATEK = d(tax);
    c.OSWIAD26R = relief;
    return c;
}
// The period is the whole of 2024, both ends given as dates. Each call returns a new object, so a
// test can change its choices without touching another's.
Pit11Choices year2024() {
    Pit11Choices c;
    c.from = day(2024, 1, 1);
    c.to = day(2024, 12, 31);
    return c;
}

// The cards carry the keys "202411" and "202501", and the period ends on 31 December 2024. Only
// the first counts, so the income is 1000 - 250 = 750 and the 2000 of the second appears in no
// sum.
TEST(Pit11, TheDecemberCardTaxedInJanuaryIsOutside) {
    Pit11Input in;
    in.person.DATA_UR = day(1970, 1, 1);
    in.cards.push_back(card(11, "1000", "250", "50"));
    in.cards.push_back(card(1, "2000", "250", "90", "N", 2025));  // December's card, tax in January
    const Record v = PIT11_compute(in, year2024());
    EXPECT_EQ(n(v, "P50"), d("1000"));
    EXPECT_EQ(n(v, "P55"), d("50"));
    EXPECT_EQ(n(v, "P53A"), d("750"));
    EXPECT_FALSE(v.get("LPONIZEJ26L").logical());
}

// The person turns 26 on 20 May 2024 and each card declares the relief. January to May give 5 ×
// 1000 = 5000 in the _R26 row, with income 5 × 750 = 3750. June to December give 7 × 1000 = 7000
// in the ordinary row, with tax 7 × 50 = 350. The month of the birthday itself still falls on the
// relief side.
TEST(Pit11, TurningTwentySixAndIgnoringTheReliefs) {
    Pit11Input in;
    in.person.DATA_UR = day(1998, 5, 20);
    in.person.PLEC = "M";
    for (int m = 1; m <= 12; ++m) in.cards.push_back(card(m, "1000", "250", m <= 5 ? "0" : "50", "T"));
    Record v = PIT11_compute(in, year2024());
    EXPECT_EQ(n(v, "P50_R26"), d("5000"));
    EXPECT_EQ(n(v, "P53A_R26"), d("3750"));
    EXPECT_EQ(n(v, "P50"), d("7000"));
    EXPECT_EQ(n(v, "P55"), d("350"));
    EXPECT_EQ(n(v, "P50_R262"), d("0"));
    EXPECT_TRUE(v.get("LPONIZEJ26L").logical());
    EXPECT_EQ(v.get("RODZAJULGI").text(), "T");

    // The same cards with the reliefs ignored: all twelve go to the ordinary row, 12 × 1000 =
    // 12000, and both relief markers fall back to false and "N".
    Pit11Choices ignore = year2024();
    ignore.CIGNORUJ26R = "T";
    v = PIT11_compute(in, ignore);
    EXPECT_EQ(n(v, "P50"), d("12000"));
    EXPECT_EQ(n(v, "P50_R26"), d("0"));
    EXPECT_FALSE(v.get("LPONIZEJ26L").logical());
    EXPECT_EQ(v.get("RODZAJULGI").text(), "N");
}

// Title 11 has a row of its own, with income 1000 - 200 = 800. Titles 10 and 5 share the _5 row:
// gross 500 + 300 = 800, tax 100 + 29 = 129, income 800 - 60 = 740. The Z totals add these two
// rows only, so tax is 96 + 129 = 225 and income 800 + 740 = 1540.
TEST(Pit11, ContractTitlesGoToTheirRows) {
    Pit11Input in;
    in.person.DATA_UR = day(1970, 1, 1);
    // Captures the input by reference, so each call appends one contract to it. The payment date
    // is the same for all and lies inside the period, which leaves the title as the only reason a
    // contract is placed or dropped.
    auto contract = [&](const char* title, const char* gross, const char* cost, const char* tax) {
        Pit11Contract c;
        c.DATA_WYP = day(2024, 6, 10);
        c.TYTUL = title;
        c.BRUT_RAZEM = d(gross);
        c.KOSZT = d(cost);
        c.PODATEK = d(tax);
        in.contracts.push_back(c);
    };
    contract("11", "1000", "200", "96");
    contract("10", "500", "0", "100");
    contract("8", "200", "0", "24");
    contract("5", "300", "60", "29");
    const Record v = PIT11_compute(in, year2024());
    EXPECT_EQ(n(v, "P50_11"), d("1000"));
    EXPECT_EQ(n(v, "P53_11"), d("96"));
    EXPECT_EQ(n(v, "P52_11A"), d("800"));
    EXPECT_EQ(n(v, "P50_5"), d("800"));
    EXPECT_EQ(n(v, "P51_5"), d("60"));
    EXPECT_EQ(n(v, "P53_5"), d("129"));
    EXPECT_EQ(n(v, "P52_5A"), d("740"));
    EXPECT_EQ(n(v, "P50Z"), d("1800")) << "title 8 is nowhere";
    EXPECT_EQ(n(v, "P55Z"), d("225"));
    EXPECT_EQ(n(v, "P53ZA"), d("1540"));
}

// The March card with relief falls in the _R26 row and the August card without it in the ordinary
// row, while _R262 gets no card. A correction must therefore work on a filled row as well as on an
// empty one.
TEST(Pit11, CorrectionsLandInTheRowTheyConcern) {
    Pit11Input in;
    in.person.DATA_UR = day(1998, 5, 20);
    in.cards.push_back(card(3, "1000", "250", "0", "T"));
    in.cards.push_back(card(8, "1000", "250", "50"));
    // Pairs a value of CKORWIERSZ with the suffix of the fields it must change; the ordinary row
    // has an empty suffix.
    struct Case {
        const char* row;
        const char* suffix;
    } cases[] = {{"1", ""}, {"2", "_R262"}, {"3", "_R26"}};
    for (const Case& c : cases) {
        // Fresh choices for each case keep one correction from carrying over into the next; the
        // cards in the input stay the same.
        Pit11Choices ch = year2024();
        ch.CKORWIERSZ = c.row;
        ch.KOR_PRZY = d("100");
        ch.KOR_KOSZ = d("2000");
        ch.KOR_ZALI = d("7");
        const Record v = PIT11_compute(in, ch);
        const std::string s = c.suffix;
        const Decimal base_income = s.empty() || s == "_R26" ? d("1000") : d("0");
        const Decimal base_cost = s.empty() || s == "_R26" ? d("250") : d("0");
        EXPECT_EQ(n(v, "P50" + s), base_income + d("100")) << c.row;
        EXPECT_EQ(n(v, "P51" + s), base_cost + d("2000")) << c.row;
        // For a row with a card this is 1100 - 2250 = -1150, and for _R262 it is 100 - 2000 =
        // -1900; both must come out as 0.
        EXPECT_EQ(n(v, "P53A" + s), d("0")) << "never below zero, row " << c.row;
        EXPECT_EQ(n(v, "P55" + s), (s.empty() ? d("50") : d("0")) + d("7")) << c.row;
    }
}

// The surname loses its trailing blanks, and an empty DOKIDKRAJ yields Poland as both code and
// name.
TEST(Pit11, ThePersonsSide) {
    Record prac{{"NIP", "123-456-78-90"},
                {"PESEL", "98052012345"},
                {"NAZWISKO", "KOWALSKI  "},
                {"IMIE1", "JAN"},
                {"DATA_UR", day(1998, 5, 20)},
                {"DOKIDKRAJ", ""},
                {"ID", 42}};
    const Record v = pit11_person_values(prac);
    EXPECT_EQ(v.get("P31").text(), "KOWALSKI");
    EXPECT_EQ(v.get("P_KRAJID").text(), "PL");
    EXPECT_EQ(v.get("P_18KRAJ").text(), "POLSKA");
    EXPECT_EQ(v.get("ID_PRACOWNIKA").number(), d("42"));
    EXPECT_EQ(spaced("1234"), "1 2 3 4");
}

// The working values are what the writer of PIT-11 (29) reads.
TEST(Pit11, TheWriterReadsTheRows) {
    Pit11Input in;
    in.person.DATA_UR = day(1970, 1, 1);
    in.cards.push_back(card(3, "6000.00", "250", "291"));
    Pit11Choices ch = year2024();
    // No row is chosen for this correction, and it is expected in the ordinary one: 6000 + 100 =
    // 6100 income, less 250 cost gives 5850.
    ch.KOR_PRZY = d("100");
    Record v = PIT11_compute(in, ch);
    for (const auto& [name, value] : pit11_person_values(Record{{"PESEL", "80010112345"},
                                                                {"NAZWISKO", "NOWAK"},
                                                                {"IMIE1", "ANNA"},
                                                                {"DATA_UR", day(1970, 1, 1)},
                                                                {"MIEJSC_ZAM", "KRAKÓW"},
                                                                {"ID", 3}}))
        v.set(name, value);
    v.set("P1S", Value("1234563218"));
    v.set("P6_KOD", Value("1206"));
    v.set("P8N", Value("KOWALSKI JAN"));
    v.set("P8D", Value(day(1980, 1, 1)));
    // The writer takes one flat record, so the computed, personal and hand-set values must all be
    // in it before this call.
    auto xml = edecl::EDEK_PIT11_29(v);
    ASSERT_TRUE(xml.ok()) << xml.error().message;
    // Money is written with two decimals, but the tax in P_33 as a whole number.
    EXPECT_NE(xml->find("<P_29>6100.00</P_29>"), std::string::npos) << *xml;
    EXPECT_NE(xml->find("<P_31>5850.00</P_31>"), std::string::npos);
    EXPECT_NE(xml->find("<P_33>291</P_33>"), std::string::npos);
    // The tag name is left out of the search, so the check holds for whichever element carries the
    // PESEL.
    EXPECT_NE(xml->find(">80010112345</"), std::string::npos);
    EXPECT_NE(xml->find("<Rok>2024</Rok>"), std::string::npos);
}

}  // namespace
}  // namespace tvx::payroll
