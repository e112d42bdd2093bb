// The owners' contributions printout: the owner's monthly rows in month
// order with every column of the template, none for an owner without rows,
// and the template rendered with its data.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/xbase.h"
#include "data/dictionary.h"
#include "dbf/dbf.h"
#include "print/graphic_report.h"
#include "print/tests/print_testing.h"
#include "zus/owners_contributions.h"
#include "printer/tests/pdf_text.h"

namespace tvx::zus {
namespace {

Decimal d(const char* text) { return *Decimal::parse(text); }

// Without indexes the rows stay in the order they were appended, which lets a test run the
// printout both ways.
std::unique_ptr<dbf::Table> memory_table(std::string_view alias, bool indexed = true) {
    data::DBFINICJUJDANE();
    const data::Entry* e = data::DBFZNAJDZTABLICE(alias);
    auto t = dbf::Table::in_memory(e->structure());
    EXPECT_TRUE(t.ok());
    if (indexed) {
        for (const auto& ix : e->indexes) EXPECT_TRUE((*t)->attach_index(ix.def()).ok());
        // Order 1 exists only when at least one index was attached, so a table without indexes is
        // left in record order.
        if (!e->indexes.empty()) {
            EXPECT_TRUE((*t)->set_order(1).ok());
        }
    }
    return std::move(*t);
}

// Returns void so that ASSERT can be used. Columns not listed here stay blank.
void month_row(dbf::Table& t, uint32_t owner, int month, const char* base) {
    ASSERT_TRUE(t.append_blank().ok());
    // IDENT comes from owner_key, and the month is text of two characters, so January is a blank
    // and a 1.
    const Record r{{"DEL", "+"},
                   {"IDENT", owner_key(owner)},
                   {"MC", STR(Decimal(month), 2)},
                   {"PODSTAWA", d(base)},
                   {"PODSTZDR", d("4000")},
                   {"STAW_WUE", d("19.52")},
                   {"WAR_WUE", d("812.23")},
                   {"WAR5_WUE", d("812.23")},
                   {"MC_WUE", month},
                   {"STAW_WUZ", d("9")},
                   {"WAR_WUZ", d("360")},
                   {"STAW_WFP", d("2.45")},
                   {"WAR_WFP", d("101.94")},
                   {"DOCHODZDR", d("4000")}};
    for (const auto& [k, v] : r) ASSERT_TRUE(t.put(k, v).ok()) << k;
}

TEST(OwnersContributions, TheOwnersRowsInMonthOrder) {
    // The same result is expected with and without indexes, so the month order cannot depend on
    // one being attached.
    for (bool indexed : {true, false}) {
        auto t = memory_table("dane_mc", indexed);
        // Rows go in out of order, with another owner's between them, so copying the table as it
        // stands would fail.
        month_row(*t, 2, 2, "4161.00");
        month_row(*t, 1, 1, "9999");  // another owner
        month_row(*t, 2, 1, "4161.00");
        month_row(*t, 2, 3, "4694.40");
        // Record 4 is the owner's March row. Marking it with a minus leaves two of the three
        // months, which the size below confirms.
        ASSERT_TRUE(t->go_to(4).ok() && t->put("DEL", Value("-")).ok());  // a deleted row
        // The texts carry blanks on purpose: the checks at the end expect them trimmed at both
        // ends.
        auto data = WLASCICIEL_SKLADKIZUS_dane(*t, 2, " ALFA SP. J. ", "KOWALSKI JAN  ", "2024", " BIURO ");
        ASSERT_TRUE(data.ok());
        const List& rows = data->get("pozycje").list();
        // ASSERT guards the indexing that follows; the printed flag tells which pass failed.
        ASSERT_EQ(rows.size(), 2u) << indexed;
        EXPECT_EQ(rows[0].record().get("mc").text(), " 1");
        EXPECT_EQ(rows[1].record().get("mc").text(), " 2");
        const Record& r = rows[0].record();
        EXPECT_EQ(r.get("podst_zus").number(), d("4161.00"));
        EXPECT_EQ(r.get("emer_st").number(), d("19.52"));
        EXPECT_EQ(r.get("emer_war").number(), d("812.23"));
        EXPECT_EQ(r.get("emer_pit").number(), d("812.23"));
        EXPECT_EQ(r.get("emer_mc").number(), Decimal(1));
        EXPECT_EQ(r.get("zdro_war").number(), d("360.00"));
        EXPECT_EQ(r.get("fnpr_war").number(), d("101.94"));
        // month_row fills no such contribution, and the printout then shows the number 0 instead
        // of an empty value.
        EXPECT_EQ(r.get("fngs_war").number(), Decimal(0));
        EXPECT_EQ(r.get("dochodzdr").number(), d("4000"));
        // Columns without data count too, so the template finds each one it names.
        EXPECT_EQ(r.size(), 28u) << "every column of the printout";
        EXPECT_EQ(data->get("firma").text(), "ALFA SP. J.");
        EXPECT_EQ(data->get("nazwisko").text(), "KOWALSKI JAN");
        EXPECT_EQ(data->get("rok").text(), "2024");
        EXPECT_EQ(data->get("uzytkownik").text(), "BIURO");
    }
}

TEST(OwnersContributions, AnOwnerWithoutRowsHasAnEmptyList) {
    auto t = memory_table("dane_mc");
    // The only row belongs to owner 1, while owner 3 is asked for below. The call still succeeds.
    month_row(*t, 1, 1, "4161.00");
    auto data = WLASCICIEL_SKLADKIZUS_dane(*t, 3, "ALFA", "NOWAK EWA", "2024", "");
    ASSERT_TRUE(data.ok());
    EXPECT_TRUE(data->get("pozycje").list().empty());
    // The value has to be a list even without rows, not an empty value of another type.
    EXPECT_EQ(data->get("pozycje").type(), ValueType::List);
}

TEST(OwnersContributions, TheTemplatePrintsTheData) {
    TVX_NEEDS_PDFTOTEXT();
    auto t = memory_table("dane_mc");
    month_row(*t, 1, 1, "4161.00");
    month_row(*t, 1, 2, "4161.00");
    auto data = WLASCICIEL_SKLADKIZUS_dane(*t, 1, "ALFA SP. J.", "KOWALSKI JAN", "2024", "BIURO");
    ASSERT_TRUE(data.ok());
    const std::string text = print::testing::rendered_text("frf/wykzuswl.frf", *data);
    EXPECT_NE(text.find("Wykaz składek ZUS właściciela za rok 2024"), std::string::npos) << text;
    EXPECT_NE(text.find("KOWALSKI JAN"), std::string::npos) << text;
    // Amounts are printed with a blank between thousands and a comma before the hundredths.
    EXPECT_NE(text.find("4 161,00"), std::string::npos) << text;
    // No single row holds this number: it is the sum of two months, 2 * 812.23 = 1624.46.
    EXPECT_NE(text.find("1 624,46"), std::string::npos) << "the year's pension contributions\n" << text;
}

}  // namespace
}  // namespace tvx::zus
