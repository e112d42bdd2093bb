// The two statements compared with their golden text files
// (TVX_UPDATE_GOLDEN=1 writes the files anew).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/tests/testing.h"
#include "base/xbase.h"
#include "incometax/statements.h"

namespace tvx::incometax {
namespace {

namespace fs = std::filesystem;
// Folder of the expected texts under the source tree, so the tests do not depend on the directory
// they are run from.
const fs::path kGolden = fs::path(TVX_SOURCE_DIR) / "main/incometax/tests/golden";

// Takes the parse result without checking it, so it is only for literals that are valid numbers.
Decimal dec(std::string_view t) { return *Decimal::parse(t); }

OwnerIdentity identity() {
    OwnerIdentity id;
    id.P3 = "1 2 3 - 4 5 6 - 7 8 - 9 0";
    id.P7 = "KOWALSKI";
    id.P8 = "JAN";
    id.P12 = "1 9 8 0 . 0 1 . 1 5";
    id.P15 = "DOLNOŚLĄSKIE";
    id.P15A = "WROCŁAWSKI";
    id.P16 = "KOBIERZYCE";
    id.P17 = "POLNA";
    id.P18 = "5";
    id.P19 = "2";
    id.P20 = "BIELANY";
    id.P21 = "55-040";
    id.P22 = "KOBIERZYCE";
    return id;
}

// Input for one owner with the same income sources in all twelve months. The first source has a
// 1/1 share in the owner's row but 1/2 in the monthly rows, so the golden files depend on which of
// the two is used.
AdvanceInput owner(const char* sposob, bool quarterly) {
    AdvanceInput in;
    in.owner.SPOSOB = sposob;
    in.owner.UDZIAL.fill("   /   ");
    in.owner.UDZIAL[0] = "  1/1  ";
    in.owner.PARAM_KW = in.owner.PARAM_KW2 = Decimal(3600);
    in.owner.G_RODZAJ[0] = "DORADZTWO";
    in.owner.G_MIEJSC[0] = "OPOLE";
    in.owner.N_PRZEDM[0] = "MIESZKANIE";
    in.owner.N_MIEJSC[0] = "WROCŁAW";
    in.company = {"123-456-78-90", "123456789", "ALFA SP. J.", "WROCŁAW"};
    in.scale = {{Decimal(0), Decimal(12), {}, {}, 1}, {dec("120000.01"), Decimal(32), {}, {}, 2}};
    in.settings.quarterly = quarterly;
    // Month 7 lies in the third quarter. context() sets the same month for the statement, and the
    // two must stay equal or the heading and the figures would speak of different periods.
    in.settings.working_month = quarterly ? 7 : 3;
    for (int m = 1; m <= 12; ++m) {
        in.months[static_cast<size_t>(m)].present = true;
        in.months[static_cast<size_t>(m)].G_UDZIAL = {" 1/2  ", " 1/1  ", " 1/1  ", " 1/1  ", " 1/1  "};
        in.months[static_cast<size_t>(m)].N_UDZIAL = {" 1/1  ", " 1/1  "};
        // Revenue grows by 1000 a month, from 21000 in January to 32000 in December, so a figure
        // taken from the wrong month shows up in the golden texts.
        in.ledger[static_cast<size_t>(m)].WYR_TOW = Decimal(20000 + 1000 * m);
        in.ledger[static_cast<size_t>(m)].ZAKUP = Decimal(8000);
        in.months[static_cast<size_t>(m)][In::SKLADKI] = dec("1416.48");
        in.months[static_cast<size_t>(m)][In::ZDROWIE] = dec("650.00");
        in.months[static_cast<size_t>(m)][In::G_PRZYCH1] = dec("3000.00");
        in.months[static_cast<size_t>(m)][In::G_KOSZTY1] = dec("1000.00");
        in.months[static_cast<size_t>(m)][In::N_PRZYCH1] = dec("2500.00");
    }
    // A loss in February alone makes that month differ from its neighbours in more than the rising
    // revenue.
    in.months[2][In::STRATY] = dec("4000.00");
    return in;
}

// Every line gets its newline, the last one too, so the golden files end with one.
std::string text_of(const std::vector<std::string>& lines) {
    std::string t;
    for (const auto& l : lines) t += l + "\n";
    return t;
}

void compare(const std::string& name, const std::string& text) { tvx::testing::expect_golden(kGolden / name, text); }

// The context keeps only a pointer to the lists, so the caller's lists must outlive it; both tests
// hold them in a local declared earlier.
StatementContext context(const AdvanceLists& lists, bool linear, bool quarterly) {
    StatementContext c;
    c.lists = &lists;
    c.id = identity();
    c.linear = linear;
    c.quarterly = quarterly;
    c.month = quarterly ? 7 : 3;
    c.year = "2024";
    c.P4 = statement_period(c.month, quarterly, c.year);
    return c;
}

TEST(Statements, ScaleMonthlyOwner) {
    const AdvanceLists lists = P_DOCHOD_LICZ(owner("P", false));
    const StatementContext c = context(lists, false, false);
    const std::string period = text_of(RPIT_5_lines(c)), year = text_of(ZEZPIT_5_lines(c));
    compare("rpit5_scale_monthly.txt", period);
    compare("zezpit5_scale_monthly.txt", year);
    // These checks repeat part of the golden comparison on purpose: they still hold the key lines
    // in place when the golden files are written anew.
    EXPECT_NE(period.find("Najem,podnajem,dzierżawa"), std::string::npos);
    EXPECT_NE(year.find("Nalezna zaliczka za miesiac......................................1:"), std::string::npos);
    EXPECT_NE(year.find("                                                                12: "), std::string::npos);
}

TEST(Statements, LinearQuarterlyOwner) {
    AdvanceInput in = owner("L", true);
    const AdvanceLists lists = P_DOCHOD_LICZ(in);
    const StatementContext c = context(lists, true, true);
    // Month 7 is quarter 3, right-aligned in ten places: nine blanks and the digit, then "." and
    // the year.
    EXPECT_EQ(c.P4, "         3.2024");
    const std::string period = text_of(RPIT_5_lines(c)), year = text_of(ZEZPIT_5_lines(c));
    compare("rpit5_linear_quarterly.txt", period);
    compare("zezpit5_linear_quarterly.txt", year);
    // The linear rate has no rental income, no total of sources and no housing deduction, so
    // neither statement may mention them.
    for (const std::string& t : {period, year}) {
        EXPECT_EQ(t.find("Najem"), std::string::npos);
        EXPECT_EQ(t.find("NAJEM"), std::string::npos);
        EXPECT_EQ(t.find("RAZEM"), std::string::npos);
        EXPECT_EQ(t.find("Odliczenia mieszkaniowe"), std::string::npos);
    }
    EXPECT_NE(period.find("KWARTAŁ           3.2024"), std::string::npos);
    // The four advances of the year from months 3, 6, 9 and 12.
    Decimal sum;
    // A quarter's advance is read at its closing month, so four of the twelve columns make up the
    // year.
    for (int m : {3, 6, 9, 12}) sum += lists.A_PK13(3, m);
    EXPECT_NE(year.find("Nalezna zaliczka         " + TRANSFORM(sum, "@ZE 999999999.99")), std::string::npos);
    EXPECT_NE(year.find("4: " + TRANSFORM(lists.A_PK13(3, 12), "@ZE 999999999.99")), std::string::npos);
    // A quarterly year statement numbers its advances 1 to 4; a fifth would mean the monthly
    // layout was used.
    EXPECT_EQ(year.find(" 5: "), std::string::npos);
}

}  // namespace
}  // namespace tvx::incometax
