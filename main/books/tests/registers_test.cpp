// The register printouts' rows: the purchase groups by kind and deduction,
// the sections each printout takes, the sales groups left out of the sums,
// the filters, the column variants, the settlement balances, and the
// spreadsheets read back by an independent reader.
#include "books/registers.h"

#include <cstdio>

#include "books/tests/fixture.h"

namespace tvx::books {
namespace {

namespace fs = std::filesystem;
using testing::day;
using testing::money;

// Wraps the two register builders so that a test states just what it varies and gets the printed
// rows back. A failed build is reported and gives an empty list; EXPECT is used because ASSERT
// cannot leave a function that returns a value.
class RegistersTest : public testing::RegisterBooksTest {
protected:
    List purchases(int printout, PurchaseKind kind, RegisterOptions o = {}, std::optional<Variant> variant = {}) {
        PurchaseRequest rq;
        rq.printout = printout;
        rq.kind = kind;
        rq.options = o;
        rq.variant = variant;
        // Rows without amounts are asked for when a variant is given and says so; with no variant
        // the flag is false. The next two flags follow from the printout's number: balances for 3,
        // EU purchases for 7.
        rq.list_zero_rows = variant && variant->list_zero_rows();
        rq.settlements = printout == 3;
        rq.only_eu = printout == 7;
        auto d = REJVAT_ZAK_DANE(*books, rq, header);
        EXPECT_TRUE(d.ok()) << (d.ok() ? "" : d.error().message);
        return d.ok() ? d->get("pozycje").list() : List{};
    }
    // The filter is taken by value and moved into the request, so a test can change its own filter
    // and call again.
    List sales(SalesFilter f, RegisterOptions o = {}) {
        SalesRequest rq;
        rq.options = o;
        rq.filter = std::move(f);
        auto d = REJVAT_SP_DANE(*books, rq, header);
        EXPECT_TRUE(d.ok()) << (d.ok() ? "" : d.error().message);
        return d.ok() ? d->get("pozycje").list() : List{};
    }
    static Decimal n(const Value& row, std::string_view key) { return row.record().get(key).number(); }
};

// Two purchases at the same rate part ways: the invoice goes to a deduction group, the bill to the
// exempt group.
TEST_F(RegistersTest, PurchaseGroupsByKindAndDeduction) {
    purchase({{"NUMER", "F/1"}, {"WART22", money("1000")}, {"VAT22", money("230")}, {"SP22", "P"}, {"ZOM22", "M"}});
    purchase({{"NUMER", "R/1"}, {"RACH", "R"}, {"WART22", money("100")}, {"VAT22", money("23")}, {"SP22", "P"}});
    const List other = purchases(2, PurchaseKind::Other);
    ASSERT_EQ(other.size(), 2u);
    EXPECT_EQ(n(other[0], "zak_mi_net"), money("1000"));
    EXPECT_EQ(n(other[0], "zak_mi_vat"), money("230"));
    // The deducted tax is 80% of the row's tax: 230 * 0.8 = 184. The full 230 still stands in the
    // group's tax and in the row's total.
    EXPECT_EQ(n(other[0], "zak_mi_odl"), money("184"));
    EXPECT_EQ(n(other[0], "wartosc_netto"), money("1000"));
    EXPECT_EQ(n(other[0], "wartosc_vat"), money("230"));
    EXPECT_EQ(n(other[0], "zak_zwol_net"), Decimal());
    EXPECT_EQ(n(other[0], "lp"), Decimal(1));
    EXPECT_TRUE(purchases(1, PurchaseKind::Assets).empty()) << "no fixed-asset slot counts";
    const List by_rate = purchases(3, PurchaseKind::All);
    ASSERT_EQ(by_rate.size(), 2u);
    const Value& bill = by_rate[1];
    EXPECT_EQ(bill.record().get("rodzaj").text(), "Rachunek");
    EXPECT_EQ(n(bill, "zak_zwol_net"), money("100"));
    EXPECT_EQ(n(bill, "zak_zwol_vat"), money("23"));
    EXPECT_EQ(n(bill, "netto_a"), money("100"));
    EXPECT_EQ(n(bill, "vat_a"), money("23"));
    // Nothing is deducted from a bill, so its gross amount, 100 + 23 = 123, counts as not
    // deductible and the deductible net stays zero.
    EXPECT_EQ(n(bill, "zak_bez_odl"), money("123"));
    EXPECT_EQ(n(bill, "zak_odl_netto"), Decimal());
    // The test sets no date, so this one comes from the fixture's defaults: the fifth of March,
    // printed as day and month.
    EXPECT_EQ(bill.record().get("dzien").text(), "05.03");
}

TEST_F(RegistersTest, EachPrintoutTakesItsSections) {
    purchase({{"NUMER", "WS/1"},
              {"SEK_CV7", "WS"},
              {"WART22", money("50")},
              {"VAT22", money("11.5")},
              {"SP22", "P"},
              {"ZOM22", "O"}});
    purchase({{"NUMER", "WT/1"},
              {"SEK_CV7", "WT"},
              {"WART22", money("10")},
              {"VAT22", money("2.3")},
              {"SP22", "P"},
              {"ZOM22", "O"}});
    // Pairs each printout with the kind of purchase it is made for: 1 with assets, 2 with the
    // others, 3 with all. The check is about the WS row alone; the WT row is not ruled out here.
    for (int p : {1, 2, 3})
        for (const Value& r : purchases(p, p == 1   ? PurchaseKind::Assets
                                           : p == 2 ? PurchaseKind::Other
                                                    : PurchaseKind::All))
            EXPECT_NE(r.record().get("sekcja").text(), "WS") << "printout " << p;
    const List eu = purchases(7, PurchaseKind::All);
    ASSERT_EQ(eu.size(), 2u);
    EXPECT_EQ(eu[0].record().get("sekcja").text(), "WS");
    // The WS row fills both the EU group and the deduction group, with the net read from the first
    // and the tax from the second. The WT row's tax, 2.3, lands in the same EU group.
    EXPECT_EQ(n(eu[0], "ue_wt_net"), money("50"));
    EXPECT_EQ(n(eu[0], "zak_wt_vat"), money("11.5"));
    EXPECT_EQ(n(eu[1], "ue_wt_vat"), money("2.3"));
}

TEST_F(RegistersTest, ColumnVariantsAndZeroRows) {
    purchase({{"NUMER", "K13"},
              {"KOLUMNA", "13"},
              {"WART22", money("10")},
              {"VAT22", money("2.3")},
              {"SP22", "P"},
              {"ZOM22", "O"}});
    purchase({{"NUMER", "K14"},
              {"KOLUMNA", "14"},
              {"WART22", money("20")},
              {"VAT22", money("4.6")},
              {"SP22", "P"},
              {"ZOM22", "O"}});
    purchase({{"NUMER", "K10"},
              {"KOLUMNA", "10"},
              {"WART22", money("30")},
              {"VAT22", money("6.9")},
              {"SP22", "P"},
              {"ZOM22", "O"}});
    // This row has column 13 but no amounts, so the column choice alone would let it in; it tests
    // the rule about zero rows.
    purchase({{"NUMER", "ZERO"}, {"KOLUMNA", "13"}});
    Variant v;
    // The array counts from zero while the rows are named from 01, so index 3 is row 04 and index
    // 8, used below, is row 09. K10 is left out because no chosen row takes column 10.
    v.rows = {false, false, false, true, false, false, false, false, false};
    const List thirteen = purchases(2, PurchaseKind::Other, {}, v);
    ASSERT_EQ(thirteen.size(), 2u) << "row 04 takes columns 13 and 14";
    EXPECT_EQ(thirteen[0].record().get("numer").text(), "K13");
    EXPECT_EQ(thirteen[1].record().get("numer").text(), "K14");
    v.rows[8] = true;
    EXPECT_EQ(purchases(2, PurchaseKind::Other, {}, v).size(), 3u) << "row 09 lists the row without amounts";
    // One cell is cleared and read back together with its neighbour: a file that lost or shifted
    // cells would fail one of the two checks. The neighbour is true by the default of Variant, as
    // nothing here sets it.
    std::array<Variant, 10> variants;
    variants[3].rows[2] = false;
    ASSERT_TRUE(write_variants(dir / "rejzpzze.mem", variants).ok());
    auto back = read_variants(dir / "rejzpzze.mem");
    ASSERT_TRUE(back.ok());
    EXPECT_FALSE((*back)[3].rows[2]);
    EXPECT_TRUE((*back)[3].rows[1]);
    // Reading a file that does not exist is not an error: it creates the file. The cell checked is
    // the last of the last variant, so the defaults have to reach the end of the table.
    auto fresh = read_variants(dir / "nowy.mem");
    ASSERT_TRUE(fresh.ok());
    EXPECT_TRUE(fs::exists(dir / "nowy.mem")) << "a missing file is written, every cell T";
    EXPECT_TRUE((*fresh)[9].rows[8]);
}

// The three sales are a receipt invoice, a sale with a marking and an EU sale at the zero rate, so
// each filter can be seen to pick out a different set.
TEST_F(RegistersTest, SalesFiltersAndRowsLeftOutOfTheSums) {
    sale({{"NUMER", "FP/1"}, {"RODZDOW", "FP"}, {"WART22", money("100")}, {"VAT22", money("23")}});
    sale({{"NUMER", "S/2"}, {"OPCJE", "GTU_12"}, {"WART07", money("50")}, {"VAT07", money("4")}});
    sale({{"NUMER", "S/3"}, {"WART00", money("70")}, {"UE", "T"}});
    SalesFilter f;
    const List all = sales(f);
    ASSERT_EQ(all.size(), 3u);
    const Value& fp = all[0];
    // Amounts come in two sets: the keys beginning with "d" show what the document says, the plain
    // ones what goes into the sums. A receipt invoice keeps 100 and 23 in the first and has zeros
    // in the second.
    EXPECT_EQ(n(fp, "dnetto_a"), money("100"));
    EXPECT_EQ(n(fp, "dvat_a"), money("23"));
    EXPECT_EQ(n(fp, "netto_a"), Decimal()) << "a receipt invoice not summed";
    EXPECT_EQ(n(fp, "wartosc_netto"), Decimal());
    EXPECT_EQ(n(fp, "dwartosc_netto"), money("100"));
    // The kind is added to the description in brackets; the description itself is empty here.
    EXPECT_EQ(fp.record().get("tresc").text(), " (RD:FP;)");
    EXPECT_EQ(n(all[2], "dnetto_zr_wdt"), money("70"));
    EXPECT_EQ(n(all[2], "netto_zr_kraj"), Decimal());
    // With summing on, the same row brings its 100 into the summed total. Leaving receipt invoices
    // out altogether is a separate switch, tried next, which drops the row even with summing still
    // on.
    f.sumujFP = true;
    EXPECT_EQ(n(sales(f)[0], "wartosc_netto"), money("100"));
    f.dolaczFP = false;
    EXPECT_EQ(sales(f).size(), 2u);
    // Starts again from the defaults, since the switches set above would otherwise carry over into
    // the next check.
    f = SalesFilter{};
    // One matching code is enough: S/2 carries GTU_12 and not GTU_01, and is still taken.
    f.opcje = code_list("GTU_01, GTU_12");
    const List gtu = sales(f);
    ASSERT_EQ(gtu.size(), 1u);
    EXPECT_EQ(gtu[0].record().get("numer").text(), "S/2");
    f = SalesFilter{};
    // An empty kind is a condition of its own and not the same as the default filter, which listed
    // all three rows.
    f.rodzaj = "";
    EXPECT_EQ(sales(f).size(), 2u) << "an empty kind takes the rows without one";
}

// Follows a sale and a purchase to their settlement rows. The invoice rows are tied to the
// register rows by record number; the payment row gets no such number and shares just the tax
// number and the document number with its invoice.
TEST_F(RegistersTest, SettlementBalancesThroughTheSettlementKey) {
    const uint32_t s = sale({{"NUMER", "S/9"}, {"WART22", money("100")}, {"VAT22", money("23")}, {"ROZRZAPS", "T"}});
    const uint32_t z = purchase({{"NUMER", "Z/9"},
                                 {"WART22", money("10")},
                                 {"VAT22", money("2.3")},
                                 {"SP22", "P"},
                                 {"ZOM22", "O"},
                                 {"ROZRZAPZ", "T"}});
    // Writes one field the way the tables require it: move to the record, lock it, put, flush,
    // then release. An ASSERT inside ends the lambda and not the test.
    auto link = [&](uint32_t recno, const char* source) {
        ASSERT_TRUE(table("ROZR").go_to(recno).ok());
        ASSERT_TRUE(table("ROZR").lock_record(recno));
        ASSERT_TRUE(table("ROZR").put("ZRODLO", Value(source)).ok());
        ASSERT_TRUE(table("ROZR").flush().ok());
        table("ROZR").unlock_all();
    };
    // A record number; within this test the name hides the namespace alias fs.
    const uint32_t fs = rozr("FS", "5260001246", "S/9", "123", day(2024, 3, 7), {}, 0, "S");
    link(fs, "S");
    ASSERT_TRUE(table("ROZR").go_to(fs).ok());
    ASSERT_TRUE(table("ROZR").lock_record(fs));
    ASSERT_TRUE(table("ROZR").put("RECNOZROD", Value(Decimal(static_cast<long long>(s)))).ok());
    ASSERT_TRUE(table("ROZR").flush().ok());
    table("ROZR").unlock_all();
    rozr("ZS", "5260001246", "S/9", "100", day(2024, 3, 20), {}, 0, "R");
    const uint32_t fz = rozr("FZ", "1234567890", "Z/9", "12.3", day(2024, 3, 5), {}, 0, "Z");
    ASSERT_TRUE(table("ROZR").go_to(fz).ok());
    ASSERT_TRUE(table("ROZR").lock_record(fz));
    ASSERT_TRUE(table("ROZR").put("RECNOZROD", Value(Decimal(static_cast<long long>(z)))).ok());
    ASSERT_TRUE(table("ROZR").flush().ok());
    table("ROZR").unlock_all();
    const List sold = sales(SalesFilter{});
    ASSERT_EQ(sold.size(), 1u);
    // A sales invoice counts as negative and its payment as positive, so the balance is -123 + 100
    // = -23, and zero would mean paid in full.
    EXPECT_EQ(n(sold[0], "fs"), money("-123"));
    EXPECT_EQ(n(sold[0], "zs"), money("100"));
    EXPECT_EQ(n(sold[0], "fs_zs"), money("-23"));
    RegisterOptions paid;
    // This setting keeps settled sales; with 23.00 outstanding the only sale drops out.
    paid.Z = "Z";
    EXPECT_TRUE(sales(SalesFilter{}, paid).empty()) << "23.00 left to pay";
    const List bought = purchases(3, PurchaseKind::All);
    ASSERT_EQ(bought.size(), 1u);
    // A purchase has the opposite sign: the unpaid 10 + 2.3 shows as plus 12.3.
    EXPECT_EQ(n(bought[0], "fz_zz"), money("12.3"));
    EXPECT_EQ(n(purchases(2, PurchaseKind::Other)[0], "fz_zz"), Decimal()) << "only printout 3";
}

// The cells of a spreadsheet as the package's own XML holds them.
std::string read_back(const fs::path& file) {
    // The error output is joined to the normal output, so if the reader fails its message ends up
    // in the text that the failing checks print.
    const std::string cmd = "/usr/bin/python3 '" + std::string(TVX_SOURCE_DIR) +
                            "/platform/xlsx/tests/read_xlsx.py' --typed '" + file.string() + "' 2>&1";
    std::string out;
    // If the process cannot be started, p is null: the loop and the close are skipped and the
    // result is empty, which makes the searches for expected cells fail.
    FILE* p = popen(cmd.c_str(), "r");
    char buf[4096];
    size_t got;
    while (p && (got = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, got);
    if (p) pclose(p);
    return out;
}

TEST_F(RegistersTest, TheSpreadsheetsHoldTheirTitlesHeadingsWidthsAndValues) {
    purchase({{"NUMER", "F/1"},
              {"WART22", money("1000")},
              {"VAT22", money("230")},
              {"SP22", "P"},
              {"ZOM22", "M"},
              {"NETTO", money("1000")},
              {"UE", "T"}});
    sale({{"NUMER", "S/1"}, {"WART22", money("100")}, {"VAT22", money("23")}, {"KOREKTA", "T"}});
    RegisterOptions o;
    o.S = "B";
    struct Case {
        int item;
        std::string sheet_title, heading, value;
    };
    PurchaseRequest rq;
    rq.kind = PurchaseKind::Other;
    rq.options = o;
    // The records are kept as local values because the table below holds pointers to them; they
    // have to outlive the loop.
    const Record p2 = *REJVAT_ZAK_DANE(*books, rq, header);
    rq.kind = PurchaseKind::All;
    rq.printout = 3;
    const Record p3 = *REJVAT_ZAK_DANE(*books, rq, header);
    SalesRequest sq;
    sq.options = o;
    const Record s5 = *REJVAT_SP_DANE(*books, sq, header);
    // Items 5 and 6 are two layouts of the same sales data, so the register is built once for
    // both.
    const std::pair<int, const Record*> printouts[] = {{2, &p2}, {3, &p3}, {5, &s5}, {6, &s5}};
    for (const auto& [item, data] : printouts) {
        const SheetLayout layout = sheet_layout(item, *data, o);
        const fs::path file = dir / ("rejestr" + std::to_string(item) + ".xlsx");
        ASSERT_TRUE(write_sheet(layout, *data, file).ok()) << item;
        const std::string cells = read_back(file);
        EXPECT_NE(cells.find("!A1\ttext\t" + layout.title + "\n"), std::string::npos) << item << "\n" << cells;
        EXPECT_NE(cells.find("!A2\ttext\tALFA SP. J., KRAKÓW ul.KRÓTKA 1\n"), std::string::npos) << item;
        // Row 1 holds the title, row 2 the company and row 4 the headings, with data from row 5.
        // The gross total stands in a different column in each sales layout, while both purchase
        // layouts have it in column N.
        const std::string total_at = item == 5 ? "!L4" : item == 6 ? "!K4" : "!N4";
        EXPECT_NE(cells.find(total_at + "\ttext\tOgólna wartość brutto\n"), std::string::npos) << item << "\n" << cells;
        EXPECT_NE(cells.find("!col1\twidth\t10"), std::string::npos) << item << "\n" << cells;
        // An empty date must leave no zero date in the sheet.
        EXPECT_EQ(cells.find("0000.00.00"), std::string::npos) << "the rows have no issue or sale date\n" << cells;
        if (item == 2) {
            EXPECT_EQ(
                layout.title,
                "Rejestr zakupów - POZOSTAŁE ZAKUPY (** - WSZYSTKIE REJESTRY RAZEM)      za miesiąc   MARZEC, 2024");
            EXPECT_NE(cells.find("!A5\ttext\t05.03\n"), std::string::npos) << cells;
            EXPECT_NE(cells.find("!I5\ttext\tTak\n"), std::string::npos) << "an EU purchase\n" << cells;
            // 1000 + 230 = 1230. The tax deducted, 184, is found further right in column U, and a
            // group with a zero amount writes no cell at all.
            EXPECT_NE(cells.find("!N5\tcurrency\t1230\n"), std::string::npos) << "gross total\n" << cells;
            EXPECT_NE(cells.find("!S4\ttext\tZak. opodat. od sprz. miesz. NETTO\n"), std::string::npos) << cells;
            EXPECT_NE(cells.find("!U5\tcurrency\t184\n"), std::string::npos) << cells;
            EXPECT_EQ(cells.find("!O5\t"), std::string::npos) << "a zero amount leaves its cell empty";
        }
        if (item == 3) {
            EXPECT_NE(cells.find("!AB4\ttext\tStan rozr.\n"), std::string::npos) << cells;
        }
        if (item == 5) {
            // Sales item 5 spells out the filters in row 3, so a reader can tell from the sheet
            // which rows were asked for.
            EXPECT_NE(cells.find("!A3\ttext\tFiltr: ** - WSZYSTKIE REJESTRY RAZEM, rodzaj dowodu: wszystkie, "
                                 "oznaczenia: wszystkie, procedura: wszystkie\n"),
                      std::string::npos)
                << cells;
            // The mark comes from the sale's KOREKTA flag; the total beside it is 100 + 23 = 123.
            EXPECT_NE(cells.find("!K5\ttext\tkor\n"), std::string::npos) << cells;
            EXPECT_NE(cells.find("!L5\tcurrency\t123\n"), std::string::npos) << cells;
        }
        if (item == 6) {
            EXPECT_NE(cells.find("!O4\ttext\tRazem rokekta NETTO\n"), std::string::npos) << cells;
        }
    }
}

}  // namespace
}  // namespace tvx::books
